#include "desktop/layout.h"
#include "desktop/page_items.h"
#include "desktop/palette.h"
#include "desktop/render.h"
#include "desktop/shortcuts.h"

namespace orvalin {
namespace {

constexpr float stateColumnWidth = 210; // room for the longer state text

} // namespace

void drawShortcuts(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const Layout& layout = canvas.layout();
    canvas.drawLabel(pageText(state, Role::ShortcutsCaption), state.drawing.captionFormat.Get(), layout.shortcutsCaptionArea,
                     palette::description);
    for (size_t id = 0; id < shortcutCount; ++id) {
        const ShortcutSpec& spec = shortcutSpecs[id];
        const D2D1_RECT_F r = layout.shortcutRows[id];
        const float cy = middleOf(r);
        const float textRight = r.right - stateColumnWidth;
        canvas.drawLabel(spec.name, state.drawing.labelFormat.Get(), {r.left, r.top, textRight, cy}, palette::heading);
        canvas.drawLabel(spec.description, state.drawing.captionFormat.Get(), {r.left, cy, textRight, r.bottom},
                         palette::description);
        const bool active = state.shortcutActive[id];
        canvas.drawLabel(active ? texts::shortcutActive : texts::shortcutInUse, state.drawing.labelFormat.Get(),
                         {textRight, r.top, r.right, r.bottom}, active ? palette::shortcutActive : palette::shortcutInUse);
    }
}

} // namespace orvalin
