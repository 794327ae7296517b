#pragma once

// The captured frame whose crop the overlay shows. The effect pass reads the frame's own
// texture through the crop, with no copy, and a redraw for new effects reads it again;
// it is kept until a newer frame that fits replaces it. It holds one of the pool's
// buffers meanwhile.

#include "capture/device.h"
#include "capture/winrt_capture.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

namespace orvalin {

class ShownFrame {
public:
    // Lets go of the frame shown before, then keeps `frame`, whose texture is `texture`,
    // with the crop at `origin` in that texture.
    void show(const Device& device, Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> frame,
              ID3D11Texture2D* texture, POINT origin);
    // The view first: it must never read a buffer the pool has filled again.
    void release();

    ID3D11ShaderResourceView* view() const noexcept { return view_.Get(); }
    POINT origin() const noexcept { return origin_; }

private:
    Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> frame_;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> view_; // declared after the frame: destroyed before it
    POINT origin_{};
};

} // namespace orvalin
