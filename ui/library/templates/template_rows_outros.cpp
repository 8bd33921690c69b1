// The built-in outros templates, in catalogue order. Texts are English source texts, translated when
// a template is built or shown.

#include "ui/library/templates/template_rows.h"

namespace kd {

// Each call passes a total length in seconds and the layers that fill it. Start plus length of
// every visual layer stays within that total, so a template cannot be shortened by changing the
// total alone: its layers have to be shortened with it.
void appendOutrosTemplates(std::vector<TemplateInfo>& rows) {
  // The visual layers come on between 0 and 1.2 seconds and all run to the end, for example 0.6 +
  // 7.4 = 8. The pop belongs to the placeholder's entry at 0.3. The click at 2 and the ding at 2.1
  // match no layer's start, so they have to be kept in step with the Subscribe button by hand.
  appendTemplate(rows, "subscribe_outro", "Subscribe End Screen", "Outros", 8,
                 "Thanks for watching, a spot for your next video and a Subscribe button that gets clicked.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#c4122f", "", 0, 8, 0, 0, 1),
                     TemplateLayer::placeholder(1, {7}, 0.3, 7.7, -0.2, 0.06, 0.42),
                     TemplateLayer::title(2, "letters_rise", "THANKS FOR WATCHING", {}, 0.2, 7.8, 0, -0.34, 0.7),
                     TemplateLayer::element(3, "subscribe", "", "", 0.6, 7.4, 0.22, 0.02, 1),
                     TemplateLayer::element(4, "like", "", "", 1.2, 6.8, 0.3, 0.3, 0.8),
                     TemplateLayer::sound("pop", 0.3),
                     TemplateLayer::sound("click", 2),
                     TemplateLayer::sound("ding", 2.1),
                 });
  // The air horn shares its 0.3 with the GG title; move both together.
  appendTemplate(rows, "gaming_outro", "Gaming Outro", "Outros", 6,
                 "GG with an air horn and a waving \"see you next time\".",
                 {
                     TemplateLayer::element(0, "bg_neon", "", "", 0, 6, 0, 0, 1),
                     TemplateLayer::title(1, "game_victory", "GG", {7}, 0.3, 5.7, 0, -0.08, 1.3),
                     TemplateLayer::title(2, "letters_wave", "see you next time", {}, 1.2, 4.8, 0, 0.18, 0.8),
                     TemplateLayer::sound("airhorn", 0.3),
                 });
  // The cursor is on from 1.4 to 2.6 seconds, and the click at 1.6 falls inside that stretch. The
  // thank-you and its sting start at 2.6, just as the cursor goes.
  appendTemplate(rows, "follow_outro", "Follow for More", "Outros", 5,
                 "Rising hearts, a Follow button that gets clicked and a thank-you.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#ff5fa2", "", 0, 5, 0, 0, 1),
                     TemplateLayer::element(1, "hearts_rise", "", "", 0, 5, 0, 0, 1),
                     TemplateLayer::element(2, "subscribe", "", "FOLLOW", 0.6, 4.4, 0, 0.2, 0.9),
                     TemplateLayer::element(3, "cursor", "", "", 1.4, 1.2, 0.08, 0.26, 0.8),
                     TemplateLayer::title(4, "letters_pop", "THANK YOU!", {}, 2.6, 2.4, 0, -0.2, 1),
                     TemplateLayer::sound("click", 1.6),
                     TemplateLayer::sound("sting_success", 2.6),
                 });
  // The pop at 0.8 goes with the title; the bubble enters later, at 1.5, without a sound.
  appendTemplate(rows, "vlog_outro", "Vlog Outro", "Outros", 5,
                 "Your last shot gently zooming out and a waving goodbye.",
                 {
                     TemplateLayer::placeholder(0, {10}, 0, 5, 0, 0, 1),
                     TemplateLayer::title(1, "letters_wave", "BYE FOR NOW!", {}, 0.8, 4.2, 0, -0.2, 1),
                     TemplateLayer::element(2, "bubble", "", "See you soon!", 1.5, 3.5, 0.28, 0.22, 0.8),
                     TemplateLayer::sound("softswipe", 0),
                     TemplateLayer::sound("pop", 0.8),
                 });
  // The line breaks in the text set the credit blocks, with a doubled break leaving an empty line
  // between two of them. Title and background both span the full 10 seconds.
  appendTemplate(rows, "credits", "Rolling Credits", "Outros", 10,
                 "Credits rolling up over a calm background.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#1c1c2e", "", 0, 10, 0, 0, 1),
                     withAdjust(TemplateLayer::title(1, "cine_credit", "Directed by\nYOU\n\nEdited with\nKadrelino\n\nMusic\nYour favourite band\n\nThanks for watching!", {}, 0, 10, 0, 0, 1), rollCredits),
                     TemplateLayer::sound("riser", 0),
                 });
}

}  // namespace kd
