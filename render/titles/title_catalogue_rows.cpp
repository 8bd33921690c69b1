// The 103 built-in title rows, in catalogue order. Ids are stored in projects, templates and AI tool
// calls, so they never change. Families that are not installed fall back through fontconfig; most
// rows name families every Linux desktop has (DejaVu, Liberation).

#include "app/core/translation.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_row_helpers.h"

namespace kd {

namespace {

using namespace title_rows;

// Adds the plain titles, lower thirds, captions and social rows. A field that a row does not set
// keeps the default of TextStyle or TitleTemplate, so changing a default there changes the rows
// here as well.
void appendClassicRows(std::vector<TitleTemplate>& rows) {
  // t is pointed at each new row in turn. Adding a row can move the earlier ones in memory, so
  // everything about a row has to be set before the next one is added.
  auto* t = &addTitleTemplate(rows, "title", "Title", "Titles", "Large centred title with a soft shadow.",
                              "Your Title");
  t->style.fontSize = 110;
  t->style.weight = 800;
  // Only blur and opacity are chosen here; the shadow's colour and offset stay at their defaults.
  t->style.shadow = true;
  t->style.shadowBlur = 14;
  t->style.shadowOpacity = 0.5;

  t = &addTitleTemplate(rows, "outline_headline", "Outline Headline", "Titles",
                        "Bold headline with a heavy outline and wide tracking.", "HEADLINE");
  t->style.fontSize = 140;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#e3a23b");
  t->style.letterSpacing = 12;
  // The outline is given by its width alone; its colour stays at the default.
  t->style.outlineWidth = 6;

  t = &addTitleTemplate(rows, "big_bold", "Big & Bold", "Titles", "Huge, heavy letters that fill the frame.",
                        "BIG NEWS");
  t->style.fontFamily = tr("Arial Black");
  t->style.fontSize = 200;
  t->style.weight = 900;
  t->style.shadow = true;
  t->style.shadowOffsetY = 10;
  t->style.shadowBlur = 20;
  t->style.shadowOpacity = 0.7;
  // A row fades in unless told otherwise, so the fade is switched off to leave the pop as the only
  // entrance. The fade at the end remains.
  t->fadeIn = false;
  t->popIn = true;

  t = &addTitleTemplate(rows, "minimal", "Minimal", "Titles", "Light, airy letters with wide spacing.",
                        "minimal");
  t->style.fontFamily = QStringLiteral("DejaVu Sans");
  t->style.fontSize = 90;
  t->style.weight = 300;
  t->style.letterSpacing = 18;

  t = &addTitleTemplate(rows, "neon", "Neon", "Titles", "Glowing neon tube lettering.", "NEON NIGHTS");
  t->style.fontSize = 120;
  t->style.color = QStringLiteral("#c8fbff");
  t->style.outlineWidth = 2;
  t->style.outlineColor = QStringLiteral("#19e3ff");
  // The glow has the colour of the outline, so the pale letters seem to light their own edge. It
  // fills the shadow fields, so an ordinary shadow set afterwards would replace it.
  t->setGlow("#19e3ff", 28);

  t = &addTitleTemplate(rows, "gold", "Gold Luxury", "Titles", "Elegant serif in warm gold.", "Golden Hour");
  t->style.fontFamily = QStringLiteral("DejaVu Serif");
  t->style.fontSize = 120;
  t->style.weight = 600;
  t->style.color = QStringLiteral("#ffe08a");
  // setGradient stores just one colour; the other end is the style's own colour, so the two lines
  // belong together.
  t->setGradient("#c98a1c");
  shadow(*t, "#2a1800", 0, 4, 12, 0.6);

  t = &addTitleTemplate(rows, "retro", "Retro", "Titles", "Italic 80s lettering with a thick outline.",
                        "RETRO WAVE");
  t->style.fontSize = 130;
  t->style.weight = 900;
  t->style.italic = true;
  t->style.color = QStringLiteral("#ff4fd8");
  outline(*t, 7, "#2b0a5a");
  enter(*t, false, true, false);

  t = &addTitleTemplate(rows, "handwritten", "Handwritten", "Titles", "Flowing script, like a personal note.",
                        "Summer Memories");
  t->style.fontFamily = tr("Segoe Script");
  t->style.fontSize = 110;
  t->style.weight = 400;
  t->style.italic = true;
  shadow(*t, "#000000", 2, 3, 8, 0.45);

  // The line break in the words makes the two lines, and the line height below sets how far apart
  // they stand. A translation has to keep the break for the card to look the same.
  t = &addTitleTemplate(rows, "end_card", "End Card", "Titles", "Two centred lines for closing credits.",
                        "Thanks for watching\nmade with Kadrelino");
  t->style.fontSize = 72;
  t->style.weight = 600;
  t->style.lineHeight = 1.4;
  t->style.shadow = true;

  t = &addTitleTemplate(rows, "lower_third", "Lower Third", "Lower Thirds",
                        "Name and role on a solid bar in the lower left.",
                        "Firstname Lastname\nRole or location");
  t->style.weight = 600;
  t->style.fontSize = 44;
  // This aligns the lines inside their block: the name and the role start at the same edge however
  // long each is. Where the block sits in the picture is a separate setting, measured to its
  // centre, so a longer name spreads to both sides.
  t->style.alignment = TextAlignment::Left;
  t->setBackground("#1b1d21", 0.85, 20);
  place(*t, -0.28, 0.32);

  t = &addTitleTemplate(rows, "lower_modern", "Modern Bar", "Lower Thirds",
                        "Bold name on a bright accent bar.", "YOUR NAME\nCreator");
  t->style.weight = 800;
  t->style.fontSize = 48;
  t->style.alignment = TextAlignment::Left;
  // The bar is bright yellow, so the letters have to be dark; change one colour and the other
  // needs another look.
  t->style.color = QStringLiteral("#101010");
  t->setBackground("#ffd21f", 0.95, 18);
  enter(*t, false, true, false);
  place(*t, -0.27, 0.33);

  t = &addTitleTemplate(rows, "lower_minimal", "Minimal Line", "Lower Thirds",
                        "Clean text without a bar, easy on any shot.", "Mira Kowal  |  Photographer");
  t->style.weight = 400;
  t->style.fontSize = 46;
  t->style.alignment = TextAlignment::Left;
  // There is no bar behind this row, so the shadow alone sets the words off from a bright shot.
  shadow(*t, "#000000", 0, 2, 6, 0.5);
  place(*t, -0.2, 0.36);

  t = &addTitleTemplate(rows, "lower_news", "Breaking News", "Lower Thirds", "Red news banner.",
                        "BREAKING NEWS");
  t->style.weight = 900;
  t->style.fontSize = 54;
  t->style.letterSpacing = 3;
  t->setBackground("#d32f2f", 0.95, 18);
  // Slide and fade are independent switches and the fade starts on, so both are set to get a plain
  // slide. The row still fades out.
  t->slideIn = true;
  t->fadeIn = false;
  place(*t, -0.25, 0.33);

  t = &addTitleTemplate(rows, "lower_tag", "Name Tag", "Lower Thirds", "Dark text on a white card.",
                        "Tomas Brenner");
  t->style.weight = 700;
  t->style.fontSize = 46;
  t->style.color = QStringLiteral("#15171a");
  t->setBackground("#ffffff", 0.95, 16);
  place(*t, -0.3, 0.34);

  t = &addTitleTemplate(rows, "caption", "Caption", "Captions",
                        "Readable outlined text near the bottom edge.", "Caption text");
  t->style.weight = 600;
  // Without either fade the caption is at full strength from its first frame to its last.
  t->fadeIn = false;
  t->fadeOut = false;
  t->style.fontSize = 56;
  t->style.outlineWidth = 3;
  // Only the height changes, so the caption stays centred across. In a picture 1080 high its
  // centre lies about 389 pixels below the middle, or 929 from the top.
  t->positionY = 0.36;

  t = &addTitleTemplate(rows, "typewriter", "Typewriter", "Captions",
                        "Monospaced text that types on character by character.", "Typing on...");
  t->style.fontFamily = tr("DejaVu Sans Mono");
  t->style.weight = 500;
  t->fadeIn = false;
  t->style.fontSize = 64;
  // This types the title as a whole and has nothing to do with the letter animation that is also
  // called "typewriter"; the "letters_type" row uses that one and leaves this switch off.
  t->typeOn = true;

  t = &addTitleTemplate(rows, "caption_pop", "Pop Caption", "Captions",
                        "Big yellow words with a black outline, for short videos.", "THIS IS INSANE");
  t->style.fontSize = 96;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#ffe600");
  outline(*t, 7, "#000000");
  enter(*t, true, false, false);
  // The fade out is on by default, so without this line the words would linger instead of ending
  // with a cut.
  t->fadeOut = false;
  place(*t, 0, 0.18);

  t = &addTitleTemplate(rows, "caption_box", "Boxed Caption", "Captions",
                        "White text in a dark box, readable on anything.", "Subtitle on a box");
  t->style.fontSize = 52;
  t->style.weight = 600;
  t->setBackground("#000000", 0.7, 14);
  t->fadeIn = false;
  t->fadeOut = false;
  // A little lower than the "caption" row: about 410 pixels below the middle of a picture 1080
  // high.
  t->positionY = 0.38;

  t = &addTitleTemplate(rows, "social_subscribe", "Subscribe", "Social",
                        "A red subscribe button that pops in.", "SUBSCRIBE");
  t->style.fontSize = 64;
  t->style.weight = 900;
  t->style.letterSpacing = 2;
  // Full opacity and wide padding make the background read as a solid button, not as a tint behind
  // the word.
  t->setBackground("#ff0033", 1.0, 22);
  enter(*t, true, false, false);
  place(*t, 0, 0.3);

  t = &addTitleTemplate(rows, "social_follow", "Follow Me", "Social", "Your handle on a pink tag.",
                        "@yourname");
  t->style.fontSize = 54;
  t->style.weight = 800;
  t->setBackground("#ff3d8b", 0.95, 16);
  enter(*t, true, false, false);
  place(*t, 0.25, -0.32);

  // Characters outside ASCII belong in the default words only. The id, name, category and
  // description are read as Latin-1, which would turn each byte of such a character into a
  // character of its own.
  t = &addTitleTemplate(rows, "social_like", "Like & Share", "Social",
                        "Call to action for the end of a video.", "LIKE  \u2022  SHARE  \u2022  SUBSCRIBE");
  t->style.fontSize = 56;
  t->style.weight = 800;
  t->style.letterSpacing = 2;
  shadow(*t, "#000000", 0, 4, 10, 0.6);
  enter(*t, false, true, false);
  place(*t, 0, 0.3);

  t = &addTitleTemplate(rows, "social_hashtag", "Hashtag", "Social", "A bold hashtag.", "#weekendvibes");
  t->style.fontSize = 100;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#7cf3ff");
  outline(*t, 5, "#0a1a40");
  enter(*t, true, false, false);

  t = &addTitleTemplate(rows, "social_comment", "Comment Below", "Social", "Invites viewers to comment.",
                        "Tell me in the comments \u2193");
  t->style.fontSize = 58;
  t->style.weight = 700;
  // setBackground writes only the background fields, so the text colour may be set before or after
  // it. White needs the dark letters chosen below.
  t->setBackground("#ffffff", 0.9, 16);
  t->style.color = QStringLiteral("#111111");
  place(*t, 0, 0.3);
}

// Adds the film and gaming rows and then those whose letters move one by one. The latter come from
// addAnimatedLettersTemplate, which has already set their category, animation and duration and
// turned their fades off.
void appendCinematicAndGameRows(std::vector<TitleTemplate>& rows) {
  auto* t = &addTitleTemplate(rows, "cine_title", "Film Title", "Cinematic",
                              "Thin letters with very wide spacing, like a movie opening.",
                              "T H E   J O U R N E Y");
  t->style.fontFamily = QStringLiteral("DejaVu Sans");
  t->style.fontSize = 90;
  t->style.weight = 200;
  // The words already hold a space between the letters, and this spacing comes on top of it. Both
  // have to change together if the title is to become narrower.
  t->style.letterSpacing = 14;

  t = &addTitleTemplate(rows, "cine_chapter", "Chapter", "Cinematic", "Chapter number and name.",
                        "CHAPTER ONE\nThe Beginning");
  t->style.fontFamily = QStringLiteral("DejaVu Serif");
  t->style.fontSize = 76;
  t->style.weight = 500;
  t->style.lineHeight = 1.5;
  t->style.letterSpacing = 4;

  t = &addTitleTemplate(rows, "cine_location", "Location & Date", "Cinematic",
                        "Where and when, in the corner.", "PARIS, FRANCE\n24.03.2026");
  t->style.fontFamily = tr("DejaVu Sans Mono");
  t->style.fontSize = 42;
  t->style.weight = 500;
  // The place and the date differ in length, so left alignment gives them a common edge.
  t->style.alignment = TextAlignment::Left;
  t->style.letterSpacing = 3;
  enter(*t, false, false, true);
  place(*t, -0.3, 0.34);

  t = &addTitleTemplate(rows, "cine_quote", "Quote", "Cinematic", "An elegant quote with its author.",
                        "\u201cThe best is yet to come.\u201d\nAuthor");
  t->style.fontFamily = QStringLiteral("DejaVu Serif");
  t->style.fontSize = 68;
  t->style.weight = 400;
  t->style.italic = true;
  t->style.lineHeight = 1.5;

  t = &addTitleTemplate(rows, "cine_credit", "Credits", "Cinematic",
                        "Role and name for opening or closing credits.", "directed by\nYOUR NAME");
  t->style.fontFamily = QStringLiteral("DejaVu Sans");
  t->style.fontSize = 60;
  t->style.weight = 300;
  t->style.letterSpacing = 6;
  t->style.lineHeight = 1.5;

  t = &addTitleTemplate(rows, "game_victory", "Victory", "Gaming", "Golden victory banner that slams in.",
                        "VICTORY!");
  t->style.fontSize = 160;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#fff1a8");
  // Gradient, outline and shadow use separate fields of the style, so this row can carry all
  // three. A glow in place of the shadow would take over the shadow's fields.
  t->setGradient("#e09a00");
  outline(*t, 5, "#3a1d00");
  shadow(*t, "#000000", 0, 8, 16, 0.7);
  enter(*t, true, false, false);

  t = &addTitleTemplate(rows, "game_levelup", "Level Up", "Gaming", "Neon green level-up message.",
                        "LEVEL UP!");
  t->style.fontSize = 140;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#b9ff6b");
  t->setGlow("#39ff14", 24);
  enter(*t, true, false, false);

  t = &addTitleTemplate(rows, "game_over", "Game Over", "Gaming", "Red retro game-over screen text.",
                        "GAME OVER");
  t->style.fontFamily = tr("DejaVu Sans Mono");
  t->style.fontSize = 140;
  t->style.weight = 700;
  t->style.color = QStringLiteral("#ff2a2a");
  t->setGlow("#ff0000", 16);
  enter(*t, false, false, true);

  t = &addTitleTemplate(rows, "game_streak", "Kill Streak", "Gaming", "Italic streak counter for highlights.",
                        "TRIPLE KILL");
  t->style.fontSize = 120;
  t->style.weight = 900;
  t->style.italic = true;
  t->style.color = QStringLiteral("#ffcf26");
  outline(*t, 5, "#2b1200");
  enter(*t, false, true, false);

  // With the six visible letters counted, the stagger over 1 s gives each a span of 0.4 s and
  // starts them 0.12 s apart. They leave in the same rhythm, last letter first, during the clip's
  // final second.
  t = &addAnimatedLettersTemplate(rows, "letters_rise", "Rise Up", "Letters rise into place one by one.",
                                  "RISE UP", "fly_up", 1.0);
  t->style.shadow = true;
  t->style.weight = 800;
  t->style.fontSize = 140;
  t->style.letterSpacing = 6;

  // Seven letters over 1.2 s have 0.48 s each to fall and bounce, starting 0.12 s apart. A longer
  // word starts its letters closer together, but the whole still takes 1.2 s.
  t = &addAnimatedLettersTemplate(rows, "letters_drop", "Bounce Drop", "Letters drop in and bounce.",
                                  "BOUNCE!", "drop", 1.2);
  t->style.fontSize = 150;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#ffd23f");
  outline(*t, 5, "#1a1a1a");

  // Each letter has 0.36 s for its spring and is opaque after the first quarter of that, 0.09 s,
  // so most of the spring is seen at full strength.
  t = &addAnimatedLettersTemplate(rows, "letters_pop", "Pop Pop", "Each letter pops up with a spring.",
                                  "POP POP", "pop", 0.9);
  t->style.fontSize = 150;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#ff5fa2");
  shadow(*t, "#000000", 0, 6, 12, 0.6);

  // A typed letter shows as soon as its progress is above zero, so it does not use its span. The
  // 16 visible letters come 0.064 s apart, and the last appears just after 0.96 s, well before the
  // 1.6 s are over.
  t = &addAnimatedLettersTemplate(rows, "letters_type", "Typewriter",
                                  "Letters appear one at a time like typing.", "Once upon a time...",
                                  "typewriter", 1.6);
  t->style.fontFamily = tr("Courier New");
  // The constructor turned the leaving on; here the text stays complete to the end. As the fades
  // are off too, it ends with a cut.
  t->style.letterAnimOut = false;
  t->style.fontSize = 84;

  t = &addAnimatedLettersTemplate(rows, "letters_neon", "Neon Sign", "Letters light up one after another.",
                                  "OPEN LATE", "glow", 1.4);
  t->style.fontSize = 130;
  t->style.color = QStringLiteral("#ffd6f5");
  outline(*t, 2, "#ff3df2");
  // The "glow" animation brightens a letter only while it arrives or leaves and is at zero in
  // between. The steady light of the sign comes from this glow in the style.
  t->setGlow("#ff3df2", 26);

  // The duration governs only the fade of the letters here. The wave itself follows the clip's
  // time, so a longer duration would not slow it down.
  t = &addAnimatedLettersTemplate(rows, "letters_wave", "Wave", "Letters bob in a wave the whole time.",
                                  "Summer Vibes", "wave", 1.0);
  t->style.fontSize = 130;
  t->style.weight = 800;
  t->style.color = QStringLiteral("#7ee8fa");
  shadow(*t, "#003a5c", 0, 6, 10, 0.6);

  // The colours run on the clip's time, one full turn in about 2.6 s; the 0.8 s covers just the
  // fading in and out of the letters.
  t = &addAnimatedLettersTemplate(rows, "letters_rainbow", "Rainbow", "Colours run through the letters.",
                                  "RAINBOW", "rainbow", 0.8);
  t->style.fontSize = 150;
  t->style.weight = 900;
  outline(*t, 4, "#1a1a1a");

  // The letters shake from the first frame and keep the same strength throughout. The short
  // duration only makes them visible quickly, each within 0.24 s.
  t = &addAnimatedLettersTemplate(rows, "letters_shake", "Rage Shake",
                                  "Nervous shaking letters for gaming moments.", "RAGE MODE", "shake", 0.6);
  t->style.fontSize = 150;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#ff3030");
  outline(*t, 6, "#1a0000");

  // The scatter is measured in em, so the font size also sets how far the letters fly: at 140
  // pixels they start up to 280 pixels away across and 210 down.
  t = &addAnimatedLettersTemplate(rows, "letters_scatter", "Assemble", "Scattered letters fly together.",
                                  "ASSEMBLE", "scatter", 1.4);
  t->style.fontSize = 140;
  t->style.weight = 800;
  t->style.letterSpacing = 8;
  t->style.shadow = true;

  // The animation's rotation runs from -270 degrees to 0 and positive angles are clockwise, so the
  // letters turn clockwise by three quarters of a turn as they grow.
  t = &addAnimatedLettersTemplate(rows, "letters_spin", "Spin In", "Letters spin and grow into place.",
                                  "SPIN IN", "spin", 1.2);
  t->style.fontSize = 140;
  t->style.weight = 900;
  t->style.color = QStringLiteral("#9dff8a");
  shadow(*t, "#000000", 0, 6, 12, 0.6);
}

}  // namespace

void appendBuiltInTitleRows(std::vector<TitleTemplate>& rows) {
  // The order of these calls is the order of the catalogue. findTitleStyle returns the first row
  // with an id, so an id used twice would hide the later row.
  appendClassicRows(rows);
  appendCinematicAndGameRows(rows);
  appendStyledTitleRows(rows);
  appendBlockTitleRows(rows);
}

}  // namespace kd
