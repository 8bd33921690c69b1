/*
 * Keeps colour grades from two sources, a table built in code and preset files in a folder, and
 * moves them on and off clips. One test, isColorEffect, decides what counts as colour for the file
 * format, the JSON reader, taking a grade and replacing one, so these agree on which effects
 * belong. File work goes through the shared preset folder functions with gradeFormat, and their
 * entries become ColorGrade values.
 */
#include "render/effects/presets/color_grades.h"

#include "app/core/translation.h"
#include "model/clip.h"
#include "render/effect_catalogue.h"
#include "render/effects/presets/preset_folder.h"

namespace kd {

namespace {

const PresetFormat& gradeFormat() {
  static const PresetFormat format{".kdgrade", "KadrelinoGrade", "grade", &isColorEffect};
  return format;
}

ColorGrade gradeOf(PresetFileEntry&& entry) {
  return ColorGrade{std::move(entry.id), std::move(entry.name), false, std::move(entry.stack), std::move(entry.path)};
}

struct BuiltInGrade {
  const char* key;
  const char* name;
  std::map<QString, double> values;
};

}  // namespace

// An id the catalogue lacks finds no definition and counts as not colour, so applyColorGrade
// leaves such an effect on the clip with its tracks.
bool isColorEffect(const QString& effectId) {
  const EffectDefinition* d = findEffect(effectCatalogue(), effectId);
  return d && d->kind == EffectDefinition::Video && d->category == QLatin1String("Color");
}

QString ColorGradeStore::filePath(const QString& id) const {
  return presetFilePath(folder, id, gradeFormat());
}

QList<ColorGrade> ColorGradeStore::loadUserGrades() const {
  QList<ColorGrade> grades;
  for (PresetFileEntry& entry : listPresetFiles(folder, gradeFormat())) grades.push_back(gradeOf(std::move(entry)));
  return grades;
}

QString ColorGradeStore::save(const QString& name, const EffectStack& stack, QString* error) const {
  return savePresetFile(folder, gradeFormat(), name, stack, "The clip has no color effects to save.", error);
}

bool ColorGradeStore::remove(const QString& id) const {
  // Built-in ids are refused by their prefix before the folder is touched, as no file stands
  // behind them; builtInColorGrades writes the same prefix.
  if (id.startsWith(QLatin1String("builtin."))) return false;
  return removePresetFile(folder, gradeFormat(), id, false);
}

QList<ColorGrade> builtInColorGrades() {
  const auto v = [](std::initializer_list<std::pair<const char*, double>> pairs) {
    std::map<QString, double> out;
    for (const auto& [id, value] : pairs) out[QString::fromLatin1(id)] = value;
    return out;
  };
  // Values not named here stay at the catalogue's defaults: warm sets temperature 0.4 and
  // saturation 0.08 and does not touch contrast.
  const BuiltInGrade grades[] = {
      {"warm", "Warm", v({{"temperature", 0.4}, {"saturation", 0.08}})},
      {"cool", "Cool", v({{"temperature", -0.4}, {"tint", -0.03}})},
      {"punchy", "Punchy", v({{"contrast", 0.25}, {"saturation", 0.2}})},
      {"bright_airy", "Bright & Airy",
       v({{"exposure", 0.3}, {"contrast", -0.1}, {"shadows", 0.25}, {"saturation", -0.05}})},
      {"deep_shadows", "Deep Shadows", v({{"shadows", -0.3}, {"highlights", -0.1}, {"contrast", 0.1}})},
      {"flat", "Flat", v({{"contrast", -0.35}, {"saturation", -0.15}})},
  };
  QList<ColorGrade> out;
  for (const BuiltInGrade& g : grades) {
    ColorGrade grade;
    grade.id = QLatin1String("builtin.") + QLatin1String(g.key);
    grade.name = tr(g.name);
    grade.builtIn = true;
    grade.stack.effects.push_back(newEffectInstance(QStringLiteral("color_correction"), g.values));
    out.push_back(std::move(grade));
  }
  return out;
}

QList<ColorGrade> colorGrades(const ColorGradeStore& store) {
  QList<ColorGrade> grades = builtInColorGrades();
  grades.append(store.loadUserGrades());
  return grades;
}

EffectStack gradeStackFromJson(const QJsonObject& object) {
  return presetStackFromJson(object, &isColorEffect);
}

EffectStack colorGradeFromClip(const Clip& clip) {
  return takeEffectStack(clip, &isColorEffect);
}

// Old colour tracks go before the new ones are written, and the effect list is replaced last. With
// effects [A, colour B, C] and a grade holding G, the clip ends as [copy of G, A, C]; an empty
// grade just strips the colour.
void applyColorGrade(Clip& clip, const EffectStack& grade) {
  std::vector<EffectInstance> kept;
  for (EffectInstance& instance : clip.effects) {
    if (isColorEffect(instance.type)) {
      eraseKeyframesWithPrefix(clip.keyframes, effectTrackPrefix(instance.id));
      continue;
    }
    kept.push_back(std::move(instance));
  }
  std::vector<EffectInstance> effects = addStackTracks(clip, grade);
  effects.insert(effects.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  clip.effects = std::move(effects);
}

}  // namespace kd
