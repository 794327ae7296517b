#include "desktop/shortcut_press.h"

#include "platform/platform.h"

#include <initializer_list>

namespace orvalin {
namespace {

bool down(int virtualKey)
{
    return (platform::table().getAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Either key of it; Win has no virtual key for both.
bool modifierDown(UINT modifier)
{
    switch (modifier) {
    case MOD_ALT:
        return down(VK_MENU);
    case MOD_CONTROL:
        return down(VK_CONTROL);
    case MOD_SHIFT:
        return down(VK_SHIFT);
    default: // MOD_WIN
        return down(VK_LWIN) || down(VK_RWIN);
    }
}

} // namespace

bool shortcutKeysDown(UINT modifiers, UINT key)
{
    for (const UINT modifier : {MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN}) {
        if ((modifiers & modifier) && !modifierDown(modifier)) {
            return false;
        }
    }
    return down(static_cast<int>(key));
}

bool isNewPress(bool& held, bool keysDown)
{
    const bool newPress = keysDown && !held;
    held = keysDown;
    return newPress;
}

} // namespace orvalin
