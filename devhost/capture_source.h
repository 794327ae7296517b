#pragma once

// What a capture item shows: a window as it draws itself, or a monitor composed from
// the windows on it.

#include "capture/winrt_capture.h"
#include "devhost/canvas.h"

#include <windows.h>

#include <memory>
#include <string>

namespace orvalin::devhost {

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // The item's size now.
    virtual winrt::SizeInt32 size() const = 0;
    virtual std::wstring displayName() const = 0;
    // The captured window no longer exists.
    virtual bool gone() const = 0;
    // Draws the content, at its size now, into the canvas; false when it cannot be
    // read at the moment.
    virtual bool capture(Canvas& canvas) const = 0;
};

std::unique_ptr<CaptureSource> windowSource(HWND window);
std::unique_ptr<CaptureSource> monitorSource(HMONITOR monitor);

} // namespace orvalin::devhost
