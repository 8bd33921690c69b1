// The first catalogue part: the eight Arrows & Shapes rows, then the eight Emoji & Icons rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

void addShapeAndEmojiElements(std::vector<ElementDefinition>& catalogue) {
  const char* shapes = "Arrows & Shapes";
  const char* emoji = "Emoji & Icons";
  catalogue.push_back({"arrow", "Bouncy Arrow", shapes, "A fat arrow nudging towards what matters.", "#ff3b3b", 360,
                       220, paintBouncyArrow});
  catalogue.push_back({"arrow_hand", "Hand-drawn Arrow", shapes, "A curved arrow that draws itself.", "#ff3b3b", 360,
                       260, paintHandDrawnArrow});
  catalogue.push_back({"circle", "Circle It", shapes, "A quick hand-drawn circle round something.", "#ff3b3b", 380,
                       260, paintCircleIt});
  catalogue.push_back(
      {"box", "Box It", shapes, "A rounded frame drawn round something.", "#ffd23f", 420, 260, paintBoxIt});
  catalogue.push_back(
      {"underline", "Swoosh", shapes, "A swoosh underline that draws itself.", "#ffd23f", 420, 80, paintSwoosh});
  catalogue.push_back(
      {"cross", "Big X", shapes, "Nope: a big X drawn in two strokes.", "#ff3b3b", 220, 220, paintBigX});
  catalogue.push_back({"check", "Check Mark", shapes, "A tick that draws itself.", "#3ccf6e", 230, 220, paintCheckMark});
  catalogue.push_back({"burst", "Star Burst", shapes, "A spiky burst behind a word.", "#ffb020", 320, 320,
                       paintStarBurst, "WOW!"});
  catalogue.push_back({"heart", "Heart", emoji, "A beating heart.", "#ff3b6b", 240, 220, paintBeatingHeart});
  catalogue.push_back({"fire", "Fire", emoji, "Flickering flames.", "#ff6a1f", 220, 280, paintFire});
  catalogue.push_back({"laugh", "Laughing", emoji, "Crying with laughter.", "#ffd23f", 240, 240, paintLaughingFace});
  catalogue.push_back(
      {"skull", "Skull", emoji, "Bobbing skull with glowing eyes.", "#ff3b3b", 220, 240, paintSkull});
  catalogue.push_back({"bolt", "Lightning", emoji, "A flashing lightning bolt.", "#ffd23f", 190, 280, paintLightning});
  catalogue.push_back({"sparkles", "Sparkles", emoji, "Three twinkling stars.", "#ffd23f", 260, 260, paintSparkles});
  catalogue.push_back({"hundred", "100", emoji, "Keeping it 100.", "#ff2e2e", 280, 200, paintHundred});
  catalogue.push_back(
      {"exclaim", "!?", emoji, "Wait, what? A jumping !?.", "#ff3b3b", 240, 260, paintInterrobang});
}

}  // namespace kd
