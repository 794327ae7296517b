#pragma once

namespace orvalin {

// "OrvalinProbeOverlay"; the preview recognises overlays by it.
inline constexpr wchar_t overlayClassName[] = L"OrvalinProbeOverlay";

} // namespace orvalin
