#pragma once

// The black backdrop of a window target's overlay: four strips around the shown
// picture, so that nothing opaque lies under it and its transparent pixels show what
// is under the overlay.

#include <windows.h>
#include <dcomp.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>

namespace orvalin {

class Backdrop {
public:
    // The strips, each showing the 1 by 1 opaque black swap chain, go into the root below
    // what is added to it later. Nothing is committed.
    void create(Microsoft::WRL::ComPtr<IDXGISwapChain1> black, IDCompositionDevice& composition,
                IDCompositionVisual& root);
    // Covers a window of width by height pixels but the hole (window pixels, clipped to
    // it); an empty hole leaves nothing uncovered.
    void cover(int32_t width, int32_t height, const RECT& hole);

private:
    Microsoft::WRL::ComPtr<IDXGISwapChain1> swapChain_;
    std::array<Microsoft::WRL::ComPtr<IDCompositionVisual>, 4> strips_; // above, below, left, right
};

} // namespace orvalin
