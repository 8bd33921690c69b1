/*
 * Stores a clip's effects as named preset files and puts them back on other clips. The filter
 * isPresetEffect is shared: the file format carries it and effectPresetFromClip takes by it.
 * Listing, finding, saving and removing go through the preset folder functions with one format
 * record, and the entries read are moved into EffectPreset values.
 */
#include "render/effects/presets/effect_presets.h"

#include "model/clip.h"
#include "render/effect_catalogue.h"
#include "render/effects/presets/preset_folder.h"

namespace kd {

namespace {

const PresetFormat& presetFormat() {
  static const PresetFormat format{kEffectPresetExtension, kEffectPresetFormat, "stack", &isPresetEffect};
  return format;
}

EffectPreset presetOf(PresetFileEntry&& entry) {
  return EffectPreset{std::move(entry.id), std::move(entry.name), std::move(entry.stack), std::move(entry.path)};
}

}  // namespace

// An id the catalogue lacks gives false, so such an effect is not taken into a preset.
bool isPresetEffect(const QString& effectId) {
  const EffectDefinition* d = findEffect(effectCatalogue(), effectId);
  return d && d->kind == EffectDefinition::Video && effectId != QLatin1String("stabilize") &&
         effectId != QLatin1String("auto_color");
}

QString EffectPresetStore::filePath(const QString& id) const {
  return presetFilePath(folder, id, presetFormat());
}

QList<EffectPreset> EffectPresetStore::loadPresets() const {
  QList<EffectPreset> presets;
  for (PresetFileEntry& entry : listPresetFiles(folder, presetFormat())) presets.push_back(presetOf(std::move(entry)));
  return presets;
}

QString EffectPresetStore::save(const QString& name, const EffectStack& stack, QString* error) const {
  return savePresetFile(folder, presetFormat(), name, stack, "The clip has no effects to save.", error);
}

bool EffectPresetStore::remove(const QString& id) const {
  return removePresetFile(folder, presetFormat(), id, true);
}

std::optional<EffectPreset> findEffectPreset(const EffectPresetStore& store, const QString& id) {
  std::optional<PresetFileEntry> entry = findPresetFile(store.folder, presetFormat(), id);
  if (!entry) return std::nullopt;
  return presetOf(std::move(*entry));
}

EffectStack effectPresetFromClip(const Clip& clip) {
  return takeEffectStack(clip, &isPresetEffect);
}

void applyEffectPreset(Clip& clip, const EffectStack& stack) {
  // The range is evaluated once, so the tracks are on the clip before the first effect is
  // appended. New ids let one preset be applied twice as two independent sets.
  for (EffectInstance& added : addStackTracks(clip, stack)) clip.effects.push_back(std::move(added));
}

}  // namespace kd
