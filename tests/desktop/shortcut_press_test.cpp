// The rule that makes a WM_HOTKEY a press of its shortcut.

#include "desktop/shortcut_press.h"

#include <gtest/gtest.h>

namespace orvalin {
namespace {

TEST(ShortcutPress, IsANewPressOnlyWithTheKeysDownAfterTheLastPressWasLetGo)
{
    const struct {
        const char* name;
        bool held;
        bool keysDown;
        bool newPress;
        bool heldAfter;
    } cases[] = {
        {"a press", false, true, true, true},
        {"a repeat, or a message posted while the keys are held", true, true, false, true},
        {"a message posted with no key down", false, false, false, false},
        {"a message that comes once the held keys were let go", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool held = c.held;
        EXPECT_EQ(isNewPress(held, c.keysDown), c.newPress);
        EXPECT_EQ(held, c.heldAfter);
    }
}

} // namespace
} // namespace orvalin
