#pragma once

// The built-in sound and music library: one row per sound, in catalogue order. Widget-free, so the AI
// tools and the library browser read the same list. The library's sounds are not bundled yet, so the
// catalogue is empty for now.

#include <QString>
#include <vector>

namespace kd {

struct SoundInfo {
  QString id;
  QString name;
  QString group;
  QString description;
  double lengthSeconds = 0.0;
};

// Built once under a guard; any thread.
const std::vector<SoundInfo>& soundCatalogue();

}  // namespace kd
