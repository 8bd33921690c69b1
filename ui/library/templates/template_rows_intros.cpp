// The built-in intros templates, in catalogue order. Texts are English source texts, translated when
// a template is built or shown.

#include "ui/library/templates/template_rows.h"

namespace kd {

// Adds the intro templates, each a list of timed layers that the build turns into clips. Layers on
// one row share a video track, so their times must not overlap; layers that run at the same time
// need rows of their own. Sound cues have no row and are timed to the start or end of a visible
// layer or to a moment of their own.
void appendIntrosTemplates(std::vector<TemplateInfo>& rows) {
  // The glitch lasts only 0.45 s, yet row 3 has to be free for the whole 4 s, because the build
  // looks for one block of tracks over the full span.
  appendTemplate(rows, "gaming_intro", "Gaming Intro", "Intros", 4,
                 "Neon grid, your name dropping in letter by letter, a glitch and a hit.",
                 {
                     TemplateLayer::element(0, "bg_neon", "", "", 0, 4, 0, 0, 1),
                     TemplateLayer::title(1, "letters_drop", "PLAYER NAME", {}, 0.2, 3.8, 0, -0.05, 1),
                     TemplateLayer::title(2, "letters_neon", "LET'S PLAY", {}, 1.2, 2.8, 0, 0.17, 0.8),
                     TemplateLayer::effect(3, "glitch", {}, 0, 0.45),
                     TemplateLayer::sound("whoosh", 0),
                     TemplateLayer::sound("impact", 0.35),
                 });
  // The placeholder's preset 9 is stretched over all 5 s; the lower title's preset 2 takes half a
  // second. That title stands at -0.25 and 0.36, which is 480 px left of and about 389 px below
  // the centre at 1920 x 1080.
  appendTemplate(rows, "vlog_intro", "Vlog Intro", "Intros", 5,
                 "Your clip gently zooming, a big title and a lower third.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 5, 0, 0, 1),
                     TemplateLayer::title(1, "big_bold", "MY VLOG", {}, 0.3, 4.7, 0, -0.05, 1.1),
                     TemplateLayer::title(2, "lower_modern", "Day 1  ·  City Trip", {2}, 1, 4, -0.25, 0.36, 0.8),
                     TemplateLayer::sound("softswipe", 0),
                     TemplateLayer::sound("pop", 0.3),
                 });
  // Two titles share row 2: the first ends at 0.8 + 1.8 = 2.6, where the impact sounds, and the
  // second starts at 2.8. Lengthening the first by more than 0.2 s would make them overlap. It
  // lists presets 0 and 1 itself, since a title with presets gets no fades from its style.
  appendTemplate(rows, "cinematic_intro", "Cinematic Intro", "Intros", 6,
                 "Widescreen bars, \"a film by\", a riser and a boom.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 6, 0, 0, 1),
                     TemplateLayer::element(1, "cinebars", "", "", 0, 6, 0, 0, 1),
                     TemplateLayer::title(2, "cine_credit", "A FILM BY", {0, 1}, 0.8, 1.8, 0, -0.03, 0.8),
                     TemplateLayer::title(2, "cine_title", "YOUR NAME", {0}, 2.8, 3.2, 0, 0, 1),
                     TemplateLayer::sound("riser", 0),
                     TemplateLayer::sound("impact", 2.6),
                 });
  // The four titles follow each other on row 1 without a gap. An end is rounded from start plus
  // length, the same value as the next start, so they meet on the same frame at any rate: at
  // 30000/1001 fps "3" ends and "2" begins at frame 30. Each cue starts with its title.
  appendTemplate(rows, "countdown", "Countdown", "Intros", 4.2,
                 "3, 2, 1, GO! with clicks and an air horn.",
                 {
                     TemplateLayer::element(0, "bg_neon", "", "", 0, 4.2, 0, 0, 1),
                     TemplateLayer::title(1, "title_countdown", "3", {}, 0, 1, 0, 0, 1),
                     TemplateLayer::title(1, "title_countdown", "2", {}, 1, 1, 0, 0, 1),
                     TemplateLayer::title(1, "title_countdown", "1", {}, 2, 1, 0, 0, 1),
                     TemplateLayer::title(1, "title_countdown", "GO!", {}, 3, 1.2, 0, 0, 1),
                     TemplateLayer::sound("click", 0),
                     TemplateLayer::sound("click", 1),
                     TemplateLayer::sound("click", 2),
                     TemplateLayer::sound("airhorn", 3),
                 });
  // The colour given here replaces the gradient's own. The title and its cue both start at 0.4 and
  // have to be moved together.
  appendTemplate(rows, "minimal_intro", "Minimal Intro", "Intros", 4,
                 "Calm colour flow and a typed-out title.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#3a6ea5", "", 0, 4, 0, 0, 1),
                     TemplateLayer::title(1, "letters_type", "YOUR TITLE", {}, 0.4, 3.6, 0, 0, 1),
                     TemplateLayer::sound("softswipe", 0.4),
                 });
  // "Portugal" replaces the location element's default text. The element and the "pop" cue share
  // the start at 1 s.
  appendTemplate(rows, "travel_intro", "Travel Intro", "Intros", 5,
                 "Your clip drifting past, a place name dropping in and a pin.",
                 {
                     TemplateLayer::placeholder(0, {12}, 0, 5, 0, 0, 1),
                     TemplateLayer::title(1, "elegant_serif", "LISBON", {}, 0.4, 4.6, 0, -0.06, 1.3),
                     TemplateLayer::element(2, "location", "", "Portugal", 1, 4, 0, 0.16, 0.9),
                     TemplateLayer::sound("deepwhoosh", 0.2),
                     TemplateLayer::sound("pop", 1),
                 });
  // The score sits 0.36 of the height above the centre and the second title 0.1 below it, so the
  // two stay apart though they overlap in time from 1 s on.
  appendTemplate(rows, "sports_intro", "Match Day", "Intros", 5,
                 "Zoom into the action, a scoreboard and a roaring crowd.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 5, 0, 0, 1),
                     TemplateLayer::title(1, "sport_score", "HOME 2 - 1 AWAY", {}, 0.5, 4.5, 0, -0.36, 0.8),
                     TemplateLayer::title(2, "sport_goal", "MATCH DAY", {7}, 1, 4, 0, 0.1, 1.1),
                     TemplateLayer::sound("whoosh", 0),
                     TemplateLayer::sound("applause", 1),
                 });
  // The banner lists preset 2 and so gets no style fades; the second title lists none and gets
  // them unless its letters animate.
  appendTemplate(rows, "news_intro", "News Flash", "Intros", 4.5,
                 "A breaking-news banner over a dark studio and a tense sting.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#101820", "", 0, 4.5, 0, 0, 1),
                     TemplateLayer::title(1, "lower_news", "BREAKING NEWS", {2}, 0.3, 4.2, 0, 0.3, 1),
                     TemplateLayer::title(2, "tech_hud", "LIVE FROM THE STUDIO", {}, 0.8, 3.7, 0, -0.2, 0.7),
                     TemplateLayer::sound("sting_suspense", 0),
                     TemplateLayer::sound("swish", 0.3),
                 });
  // The guest line and the "notify" cue start together at 1.2; the line's 3.8 s bring it to the
  // end at 5.
  appendTemplate(rows, "podcast_intro", "Podcast Intro", "Intros", 5,
                 "A calm title card with the show name and today's guest.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#2b2d42", "", 0, 5, 0, 0, 1),
                     TemplateLayer::title(1, "elegant_thin", "THE SHOW NAME", {}, 0.3, 4.7, 0, -0.08, 1.1),
                     TemplateLayer::title(2, "lower_podcast", "Today's guest: Sam Rivers", {}, 1.2, 3.8, 0, 0.3, 0.9),
                     TemplateLayer::sound("softswipe", 0),
                     TemplateLayer::sound("notify", 1.2),
                 });
  // The empty map leaves the vhs effect at its catalogue defaults, and it covers the full 4.5 s.
  // The "tapestop" cue starts 0.7 s before the end and is not cut there if its sound is longer.
  appendTemplate(rows, "retro_intro", "Retro VHS Intro", "Intros", 4.5,
                 "Neon grid, a synthwave title, tape noise and a tape stop.",
                 {
                     TemplateLayer::element(0, "bg_neon", "", "", 0, 4.5, 0, 0, 1),
                     TemplateLayer::title(1, "retro_synthwave", "RETRO NIGHTS", {}, 0.3, 4.2, 0, 0, 1.1),
                     TemplateLayer::effect(2, "vhs", {}, 0, 4.5),
                     TemplateLayer::sound("glitch", 0),
                     TemplateLayer::sound("tapestop", 3.8),
                 });
  // "sparkles" is an effect here, looked up in the effect catalogue, while the wedding template
  // uses an element with the same id; the layer's kind decides which is meant. The title and the
  // "epic_hit" cue both start at 1.5.
  appendTemplate(rows, "product_reveal", "Product Reveal", "Intros", 5,
                 "A spotlight, sparkles and a clean title with an epic hit.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 5, 0, 0, 1),
                     TemplateLayer::element(1, "spotlight", "", "", 0, 5, 0, 0, 1),
                     TemplateLayer::effect(2, "sparkles", {}, 1.2, 3.8),
                     TemplateLayer::title(3, "tech_future", "THE NEW ONE", {7}, 1.5, 3.5, 0, 0.3, 0.9),
                     TemplateLayer::sound("riser", 0),
                     TemplateLayer::sound("epic_hit", 1.5),
                 });
  // Row 0 holds the three slots, from 0, 1.5 and 3, and then the gradient from 4.5 to 8. Media
  // fills the slots in this order, so with two items the third stays a slot. The shakes straddle
  // the cuts: 1.4 to 1.7 around 1.5, and 2.9 to 3.2 around 3. The glitch from 1.5 to 1.8 overlaps
  // the first shake and therefore needs row 6, which brings the template to seven video tracks.
  // The click comes 0.1 s after the cursor appears.
  appendTemplate(rows, "channel_trailer", "Channel Trailer", "Intros", 8,
                 "Three quick clips with a word each, then your channel name, when you upload and a Subscribe click.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 1.5, 0, 0, 1),
                     TemplateLayer::placeholder(0, {9}, 1.5, 1.5, 0, 0, 1),
                     TemplateLayer::placeholder(0, {9}, 3, 1.5, 0, 0, 1),
                     TemplateLayer::title(1, "title_impact_slam", "GAMING", {7}, 0.1, 1.4, 0, 0, 1.2),
                     TemplateLayer::title(1, "title_impact_slam", "VLOGS", {7}, 1.6, 1.4, 0, 0, 1.2),
                     TemplateLayer::title(1, "title_impact_slam", "FUN", {7}, 3.1, 1.4, 0, 0, 1.2),
                     TemplateLayer::element(0, "bg_gradient", "#c4122f", "", 4.5, 3.5, 0, 0, 1),
                     TemplateLayer::title(1, "big_bold", "YOUR CHANNEL", {}, 4.6, 3.4, 0, -0.15, 1.1),
                     TemplateLayer::title(2, "caption_glow", "NEW VIDEOS EVERY FRIDAY", {}, 5.2, 2.8, 0, 0.08, 0.7),
                     TemplateLayer::element(3, "subscribe", "", "", 5.8, 2.2, 0, 0.3, 0.9),
                     TemplateLayer::element(4, "cursor", "", "", 6.6, 1, 0.08, 0.34, 0.8),
                     TemplateLayer::effect(5, "camera_shake", {}, 1.4, 0.3),
                     TemplateLayer::effect(5, "camera_shake", {}, 2.9, 0.3),
                     TemplateLayer::sound("swish", 0),
                     TemplateLayer::effect(6, "glitch", {}, 1.5, 0.3),
                     TemplateLayer::sound("swish", 3),
                     TemplateLayer::sound("boom", 4.5),
                     TemplateLayer::sound("click", 6.7),
                 });
}

}  // namespace kd
