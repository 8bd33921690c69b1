// The game HUD elements: twelve gaming rows (two of them emoji), ids "damage" to
// "trophy".

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

// Appends twelve rows to the catalogue, each constructed in place from an id, a title, a category,
// a description, a colour, a width and height, and the painter that draws it. Rows already in the
// vector stay, and the new ones follow in the order of the calls. Six of the rows end with one
// more string, the starting words for a painter that takes text, such as the waypoint's label or
// the name on the rank ribbon. The other rows leave it out, because their painters bring their own
// text, such as a running count, or draw none.
void addGameHudElements(std::vector<ElementDefinition>& catalogue) {
  catalogue.emplace_back("damage", "Damage Numbers", "Gaming",
                         "Hit numbers pop off and rise; every fourth is a big golden crit.", "#ffffff", 420,
                         420, paintDamageNumbers);
  catalogue.emplace_back("minimap", "Radar Minimap", "Gaming",
                         "A round radar: the sweep turns and enemy dots ping as it passes.", "#3cff8a", 320,
                         320, paintRadarMinimap);
  catalogue.emplace_back("ammo", "Ammo Counter", "Gaming",
                         "Bullets run out shot by shot, casings fly, then a reload.", "#ffc23a", 420, 150,
                         paintAmmoCounter);
  catalogue.emplace_back("objective", "Objective Marker", "Gaming",
                         "A bobbing waypoint with your label and the distance counting down.", "#ffd23f", 260,
                         320, paintObjectiveMarker, "DEFEND");
  catalogue.emplace_back("loot_beam", "Loot Beam", "Gaming",
                         "A pillar of light with sparks rising, like a rare drop.", "#ffb627", 260, 640,
                         paintLootBeam);
  catalogue.emplace_back("rank", "Rank Badge", "Gaming",
                         "A winged shield; chevrons slam in and your rank sits on a ribbon.", "#36c6ff", 370,
                         360, paintRankBadge, "DIAMOND");
  catalogue.emplace_back("keys", "Key Presses", "Gaming",
                         "Keyboard keys pressing in turn; four letters sit like W A S D.", "#ff3b6b", 440,
                         300, paintKeyPresses, "WASD");
  catalogue.emplace_back("button", "Button Prompt", "Gaming",
                         "A controller button: the ring fills while held, then it presses.", "#3cd070", 320,
                         320, paintButtonPrompt, "A");
  catalogue.emplace_back("lockon", "Lock-On", "Gaming",
                         "Corners close in, snap onto the target and turn red.", "#ff2e3e", 320, 340,
                         paintLockOn, "LOCKED");
  catalogue.emplace_back("coins", "Coin Pickup", "Gaming",
                         "Spinning coins jump up and burst with +1; the counter goes up.", "#ffc629", 260,
                         360, paintCoinPickup);
  // The bomb's painter works at fixed coordinates and does not read the size: the body spans x 38
  // to 222 and y 103 to 287. Another width or height here leaves those coordinates as they are.
  catalogue.emplace_back("bomb", "Bomb", "Emoji & Icons",
                         "The fuse burns down over the clip and the bomb blows up at its end.", "#262a3a",
                         280, 320, paintBomb);
  catalogue.emplace_back("trophy", "Trophy", "Emoji & Icons",
                         "A gold cup drops in and bounces, rays turn behind it.", "#ffc629", 320, 380,
                         paintTrophy, "#1");
}

}  // namespace kd
