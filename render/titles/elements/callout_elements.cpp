// The second catalogue part: callouts, gaming, social, frames, backgrounds and the hidden clip
// placeholder that templates place where the user's own clip goes.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

void addCalloutElements(std::vector<ElementDefinition>& catalogue) {
  const char* callouts = "Callouts";
  const char* gaming = "Gaming";
  const char* social = "Social";
  catalogue.push_back({"bubble", "Speech Bubble", callouts, "A comic speech bubble with your words.", "#181820", 420,
                       260, paintSpeechBubble, "Wait, what?!"});
  catalogue.push_back({"thought", "Thought Bubble", callouts, "A cloud of thoughts.", "#181820", 430, 290,
                       paintThoughtBubble, "Hmm..."});
  catalogue.push_back({"label", "Pointer Label", callouts, "A label pointing at something, with a pulsing dot.",
                       "#ff3b6b", 420, 200, paintPointerLabel, "Look here"});
  catalogue.push_back(
      {"warning", "Warning", callouts, "A pulsing warning sign.", "#ffd23f", 240, 230, paintWarningSign});
  catalogue.push_back(
      {"crosshair", "Crosshair", gaming, "A sniper crosshair, turning slowly.", "#ff3b3b", 300, 300, paintCrosshair});
  catalogue.push_back({"hitmarker", "Hit Marker", gaming, "Hit marker that pops twice a second.", "#ffffff", 160, 160,
                       paintHitMarker});
  catalogue.push_back({"headshot", "Headshot", gaming, "A banner stamped in with a shake.", "#e0243a", 460, 140,
                       paintHeadshotBanner, "HEADSHOT!"});
  catalogue.push_back({"killfeed", "Kill Feed", gaming, "Who got whom: write \"You > Enemy\".", "#4fc3ff", 520, 70,
                       paintKillFeed, "You > Enemy"});
  catalogue.push_back({"health", "Health Bar", gaming, "A health bar that drains in hits over the clip.", "#ff3b6b",
                       440, 80, paintHealthBar});
  catalogue.push_back(
      {"rec", "REC", gaming, "Blinking REC with a running timer.", "#ff2e2e", 260, 80, paintRecBadge});
  catalogue.push_back({"live", "LIVE", gaming, "A pulsing LIVE badge.", "#ff2e2e", 200, 84, paintLiveBadge, "LIVE"});
  catalogue.push_back({"subscribe", "Subscribe", social, "A cursor clicks Subscribe, the bell rings.", "#ff0033", 470,
                       240, paintSubscribeButton, "SUBSCRIBE"});
  catalogue.push_back({"like", "Like", social, "A thumbs-up that gets clicked.", "#2f8cff", 200, 220, paintLikeThumb});
  catalogue.push_back({"bell", "Bell", social, "A ringing notification bell.", "#ffc12e", 180, 180, paintBell});
  catalogue.push_back({"viewfinder", "Camera Viewfinder", "Frames",
                       "REC, timecode and corner marks over the whole frame.", "#ff2e2e", 1920, 1080,
                       paintCameraViewfinder, nullptr, true});
  catalogue.push_back({"cinebars", "Cinema Bars", "Frames", "Black bars slide in for a widescreen movie look.",
                       "#000000", 1920, 1080, paintCinemaBars, nullptr, true});
  catalogue.push_back({"bg_gradient", "Color Flow", "Backgrounds",
                       "Soft colour clouds drifting over the whole frame.", "#7a3cff", 1920, 1080, paintColorFlow,
                       nullptr, true});
  catalogue.push_back({"bg_neon", "Neon Grid", "Backgrounds", "A retro grid rushing towards you under a glowing sun.",
                       "#ff3cc7", 1920, 1080, paintNeonGrid, nullptr, true});
  ElementDefinition slot("slot", "Your Clip", "Templates", "Placeholder: drag a clip from the Media library onto it.",
                         "#ffffff", 1920, 1080, paintClipPlaceholder, "Drop your clip here", true);
  slot.hidden = true;
  catalogue.push_back(std::move(slot));
}

}  // namespace kd
