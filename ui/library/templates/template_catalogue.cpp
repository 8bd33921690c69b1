/*
 * Assembles the built-in templates into one fixed list and answers lookups on it. The append
 * functions, one per category, write their rows with the layer factories and appendTemplate;
 * buildTemplateCatalogue then moves the rows into the order of kOrder. The first call of
 * templateCatalogue does this once, and findTemplate and templateCategories read the same static
 * list. The three adjust hooks at the end are not run here: they are stored in layers and called
 * when a template is built into clips.
 */
#include "ui/library/templates/template_catalogue.h"

#include <algorithm>

#include "model/clip.h"
#include "model/ops/keyframe_edits.h"
#include "model/sequence.h"
#include "ui/library/templates/template_rows.h"

namespace kd {

namespace {

// The catalogue's order: the rows are written by category, the list shows them interleaved.
const char* const kOrder[] = {
      "gaming_intro", "vlog_intro", "cinematic_intro", "countdown",
      "minimal_intro", "subscribe_outro", "gaming_outro", "follow_outro",
      "vlog_outro", "travel_intro", "sports_intro", "news_intro",
      "podcast_intro", "retro_intro", "product_reveal", "channel_trailer",
      "hook_wait", "pov_hook", "like_reminder", "reaction_combo",
      "top_five", "how_to_steps", "expectation_reality", "day_in_life",
      "would_you_rather", "review_score", "word_slam", "then_vs_now",
      "new_video_teaser", "caught_on_camera", "birthday", "wedding_intro",
      "winner", "credits", "velocity_edit", "multi_kill",
      "clutch_1hp", "boss_intro", "character_select", "versus_match",
      "loading_screen", "instant_replay", "match_stats", "rage_quit",
      "achievement_unlocked", "starting_soon", "be_right_back", "stream_highlight",
};

// A template shows up only if its id is in kOrder: a row missing there is dropped without a
// message, and an id there without a row adds nothing. A new template therefore needs both its row
// and its entry.
std::vector<TemplateInfo> buildTemplateCatalogue() {
  std::vector<TemplateInfo> byCategory;
  appendIntrosTemplates(byCategory);
  appendOutrosTemplates(byCategory);
  appendSocialTemplates(byCategory);
  appendCelebrationsTemplates(byCategory);
  appendGamingTemplates(byCategory);
  appendStreamTemplates(byCategory);
  std::vector<TemplateInfo> rows;
  rows.reserve(byCategory.size());
  // Rows are moved out of byCategory, so each id may stand in kOrder only once.
  for (const char* id : kOrder)
    for (TemplateInfo& row : byCategory)
      if (row.id == QLatin1String(id)) rows.push_back(std::move(row));
  return rows;
}

}  // namespace

TemplateLayer TemplateLayer::title(int row, const char* styleId, const char* text, std::vector<int32_t> animations,
                                   double start, double length, double x, double y, double scale) {
  TemplateLayer layer;
  layer.kind = Title;
  layer.row = row;
  layer.id = QString::fromLatin1(styleId);
  // Ids are plain ASCII and read as Latin-1, but texts are UTF-8: the "·" in a title would come
  // out as two characters if read as Latin-1.
  layer.text = QString::fromUtf8(text);
  layer.animations = std::move(animations);
  layer.start = start;
  layer.length = length;
  layer.x = x;
  layer.y = y;
  layer.scale = scale;
  return layer;
}

// Takes no animations. An empty color or text leaves the element its own.
TemplateLayer TemplateLayer::element(int row, const char* elementId, const char* color, const char* text, double start,
                                     double length, double x, double y, double scale) {
  TemplateLayer layer;
  layer.kind = Element;
  layer.row = row;
  layer.id = QString::fromLatin1(elementId);
  layer.color = QString::fromLatin1(color);
  layer.text = QString::fromUtf8(text);
  layer.start = start;
  layer.length = length;
  layer.x = x;
  layer.y = y;
  layer.scale = scale;
  return layer;
}

// The fixed id "slot" sends a placeholder through the same path as an element when it is built.
TemplateLayer TemplateLayer::placeholder(int row, std::vector<int32_t> animations, double start, double length,
                                         double x, double y, double scale) {
  TemplateLayer layer;
  layer.kind = Placeholder;
  layer.row = row;
  layer.id = QStringLiteral("slot");
  layer.animations = std::move(animations);
  layer.start = start;
  layer.length = length;
  layer.x = x;
  layer.y = y;
  layer.scale = scale;
  return layer;
}

// Row and length play no part in building a cue: it goes to an audio track and lasts as long as
// its media item.
TemplateLayer TemplateLayer::sound(const char* soundId, double start) {
  TemplateLayer layer;
  layer.kind = Sound;
  layer.id = QString::fromLatin1(soundId);
  layer.start = start;
  layer.length = 1.0;
  return layer;
}

TemplateLayer TemplateLayer::effect(int row, const char* effectId, std::map<QString, double> values, double start,
                                    double length) {
  TemplateLayer layer;
  layer.kind = Effect;
  layer.row = row;
  layer.id = QString::fromLatin1(effectId);
  layer.values = std::move(values);
  layer.start = start;
  layer.length = length;
  return layer;
}

// The braces fill TemplateInfo by position, so they follow its field order, where description
// comes before length, unlike the parameters here.
void appendTemplate(std::vector<TemplateInfo>& rows, const char* id, const char* name, const char* category,
                    double length, const char* description, std::vector<TemplateLayer> layers) {
  rows.push_back({QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(category),
                  QString::fromUtf8(description), length, std::move(layers)});
}

TemplateLayer withAdjust(TemplateLayer layer, std::function<void(Clip&, const Sequence&)> adjust) {
  layer.adjust = std::move(adjust);
  return layer;
}

// Runs after the layer has been placed and moves the text at constant speed, ending on the clip's
// last frame, start + duration - 1. At height 1080 it goes from 1026 px below the centre to 1026
// px above it.
void rollCredits(Clip& clip, const Sequence& sequence) {
  clip.text.lineHeight = 1.5;
  setKeyframe(clip, QStringLiteral("transform.positionY"), clip.start, Easing::Linear, 0.95 * sequence.height);
  setKeyframe(clip, QStringLiteral("transform.positionY"), clip.start + clip.duration - 1, Easing::Linear,
              -0.95 * sequence.height);
}

// Both replay hooks must set the same name; the build then appends one shared suffix, which ties
// the two slots of an insertion together.
void joinReplayGroup(Clip& clip, const Sequence&) {
  clip.element.group = QStringLiteral("replay");
}

void joinSilentReplay(Clip& clip, const Sequence&) {
  clip.element.group = QStringLiteral("replay");
  clip.element.silent = true;
}

const std::vector<TemplateInfo>& templateCatalogue() {
  static const std::vector<TemplateInfo> rows = buildTemplateCatalogue();
  return rows;
}

// The pointer leads into the static catalogue, so it stays valid until the program ends.
const TemplateInfo* findTemplate(const QString& id) {
  for (const TemplateInfo& row : templateCatalogue())
    if (row.id == id) return &row;
  return nullptr;
}

// Follows kOrder, so "Intros" comes first, from gaming_intro.
QStringList templateCategories() {
  QStringList categories;
  for (const TemplateInfo& row : templateCatalogue())
    if (!categories.contains(row.category)) categories.append(row.category);
  return categories;
}

}  // namespace kd
