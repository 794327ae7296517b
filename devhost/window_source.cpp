#include "devhost/capture_source.h"
#include "devhost/window_queries.h"

#include <atomic>

namespace orvalin::devhost {
namespace {

RECT virtualScreen()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

// The window's own pixels, read from its window DC: the display's compositing manager
// keeps them whole under covering windows, but not while the window is minimised or
// reaches beyond the screen, so then there is nothing to read.
class WindowSource final : public CaptureSource {
public:
    explicit WindowSource(HWND window) : window_(window) {}

    winrt::SizeInt32 size() const override
    {
        RECT bounds{};
        if (frameBounds(window_, bounds)) {
            lastSize_.store({bounds.right - bounds.left, bounds.bottom - bounds.top});
        }
        return lastSize_.load(); // a destroyed window keeps its last size
    }

    std::wstring displayName() const override
    {
        std::wstring title(GetWindowTextLengthW(window_) + 1, L'\0');
        title.resize(GetWindowTextW(window_, title.data(), static_cast<int>(title.size())));
        return title;
    }

    bool gone() const override { return !IsWindow(window_); }

    bool capture(Canvas& canvas) const override
    {
        RECT bounds{};
        if (!readable(bounds)) {
            return false;
        }
        canvas.resize(bounds.right - bounds.left, bounds.bottom - bounds.top);
        if (displayAffinityOf(window_) != WDA_NONE) {
            canvas.fill(RGB(0, 0, 0));
            return true;
        }
        const HDC source = GetWindowDC(window_);
        if (!source) {
            return false;
        }
        SetLayout(source, 0); // a mirrored window's DC runs right to left; the screen does not
        const BOOL copied = BitBlt(canvas.dc(), 0, 0, canvas.width(), canvas.height(), source, 0, 0, SRCCOPY);
        ReleaseDC(window_, source);
        canvas.makeOpaque();
        // A window minimised or moved while it was read gave pixels of neither place.
        RECT after{};
        return copied && readable(after) && EqualRect(&after, &bounds);
    }

private:
    bool readable(RECT& bounds) const
    {
        return IsWindowVisible(window_) && !IsIconic(window_) && frameBounds(window_, bounds)
            && contains(virtualScreen(), bounds);
    }

    HWND window_;
    mutable std::atomic<winrt::SizeInt32> lastSize_{};
};

} // namespace

std::unique_ptr<CaptureSource> windowSource(HWND window)
{
    auto source = std::make_unique<WindowSource>(window);
    source->size();
    return source;
}

} // namespace orvalin::devhost
