// The built-in social templates, in catalogue order. Texts are English source texts, translated when
// a template is built or shown.

#include "ui/library/templates/template_rows.h"

namespace kd {

namespace {

// Five clips counted down from 5 to 1, two seconds each, over one background.
std::vector<TemplateLayer> topFiveLayers() {
  // The loop reads both tables with the same index, so numbers[i] and captions[i] describe one
  // clip and each table needs five entries.
  static const char* const numbers[] = {"5", "4", "3", "2", "1"};
  // The rank is written into the caption as well; reordering the captions means renumbering them.
  static const char* const captions[] = {"#5  Close call", "#4  Lucky shot", "#3  Pure skill", "#2  No way",
                                         "#1  The best one"};
  // One background spans all five slots, 5 x 2 = 10 seconds. Adding or dropping a slot changes
  // this length, the loop bound, both tables and the length passed for "top_five".
  std::vector<TemplateLayer> layers{TemplateLayer::element(0, "bg_gradient", "#c4122f", "", 0, 10, 0, 0, 1)};
  for (int i = 0; i < 5; ++i) {
    // Start of the slot in seconds: i = 0 gives 0 and i = 4 gives 8, so the last slot ends at 10.
    const double t = 2.0 * i;
    // Lasts the whole slot, so one number ends exactly where the next begins and the two never
    // overlap on the layer number they share.
    layers.push_back(TemplateLayer::title(1, "title_countdown", numbers[i], {}, t, 2, -0.34, 0, 1));
    // The offset of 0.15 against the number's -0.34 puts the clip beside the number instead of
    // under it.
    layers.push_back(TemplateLayer::placeholder(3, {7}, t, 2, 0.15, -0.04, 0.6));
    // Comes on 0.3 seconds into the slot and lasts 1.7, so it still ends with the slot: for i = 1
    // that is 2.3 + 1.7 = 4. A change to the delay needs the opposite change to the length.
    layers.push_back(TemplateLayer::title(4, "caption_box", captions[i], {}, t + 0.3, 1.7, 0.15, 0.34, 0.8));
    layers.push_back(TemplateLayer::sound("whoosh", t));
    // Follows the whoosh by 0.15 seconds, so the two are heard as a swing and a hit; in the last
    // slot they fall at 8 and 8.15.
    layers.push_back(TemplateLayer::sound("thud", t + 0.15));
  }
  return layers;
}

}  // namespace

// Times count in seconds from the start of the template. Within each list, layers that share a
// leading number follow one another without overlapping; keep to that when adding a layer, or give
// it a number of its own. Sounds carry no such number and are placed by their start time alone.
void appendSocialTemplates(std::vector<TemplateInfo>& rows) {
  // The sting starts with the clip and the heartbeat with the title at 0.2, which then stays to
  // the end: 0.2 + 2.8 = 3.
  appendTemplate(rows, "hook_wait", "Wait For It", "Social", 3,
                 "The classic hook over your clip, with a suspense sting.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 3, 0, 0, 1),
                     TemplateLayer::title(1, "social_wait", "WAIT FOR IT...", {7}, 0.2, 2.8, 0, -0.3, 1),
                     TemplateLayer::sound("sting_suspense", 0),
                     TemplateLayer::sound("heartbeat", 0.2),
                 });
  // The pop marks the caption's entry, so both use 0.2.
  appendTemplate(rows, "pov_hook", "POV Hook", "Social", 4,
                 "A POV caption on your clip for short-form video.",
                 {
                     TemplateLayer::placeholder(0, {8}, 0, 4, 0, 0, 1),
                     TemplateLayer::title(1, "social_pov", "POV: you finally tried it", {}, 0.2, 3.8, 0, -0.32, 0.9),
                     TemplateLayer::sound("pop", 0.2),
                 });
  // There is no placeholder and no background here, because the reminder is laid over a clip that
  // is already there. The click and the ding come 0.1 seconds apart, at 1.6 and 1.7, when both
  // elements are already on.
  appendTemplate(rows, "like_reminder", "Like & Subscribe Reminder", "Social", 4,
                 "A quick reminder to drop over any clip.",
                 {
                     TemplateLayer::element(0, "subscribe", "", "", 0.2, 3.8, 0, 0.3, 0.9),
                     TemplateLayer::element(1, "like", "", "", 0.8, 3.2, 0.28, 0.3, 0.7),
                     TemplateLayer::sound("pop", 0.2),
                     TemplateLayer::sound("click", 1.6),
                     TemplateLayer::sound("ding", 1.7),
                 });
  // The burst and the title share the centre, with the title on the higher number and 0.2 seconds
  // later. Each has its own sound at its start: boing at 0.6 for the burst, bassdrop at 0.8 for
  // the title.
  appendTemplate(rows, "reaction_combo", "Reaction Combo", "Social", 3,
                 "Eyes, a star burst and a big WOW for a crazy moment.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 3, 0, 0, 1),
                     TemplateLayer::element(1, "eyes", "", "", 0, 3, 0.3, -0.2, 1),
                     TemplateLayer::element(2, "burst", "", "", 0.6, 2.4, 0, 0, 1),
                     TemplateLayer::title(3, "fun_comic", "WOW!", {7}, 0.8, 2.2, 0, 0, 1.2),
                     TemplateLayer::sound("boing", 0.6),
                     TemplateLayer::sound("bassdrop", 0.8),
                 });
  // The 10 is written apart from the loop in topFiveLayers that fills it, so the two must be
  // changed together.
  appendTemplate(rows, "top_five", "Top 5", "Social", 10,
                 "Five clips counted down from 5 to 1: a big number slams in beside each one, with a caption below.",
                 topFiveLayers());
  // Step n starts at 3 x (n - 1) seconds; its badge follows 0.2 later and its caption 0.3 later,
  // and both end with the step. For step 2 that is 3.2 + 2.8 = 6 and 3.3 + 2.7 = 6. The click at
  // 1.2 falls while the cursor is on, from 1 to 2.2. The heading is shown during the first step
  // only.
  appendTemplate(rows, "how_to_steps", "Step by Step", "Social", 9,
                 "Three clips as numbered steps, each with a caption; the pointer clicks in step 1, the keys light up in step 2.",
                 {
                     TemplateLayer::placeholder(0, {8}, 0, 3, 0, 0, 1),
                     TemplateLayer::placeholder(0, {8}, 3, 3, 0, 0, 1),
                     TemplateLayer::placeholder(0, {8}, 6, 3, 0, 0, 1),
                     TemplateLayer::element(1, "badge", "", "1", 0.2, 2.8, -0.4, -0.34, 0.8),
                     TemplateLayer::element(1, "badge", "", "2", 3.2, 2.8, -0.4, -0.34, 0.8),
                     TemplateLayer::element(1, "badge", "", "3", 6.2, 2.8, -0.4, -0.34, 0.8),
                     TemplateLayer::title(2, "caption_box", "Step 1: open the app", {}, 0.3, 2.7, 0, 0.34, 0.8),
                     TemplateLayer::title(2, "caption_box", "Step 2: press the shortcut", {}, 3.3, 2.7, 0, 0.34, 0.8),
                     TemplateLayer::title(2, "caption_box", "Step 3: enjoy the result", {}, 6.3, 2.7, 0, 0.34, 0.8),
                     TemplateLayer::element(3, "cursor", "", "", 1, 1.2, 0.1, 0, 0.8),
                     TemplateLayer::element(3, "keys", "", "", 3.8, 1.6, 0, 0.1, 0.9),
                     TemplateLayer::element(3, "check", "", "", 6.6, 1.4, 0.3, -0.2, 0.9),
                     TemplateLayer::title(4, "lower_modern", "HOW TO: EDIT FASTER", {}, 0, 3, 0, -0.38, 0.8),
                     TemplateLayer::sound("swish", 0),
                     TemplateLayer::sound("click", 1.2),
                     TemplateLayer::sound("swish", 3),
                 });
  // Everything switches at 3 seconds. Each look covers exactly its own clip, golden_hour from 0 to
  // 3 and black_white from 3 to 6, so neither tints the other half. The scratch at 2.9 is heard
  // just before the cut, and the crickets start with the second title at 3.2.
  appendTemplate(rows, "expectation_reality", "Expectation vs Reality", "Social", 6,
                 "The first clip golden and sparkling as the expectation, then a record scratch, crickets and the second clip in grey.",
                 {
                     TemplateLayer::placeholder(0, {}, 0, 3, 0, 0, 1),
                     TemplateLayer::effect(1, "golden_hour", {}, 0, 3),
                     TemplateLayer::effect(2, "sparkles", {}, 0, 3),
                     TemplateLayer::title(3, "letters_pop", "EXPECTATION", {}, 0.2, 2.8, 0, -0.34, 0.9),
                     TemplateLayer::element(4, "stars", "", "", 0.4, 2.6, 0, 0.3, 0.8),
                     TemplateLayer::placeholder(0, {}, 3, 3, 0, 0, 1),
                     TemplateLayer::effect(1, "black_white", {}, 3, 3),
                     TemplateLayer::title(3, "caption_glow", "REALITY", {}, 3.2, 2.8, 0, -0.34, 0.9),
                     TemplateLayer::sound("sting_success", 0),
                     TemplateLayer::sound("scratch", 2.9),
                     TemplateLayer::sound("crickets", 3.2),
                 });
  // Each time_skip lasts one second and lies across a cut: 2.7 to 3.7 over the cut at 3, and 5.7
  // to 6.7 over the one at 6. The first two location titles end just as it comes on, 0.3 + 2.4 =
  // 2.7, while the last has no cut after it and runs to 9. The texts depend on each other: 07:00
  // and four hours later make 11:00.
  appendTemplate(rows, "day_in_life", "Day in the Life", "Social", 9,
                 "A day in three clips: the day number flips in, each part gets its time, and a racing clock bridges the cuts.",
                 {
                     TemplateLayer::placeholder(0, {8}, 0, 3, 0, 0, 1),
                     TemplateLayer::placeholder(0, {8}, 3, 3, 0, 0, 1),
                     TemplateLayer::placeholder(0, {8}, 6, 3, 0, 0, 1),
                     TemplateLayer::element(1, "day", "", "DAY 1", 0.2, 8.8, -0.4, -0.27, 0.8),
                     TemplateLayer::title(2, "cine_location", "07:00\nMORNING RUN", {}, 0.3, 2.4, 0, 0, 1.3),
                     TemplateLayer::title(2, "cine_location", "11:00\nAT WORK", {}, 3.3, 2.4, 0, 0, 1.3),
                     TemplateLayer::title(2, "cine_location", "19:00\nDINNER WITH FRIENDS", {}, 6.3, 2.7, 0, 0, 1.3),
                     TemplateLayer::element(3, "time_skip", "", "4 HOURS LATER", 2.7, 1, 0, 0, 1.1),
                     TemplateLayer::element(3, "time_skip", "", "THAT EVENING", 5.7, 1, 0, 0, 1.1),
                     TemplateLayer::title(4, "letters_rise", "A DAY IN MY LIFE", {}, 0.3, 2.4, 0.08, -0.33, 0.8),
                     TemplateLayer::sound("pageturn", 0.2),
                     TemplateLayer::sound("clock", 2.7),
                     TemplateLayer::sound("clock", 5.7),
                 });
  // The burst lies midway between the two clips, which sit at -0.25 and 0.25 at the same height.
  // The poll's text carries two choices with their numbers, parted by a bar, and 58 + 42 makes
  // 100. The closing title stands last in the list but starts at 3, together with the ding.
  appendTemplate(rows, "would_you_rather", "Would You Rather", "Social", 6,
                 "Two clips side by side, OR bursts in between and a poll fills up below.",
                 {
                     TemplateLayer::placeholder(0, {7}, 0, 6, -0.25, -0.05, 0.48),
                     TemplateLayer::placeholder(1, {7}, 0, 6, 0.25, -0.05, 0.48),
                     TemplateLayer::element(2, "burst", "", "OR", 0.8, 5.2, 0, -0.05, 0.7),
                     TemplateLayer::element(3, "poll", "", "Left 58|Right 42", 1.5, 4.5, 0, 0.36, 0.9),
                     TemplateLayer::title(4, "social_hook_stack", "WOULD YOU RATHER...", {}, 0.2, 5.8, 0, -0.38, 0.8),
                     TemplateLayer::sound("swish", 0),
                     TemplateLayer::sound("pop", 0.8),
                     TemplateLayer::sound("toggle", 1.5),
                     TemplateLayer::sound("ding", 3),
                     TemplateLayer::title(5, "caption_glow", "Comment your pick!", {}, 3, 3, 0, 0.2, 0.6),
                 });
  // The cut lies halfway, at 3.5 seconds, where the background takes over from the clip on the
  // same layer number. Boom and shake fall on the cut and the score follows 0.1 later. The
  // verdict's lines come on in turn and end together: 3.6 + 3.4, 4.2 + 2.8 and 5 + 2 all make 7.
  // The heading is gone by 3.4, before the cut.
  appendTemplate(rows, "review_score", "Review Score", "Social", 7,
                 "Your clip, then the verdict: a big score slams in, the stars fill and one line sums it up.",
                 {
                     TemplateLayer::placeholder(0, {9}, 0, 3.5, 0, 0, 1),
                     TemplateLayer::element(0, "bg_gradient", "#2b2d42", "", 3.5, 3.5, 0, 0, 1),
                     TemplateLayer::title(1, "title_impact_slam", "9/10", {7}, 3.6, 3.4, 0, -0.15, 1.4),
                     TemplateLayer::element(2, "stars", "", "", 4.2, 2.8, 0, 0.08, 1),
                     TemplateLayer::title(3, "caption_glow", "Worth every penny.", {}, 5, 2, 0, 0.32, 0.8),
                     TemplateLayer::effect(4, "camera_shake", {}, 3.5, 0.4),
                     TemplateLayer::title(5, "lower_modern", "THE REVIEW", {}, 0.2, 3.2, 0, -0.38, 0.8),
                     TemplateLayer::sound("boom", 3.5),
                     TemplateLayer::sound("coin", 4.2),
                     TemplateLayer::sound("ding", 5),
                 });
  // The words come 0.6 seconds apart, at 0.2, 0.8 and 1.4, each with a shake and a punch at the
  // same moment. Their lengths shrink by the same 0.6, so all three end at 5 and stand together
  // over the clip. The clip replaces the background at 2, so a fourth word would also need that
  // cut moved.
  appendTemplate(rows, "word_slam", "Word Slam", "Social", 5,
                 "Three words slam in one after another, each with a shake, then your clip starts under the whole line.",
                 {
                     TemplateLayer::element(0, "bg_gradient", "#101820", "", 0, 2, 0, 0, 1),
                     TemplateLayer::title(1, "title_impact_slam", "STOP", {7}, 0.2, 4.8, -0.3, 0, 1),
                     TemplateLayer::title(2, "title_impact_slam", "SCROLLING", {7}, 0.8, 4.2, 0, 0, 1),
                     TemplateLayer::title(3, "title_impact_slam", "NOW", {7}, 1.4, 3.6, 0.3, 0, 1),
                     TemplateLayer::effect(4, "camera_shake", {}, 0.2, 0.3),
                     TemplateLayer::effect(4, "camera_shake", {}, 0.8, 0.3),
                     TemplateLayer::effect(4, "camera_shake", {}, 1.4, 0.3),
                     TemplateLayer::placeholder(0, {9}, 2, 3, 0, 0, 1),
                     TemplateLayer::effect(5, "impact_frames", {}, 2, 0.3),
                     TemplateLayer::sound("punch", 0.2),
                     TemplateLayer::sound("punch", 0.8),
                     TemplateLayer::sound("punch", 1.4),
                     TemplateLayer::sound("bassdrop", 2),
                     TemplateLayer::effect(6, "camera_shake", {}, 2, 0.4),
                 });
  // The glitch runs from 2.8 to 3.2 and so hides the cut at 3 from both sides. It has a layer
  // number of its own because it overlaps both looks, camcorder up to the cut and hdr_pop after
  // it.
  appendTemplate(rows, "then_vs_now", "Then and Now", "Social", 6,
                 "The first clip as an old camcorder tape with its date, a glitch, then the second clip crisp and bright with NOW.",
                 {
                     TemplateLayer::placeholder(0, {8}, 0, 3, 0, 0, 1),
                     TemplateLayer::effect(1, "camcorder", {}, 0, 3),
                     TemplateLayer::title(2, "retro_camcorder", "JUN 12 1998", {}, 0.3, 2.7, -0.3, 0.38, 0.8),
                     TemplateLayer::effect(3, "glitch", {}, 2.8, 0.4),
                     TemplateLayer::placeholder(0, {9}, 3, 3, 0, 0, 1),
                     TemplateLayer::effect(1, "hdr_pop", {}, 3, 3),
                     TemplateLayer::title(2, "big_bold", "NOW", {}, 3.3, 2.7, 0, -0.3, 1.2),
                     TemplateLayer::sound("glitch", 2.8),
                     TemplateLayer::sound("swish", 3),
                 });
  // The blur lasts exactly as long as the clip. If only the blur were shortened, the clip would be
  // shown sharp for the rest of the time. The riser leads up to 0.5, where title, shake and boom
  // fall together; the bell and its sound follow at 2.2.
  appendTemplate(rows, "new_video_teaser", "New Video Teaser", "Social", 6,
                 "A blurred glimpse of your next video: NEW VIDEO slams in with the day it comes out and a ringing bell.",
                 {
                     TemplateLayer::placeholder(0, {10}, 0, 6, 0, 0, 1),
                     TemplateLayer::effect(1, "blur", {{QStringLiteral("radius"), 18}}, 0, 6),
                     TemplateLayer::title(2, "title_impact_slam", "NEW VIDEO", {7}, 0.5, 5.5, 0, -0.1, 1.3),
                     TemplateLayer::title(3, "lower_modern", "FRIDAY 6 PM", {}, 1.5, 4.5, 0, 0.2, 0.9),
                     TemplateLayer::element(4, "bell", "", "", 2.2, 3.8, 0.3, -0.3, 0.8),
                     TemplateLayer::effect(5, "camera_shake", {}, 0.5, 0.3),
                     TemplateLayer::sound("riser", 0),
                     TemplateLayer::sound("boom", 0.5),
                     TemplateLayer::sound("notify", 2.2),
                 });
  // The circle comes on at 1.5 with the warning sound. Its place, 0.1 to the side of the centre,
  // is a fixed value and not worked out from the clip.
  appendTemplate(rows, "caught_on_camera", "Caught on Camera", "Social", 5,
                 "Your clip as security camera footage with camera number and clock, and a red circle round the culprit.",
                 {
                     TemplateLayer::placeholder(0, {}, 0, 5, 0, 0, 1),
                     TemplateLayer::effect(1, "security_cam", {}, 0, 5),
                     TemplateLayer::title(2, "tech_hud", "CAM 04   02:13 AM", {}, 0.2, 4.8, -0.28, -0.4, 0.7),
                     TemplateLayer::element(3, "circle", "", "", 1.5, 3.5, 0.1, 0, 1),
                     TemplateLayer::sound("glitch", 0),
                     TemplateLayer::sound("warning", 1.5),
                 });
}

}  // namespace kd
