// The highlight elements: 21 rows from the spotlight to the sticky note.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/highlight_painters.h"

namespace kd {

// Appends the highlight rows to the end of the caller's catalogue, leaving the rows already there
// in place. A row ties an id and its display strings to a colour, a canvas size and the painter
// that draws it, with a starting text where the painter writes one. Several painters mix fixed
// coordinates with the canvas size, so a size changed here has to be checked against its painter.
void addHighlightElements(std::vector<ElementDefinition>& catalogue) {
  using namespace highlight;
  // The nullptr fills the text slot, since this painter takes no words, so that the flag after it
  // can be passed.
  catalogue.emplace_back("spotlight", "Spotlight", "Arrows & Shapes",
                         "Darkens everything around a circle in the middle.", "#000000", 1920, 1080,
                         paintSpotlight, nullptr, true);
  // back() is the spotlight row just added, so this line has to stay directly below its
  // emplace_back; after another row it would mark that one instead.
  catalogue.back().paintsInRowBands = true;
  catalogue.emplace_back("highlighter", "Highlighter", "Arrows & Shapes",
                         "A marker stroke swiping over a word.", "#ffe600", 420, 90, paintHighlighter);
  catalogue.emplace_back("confetti_pop", "Confetti Pop", "Arrows & Shapes",
                         "A burst of confetti shooting up.", "#ff4858", 600, 600, paintConfettiPop);
  catalogue.emplace_back("stars", "Star Rating", "Arrows & Shapes", "Five stars filling one by one.",
                         "#ffc62b", 420, 110, paintStars);
  catalogue.emplace_back("progress", "Progress Bar", "Arrows & Shapes", "A bar that fills up over the clip.",
                         "#2ed573", 600, 70, paintProgress);
  catalogue.emplace_back("badge", "Number Badge", "Arrows & Shapes", "A round badge for steps and rankings.",
                         "#ff4757", 220, 220, paintBadge, "1");
  catalogue.emplace_back("thumbsup", "Thumbs Up", "Emoji & Icons", "A thumbs up popping in.", "#ffcc4d", 260,
                         260, paintThumbsUp);
  catalogue.emplace_back("eyes", "Eyes", "Emoji & Icons", "Two eyes looking around.", "#6b4a2b", 260, 180,
                         paintEyes);
  catalogue.emplace_back("crown", "Crown", "Emoji & Icons", "A golden crown dropping onto someone's head.",
                         "#ffc62b", 280, 200, paintCrown);
  catalogue.emplace_back("hearts_rise", "Rising Hearts", "Emoji & Icons",
                         "Hearts floating up like live reactions.", "#ff3b6b", 260, 420, paintHeartsRise);
  catalogue.emplace_back("comment", "Comment", "Social", "A chat bubble: typing dots, then your message.",
                         "#222222", 520, 220, paintComment, "This is so good!");
  // The text must be a number for the counter to run: viewsLabel counts this one up to "1.0M",
  // while unreadable text is shown unchanged.
  catalogue.emplace_back("views", "Views Counter", "Social",
                         "An eye and a counter racing up (set the target number).", "#ff3b6b", 420, 110,
                         paintViews, "1000000");
  catalogue.emplace_back("location", "Location Pin", "Social", "A map pin dropping in with a place name.",
                         "#ff4757", 560, 150, paintLocation, "Berlin");
  catalogue.emplace_back("victory", "Victory Banner", "Gaming", "A ribbon banner with sparkles.", "#e0283a",
                         640, 180, paintVictory, "VICTORY");
  // This text shows while the bar fills; paintXpBar then swaps it for a translated "LEVEL UP!".
  catalogue.emplace_back("xpbar", "XP Bar", "Gaming", "Experience filling up, then LEVEL UP!", "#35e0ff", 560,
                         130, paintXpBar, "XP +250");
  // paintLives places its hearts at x = 70, 180 and 290 whatever the width, which centres them on
  // 360.
  catalogue.emplace_back("lives", "Lives", "Gaming", "Three hearts; one breaks halfway.", "#ff3b3b", 360, 140,
                         paintLives);
  catalogue.emplace_back("loading", "Loading", "Gaming", "A spinning loading wheel.", "#ffffff", 220, 220,
                         paintLoading);
  // The text is just the caption under the number; the "x2" itself comes from comboLabel.
  catalogue.emplace_back("combo", "Combo Counter", "Gaming", "x2, x3, x4 ... popping up.", "#ffd23f", 320,
                         240, paintCombo, "COMBO");
  catalogue.emplace_back("polaroid", "Polaroid", "Frames", "An instant-photo border with a caption.",
                         "#faf8f2", 1920, 1080, paintPolaroid, "Summer 2026", true);
  catalogue.emplace_back("filmstrip", "Film Strip", "Frames", "Sprocket-hole film edges rolling past.",
                         "#0c0c0e", 1920, 1080, paintFilmStrip, nullptr, true);
  catalogue.emplace_back("sticky", "Sticky Note", "Callouts", "A paper note stuck on with tape.", "#fff176",
                         360, 320, paintSticky, "Don't forget!");
}

}  // namespace kd
