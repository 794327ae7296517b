#include "model/effects.h"

#include <gtest/gtest.h>

namespace orvalin {

void PrintTo(const EffectSnapshot& s, std::ostream* out)
{
    *out << "{invert " << s.invert << ", dim " << s.dimActive << "/" << s.dimLevel << ", tint "
         << s.tintActive << "/" << s.tintAmount << " #" << std::hex << s.tintColor << std::dec << "}";
}

namespace {

TEST(EffectSnapshot, ClampsAndSwitchesOff)
{
    constexpr COLORREF custom = 0x7F123456; // top byte set
    struct Case {
        EffectValues stored;
        EffectSnapshot expected;
    };
    const Case cases[] = {
        // Dimming: off, then on at levels below, at and above the range.
        {{false, false, false, 50, 0, custom}, {false, false, false, 0, 0, defaultTintColor}},
        {{false, true, false, -5, 0, custom}, {false, false, false, 0, 0, defaultTintColor}},
        {{false, true, false, 0, 0, custom}, {false, false, false, 0, 0, defaultTintColor}},
        {{false, true, false, 50, 0, custom}, {false, true, false, 50, 0, defaultTintColor}},
        {{false, true, false, 95, 0, custom}, {false, true, false, 90, 0, defaultTintColor}},
        {{false, true, false, 120, 0, custom}, {false, true, false, 90, 0, defaultTintColor}},
        // Tint: off keeps the default colour; on at 0 counts as off; the top byte is cleared.
        {{false, false, false, 0, 40, custom}, {false, false, false, 0, 0, defaultTintColor}},
        {{false, false, true, 0, 0, custom}, {false, false, false, 0, 0, defaultTintColor}},
        {{false, false, true, 0, 40, custom}, {false, false, true, 0, 40, 0x00123456}},
        {{false, false, true, 0, 130, custom}, {false, false, true, 0, 100, 0x00123456}},
        // Inversion passes through; everything at once.
        {{true, false, false, 0, 0, custom}, {true, false, false, 0, 0, defaultTintColor}},
        {{true, true, true, 120, 130, custom}, {true, true, true, 90, 100, 0x00123456}},
    };
    for (const Case& c : cases) {
        EffectSettings settings;
        settings.values = c.stored;
        EXPECT_EQ(takeEffectSnapshot(settings), c.expected)
            << "stored dimming " << c.stored.dimming << "/" << c.stored.dimLevel << ", tint "
            << c.stored.tint << "/" << c.stored.tintAmount;
    }
}

TEST(EffectSnapshot, DefaultsDimByHalf)
{
    EXPECT_EQ(clampEffects(defaultEffects), (EffectSnapshot{false, true, false, 50, 0, defaultTintColor}));
}

} // namespace
} // namespace orvalin
