#include "ui/library/sounds/sound_catalogue.h"

namespace kd {

const std::vector<SoundInfo>& soundCatalogue() {
  static const std::vector<SoundInfo> catalogue;
  return catalogue;
}

}  // namespace kd
