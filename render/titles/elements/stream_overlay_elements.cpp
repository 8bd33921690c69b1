// The stream overlay elements, last in the catalogue: input prompts, stream overlays, "Callouts", doodles
// and the full-frame VS Split, ids "cursor" to "vs".

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

// Appends its definitions to the end of the caller's vector, so their order here is their order in
// the catalogue, after whatever the vector already holds. Each call passes the id, the shown name,
// the group, a description, a colour, a width and height and the painter, then a sample text if
// the element has words. Nothing checks for an id that is already there, so a new one has to be
// unique by hand.
void addStreamOverlayElements(std::vector<ElementDefinition>& catalogue) {
  // No text follows the painter here, nor for the anger mark, halo, horns and heart pop, which are
  // drawn without words.
  catalogue.emplace_back("cursor", "Click Cursor", "Arrows & Shapes",
                         "A mouse pointer glides in and clicks with ripples, again and again.", "#ffffff",
                         320, 320, paintClickCursor);
  catalogue.emplace_back("swipe_up", "Swipe Up", "Arrows & Shapes",
                         "Chevrons lighting up towards the top over a label.", "#ffffff", 240, 360,
                         paintSwipeUp, "Swipe up");
  // One string carries the whole chat: the sample holds six messages with | between them, so a
  // message can't contain that sign itself.
  catalogue.emplace_back(
      "chat", "Live Chat", "Social", "Stream chat messages scrolling up; separate them with |.", "#ff4f7a",
      460, 380, paintLiveChat, "gg|no way that worked|CLIP IT|how did he hit that|again!|W streamer");
  // The sample is the bare name; the rest of the sentence in the description is not part of the
  // text.
  catalogue.emplace_back("follower", "Follower Alert", "Social",
                         "\"<name> just followed!\" slides in with a beating heart.", "#ff4f7a", 580, 170,
                         paintFollowerAlert, "NovaPlays");
  // The sample gives no shares; a number after an answer, as in the description, is optional.
  catalogue.emplace_back("poll", "Poll", "Social",
                         "Answers fill up to their share; write \"Cats 70|Dogs 30\" to set them.", "#2f8cff",
                         540, 300, paintPoll, "Cats|Dogs");
  catalogue.emplace_back("censor", "Censor Bar", "Callouts",
                         "A rough black bar swiped over something, with a word in it.", "#0b0b0d", 480, 130,
                         paintCensorBar, "CENSORED");
  catalogue.emplace_back("day", "Day Counter", "Callouts", "A calendar page flips over to your day number.",
                         "#ff3b3b", 320, 360, paintDayCounter, "DAY 100");
  catalogue.emplace_back("time_skip", "Time Skip", "Callouts",
                         "An alarm clock with racing hands, your words below.", "#ffd23f", 440, 400,
                         paintTimeSkip, "3 HOURS LATER");
  catalogue.emplace_back("anger", "Anger Mark", "Emoji & Icons", "The throbbing manga anger vein.", "#ff2b2b",
                         220, 220, paintAngerMark);
  catalogue.emplace_back("halo", "Neon Halo", "Emoji & Icons", "A glowing halo doodled on in one stroke.",
                         "#ffe14d", 340, 220, paintNeonHalo);
  catalogue.emplace_back("horns", "Neon Horns", "Emoji & Icons",
                         "Glowing devil horns doodled on, flicking at the tips.", "#ff2e4d", 340, 260,
                         paintNeonHorns);
  catalogue.emplace_back("heart_pop", "Heart Pop", "Emoji & Icons",
                         "Ink dashes round something, with hearts shooting out of the ring.", "#ff2b3b", 560,
                         560, paintHeartPop);
  // The only entry with a tenth argument, and the only one the size of a full frame. paintVsSplit
  // takes its measures from context.size, not from the numbers here.
  catalogue.emplace_back("vs", "VS Split", "Frames",
                         "A crackling diagonal splits the frame in two tinted halves; VS slams in.",
                         "#ff3b3b", 1920, 1080, paintVsSplit, "VS", true);
}

}  // namespace kd
