// The first catalogue part: the eight Arrows & Shapes rows, then the eight Emoji & Icons rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

// Appends to the caller's list and leaves earlier entries alone; the order of the calls is the
// order of the rows. The two numbers after the colour are the drawing space's width and height.
void addShapeAndEmojiElements(std::vector<ElementDefinition>& catalogue) {
  catalogue.emplace_back("arrow", "Bouncy Arrow", "Arrows & Shapes",
                         "A fat arrow nudging towards what matters.", "#ff3b3b", 360, 220, paintBouncyArrow);
  catalogue.emplace_back("arrow_hand", "Hand-drawn Arrow", "Arrows & Shapes",
                         "A curved arrow that draws itself.", "#ff3b3b", 360, 260, paintHandDrawnArrow);
  // This painter derives its loop from the context's size, so it follows a changed width or
  // height, as the frame of "box" does.
  catalogue.emplace_back("circle", "Circle It", "Arrows & Shapes",
                         "A quick hand-drawn circle round something.", "#ff3b3b", 380, 260, paintCircleIt);
  catalogue.emplace_back("box", "Box It", "Arrows & Shapes", "A rounded frame drawn round something.",
                         "#ffd23f", 420, 260, paintBoxIt);
  // The curve in paintSwoosh has fixed points from x = 20 to x = 400, which suit the width of 420.
  // Changing the size here doesn't move them.
  catalogue.emplace_back("underline", "Swoosh", "Arrows & Shapes", "A swoosh underline that draws itself.",
                         "#ffd23f", 420, 80, paintSwoosh);
  // The strokes run between 40 and 180 on both axes, centred in 220 x 220, so this size and
  // paintBigX belong together.
  catalogue.emplace_back("cross", "Big X", "Arrows & Shapes", "Nope: a big X drawn in two strokes.",
                         "#ff3b3b", 220, 220, paintBigX);
  catalogue.emplace_back("check", "Check Mark", "Arrows & Shapes", "A tick that draws itself.", "#3ccf6e",
                         230, 220, paintCheckMark);
  // The only row here with a last text argument; its painter draws the context's text over the
  // burst. The burst's centre is fixed at (160, 160), the middle of this 320 x 320 space.
  catalogue.emplace_back("burst", "Star Burst", "Arrows & Shapes", "A spiky burst behind a word.", "#ffb020",
                         320, 320, paintStarBurst, "WOW!");
  catalogue.emplace_back("heart", "Heart", "Emoji & Icons", "A beating heart.", "#ff3b6b", 240, 220,
                         paintBeatingHeart);
  catalogue.emplace_back("fire", "Fire", "Emoji & Icons", "Flickering flames.", "#ff6a1f", 220, 280,
                         paintFire);
  catalogue.emplace_back("laugh", "Laughing", "Emoji & Icons", "Crying with laughter.", "#ffd23f", 240, 240,
                         paintLaughingFace);
  catalogue.emplace_back("skull", "Skull", "Emoji & Icons", "Bobbing skull with glowing eyes.", "#ff3b3b",
                         220, 240, paintSkull);
  catalogue.emplace_back("bolt", "Lightning", "Emoji & Icons", "A flashing lightning bolt.", "#ffd23f", 190,
                         280, paintLightning);
  catalogue.emplace_back("sparkles", "Sparkles", "Emoji & Icons", "Three twinkling stars.", "#ffd23f", 260,
                         260, paintSparkles);
  catalogue.emplace_back("hundred", "100", "Emoji & Icons", "Keeping it 100.", "#ff2e2e", 280, 200,
                         paintHundred);
  catalogue.emplace_back("exclaim", "!?", "Emoji & Icons", "Wait, what? A jumping !?.", "#ff3b3b", 240, 260,
                         paintInterrobang);
}

}  // namespace kd
