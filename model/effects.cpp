#include "model/effects.h"

#include <algorithm>

namespace orvalin {

EffectSnapshot clampEffects(const EffectValues& values)
{
    const int32_t level = values.dimming ? std::clamp(values.dimLevel, 0, maxDimLevel) : 0;
    const int32_t amount = values.tint ? std::clamp(values.tintAmount, 0, maxTintAmount) : 0;
    return EffectSnapshot{
        .invert = values.invert,
        .dimActive = level != 0,
        .tintActive = amount != 0,
        .dimLevel = level,
        .tintAmount = amount,
        .tintColor = amount != 0 ? (values.tintColor & 0x00FFFFFF) : defaultTintColor,
    };
}

EffectSnapshot takeEffectSnapshot(EffectSettings& settings)
{
    const std::lock_guard lock(settings.mutex);
    return clampEffects(settings.values);
}

} // namespace orvalin
