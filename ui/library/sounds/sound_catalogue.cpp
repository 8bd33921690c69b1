#include "ui/library/sounds/sound_catalogue.h"

namespace kd {

const std::vector<SoundDefinition>& soundDefinitions() {
  static const std::vector<SoundDefinition> definitions;
  return definitions;
}

const std::vector<SoundInfo>& soundCatalogue() {
  static const std::vector<SoundInfo> catalogue;
  return catalogue;
}

const SoundInfo* findSound(const QString& id) {
  for (const SoundInfo& sound : soundCatalogue())
    if (sound.id == id) return &sound;
  return nullptr;
}

QStringList soundGroups() {
  QStringList groups;
  for (const SoundInfo& sound : soundCatalogue())
    if (!groups.contains(sound.group)) groups << sound.group;
  return groups;
}

}  // namespace kd
