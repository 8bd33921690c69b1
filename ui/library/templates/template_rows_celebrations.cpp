// The built-in celebrations templates, in catalogue order. Texts are English source texts, translated when
// a template is built or shown.

#include "ui/library/templates/template_rows.h"

namespace kd {

// Adds three templates whose video layers all run to the template's end, so start plus length must
// equal the template's length: 0.2 + 4.8 = 5 for the birthday title. Change one of these numbers
// and the others have to follow.
void appendCelebrationsTemplates(std::vector<TemplateInfo>& rows) {
  appendTemplate(rows, "birthday", "Happy Birthday", "Celebrations", 5,
                 "Confetti, a bouncing birthday title and a ta-da.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#ff5fa2", "", 0, 5, 0, 0, 1),
                     TemplateLayer::element(1, "confetti_pop", "", "", 0, 5, 0, 0.1, 1.6),
                     TemplateLayer::title(2, "fun_party", "HAPPY BIRTHDAY!", {}, 0.2, 4.8, 0, -0.05, 1),
                     TemplateLayer::sound("tada", 0),
                     TemplateLayer::sound("cheer", 0.2),
                 });
  // Preset 9 covers the whole clip, so the zoom takes all 6 s, while preset 0 on the title takes
  // half a second. Because the title lists a preset, its style's own fades are not added. The
  // "glass" cue starts with the title at 0.8.
  appendTemplate(rows, "wedding_intro", "Wedding", "Celebrations", 6,
                 "Your clip slowly zooming, the couple's names and gentle sparkles.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 6, 0, 0, 1),
                     TemplateLayer::title(1, "elegant_wedding", "Anna & Tom", {0}, 0.8, 5.2, 0, -0.05, 1.2),
                     TemplateLayer::element(2, "sparkles", "", "", 0.4, 5.6, 0, 0, 1),
                     TemplateLayer::sound("softswipe", 0),
                     TemplateLayer::sound("glass", 0.8),
                 });
  // Both cues start with an element: "cheer" with the banner at 0.3 and "applause" with the crown
  // at 0.8. The crown sits 0.3 of the height above the centre, 324 px at 1080.
  appendTemplate(rows, "winner", "Winner!", "Celebrations", 4.5,
                 "A victory banner, a crown and a cheering crowd.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 4.5, 0, 0, 1),
                     TemplateLayer::element(1, "victory", "", "", 0.3, 4.2, 0, 0, 1),
                     TemplateLayer::element(2, "crown", "", "", 0.8, 3.7, 0, -0.3, 0.8),
                     TemplateLayer::sound("cheer", 0.3),
                     TemplateLayer::sound("applause", 0.8),
                 });
}

}  // namespace kd
