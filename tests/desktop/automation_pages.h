#pragma once

// What a screen reader finds on each page of a fresh main window at the default
// client size: the elements in tree order with their depth, and, where given, the
// rectangle drawn for them in DIPs of the client area.

#include "desktop/state.h"

#include <d2d1.h>

#include <optional>
#include <vector>

namespace orvalin::testing {

inline constexpr int windowType = 50032;
inline constexpr int listType = 50008;
inline constexpr int listItemType = 50007;
inline constexpr int textType = 50020;
inline constexpr int buttonType = 50000;
inline constexpr int sliderType = 50015;
inline constexpr int radioType = 50013;

struct ExpectedElement {
    int depth;
    const wchar_t* name;
    int controlType;
    std::optional<D2D1_RECT_F> rect = std::nullopt;
};

struct ExpectedPage {
    Page page;
    std::vector<ExpectedElement> elements;
};

inline std::vector<ExpectedElement> withFrame(std::vector<ExpectedElement> content, const wchar_t* title)
{
    std::vector<ExpectedElement> all{
        {0, L"Orvalin", windowType},
        {1, L"Navigation", listType, D2D1_RECT_F{0, 0, 50, 430}},
        {2, L"Targets", listItemType, D2D1_RECT_F{6, 12, 44, 50}},
        {2, L"Add window", listItemType, D2D1_RECT_F{6, 56, 44, 94}},
        {2, L"Add region", listItemType},
        {2, L"Effects", listItemType},
        {2, L"Overlay", listItemType, D2D1_RECT_F{6, 200, 44, 238}},
        {2, L"Settings", listItemType, D2D1_RECT_F{6, 378, 44, 416}},
        {1, title, textType, D2D1_RECT_F{74, 12, 676, 52}},
    };
    all.insert(all.end(), content.begin(), content.end());
    return all;
}

inline std::vector<ExpectedPage> expectedPages()
{
    return {
        {TargetsPage, withFrame({{1, L"0 TARGETS  \u00B7  0 ACTIVE", textType, D2D1_RECT_F{74, 50, 676, 74}},
                                 {1, L"Targets", listType, D2D1_RECT_F{74, 84, 676, 307}},
                                 {1, L"+  Add window", buttonType, D2D1_RECT_F{74, 319, 199, 351}},
                                 {1, L"+  Add region", buttonType, D2D1_RECT_F{211, 319, 336, 351}},
                                 {1, L"Edit effects  \u203A", buttonType, D2D1_RECT_F{569, 365, 676, 397}}},
                                L"Targets")},
        {AddWindowPage, withFrame({{1, L"Select a window", textType},
                                   {1, L"Click the application's title bar.", textType},
                                   {1, L"Start window selection", buttonType, D2D1_RECT_F{282, 234.5f, 468, 266.5f}},
                                   {1, L"Choose from list", buttonType, D2D1_RECT_F{282, 280.5f, 468, 312.5f}},
                                   {1, L"Cancel", buttonType, D2D1_RECT_F{313, 347, 437, 379}}},
                                  L"Add window")},
        {AddRegionPage, withFrame({{1, L"Draw a region", textType},
                                   {1, L"Drag a rectangle around the area to target.", textType},
                                   {1, L"Start drawing", buttonType},
                                   {1, L"Cancel", buttonType, D2D1_RECT_F{313, 347, 437, 379}}},
                                  L"Add region")},
        {EffectsPage, withFrame({{1, L"Applied to all enabled targets.", textType},
                                 {1, L"Dimming", buttonType, D2D1_RECT_F{74, 79, 676, 111}},
                                 {1, L"Dimming", sliderType, D2D1_RECT_F{74, 111, 628, 143}},
                                 {1, L"RGB inversion", buttonType},
                                 {1, L"Color tint", buttonType},
                                 {1, L"Color tint", sliderType},
                                 {1, L"Amber", radioType, D2D1_RECT_F{78, 282, 142, 314}},
                                 {1, L"Red", radioType},
                                 {1, L"Green", radioType},
                                 {1, L"Blue", radioType, D2D1_RECT_F{265, 282, 317, 314}},
                                 {1, L"Custom", buttonType, D2D1_RECT_F{552, 282, 676, 314}},
                                 {1, L"Reset Effects", buttonType, D2D1_RECT_F{74, 332, 676, 364}}},
                                L"Effects")},
        {SettingsPage, withFrame({{1, L"APPEARANCE", textType},
                                  {1, L"Auto-collapse sidebar", buttonType, D2D1_RECT_F{74, 81, 676, 157}},
                                  {1, L"SHORTCUTS", textType, D2D1_RECT_F{74, 175, 676, 197}},
                                  {1, L"Win+Ctrl+Shift+D", textType, D2D1_RECT_F{74, 203, 676, 247}},
                                  {1, L"Win+Ctrl+Shift+O", textType, D2D1_RECT_F{74, 251, 676, 295}}},
                                 L"Settings")},
    };
}

} // namespace orvalin::testing
