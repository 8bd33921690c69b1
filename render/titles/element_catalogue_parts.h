#pragma once

// The five parts of the element catalogue. elementCatalogue() calls them once, in this order, on
// the thread that first asks for the catalogue; each appends its rows with push_back and nothing
// else (no sorting, no removal). Ids are unique across all parts.

#include <vector>

namespace kd {

struct ElementDefinition;

// Arrows & Shapes and Emoji & Icons (render/titles/elements/shape_and_emoji_elements.cpp).
void addShapeAndEmojiElements(std::vector<ElementDefinition>& catalogue);
// Callouts, gaming, social, frames, backgrounds and the hidden placeholder
// (render/titles/elements/callout_elements.cpp).
void addCalloutElements(std::vector<ElementDefinition>& catalogue);
// "spotlight" .. "sticky" (render/titles/elements/highlight_elements.cpp).
void addHighlightElements(std::vector<ElementDefinition>& catalogue);
// "damage" .. "trophy" (render/titles/elements/game_hud_elements.cpp).
void addGameHudElements(std::vector<ElementDefinition>& catalogue);
// "cursor" .. "vs" (render/titles/elements/stream_overlay_elements.cpp).
void addStreamOverlayElements(std::vector<ElementDefinition>& catalogue);

}  // namespace kd
