// The built-in stream templates, in catalogue order. Texts are English source texts, translated when
// a template is built or shown.

#include "ui/library/templates/template_rows.h"

namespace kd {

// The first two templates bring their own background and have no placeholder, so they are complete
// without a clip; the third is built round one.
void appendStreamTemplates(std::vector<TemplateInfo>& rows) {
  // This one has no sound layer. The layers over the background come on between 0.2 and 0.6
  // seconds, and each runs to the end, as in 0.6 + 9.4 = 10.
  appendTemplate(rows, "starting_soon", "Starting Soon", "Stream", 10,
                 "A screen for before you go live: a flickering neon title, a spinner, today's plan and the chat already moving.",
                 {
                     TemplateLayer::element(0, "bg_neon", "", "", 0, 10, 0, 0, 1),
                     TemplateLayer::title(1, "letters_neon_flicker", "starting soon", {}, 0.2, 9.8, 0, -0.14, 1.3),
                     TemplateLayer::element(2, "loading", "", "", 0.2, 9.8, 0, 0.1, 0.45),
                     TemplateLayer::element(3, "chat", "", "", 0.4, 9.6, 0.36, 0.16, 0.9),
                     TemplateLayer::title(4, "lower_accent", "TODAY: RANKED UNTIL MIDNIGHT", {2}, 0.6, 9.4, -0.2, 0.37, 0.8),
                 });
  // The five in the note is plain text and has no link to the template's 8 seconds. The clock
  // sound starts with the background, 0.6 seconds before the loading element appears.
  appendTemplate(rows, "be_right_back", "Be Right Back", "Stream", 8,
                 "A pause screen: BE RIGHT BACK, a clock racing round and a note where you went.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#2b2d42", "", 0, 8, 0, 0, 1),
                     TemplateLayer::title(1, "retro_chrome", "BE RIGHT BACK", {0}, 0.3, 7.7, 0, -0.15, 1.1),
                     TemplateLayer::element(2, "loading", "", "", 0.6, 7.4, 0, 0.12, 0.4),
                     TemplateLayer::title(3, "lower_accent", "Grabbing a snack - back in 5", {2}, 1, 7, 0, 0.36, 0.8),
                     TemplateLayer::sound("clock", 0),
                 });
  // The badge stays on for the whole clip while the chat joins at 0.5. The follower alert and its
  // notify sound share the start at 2, so they move together.
  appendTemplate(rows, "stream_highlight", "Stream Highlight", "Stream", 8,
                 "A moment from your stream with the LIVE badge, the chat scrolling past and a follower alert sliding in.",
                 {
                     TemplateLayer::placeholder(0, {8}, 0, 8, 0, 0, 1),
                     TemplateLayer::element(1, "live", "", "", 0, 8, -0.42, -0.4, 0.8),
                     TemplateLayer::element(2, "chat", "", "", 0.5, 7.5, 0.36, 0.1, 0.9),
                     TemplateLayer::element(3, "follower", "", "NEW FOLLOWER!", 2, 6, 0.3, -0.3, 0.9),
                     TemplateLayer::sound("whoosh", 0),
                     TemplateLayer::sound("notify", 2),
                 });
}

}  // namespace kd
