// The second catalogue part: callouts, "Gaming", "Social", frames, backgrounds and the hidden clip
// placeholder that templates place where the user's own clip goes.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

// Appends in the order written and leaves earlier entries alone. The arguments run from id, name,
// category and description to colour, width, height and painter, then the starting words if there
// are any. The last argument is true for just the entries sized 1920 by 1080; where such an entry
// has no words, nullptr fills their place so that the flag can follow.
void addCalloutElements(std::vector<ElementDefinition>& catalogue) {
  // The painter does not read this size: it draws at fixed coordinates that reach x = 405 and y =
  // 250 before the outline is added. A new size here needs matching changes there.
  catalogue.emplace_back("bubble", "Speech Bubble", "Callouts", "A comic speech bubble with your words.",
                         "#181820", 420, 260, paintSpeechBubble, "Wait, what?!");
  catalogue.emplace_back("thought", "Thought Bubble", "Callouts", "A cloud of thoughts.", "#181820", 430, 290,
                         paintThoughtBubble, "Hmm...");
  // The box and words appear only once the line has grown to full length, about 0.45 s in; earlier
  // frames show just the dot and the line.
  catalogue.emplace_back("label", "Pointer Label", "Callouts",
                         "A label pointing at something, with a pulsing dot.", "#ff3b6b", 420, 200,
                         paintPointerLabel, "Look here");
  // No words are given because the painter draws none. It moves its origin to (120, 115), half of
  // 240 by 230, so the sign is centred only while the two agree.
  catalogue.emplace_back("warning", "Warning", "Callouts", "A pulsing warning sign.", "#ffd23f", 240, 230,
                         paintWarningSign);
  catalogue.emplace_back("crosshair", "Crosshair", "Gaming", "A sniper crosshair, turning slowly.", "#ff3b3b",
                         300, 300, paintCrosshair);
  catalogue.emplace_back("hitmarker", "Hit Marker", "Gaming", "Hit marker that pops twice a second.",
                         "#ffffff", 160, 160, paintHitMarker);
  catalogue.emplace_back("headshot", "Headshot", "Gaming", "A banner stamped in with a shake.", "#e0243a",
                         460, 140, paintHeadshotBanner, "HEADSHOT!");
  catalogue.emplace_back("killfeed", "Kill Feed", "Gaming", "Who got whom: write \"You > Enemy\".", "#4fc3ff",
                         520, 70, paintKillFeed, "You > Enemy");
  catalogue.emplace_back("health", "Health Bar", "Gaming", "A health bar that drains in hits over the clip.",
                         "#ff3b6b", 440, 80, paintHealthBar);
  catalogue.emplace_back("rec", "REC", "Gaming", "Blinking REC with a running timer.", "#ff2e2e", 260, 80,
                         paintRecBadge);
  catalogue.emplace_back("live", "LIVE", "Gaming", "A pulsing LIVE badge.", "#ff2e2e", 200, 84,
                         paintLiveBadge, "LIVE");
  catalogue.emplace_back("subscribe", "Subscribe", "Social", "A cursor clicks Subscribe, the bell rings.",
                         "#ff0033", 470, 240, paintSubscribeButton, "SUBSCRIBE");
  catalogue.emplace_back("like", "Like", "Social", "A thumbs-up that gets clicked.", "#2f8cff", 200, 220,
                         paintLikeThumb);
  catalogue.emplace_back("bell", "Bell", "Social", "A ringing notification bell.", "#ffc12e", 180, 180,
                         paintBell);
  catalogue.emplace_back("viewfinder", "Camera Viewfinder", "Frames",
                         "REC, timecode and corner marks over the whole frame.", "#ff2e2e", 1920, 1080,
                         paintCameraViewfinder, nullptr, true);
  catalogue.emplace_back("cinebars", "Cinema Bars", "Frames",
                         "Black bars slide in for a widescreen movie look.", "#000000", 1920, 1080,
                         paintCinemaBars, nullptr, true);
  catalogue.emplace_back("bg_gradient", "Color Flow", "Backgrounds",
                         "Soft colour clouds drifting over the whole frame.", "#7a3cff", 1920, 1080,
                         paintColorFlow, nullptr, true);
  // back() is the entry appended just above. Another entry inserted between the two statements
  // would receive the flag instead.
  catalogue.back().paintsInRowBands = true;
  catalogue.emplace_back("bg_neon", "Neon Grid", "Backgrounds",
                         "A retro grid rushing towards you under a glowing sun.", "#ff3cc7", 1920, 1080,
                         paintNeonGrid, nullptr, true);
  // Built as a local so that hidden can be set before the entry joins the list.
  ElementDefinition slot("slot", "Your Clip", "Templates",
                         "Placeholder: drag a clip from the Media library onto it.", "#ffffff", 1920, 1080,
                         paintClipPlaceholder, "Drop your clip here", true);
  slot.hidden = true;
  // slot is moved from here, so any further field has to be set above this line.
  catalogue.push_back(std::move(slot));
}

}  // namespace kd
