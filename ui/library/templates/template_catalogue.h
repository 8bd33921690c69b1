#pragma once

// The built-in templates: 48 timed arrangements of titles, animated elements, placeholders for the
// user's clips, sound cues and effect clips, for the openings, endings and hooks of web videos. Plain
// data, built once on first use and never changed; building a template into clips is
// template_build.h. Names, categories, descriptions and texts are English source texts.
//
// Thread: any; the first call builds the catalogue once under the static's initialisation.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kd {

struct Clip;
struct Sequence;

struct TemplateLayer {
  enum Kind : int32_t { Title = 0, Element = 1, Placeholder = 2, Sound = 3, Effect = 4 };

  int32_t kind = Title;
  int32_t row = 0;      // video track counted up from the template's lowest; sound cues ignore it
  double start = 0;     // seconds from the template's start
  double length = 0;    // seconds; sound cues hold 1.0 and last as long as their sound
  QString id;           // title style, element ("slot" for placeholders), effect or sound id
  QString text;         // empty: the style's or element's own words
  QString color;        // "#rrggbb" of an element; empty: its own
  double x = 0;         // offset from the picture centre as a fraction of the width
  double y = 0;         // and of the height (positive downwards)
  double scale = 1.0;
  std::vector<int32_t> animations;      // animation presets, titles and placeholders only
  std::map<QString, double> values;     // effect settings over the defaults
  std::function<void(Clip&, const Sequence&)> adjust;  // run on the finished clip; rarely set

  static TemplateLayer title(int row, const char* styleId, const char* text, std::vector<int32_t> animations,
                             double start, double length, double x, double y, double scale);
  static TemplateLayer element(int row, const char* elementId, const char* color, const char* text, double start,
                               double length, double x, double y, double scale);
  static TemplateLayer placeholder(int row, std::vector<int32_t> animations, double start, double length, double x,
                                   double y, double scale);
  static TemplateLayer sound(const char* soundId, double start);
  static TemplateLayer effect(int row, const char* effectId, std::map<QString, double> values, double start,
                              double length);
};

struct TemplateInfo {
  QString id;  // "gaming_intro"
  QString name;
  QString category;
  QString description;
  double length = 0;  // seconds
  std::vector<TemplateLayer> layers;
};

// The catalogue in its order; references stay valid until the program ends.
const std::vector<TemplateInfo>& templateCatalogue();
// The template with exactly this id (case-sensitive), or null.
const TemplateInfo* findTemplate(const QString& id);
// Each category once, in order of first appearance.
QStringList templateCategories();

}  // namespace kd
