#include "base/forged_messages.h"

namespace orvalin {
namespace {

bool isSentOnlyMessage(UINT message)
{
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_GETMINMAXINFO:
    case WM_DPICHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isForgedMessage(const MSG& message)
{
    if (message.message == WM_QUIT) {
        return message.hwnd != nullptr;
    }
    return isSentOnlyMessage(message.message);
}

} // namespace orvalin
