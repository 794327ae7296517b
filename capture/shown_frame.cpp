#include "capture/shown_frame.h"

#include "base/errors.h"

#include <utility>

namespace orvalin {

void ShownFrame::show(const Device& device, Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> frame,
                      ID3D11Texture2D* texture, POINT origin)
{
    release();
    frame_ = std::move(frame);
    origin_ = origin;
    checkHresult(device.device->CreateShaderResourceView(texture, nullptr, view_.GetAddressOf()));
}

void ShownFrame::release()
{
    view_.Reset();
    frame_.Reset();
}

} // namespace orvalin
