// Built-in title rows 43 to 103: the styled rows (font, size, weight and colour given up front), most
// of the later ones with letter animations and a 3D block behind the letters.

#include "render/titles/title_catalogue.h"
#include "render/titles/title_row_helpers.h"

namespace kd {

using namespace title_rows;

// Adds 34 rows, numbers 43 to 76 of the range given at the top, in the order written. Each block
// works in two steps: the add call creates a row from id, name, category, description, sample
// text, size, font, weight and colour, and the lines after it adjust that row through t. The
// category is a plain string repeated in every block, so one spelt differently would be a
// different category to the compiler's eye and pass without an error.
void appendStyledTitleRows(std::vector<TitleTemplate>& rows) {
  // t points at the row just added, and every later add call repoints it. A std::vector may move
  // its elements when it grows, so finish a row before adding the next one: a pointer kept from an
  // earlier row could be left dangling.
  auto* t = &addStyledTitleTemplate(rows, "elegant_wedding", "Wedding Script", "Elegant",
                                    "Flowing script in soft gold for special days.", "Lena & Jonas", 120,
                                    "DejaVu Serif", 400, "#f3d9a4");
  t->style.italic = true;
  // After the colour come offset x, offset y, blur and opacity, the same fields that the Y2K
  // Bubble row writes out by hand. With 0, 3, 10 and 0.5 this is a soft, half-strength shadow
  // straight below the letters.
  shadow(*t, "#3a2a10", 0, 3, 10, 0.5);

  t = &addStyledTitleTemplate(rows, "elegant_serif", "Classic Serif", "Elegant",
                              "Refined serif capitals with wide spacing.", "THE STORY", 110,
                              "Liberation Serif", 400, "#ffffff");
  t->style.letterSpacing = 16;
  // The arguments are the name of the letter effect, its duration, and whether the letters also
  // animate on the way out. The name is a plain string, so the compiler can't catch a misspelt
  // effect.
  animate(*t, "fade", 1.4, false);

  t = &addStyledTitleTemplate(rows, "elegant_luxury", "Luxury Black & Gold", "Elegant",
                              "Gold letters on a deep black band.", "EXCLUSIVE", 96, "DejaVu Serif", 600,
                              "#e8c36a");
  t->style.letterSpacing = 10;
  t->setBackground("#050505", 0.9, 28);

  t = &addStyledTitleTemplate(rows, "elegant_thin", "Thin Line", "Elegant",
                              "Light, airy lettering for calm films.", "moments", 110, "DejaVu Sans", 200,
                              "#ffffff");
  t->style.letterSpacing = 12;

  t = &addStyledTitleTemplate(rows, "elegant_invite", "Invitation", "Elegant",
                              "Italic serif like printed invitation cards.", "You are invited", 90,
                              "Liberation Serif", 400, "#fdf6e3");
  t->style.italic = true;
  animate(*t, "typewriter", 1.6, false);

  t = &addStyledTitleTemplate(rows, "retro_synthwave", "Synthwave", "Retro & Y2K",
                              "Chrome-pink 80s letters with a hot glow.", "SUNSET DRIVE", 130, "DejaVu Sans",
                              900, "#ffe1f5");
  t->style.italic = true;
  // The gradient call takes only the second colour. The first is the text colour from the add
  // call, so this row runs from the pale #ffe1f5 to the hot pink #ff2fa8, and changing either one
  // alone shifts the whole blend.
  t->setGradient("#ff2fa8");
  t->setGlow("#ff2fa8", 24);

  t = &addStyledTitleTemplate(rows, "retro_y2k", "Y2K Bubble", "Retro & Y2K",
                              "Chunky rounded letters in candy colours.", "SO 2000S", 130, "Comic Sans MS",
                              900, "#b6f3ff");
  // The outline and shadow are set field by field here. These are plain writes to separate fields,
  // so their order doesn't matter, but the shadow flag has to be set along with the colour,
  // offsets, blur and opacity. A blur of 0 with an opacity of 1 makes the shadow a hard, solid
  // copy of the letters, 6 to the right and 6 down.
  t->style.outlineColor = QStringLiteral("#6a2cff");
  t->style.shadow = true;
  t->style.outlineWidth = 7;
  t->style.shadowColor = QStringLiteral("#ff66c4");
  t->popIn = true;
  t->style.shadowOffsetX = 6;
  t->style.shadowOffsetY = 6;
  t->style.shadowBlur = 0;
  t->style.shadowOpacity = 1;
  // The pop is this row's entrance, so the fade-in is switched off to keep the two from running
  // together. fadeOut isn't touched and keeps the value the row got from the add call.
  t->fadeIn = false;

  t = &addStyledTitleTemplate(rows, "retro_arcade", "Arcade", "Retro & Y2K",
                              "Blocky pixel-style letters from the arcade hall.", "INSERT COIN", 110,
                              "DejaVu Sans Mono", 700, "#fff200");
  shadow(*t, "#ff3b00", 6, 6, 0, 1);
  animate(*t, "typewriter", 1.0, true);

  t = &addStyledTitleTemplate(rows, "retro_70s", "70s Groove", "Retro & Y2K",
                              "Warm, fat letters with a stacked shadow.", "GROOVY", 160, "DejaVu Serif", 900,
                              "#ffb347");
  // Equal offsets of 8 with no blur and full opacity give the stacked look: a second solid set of
  // letters down and to the right. Any blur would soften that edge and turn it into an ordinary
  // drop shadow.
  shadow(*t, "#c2410c", 8, 8, 0, 1);
  outline(*t, 3, "#5a1e00");
  animate(*t, "wave", 1.2, true);

  t = &addStyledTitleTemplate(rows, "retro_vhs", "VHS Label", "Retro & Y2K",
                              "Handwritten label of an old tape.", "Holiday '98", 90, "DejaVu Sans", 500,
                              "#1c1c1c");
  t->style.italic = true;
  // The letters are nearly black, so this row depends on its pale plate. Without the background
  // the text would be lost over dark footage. The same holds for Link in Bio and Caster Tag, which
  // also put dark letters on a bright plate.
  t->setBackground("#f4f1e8", 0.95, 16);

  t = &addStyledTitleTemplate(rows, "sport_score", "Score Bug", "Sports",
                              "Scoreboard style: bold digits on a dark bar.", "HOME 2 : 1 AWAY", 56,
                              "Bahnschrift", 800, "#ffffff");
  t->setBackground("#11151c", 0.92, 18);
  // Positions are small signed fractions, not pixels. Negative y is towards the top and negative x
  // towards the left, so -0.28 and -0.4 put the score in the upper left, while the name tags
  // further down use a positive y to sit low in the picture.
  t->positionY = -0.4;
  t->positionX = -0.28;

  t = &addStyledTitleTemplate(rows, "sport_goal", "GOAL!", "Sports", "Huge italic shout with a green glow.",
                              "GOAL!", 220, "DejaVu Sans", 900, "#ffffff");
  t->style.italic = true;
  t->setGlow("#2bff5c", 30);
  // The three flags choose how the title as a whole comes in, apart from any letter effect. The
  // big shouts in this function set the first flag, while the Player Name and Glass Card tags set
  // the second.
  enter(*t, true, false, false);

  t = &addStyledTitleTemplate(rows, "sport_player", "Player Name", "Sports",
                              "Number and name, like a TV sports graphic.", "#10  VARELA", 60,
                              "DejaVu Sans Condensed", 800, "#ffffff");
  t->style.alignment = TextAlignment::Left;
  t->setBackground("#0d2a6b", 0.92, 18);
  enter(*t, false, true, false);
  // Glass Card, Accent Bar and Podcast Guest use the same pair, -0.24 and 0.33. Moving one of the
  // four alone means that switching between these templates makes the text jump.
  place(*t, -0.24, 0.33);

  t = &addStyledTitleTemplate(rows, "sport_final", "Final Whistle", "Sports",
                              "Condensed caps with a red underline feel.", "FULL TIME", 140,
                              "DejaVu Sans Condensed", 900, "#ffffff");
  // The underline feel comes from the shadow alone: x stays 0 and y is 10 with no blur, so a solid
  // red copy shows only below the strokes. A sideways offset would make it look like a normal drop
  // shadow.
  shadow(*t, "#e10600", 0, 10, 0, 1);
  animate(*t, "drop", 0.8, true);

  t = &addStyledTitleTemplate(rows, "tech_terminal", "Terminal", "Tech & Glitch",
                              "Green monospace, typed out like code.", "> hello world_", 72,
                              "DejaVu Sans Mono", 500, "#33ff66");
  t->style.alignment = TextAlignment::Left;
  t->setGlow("#00ff41", 10);
  // The last argument is false, so the letters are typed in but not taken away again one by one at
  // the end. Arcade uses the same effect with true.
  animate(*t, "typewriter", 1.8, false);

  t = &addStyledTitleTemplate(rows, "tech_hud", "HUD Label", "Tech & Glitch",
                              "Thin cyan label of a sci-fi display.", "SYSTEM ONLINE", 64, "DejaVu Sans Mono",
                              300, "#7df9ff");
  t->style.letterSpacing = 8;
  outline(*t, 1, "#00b7ff");
  t->setGlow("#00b7ff", 12);

  t = &addStyledTitleTemplate(rows, "tech_glitch", "Glitch Title", "Tech & Glitch",
                              "Offset red and blue edges, digital and loud.", "ERROR 404", 150,
                              "DejaVu Sans Mono", 800, "#ffffff");
  outline(*t, 3, "#ff0044");
  // A negative x offset is valid and pushes the cyan copy 6 to the left. The red outline runs all
  // round the letters, so the cyan shows past it on one side only, and that mismatch makes the
  // split-colour edge.
  shadow(*t, "#00e5ff", -6, 0, 0, 0.9);
  animate(*t, "shake", 0.8, true);

  t = &addStyledTitleTemplate(rows, "tech_future", "Future", "Tech & Glitch",
                              "Wide, clean letters for product launches.", "NEXT GEN", 120, "DejaVu Sans",
                              300, "#ffffff");
  t->style.letterSpacing = 20;
  t->setGlow("#4aa3ff", 14);
  animate(*t, "zoom", 1.2, true);

  t = &addStyledTitleTemplate(rows, "fun_party", "Party Time", "Fun & Kids",
                              "Bright, bouncy letters for birthdays.", "HAPPY BIRTHDAY!", 120, "DejaVu Sans",
                              900, "#ffe14d");
  outline(*t, 6, "#ff2e88");
  shadow(*t, "#7a1fff", 0, 8, 0, 1);
  animate(*t, "pop", 1.2, true);

  t = &addStyledTitleTemplate(rows, "fun_comic", "Comic Boom", "Fun & Kids",
                              "Comic-book shout with a thick black outline.", "KA-BOOM!", 170, "DejaVu Sans",
                              900, "#ffdd00");
  t->style.italic = true;
  t->setGradient("#ff5a00");
  // The outline and the shadow are both pure black, so they merge into one heavy shape that is
  // thicker at the lower right. The gradient affects the fill between yellow and orange, not this
  // edge.
  outline(*t, 9, "#000000");
  shadow(*t, "#000000", 8, 10, 0, 1);
  enter(*t, true, false, false);

  t = &addStyledTitleTemplate(rows, "fun_rainbow", "Rainbow Shout", "Fun & Kids",
                              "Letters cycling through the colours.", "WOW!", 220, "DejaVu Sans", 900,
                              "#ffffff");
  outline(*t, 6, "#222222");
  animate(*t, "rainbow", 1.5, false);

  t = &addStyledTitleTemplate(rows, "fun_chalk", "Chalk Note", "Fun & Kids",
                              "Hand-drawn look like chalk on a board.", "Today's lesson", 100, "DejaVu Serif",
                              400, "#f2f2ea");
  t->style.italic = true;
  // With both offsets at 0 the shadow lies directly behind the letters, and only its blur of 4
  // spreads past them. In white at 0.35 opacity it becomes a faint dusty halo instead of a shadow.
  shadow(*t, "#ffffff", 0, 0, 4, 0.35);

  t = &addStyledTitleTemplate(rows, "lower_glass", "Glass Card", "Lower Thirds",
                              "White text on a frosted dark card.", "Ada Moreno  \u00b7  Designer", 46,
                              "DejaVu Sans", 500, "#ffffff");
  t->style.alignment = TextAlignment::Left;
  // An opacity of 0.6 lets the footage show through the card. It is the lowest of all the plates
  // in these rows, the others being 0.9 or more, and raising it that far would lose the glass
  // look.
  t->setBackground("#1e2430", 0.6, 22);
  enter(*t, false, true, false);
  place(*t, -0.24, 0.33);

  t = &addStyledTitleTemplate(rows, "lower_accent", "Accent Bar", "Lower Thirds",
                              "Bold name on a bright accent colour.", "LIVE FROM BERLIN", 50, "DejaVu Sans",
                              800, "#ffffff");
  t->style.alignment = TextAlignment::Left;
  t->style.letterSpacing = 2;
  t->setBackground("#ff4d00", 0.95, 18);
  place(*t, -0.24, 0.33);

  t = &addStyledTitleTemplate(rows, "lower_podcast", "Podcast Guest", "Lower Thirds",
                              "Speaker name for interviews and podcasts.", "Guest: Dr. Ines Halvorsen", 46,
                              "Liberation Sans", 600, "#ffffff");
  t->style.alignment = TextAlignment::Left;
  t->setBackground("#5b2bd6", 0.9, 18);
  place(*t, -0.24, 0.33);

  t = &addStyledTitleTemplate(rows, "social_link", "Link in Bio", "Social",
                              "The classic call to action, with a pointer.", "LINK IN BIO", 80, "DejaVu Sans",
                              900, "#111111");
  t->setBackground("#ffffff", 0.95, 20);
  enter(*t, true, false, false);
  place(*t, 0, 0.25);

  t = &addStyledTitleTemplate(rows, "social_wait", "Wait for it", "Social", "Suspense hook for short videos.",
                              "WAIT FOR IT...", 96, "DejaVu Sans", 900, "#ffffff");
  outline(*t, 6, "#000000");
  animate(*t, "typewriter", 1.0, true);
  place(*t, 0, -0.3);

  t = &addStyledTitleTemplate(rows, "social_pov", "POV", "Social", "The TikTok POV caption.",
                              "POV: you finally finished editing", 60, "DejaVu Sans", 700, "#ffffff");
  // White letters inside a black outline keep a visible edge on both light and dark footage, which
  // is why this caption can do without a plate.
  outline(*t, 4, "#000000");
  place(*t, 0, -0.3);

  t = &addStyledTitleTemplate(rows, "game_clutch", "Clutch", "Gaming",
                              "Big red shout for the play of the game.", "CLUTCH!", 200, "DejaVu Sans", 900,
                              "#ff2a2a");
  t->style.italic = true;
  outline(*t, 7, "#1a0000");
  // At 0.6 this is the shortest letter animation in this function, so the word arrives as a hit.
  // The slower zoom of Zoom Letters takes 1.4 for the same effect name.
  animate(*t, "zoom", 0.6, true);

  t = &addStyledTitleTemplate(rows, "game_loot", "Legendary Loot", "Gaming", "Golden glow for rare drops.",
                              "LEGENDARY", 140, "DejaVu Serif", 900, "#ffe27a");
  t->setGradient("#ff9d00");
  t->setGlow("#ffb300", 26);
  // Two separate things share the word glow here: setGlow gives the row its halo colour and size,
  // while "glow" names the effect that plays over the letters. Removing one leaves the other in
  // place.
  animate(*t, "glow", 1.2, true);

  t = &addStyledTitleTemplate(rows, "game_respawn", "Respawn", "Gaming",
                              "Cold countdown text after a knock-out.", "RESPAWN IN 5", 90,
                              "DejaVu Sans Mono", 600, "#cfe8ff");
  t->style.letterSpacing = 6;
  t->setGlow("#4ab8ff", 14);

  t = &addStyledTitleTemplate(rows, "letters_zoom", "Zoom Letters", "Animated Letters",
                              "Letters zoom in from far away, one by one.", "TOGETHER", 140, "DejaVu Sans",
                              900, "#ffffff");
  shadow(*t, "#000000", 0, 6, 12, 0.6);
  animate(*t, "zoom", 1.4, true);

  t = &addStyledTitleTemplate(rows, "letters_pulse", "Pulse", "Animated Letters",
                              "Each letter beats like a heart.", "FEEL IT", 150, "DejaVu Sans", 900,
                              "#ff3b6b");
  t->setGlow("#ff0040", 18);
  animate(*t, "pulse", 1.0, false);

  t = &addStyledTitleTemplate(rows, "letters_slide", "Slide Along", "Animated Letters",
                              "Letters slide in one after the other.", "NEW EPISODE", 130, "DejaVu Sans", 800,
                              "#ffffff");
  t->style.letterSpacing = 4;
  shadow(*t, "#000000", 0, 5, 10, 0.6);
  animate(*t, "slide", 1.0, true);
}

// Adds the remaining 27 rows, 77 to 103, so it has to run after appendStyledTitleRows for the
// numbering to hold. The pattern of add call and then edits through t is the same, and so is the
// rule about finishing a row first. Some rows call the helpers and others write the fields
// directly.
void appendBlockTitleRows(std::vector<TitleTemplate>& rows) {
  auto* t = &addStyledTitleTemplate(rows, "title_impact_slam", "Impact Slam", "Titles",
                                    "Each letter falls from three times its size and hits hard.", "NO WAY",
                                    210, "Impact", 900, "#ffffff");
  t->style.outlineColor = QStringLiteral("#111111");
  t->style.outlineWidth = 8;
  // No shadow colour is set for this row, so it keeps the one the row already had after the add
  // call. Only the offsets, blur and opacity are its own.
  t->style.shadow = true;
  t->style.shadowOffsetX = 0;
  t->style.shadowOffsetY = 12;
  t->style.shadowBlur = 20;
  t->style.shadowOpacity = 0.7;
  t->style.letterAnim = QStringLiteral("slam");
  t->style.letterAnimOut = true;
  t->style.letterAnimDuration = 0.8;
  // The letters animate both in and out, so both fades are switched off. With them on, the whole
  // title would fade while its letters are still falling or leaving, and the slam would lose its
  // force.
  t->fadeIn = false;
  t->fadeOut = false;

  t = &addStyledTitleTemplate(rows, "title_gold_block", "Gold Block", "Titles",
                              "Gold letters with a deep 3D block behind them.", "GRAND OPENING", 120,
                              "Arial Black", 900, "#fff1a8");
  t->setGradient("#d98e04");
  t->style.outlineColor = QStringLiteral("#3a1d00");
  t->style.outlineWidth = 2;
  // The block behind the letters needs both a colour and a depth, and the depth is set a few lines
  // down. Keep the two together when copying this row.
  t->style.depthColor = QStringLiteral("#6b3a00");
  t->popIn = true;
  t->fadeIn = false;
  t->style.depth = 16;

  t = &addStyledTitleTemplate(rows, "title_countdown", "Countdown Digit", "Titles",
                              "One huge digit on a pink block, slammed in.", "3", 360, "DejaVu Sans", 900,
                              "#ffffff");
  // Here the size comes first and the colour second, as in outline, whereas shadow takes the
  // colour first. The arguments have different types, but the order is easy to mix up when moving
  // between these helpers.
  depth(*t, 24, "#c2185b");
  outline(*t, 4, "#880e4f");
  animate(*t, "slam", 0.5, true);

  t = &addStyledTitleTemplate(rows, "caption_jelly", "Jelly Caption", "Captions",
                              "Mint words that land and wobble like jelly.", "so satisfying", 90,
                              "DejaVu Sans", 900, "#9dffd8");
  outline(*t, 5, "#0b3d2e");
  animate(*t, "jelly", 0.9, true);
  place(*t, 0, 0.3);

  t = &addStyledTitleTemplate(rows, "caption_glow", "Glow Caption", "Captions",
                              "White words with a warm halo that stretch into place.",
                              "and then this happened", 76, "DejaVu Sans", 800, "#ffffff");
  t->setGlow("#ff9a3c", 20);
  animate(*t, "stretch", 0.6, true);
  place(*t, 0, 0.32);

  t = &addStyledTitleTemplate(rows, "social_hook_stack", "Hook Stack", "Social",
                              "Two stacked lines for the first second of a short, on a red 3D edge.",
                              "WATCH\nTILL THE END", 104, "Arial Black", 900, "#ffffff");
  // The sample text has a line break, so line height matters here. A value of 1.0 keeps the two
  // lines close enough to read as one stacked block.
  t->style.lineHeight = 1.0;
  // Only the outline width is set, so the outline colour stays as the add call left it.
  t->style.outlineWidth = 6;
  t->style.depthColor = QStringLiteral("#ff2d55");
  t->style.depth = 14;
  t->positionY = -0.26;
  t->style.letterAnim = QStringLiteral("stretch");
  t->style.letterAnimOut = true;
  t->style.letterAnimDuration = 0.8;
  t->fadeIn = false;
  t->fadeOut = false;

  t = &addStyledTitleTemplate(rows, "social_sale", "Sale Shout", "Social",
                              "Yellow price shout on a magenta block.", "-50% TODAY", 150, "DejaVu Sans", 900,
                              "#ffe600");
  depth(*t, 14, "#c2007a");
  outline(*t, 3, "#5c0039");
  animate(*t, "stretch", 0.9, true);

  t = &addStyledTitleTemplate(rows, "cine_stretch_reveal", "Stretch Reveal", "Cinematic",
                              "Serif capitals that stretch into shape one by one.", "THE LAST SUMMER", 110,
                              "DejaVu Serif", 500, "#f5efe0");
  t->style.letterSpacing = 8;
  shadow(*t, "#000000", 0, 4, 14, 0.5);
  animate(*t, "stretch", 1.8, true);

  t = &addStyledTitleTemplate(rows, "cine_coordinates", "Coordinates", "Cinematic",
                              "Place and map position in the corner; the letters lock together.",
                              "REYKJAVIK\n64.15\u00b0 N  21.94\u00b0 W", 48, "DejaVu Sans Mono", 500,
                              "#ffffff");
  t->style.alignment = TextAlignment::Left;
  t->style.letterSpacing = 4;
  shadow(*t, "#000000", 0, 2, 8, 0.6);
  animate(*t, "split", 1.0, true);
  place(*t, -0.22, 0.32);

  t = &addStyledTitleTemplate(rows, "game_caster", "Caster Tag", "Gaming",
                              "Commentator name on a cyan plate; the letters join from two halves.",
                              "SHADOWFOX\nCaster", 50, "Bahnschrift", 700, "#0b0f14");
  t->style.italic = true;
  t->setBackground("#19e3ff", 0.95, 18);
  t->positionY = 0.33;
  t->positionX = -0.24;
  t->style.letterAnim = QStringLiteral("split");
  // letterAnimOut is true for this row, so the letters handle both the entrance and the exit, and
  // both fades go off. Camcorder shows the other case.
  t->fadeIn = false;
  t->fadeOut = false;
  t->style.letterAnimDuration = 0.7;
  t->style.letterAnimOut = true;

  t = &addStyledTitleTemplate(rows, "game_versus", "Versus", "Gaming",
                              "Two sides on a dark block, cut in half and locked together.", "RED  VS  BLUE",
                              130, "DejaVu Sans", 900, "#ffffff");
  depth(*t, 12, "#1a1a2e");
  outline(*t, 4, "#000000");
  animate(*t, "split", 0.9, true);

  t = &addStyledTitleTemplate(rows, "game_stat_slam", "Stat Slam", "Gaming",
                              "A big number with its stat, yellow to orange, slammed in.", "312 KILLS", 170,
                              "DejaVu Sans", 900, "#ffe600");
  // The text colour #ffe600 is the yellow end and #ff7a00 the orange end. The outline and the
  // block below have their own dark browns and take no part in the blend.
  t->setGradient("#ff7a00");
  outline(*t, 5, "#2b1200");
  depth(*t, 10, "#7a2e00");
  animate(*t, "slam", 0.8, true);

  t = &addStyledTitleTemplate(rows, "game_boss", "Boss Name", "Gaming",
                              "A boss name in pale serif capitals with a dark red aura.", "THE HOLLOW KING",
                              110, "DejaVu Serif", 700, "#efe6d8");
  t->style.letterSpacing = 10;
  t->setGlow("#8b0000", 30);
  // At 2.4 this is the longest letter animation of all these rows, which gives the name its slow,
  // heavy entrance. A clip shorter than the animation needs would cut into it.
  animate(*t, "fade", 2.4, true);
  place(*t, 0, 0.28);

  t = &addStyledTitleTemplate(rows, "game_achievement", "Achievement", "Gaming",
                              "An unlocked achievement on a dark card at the top.",
                              "ACHIEVEMENT UNLOCKED\nFirst win", 48, "DejaVu Sans", 800, "#ffd54a");
  t->setBackground("#121418", 0.92, 22);
  animate(*t, "slam", 1.0, true);
  // The negative y places the card near the top, and x at 0 keeps it centred. Changing the sign
  // would send it down among the captions.
  place(*t, 0, -0.36);

  t = &addStyledTitleTemplate(rows, "retro_chrome", "Chrome", "Retro & Y2K",
                              "Silver letters on a blue-grey block with an icy glow, circling in.",
                              "MILLENNIUM", 130, "DejaVu Sans", 900, "#ffffff");
  t->setGradient("#8a9bb0");
  depth(*t, 12, "#3d4f66");
  t->setGlow("#bfe9ff", 18);
  animate(*t, "orbit", 1.4, true);

  t = &addStyledTitleTemplate(rows, "retro_camcorder", "Camcorder", "Retro & Y2K",
                              "Orange date and PLAY of an old camcorder, flickering on.",
                              "PLAY\nDEC. 31 1999  23:59", 50, "Consolas", 700, "#ffa630");
  t->style.alignment = TextAlignment::Left;
  t->style.shadow = true;
  t->style.shadowColor = QStringLiteral("#ff6a00");
  // Zero offsets with a blur of 6 turn the orange shadow into a glow around the letters, like the
  // light bleed of an old display, without using setGlow.
  t->style.shadowOffsetX = 0;
  t->style.shadowOffsetY = 0;
  t->style.shadowBlur = 6;
  t->style.shadowOpacity = 0.8;
  t->positionY = 0.33;
  t->positionX = -0.3;
  t->style.letterAnim = QStringLiteral("flicker");
  // The letters flicker on but don't flicker off, so only fadeIn is cleared. fadeOut is left
  // alone, because with no letter exit it is the only ending this row could have.
  t->style.letterAnimOut = false;
  t->style.letterAnimDuration = 0.5;
  t->fadeIn = false;

  t = &addStyledTitleTemplate(rows, "retro_sunset", "Sunset Gradient", "Retro & Y2K",
                              "Italic letters from yellow to pink that stretch into place.", "SUMMER '26",
                              150, "DejaVu Sans", 900, "#ffe45c");
  t->style.italic = true;
  t->setGradient("#ff3d9a");
  shadow(*t, "#5b0b3a", 0, 8, 12, 0.6);
  animate(*t, "stretch", 1.0, true);

  t = &addStyledTitleTemplate(rows, "sport_match_day", "Match Day", "Sports",
                              "Silver capitals on a deep blue block, slammed in.", "MATCH DAY", 150,
                              "DejaVu Sans Condensed", 900, "#f2f4f7");
  t->setGradient("#9aa6b5");
  depth(*t, 16, "#0b2a66");
  animate(*t, "slam", 0.9, true);

  t = &addStyledTitleTemplate(rows, "sport_record", "New Record", "Sports",
                              "Lime letters on a green block that stretch into place.", "NEW RECORD", 140,
                              "DejaVu Sans", 900, "#d4ff3a");
  depth(*t, 14, "#0f6b2a");
  animate(*t, "stretch", 0.8, true);

  t = &addStyledTitleTemplate(rows, "tech_hologram", "Hologram", "Tech & Glitch",
                              "Thin cyan-to-blue letters that flicker on like a projection.", "HOLOGRAM", 130,
                              "DejaVu Sans", 300, "#8ffcff");
  t->style.letterSpacing = 10;
  t->setGradient("#2f6bff");
  // The weight of 300 makes thin strokes, so much of the visible light comes from this cyan halo.
  // It uses a different blue from the gradient, which keeps the edge apart from the fill.
  t->setGlow("#00e5ff", 20);
  animate(*t, "flicker", 1.2, true);

  t = &addStyledTitleTemplate(rows, "tech_no_signal", "No Signal", "Tech & Glitch",
                              "White monospace on a blue screen bar, switching on unevenly.", "NO SIGNAL", 90,
                              "DejaVu Sans Mono", 700, "#ffffff");
  t->setBackground("#0033cc", 0.95, 20);
  animate(*t, "flicker", 0.8, true);

  t = &addStyledTitleTemplate(rows, "fun_yummy", "Yummy", "Fun & Kids",
                              "Pink letters with a white edge on a 3D block, wobbling like jelly.", "YUMMY!",
                              160, "DejaVu Sans", 900, "#ff6fb5");
  // The white edge separates the pink fill from the dark pink block behind it. Without it the two
  // related colours would run together and the letters would lose their shape.
  outline(*t, 6, "#ffffff");
  depth(*t, 14, "#a3125f");
  animate(*t, "jelly", 1.0, true);

  t = &addStyledTitleTemplate(rows, "fun_moon", "To the Moon", "Fun & Kids",
                              "White to gold letters with a violet glow that circle in.", "TO THE MOON!", 130,
                              "DejaVu Sans", 900, "#ffffff");
  t->setGradient("#ffc940");
  t->setGlow("#8a3dff", 24);
  animate(*t, "orbit", 1.6, true);

  t = &addStyledTitleTemplate(rows, "elegant_engraved", "Engraved Gold", "Elegant",
                              "Gold serif with a thin edge of depth that turns in.", "Est. 2026", 120,
                              "DejaVu Serif", 600, "#ffe6a0");
  t->setGradient("#b8860b");
  // A depth of 4 is the smallest block in these rows, against 10 to 24 elsewhere. It reads as a
  // cut edge and not as a slab, which suits the thinner serif strokes.
  depth(*t, 4, "#5a3a00");
  animate(*t, "split", 1.6, true);

  t = &addStyledTitleTemplate(rows, "letters_neon_flicker", "Neon Flicker", "Animated Letters",
                              "Pink neon script that catches unevenly, letter by letter.", "night shift", 130,
                              "DejaVu Serif", 400, "#ffd1f0");
  t->style.italic = true;
  // The outline and the glow share #ff2fb9 around a much paler fill, so the letters look like a
  // bright tube with coloured light around it. Change both colours together, or the tube and its
  // light will no longer match.
  outline(*t, 2, "#ff2fb9");
  t->setGlow("#ff2fb9", 24);
  animate(*t, "flicker", 1.6, true);

  t = &addStyledTitleTemplate(rows, "letters_orbit", "Orbit", "Animated Letters",
                              "Wide, light letters that circle in on a spiral.", "COSMOS", 140, "DejaVu Sans",
                              300, "#ffffff");
  // This is the widest letter spacing of all the rows, and it leaves room between the letters as
  // they circle in. Longer text grows quickly: each extra letter adds its own width plus 24.
  t->style.letterSpacing = 24;
  t->setGlow("#7aa8ff", 16);
  animate(*t, "orbit", 1.6, true);

  t = &addStyledTitleTemplate(rows, "letters_split", "Split Join", "Animated Letters",
                              "Cyan letters whose halves come from both sides and lock together.",
                              "LOCKED IN", 140, "DejaVu Sans", 900, "#3ff0ff");
  outline(*t, 3, "#003a44");
  // The halves meet during the entrance and, because the last argument is true, the letters
  // animate again on the way out.
  animate(*t, "split", 1.0, true);
}

}  // namespace kd
