// The system-wide shortcuts of the real main window, with real key input.

#include "desktop/commands.h"
#include "desktop/pickers.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <commctrl.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalin::testing {
namespace {

// The keys are read as the dev host reads them.
class Shortcuts : public MainWindowFixture {
    StandInsInstalled standIns;
};
using Active = std::array<bool, shortcutCount>;

constexpr UINT modifiers = MOD_WIN | MOD_CONTROL | MOD_SHIFT;
constexpr int testHotKeyId = 0x100;
constexpr RECT onSecondMonitor{2000, 100, 2640, 580};

// Held until `done` holds, as a user holds the keys until the shortcut has acted.
bool pressShortcut(HWND receiver, WORD letter, const std::function<bool()>& done)
{
    return pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, letter}, receiver, done);
}

// Some window holds Win+Ctrl+Shift and the letter: this thread cannot take it.
bool isHeld(WORD letter)
{
    if (!RegisterHotKey(nullptr, testHotKeyId, modifiers, letter)) {
        return true;
    }
    UnregisterHotKey(nullptr, testHotKeyId);
    return false;
}

bool bringToFront(HWND window)
{
    SetForegroundWindow(window);
    return waitUntil([&] { return GetForegroundWindow() == window; });
}

TEST_F(Shortcuts, AreHeldForTheWindowsLife)
{
    EXPECT_EQ(state->shortcutActive, (Active{true, true}));
    EXPECT_EQ(state->statusText, L"");
    EXPECT_TRUE(isHeld('D'));
    EXPECT_TRUE(isHeld('O'));
    DestroyWindow(window);
    EXPECT_EQ(state->shortcutActive, (Active{false, false}));
    EXPECT_FALSE(isHeld('D'));
    EXPECT_FALSE(isHeld('O'));
}

TEST_F(Shortcuts, OneTakenElsewhereIsNamedInTheStatusLine)
{
    const struct {
        std::vector<WORD> taken;
        Active active;
        const wchar_t* status;
    } cases[] = {
        {{'D'}, {false, true}, L"Win+Ctrl+Shift+D is in use by another program."},
        {{'O'}, {true, false}, L"Win+Ctrl+Shift+O is in use by another program."},
        {{'D', 'O'}, {false, false}, L"Win+Ctrl+Shift+D and Win+Ctrl+Shift+O are in use by another program."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status, c.status + wcslen(c.status)));
        DestroyWindow(window);
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped);
        for (size_t i = 0; i < c.taken.size(); ++i) {
            ASSERT_TRUE(RegisterHotKey(nullptr, testHotKeyId + static_cast<int>(i), modifiers, c.taken[i]));
        }
        SetUp();
        EXPECT_EQ(state->shortcutActive, c.active);
        EXPECT_EQ(state->statusText, c.status);
        for (size_t i = 0; i < c.taken.size(); ++i) {
            UnregisterHotKey(nullptr, testHotKeyId + static_cast<int>(i));
        }
    }
}

// As for a pick of that window: this program's own window, and a tool window.
TEST_F(Shortcuts, DimShortcutRefusesWhatAPickRefuses)
{
    const HelperWindow tool({.rect = onSecondMonitor, .tool = true});
    for (const HWND front : {tool.window(), window}) {
        SCOPED_TRACE(front == window ? "this program's window" : "a tool window");
        ASSERT_TRUE(bringToFront(front));
        setStatus(*state, L"");
        ASSERT_TRUE(pressShortcut(window, 'D', [&] { return !state->statusText.empty(); }));
        const std::wstring shortcutText = state->statusText;

        setStatus(*state, L"");
        sendPickerMessage(*state, window, WindowPickedMessage, reinterpret_cast<WPARAM>(front), 0);
        EXPECT_EQ(shortcutText, state->statusText);
        EXPECT_EQ(shortcutText, L"That window is no longer available.");
        EXPECT_TRUE(state->targets.empty());
    }
}

// Counts the WM_HOTKEY messages the window takes.
class HotKeyCount {
public:
    explicit HotKeyCount(HWND window) : window_(window)
    {
        if (!SetWindowSubclass(window_, procedure, 1, reinterpret_cast<DWORD_PTR>(this))) {
            throw std::runtime_error("main window not subclassed");
        }
    }
    ~HotKeyCount() { RemoveWindowSubclass(window_, procedure, 1); }
    HotKeyCount(const HotKeyCount&) = delete;
    HotKeyCount& operator=(const HotKeyCount&) = delete;

    int taken() const { return taken_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data)
    {
        if (message == WM_HOTKEY) {
            ++reinterpret_cast<HotKeyCount*>(data)->taken_;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND window_;
    int taken_ = 0;
};

// While the keys are held, the system may post the message again for every repeat of
// the key, and anyone may post it: one press acts once, and the next press acts again.
TEST_F(Shortcuts, ActOncePerPressOfTheirKeys)
{
    focus();
    const HotKeyCount count(window);
    const bool overlayAtStart = state->overlayOn;
    for (const bool switched : {!overlayAtStart, overlayAtStart}) {
        SCOPED_TRACE(switched == overlayAtStart ? "second press" : "first press");
        {
            const HeldKeys keys({VK_LWIN, VK_CONTROL, VK_SHIFT, 'O'});
            ASSERT_TRUE(waitUntil([&] { return state->overlayOn == switched; }));
            const std::function<void()> again[] = {
                [] { repeatKey('O'); },
                [&] { PostMessageW(window, WM_HOTKEY, OverlayShortcut, MAKELPARAM(modifiers, 'O')); },
                [] { repeatKey('O'); },
            };
            for (const auto& message : again) {
                const int taken = count.taken();
                message();
                ASSERT_TRUE(waitUntil([&] { return count.taken() > taken; }));
                EXPECT_EQ(state->overlayOn, switched);
            }
        }
        send(WM_NULL); // the window sees the keys let go at its next message
    }
}

// The first program on the desktop keeps both shortcuts; this window is the second.
class SecondInstance : public MainWindowFixture {
public:
    void SetUp() override
    {
        firstWindow = first.waitForWindow(mainWindowClassName);
        ASSERT_NE(firstWindow, nullptr);
        MainWindowFixture::SetUp();
    }

    ChildProcess first{siblingPath(L"orvalin-devhost.exe")};
    HWND firstWindow = nullptr;
};

TEST_F(SecondInstance, FindsBothShortcutsInUseWhileTheFirstKeepsThemUntilItCloses)
{
    EXPECT_EQ(state->shortcutActive, (Active{false, false}));
    EXPECT_EQ(state->statusText, L"Win+Ctrl+Shift+D and Win+Ctrl+Shift+O are in use by another program.");

    const HelperWindow application({.rect = onSecondMonitor});
    ASSERT_TRUE(bringToFront(application.window()));
    EXPECT_TRUE(pressShortcut(firstWindow, 'D',
                              [&] { return showsPatternOnScreen(application.window(), {{0, 0}, {300, 200}}, 2); }))
        << "the first program dims the window";
    EXPECT_TRUE(state->targets.empty());

    PostMessageW(firstWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.waitForExit(), 0u);
    EXPECT_FALSE(isHeld('D'));
    EXPECT_FALSE(isHeld('O'));
}

} // namespace
} // namespace orvalin::testing
