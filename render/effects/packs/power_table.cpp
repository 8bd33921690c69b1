#include "render/effects/packs/power_table.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace kd {

UnitPowerTable::UnitPowerTable(float exponent) : exponent_(exponent), values_(size_t(kSteps) + 2) {
  for (int i = 0; i <= kSteps; ++i) values_[size_t(i)] = std::pow(float(i) / float(kSteps), exponent);
  values_[size_t(kSteps) + 1] = values_[size_t(kSteps)];
}

std::shared_ptr<const UnitPowerTable> unitPowerTable(float exponent) {
  // An animated exponent builds a table a frame; a handful kept covers the steady ones.
  static constexpr size_t kKept = 6;
  static QMutex mutex;
  static std::vector<std::shared_ptr<const UnitPowerTable>> tables;  // under mutex, latest first
  QMutexLocker lock(&mutex);
  for (size_t i = 0; i < tables.size(); ++i) {
    const float kept = tables[i]->exponent();
    if (std::memcmp(&kept, &exponent, sizeof exponent) != 0) continue;  // the same bits
    std::shared_ptr<const UnitPowerTable> found = tables[i];
    tables.erase(tables.begin() + std::ptrdiff_t(i));
    tables.insert(tables.begin(), found);
    return found;
  }
  auto made = std::make_shared<const UnitPowerTable>(exponent);
  tables.insert(tables.begin(), made);
  if (tables.size() > kKept) tables.pop_back();
  return made;
}

}  // namespace kd
