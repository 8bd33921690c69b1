/*
 * Answers questions about a transition id from two sources: a constant table of built-in rows and
 * a growing list of plugin kinds. The look-ups for name, category and description try the built-in
 * rows first, then the plugin list, and end in a fallback, so an unknown id still gets an answer.
 * The list functions join both sources in the same order. Registration is the one place that
 * changes the plugin list, and it can move the list's entries, so pointers and references to
 * entries must not be kept across it.
 */
#include "model/ops/transition_kinds.h"

#include <algorithm>
#include <iterator>

#include "app/core/translation.h"

namespace kd {

namespace {

// Each row holds id, name, category and description. The order of the rows is the order in which
// ids are listed. The id is what a transition stores: if one is changed here, transitions that
// carry the old id match no row, show the bare id as their name and fall under "Basic". A category
// text must match an entry of kCategories exactly, because the category list is not derived from
// these rows.
constexpr TransitionKind kBuiltIn[] = {
    // Basic
    {"crossfade", "Crossfade", "Basic",
     "Blends from one clip to the next. Also works on audio tracks (equal-power)."},
    {"dip", "Dip to Color", "Basic", "Fades out to a colour, then into the next clip."},
    {"flash", "Flash", "Basic", "A bright white flash hides the cut between the two clips."},
    {"blur", "Blur Dissolve", "Basic", "The clip blurs away while the next one comes into focus."},
    {"luma", "Luma Fade", "Basic", "The next clip shows through the brightest parts of the picture first."},
    {"burn", "Burn", "Basic", "The picture burns away from glowing edges to reveal the next clip."},
    {"ink", "Ink Spread", "Basic", "The next clip spreads across the frame like ink soaking into paper."},
    {"noise_dissolve", "Noise Dissolve", "Basic",
     "The clip breaks into random specks that give way to the next one."},
    {"fog_wipe", "Fog Wipe", "Basic", "A soft bank of fog drifts across and leaves the next clip behind."},
    // Slide & Wipe
    {"wipe", "Wipe", "Slide & Wipe",
     "A moving edge reveals the next clip; adjustable softness and direction."},
    {"slide", "Slide", "Slide & Wipe", "The next clip slides in over the current one; choose the direction."},
    {"push", "Push", "Slide & Wipe", "The next clip pushes the current one out of the frame."},
    {"whip", "Whip Pan", "Slide & Wipe", "A fast pan with motion blur whips from one clip to the next."},
    {"stretch", "Stretch", "Slide & Wipe",
     "The clip stretches out of the frame while the next one stretches in."},
    {"diagonal_wipe", "Diagonal Wipe", "Slide & Wipe",
     "A slanted edge sweeps from corner to corner and reveals the next clip."},
    {"slices", "Slices", "Slide & Wipe", "The picture splits into strips that slide away one after another."},
    {"feed_scroll", "Feed Scroll", "Slide & Wipe",
     "Like swiping a phone feed: the clip becomes a card and scrolls away, the next card fills the frame."},
    {"echo_slide", "Echo Slide", "Slide & Wipe",
     "The next clip slides in trailed by fading copies of itself."},
    // Shape
    {"iris", "Iris", "Shape", "A circle opens from the centre to reveal the next clip."},
    {"clock", "Clock Wipe", "Shape",
     "A hand sweeps round the centre like a clock and uncovers the next clip."},
    {"split", "Split", "Shape",
     "The picture splits down the middle and the halves part to show the next clip."},
    {"blinds", "Blinds", "Shape", "Stripes turn like window blinds to show the next clip."},
    {"checker", "Checkerboard", "Shape",
     "The squares of a checkerboard turn over one by one to the next clip."},
    {"diamond", "Diamond", "Shape", "A diamond grows from the centre to reveal the next clip."},
    {"heart", "Heart", "Shape", "A heart grows from the centre to reveal the next clip."},
    {"star", "Star", "Shape", "A star grows from the centre to reveal the next clip."},
    {"bubbles", "Bubbles", "Shape", "Bubbles rise and pop open, each one showing part of the next clip."},
    {"tiles", "Tiles", "Shape", "The picture breaks into tiles that turn over to the next clip."},
    {"polka_dots", "Polka Dots", "Shape", "Dots grow across the frame until the next clip fills it."},
    {"shutter", "Camera Shutter", "Shape", "Shutter blades close on the clip and open on the next one."},
    {"puzzle_fall", "Puzzle Fall", "Shape",
     "The picture breaks into puzzle pieces that fall away to show the next clip."},
    {"hex_reveal", "Hex Reveal", "Shape",
     "Hexagons light up across the frame and reveal the next clip cell by cell."},
    {"poof", "Poof", "Shape", "The clip vanishes in a puff of smoke and the next one appears."},
    {"portal", "Portal", "Shape", "A glowing ring opens in the middle and the next clip comes through it."},
    // Zoom & Spin
    {"zoom", "Zoom", "Zoom & Spin", "Zooms into the clip and out of the next one."},
    {"zoom_through", "Zoom Through", "Zoom & Spin",
     "The camera flies through the picture into the next clip."},
    {"spin", "Spin", "Zoom & Spin", "The picture spins away and the next clip spins in."},
    {"shake", "Camera Shake", "Zoom & Spin", "A hard camera shake jolts from one clip to the next."},
    {"comic_slam", "Comic Slam", "Zoom & Spin",
     "The next clip slams in like a comic panel, with speed lines and a bounce."},
    // Motion Blur
    {"zoom_in_blur", "Zoom In Blur", "Motion Blur", "A fast push into the picture with radial motion blur."},
    {"zoom_out_blur", "Zoom Out Blur", "Motion Blur",
     "A fast pull out of the picture with radial motion blur."},
    {"spin_blur", "Spin Blur", "Motion Blur",
     "A fast camera spin with circular motion blur; clockwise or counter-clockwise."},
    {"swipe_blur", "Swipe Blur", "Motion Blur",
     "A fast swipe with directional motion blur; the edges wrap around seamlessly."},
    {"bounce_zoom", "Bounce Zoom", "Motion Blur",
     "Zooms in with blur, overshoots and bounces back on the next clip."},
    // 3D
    {"cube", "Cube", "3D", "The picture turns like the side of a cube to show the next clip."},
    {"doors", "Doors", "3D", "The clip opens like a pair of doors onto the next one."},
    {"flip", "Flip", "3D", "The picture flips over like a card with the next clip on its back."},
    {"fold", "Fold Up", "3D", "The clip folds up and away to reveal the next one."},
    {"squeeze", "Squeeze", "3D", "The clip squeezes to a thin line and the next one unfolds from it."},
    {"domino", "Domino", "3D", "The clip tips over like a domino and the next one falls into place."},
    {"twist", "Twist", "3D", "The picture twists around its middle into the next clip."},
    // Warp
    {"ripple", "Ripple", "Warp", "Waves ripple out from the centre and carry the next clip in."},
    {"swirl", "Swirl", "Warp", "The picture swirls into a whirlpool and unwinds as the next clip."},
    {"lens_bulge", "Lens Bulge", "Warp",
     "The picture bulges out as if through a lens and settles on the next clip."},
    {"kaleido_spin", "Kaleido Spin", "Warp",
     "The picture turns into a spinning kaleidoscope that resolves into the next clip."},
    {"planet_wrap", "Planet Wrap", "Warp",
     "The clip wraps into a tiny planet that unrolls into the next one."},
    {"flag_wave", "Flag Wave", "Warp",
     "The clip waves like a flag in the wind and blows away to show the next one."},
    {"glass_blob", "Glass Blob", "Warp",
     "A blob of liquid glass flows across and leaves the next clip behind."},
    // Digital
    {"glitch", "Glitch", "Digital",
     "Digital glitches tear the picture apart and put it back as the next clip."},
    {"pixelate", "Pixelate", "Digital",
     "The picture breaks into big pixels that sharpen into the next clip."},
    {"rgb_split", "RGB Split", "Digital",
     "The colour channels drift apart and come back together on the next clip."},
    {"tv", "TV Off / On", "Digital",
     "The picture shrinks to a line like an old TV switched off, then switches on as the next clip."},
    {"glyph_decode", "Glyph Decode", "Digital",
     "The picture scrambles into characters that decode into the next clip."},
    {"neon_trace", "Neon Trace", "Digital",
     "Glowing neon lines trace the picture's edges and draw in the next clip."},
    // Light
    {"light_leak", "Light Leak", "Light",
     "Warm light leaks over the picture and fades out on the next clip."},
    {"light_sweep", "Light Sweep", "Light", "A bright band of light sweeps across the frame at the cut."},
    {"flash_stack", "Flash Stack", "Light",
     "A white flash, two negative frames and a shake: the classic hard cut for beat drops."},
    {"flare_hit", "Flare Hit", "Light",
     "A long blue lens flare streaks across, and the cut happens at its brightest."},
    {"ray_burst", "Ray Burst", "Light", "Rays of light burst from the centre and clear to the next clip."},
    {"lightning", "Lightning Strike", "Light",
     "A lightning bolt strikes across the frame and the next clip appears in its flash."},
};

// Sets the order in which categories are listed. A new category in the table above needs an entry
// here too; otherwise its rows report a category that this list does not supply.
constexpr const char* kCategories[] = {"Basic", "Slide & Wipe", "Shape",   "Zoom & Spin", "Motion Blur",
                                       "3D",    "Warp",         "Digital", "Light"};

// The list is a static inside the function, so it exists from the first call on, whatever the
// order in which other static objects are set up. It is handed out as a modifiable reference
// within this file, while callers outside get it as const.
std::vector<PluginTransitionKind>& pluginKinds() {
  static std::vector<PluginTransitionKind> kinds;
  return kinds;
}

// Walks the rows one by one and compares exactly. The result points into the static table, which
// does not change after it is built, so it stays valid for the rest of the run. Null means that
// the id is not built in, and callers then go on to the plugin kinds.
const TransitionKind* findBuiltIn(const QString& id) {
  for (const TransitionKind& kind : transitionTable()) {
    if (id == QLatin1String(kind.id)) return &kind;
  }
  return nullptr;
}

// Tests the form of the id alone and says nothing about whether such a kind is registered. The dot
// is part of the prefix, so "plugin" or "Plugin.a.b" does not pass.
bool hasPluginPrefix(const QString& id) {
  return id.startsWith(QLatin1String("plugin."), Qt::CaseSensitive);
}

}  // namespace

const std::vector<TransitionKind>& transitionTable() {
  // Copying the rows copies just four pointers each; the texts themselves are string literals and
  // live as long as the program.
  static const std::vector<TransitionKind> table(std::begin(kBuiltIn), std::end(kBuiltIn));
  return table;
}

void registerPluginTransitionKind(const PluginTransitionKind& kind) {
  std::vector<PluginTransitionKind>& kinds = pluginKinds();
  // Removing before adding keeps ids unique among plugin kinds. With a and b registered,
  // registering a again gives b, a. The argument must not be an entry of this same list, because
  // the removal would destroy it before it is copied.
  std::erase_if(kinds, [&](const PluginTransitionKind& k) { return k.id == kind.id; });
  kinds.push_back(kind);
}

// Returns the live list, not a copy, so a later registration shows through the reference and
// invalidates iterators into it.
const std::vector<PluginTransitionKind>& pluginTransitionKinds() {
  return pluginKinds();
}

// Ids are unique in the list, so the first match is the sole one.
const PluginTransitionKind* findPluginTransitionKind(const QString& id) {
  for (const PluginTransitionKind& kind : pluginKinds()) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

// Both conditions matter: an unregistered "plugin.a.b" is missing, while an unknown id such as
// "abc" is not, since nothing marks it as coming from a plugin.
bool isMissingPluginTransition(const QString& id) {
  return hasPluginPrefix(id) && !findPluginTransitionKind(id);
}

QString transitionDisplayName(const QString& id) {
  if (const TransitionKind* kind = findBuiltIn(id)) return tr(kind->name);
  if (const PluginTransitionKind* kind = findPluginTransitionKind(id)) return translate(kind->name);
  // Has to follow the plugin look-up; asked earlier, this prefix test would report registered
  // plugin kinds as missing as well.
  if (hasPluginPrefix(id)) return tr("Plugin transition (plugin missing)");
  return id;
}

// The text stays untranslated so that it can be compared with the entries of transitionCategories,
// which are untranslated too.
QString transitionCategory(const QString& id) {
  if (const TransitionKind* kind = findBuiltIn(id)) return QString::fromLatin1(kind->category);
  if (const PluginTransitionKind* kind = findPluginTransitionKind(id)) return kind->category;
  // "Basic" is one of the built-in categories, so a transition whose plugin is missing still
  // belongs to a listed group.
  return QStringLiteral("Basic");
}

// Built-in texts go through tr and plugin texts through translate, as for the names. A missing
// plugin gets no text of its own here, unlike in transitionDisplayName.
QString transitionDescription(const QString& id) {
  if (const TransitionKind* kind = findBuiltIn(id)) return tr(kind->description);
  if (const PluginTransitionKind* kind = findPluginTransitionKind(id)) return translate(kind->description);
  return QString();
}

// Compares the id itself without a look-up, so the display name "Crossfade" does not match.
bool isCrossfade(const QString& id) {
  return id == QLatin1String("crossfade");
}

QStringList transitionCategories() {
  QStringList categories;
  for (const char* c : kCategories) categories << QString::fromLatin1(c);
  for (const PluginTransitionKind& kind : pluginKinds()) {
    // A plugin kind in "Basic" adds nothing, and two kinds in "Retro" add it once, at the place of
    // the first. Case counts, so "basic" would become a category of its own, in line with the
    // exact text that transitionCategory returns.
    if (!categories.contains(kind.category, Qt::CaseSensitive)) categories << kind.category;
  }
  return categories;
}

// Joins the two sources without filtering. The order follows the table and then the registrations,
// so a plugin kind that is registered again moves to the end.
QStringList transitionKindIds() {
  QStringList ids;
  for (const TransitionKind& kind : transitionTable()) ids << QString::fromLatin1(kind.id);
  for (const PluginTransitionKind& kind : pluginKinds()) ids << kind.id;
  return ids;
}

}  // namespace kd
