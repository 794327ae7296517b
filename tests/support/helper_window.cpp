#include "tests/support/helper_window.h"

#include "tests/support/graphics.h"
#include "tests/support/wait.h"

#include <stdexcept>

namespace orvalin::testing {
namespace {

LaunchOptions launchOptions(const HelperWindowOptions& options)
{
    std::wstring arguments;
    if (options.title) {
        arguments += *options.title ? L" --title \"" + std::wstring(options.title) + L"\"" : L" --no-title";
    }
    if (options.rect) {
        const RECT& r = *options.rect;
        arguments += L" --rect " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" "
            + std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top);
    }
    arguments += L" --pattern " + std::to_wstring(options.patternSeed);
    const std::pair<bool, const wchar_t*> flags[] = {
        {options.tool, L" --tool"},       {options.owned, L" --owned"},
        {options.appWindow, L" --app-window"}, {options.topmost, L" --topmost"},
        {options.popup, L" --popup"},     {options.mirrored, L" --mirrored"},
        {options.ownTitleBar, L" --own-title-bar"},
    };
    for (const auto& [set, flag] : flags) {
        if (set) {
            arguments += flag;
        }
    }
    LaunchOptions launch;
    launch.arguments = arguments;
    return launch;
}

} // namespace

HelperWindow::HelperWindow(const HelperWindowOptions& options)
    : process_(siblingPath(L"orvalin-helper-window.exe"), launchOptions(options))
{
    window_ = process_.waitForWindow(helper::className);
    if (!window_) {
        throw std::runtime_error("the helper window did not appear");
    }
}

void HelperWindow::send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window_, message, wParam, lParam, SMTO_NORMAL, defaultWaitMs, &result)) {
        throw std::runtime_error("the helper window did not answer");
    }
}

void HelperWindow::move(int x, int y) const
{
    send(helper::MoveCommand, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
}

void HelperWindow::resize(int width, int height) const
{
    send(helper::ResizeCommand, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
}

void HelperWindow::beginDrag() const
{
    send(helper::MoveSizeLoopCommand, 1);
}

void HelperWindow::endDrag() const
{
    send(helper::MoveSizeLoopCommand, 0);
}

void HelperWindow::sendKey(WORD virtualKey, bool down) const
{
    send(helper::KeyCommand, virtualKey, down ? 1 : 0);
}

void HelperWindow::minimize() const
{
    send(helper::MinimizeCommand);
}

void HelperWindow::restore() const
{
    send(helper::RestoreCommand);
}

void HelperWindow::maximize() const
{
    send(helper::MaximizeCommand);
}

void HelperWindow::retitle(const std::wstring& title) const
{
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

void HelperWindow::repaint(uint32_t patternSeed) const
{
    send(helper::RepaintCommand, patternSeed);
}

HWND HelperWindow::openDialog(POINT at) const
{
    send(helper::DialogCommand, static_cast<WPARAM>(at.x), static_cast<LPARAM>(at.y));
    HWND dialog = nullptr;
    waitUntil([&] {
        dialog = GetForegroundWindow();
        return dialog && GetWindow(dialog, GW_OWNER) == window_;
    });
    return dialog;
}

void HelperWindow::hang(DWORD milliseconds) const
{
    send(helper::HangCommand, milliseconds);
}

void HelperWindow::close() const
{
    send(helper::CloseCommand);
    if (!process_.waitForExit()) {
        throw std::runtime_error("the helper window program did not end");
    }
}

bool showsPatternOnScreen(HWND window, std::initializer_list<POINT> points, uint32_t divisor)
{
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    for (const POINT point : points) {
        const POINT at{origin.x + point.x, origin.y + point.y};
        const uint32_t shown = screenshot({at.x, at.y, at.x + 1, at.y + 1}).at(0, 0);
        const COLORREF pattern = helper::patternColor(point.x, point.y, 0);
        const uint32_t expected = pixelOf(RGB(GetRValue(pattern) / divisor, GetGValue(pattern) / divisor,
                                              GetBValue(pattern) / divisor));
        if (channelDistance(shown, expected) > 1) {
            return false;
        }
    }
    return true;
}

} // namespace orvalin::testing
