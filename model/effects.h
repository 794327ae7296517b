#pragma once

// The effect values the user edits, their published copy and a worker's clamped view.

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace orvalin {

struct EffectValues {
    bool invert;
    bool dimming;
    bool tint;
    int32_t dimLevel;   // percent, used range 0..maxDimLevel
    int32_t tintAmount; // percent, used range 0..maxTintAmount
    COLORREF tintColor; // 0x00BBGGRR; only the low 24 bits count
};

inline constexpr int32_t maxDimLevel = 90;
inline constexpr int32_t maxTintAmount = 100;
inline constexpr COLORREF defaultTintColor = 0x0040BFFF;

inline constexpr EffectValues defaultEffects{
    .invert = false,
    .dimming = true,
    .tint = false,
    .dimLevel = 50,
    .tintAmount = 0,
    .tintColor = defaultTintColor,
};

// The copy shared with the workers; `values` only under `mutex`.
struct EffectSettings {
    std::mutex mutex;
    EffectValues values = defaultEffects;
};

// Already clamped: levels within their ranges, the colour within 24 bits.
struct EffectSnapshot {
    bool invert;
    bool dimActive;
    bool tintActive;
    int32_t dimLevel;
    int32_t tintAmount;
    COLORREF tintColor;

    bool operator==(const EffectSnapshot&) const = default;
};

EffectSnapshot clampEffects(const EffectValues& values);

// The workers' only way to read the effects.
EffectSnapshot takeEffectSnapshot(EffectSettings& settings);

} // namespace orvalin
