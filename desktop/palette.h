#pragma once

// Every colour and opacity of the main window. Colours are 0xRRGGBB (sRGB).

#include <cstdint>

namespace orvalin::palette {

// The frame and the parts on every page.
inline constexpr uint32_t windowBackground = 0x12161C;
inline constexpr float backdropOpacity = 0.93f; // over the system backdrop, when granted
inline constexpr uint32_t sidebarBackground = 0x171E27;
inline constexpr uint32_t separator = 0x343B48; // sidebar edge and separator, Effects separators
inline constexpr uint32_t footerSeparator = 0x303B47;
inline constexpr uint32_t entrySelectedFill = 0x48B99A;
inline constexpr uint32_t entryHoveredFill = 0x465267;
inline constexpr float entryFillOpacity = 0.26f;
inline constexpr float entryPressedFillOpacity = 0.48f;
inline constexpr uint32_t accentBar = 0x65CBB0;
inline constexpr uint32_t entryInk = 0xE4E6EE;
inline constexpr uint32_t entrySelectedInk = 0x9EE7D3;
inline constexpr uint32_t overlayIconOn = 0x65CBB0;
inline constexpr uint32_t overlayIconGap = 0x1C2029;
inline constexpr uint32_t overlayIconGapHovered = 0x272D38;
inline constexpr uint32_t hintFill = 0x303846;
inline constexpr uint32_t hintOutline = 0xC4CDDC;
inline constexpr float hintOutlineOpacity = 0.4f;
inline constexpr uint32_t hintText = 0xF2F3F8;
inline constexpr uint32_t pageTitle = 0xF3F6FB;
inline constexpr uint32_t pillDotActive = 0x55D6BD;
inline constexpr uint32_t pillDotIdle = 0x737E8C;
inline constexpr uint32_t pillText = 0xC5CEDA;
inline constexpr uint32_t statusText = 0xC0C4D0;
inline constexpr uint32_t focusRing = 0x91F1DF;      // buttons, switch rows, swatches, cards, links
inline constexpr uint32_t quietFocusRing = 0xC4CDDC; // sidebar entries, sliders, the window list

// Buttons: fills normal / hovered / pressed.
struct ButtonColors {
    uint32_t fill, hoveredFill, pressedFill, outline, text;
};
inline constexpr ButtonColors primaryButton{0x1A4844, 0x235551, 0x17423F, 0x77E5D1, 0xACF3E5};
inline constexpr ButtonColors secondaryButton{0x222933, 0x303945, 0x202731, 0x90A0B6, 0xF1F4F8};
inline constexpr uint32_t disabledButtonText = 0x919AAA;
inline constexpr float disabledButtonOpacity = 0.58f;
inline constexpr float hoveredOutlineOpacity = 0.58f;
inline constexpr float enabledOutlineOpacity = 0.32f;
inline constexpr float disabledOutlineOpacity = 0.16f;

// Switches and switch rows.
inline constexpr uint32_t switchTrackOn = 0x40BBA7;
inline constexpr uint32_t switchTrackOnHot = 0x66DFC7;
inline constexpr uint32_t switchTrackOff = 0x3A4553;
inline constexpr uint32_t switchTrackOffHot = 0x566373;
inline constexpr uint32_t switchKnob = 0xF0F7FB;
inline constexpr uint32_t switchRowHover = 0x2C3742;
inline constexpr float switchRowHoverOpacity = 0.65f;
inline constexpr float switchRowPressedOpacity = 0.95f;
inline constexpr uint32_t switchRowLabel = 0xF2F3F8;

// The window list.
inline constexpr uint32_t listFrameFill = 0x20252F;
inline constexpr float listFrameFillOpacity = 0.92f;
inline constexpr uint32_t listFrameOutline = 0xC4CDDC;
inline constexpr float listFrameOutlineOpacity = 0.14f;
inline constexpr uint32_t listSelectedFill = 0x48B99A;
inline constexpr float listSelectedFillOpacity = 0.21f;
inline constexpr uint32_t listAccentBar = 0x65CBB0;
inline constexpr uint32_t listText = 0xE4E6EE;
inline constexpr uint32_t listSelectedText = 0xFFFFFF;
inline constexpr uint32_t listEmptyText = 0xB6BAC7;
inline constexpr uint32_t listThumb = 0xFFFFFF;
inline constexpr float listThumbOpacity = 0.34f;

// The Targets page.
inline constexpr uint32_t targetsCaption = 0xC4CDDC; // subtitle, empty-list hint, footer note
inline constexpr uint32_t rowFill = 0x1D252E;
inline constexpr uint32_t rowHoveredFill = 0x26313C;
inline constexpr uint32_t rowOutline = 0x8192A8;
inline constexpr float rowOutlineOpacity = 0.19f;
inline constexpr uint32_t rowFocusedOutline = 0x91F1DF;
inline constexpr float rowFocusedOutlineOpacity = 0.95f;
inline constexpr uint32_t iconBadge = 0x2A3742;
inline constexpr uint32_t targetGlyph = 0xC5D4E2;
inline constexpr uint32_t targetName = 0xF2F3F8;
inline constexpr uint32_t targetDetail = 0xB8C8D6;
inline constexpr uint32_t removeHover = 0x414A59;
inline constexpr uint32_t removeCross = 0xD7E0EA;
inline constexpr uint32_t targetsThumb = 0xAEBCCD;
inline constexpr float targetsThumbOpacity = 0.70f;
inline constexpr uint32_t editEffectsHover = 0x203A3B;
inline constexpr uint32_t editEffectsText = 0x7FE3D0;

// The card of the Add window and Add region pages, and the page captions.
inline constexpr uint32_t cardFill = 0x1B232C;
inline constexpr uint32_t cardOutline = 0x8695A9;
inline constexpr float cardOutlineOpacity = 0.34f;
inline constexpr uint32_t cardGlyph = 0x61DECA;
inline constexpr uint32_t heading = 0xF2F3F8;
inline constexpr uint32_t description = 0xBAC8D8; // also "APPEARANCE" and the Effects caption

// The Settings page.
inline constexpr uint32_t settingsCardFill = 0x202933;
inline constexpr uint32_t settingsCardHovered = 0x293641;
inline constexpr uint32_t settingsCardOutline = 0x8192A8;
inline constexpr float settingsCardOutlineOpacity = 0.22f;
inline constexpr uint32_t shortcutActive = 0x80E7D4;
inline constexpr uint32_t shortcutInUse = 0xBAC8D8;

// The Effects page.
inline constexpr uint32_t sliderTrack = 0x394551;
inline constexpr uint32_t sliderFillOn = 0x55D4BD;
inline constexpr uint32_t sliderFillOff = 0x8795A5;
inline constexpr uint32_t sliderKnobOn = 0xF0F6FB;
inline constexpr uint32_t sliderKnobOff = 0x8795A5;
inline constexpr uint32_t sliderValueOn = 0x80E7D4;
inline constexpr uint32_t sliderValueOff = 0xBAC8D8;
inline constexpr uint32_t swatchRingSelected = 0x75E8D5;
inline constexpr uint32_t swatchRingHovered = 0xC4CDDC;
inline constexpr uint32_t swatchName = 0xF2F3F8;
inline constexpr uint32_t customSwatchFill = 0x242E3A;
inline constexpr uint32_t customSwatchHovered = 0x354350;
inline constexpr uint32_t customSwatchOutline = 0x8494A9;
inline constexpr float customSwatchOutlineOpacity = 0.42f;
inline constexpr uint32_t customSwatchCode = 0xBAC8D8;

} // namespace orvalin::palette
