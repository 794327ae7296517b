#include "capture/backdrop.h"

#include "base/errors.h"

#include <utility>

namespace orvalin {

using Microsoft::WRL::ComPtr;

void Backdrop::create(ComPtr<IDXGISwapChain1> black, IDCompositionDevice& composition, IDCompositionVisual& root)
{
    swapChain_ = std::move(black);
    for (ComPtr<IDCompositionVisual>& strip : strips_) {
        checkHresult(composition.CreateVisual(&strip));
        checkHresult(strip->SetContent(swapChain_.Get()));
        checkHresult(root.AddVisual(strip.Get(), TRUE, nullptr));
    }
}

void Backdrop::cover(int32_t width, int32_t height, const RECT& hole)
{
    const RECT window{0, 0, width, height};
    RECT inside{};
    std::array<RECT, 4> parts{window, RECT{}, RECT{}, RECT{}};
    if (IntersectRect(&inside, &hole, &window)) {
        parts = {RECT{0, 0, width, inside.top}, RECT{0, inside.bottom, width, height},
                 RECT{0, inside.top, inside.left, inside.bottom}, RECT{inside.right, inside.top, width, inside.bottom}};
    }
    for (size_t i = 0; i < strips_.size(); ++i) {
        const RECT& part = parts[i];
        // The 1 by 1 content scaled to the part; an empty part shows nothing.
        checkHresult(strips_[i]->SetTransform(D2D_MATRIX_3X2_F{
            {{static_cast<float>(part.right - part.left), 0, 0, static_cast<float>(part.bottom - part.top),
              static_cast<float>(part.left), static_cast<float>(part.top)}}}));
    }
}

} // namespace orvalin
