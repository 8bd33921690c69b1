/*
 * Builds tables of a power curve, hands them out through a small shared list, and applies a table
 * to whole arrays, eight numbers at a time where AVX2 is present. One lock spans search, build and
 * eviction, so two threads asking for a new exponent get a single table. Tables are const once
 * made and need no lock to read.
 */
#include "render/effects/packs/power_table.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/effects/packs/wide_lanes.h"

namespace kd {

UnitPowerTable::UnitPowerTable(float exponent) : exponent_(exponent), values_(size_t(kSteps) + 2) {
  for (int i = 0; i <= kSteps; ++i) values_[size_t(i)] = std::pow(float(i) / float(kSteps), exponent);
  // x = 1 reads index 65536 and its upper neighbour 65537, which must exist.
  values_[size_t(kSteps) + 1] = values_[size_t(kSteps)];
}

#if defined(__x86_64__)
namespace {

__attribute__((target("avx2"))) int eightsOfTablePowers(const float* x, float* out, int count,
                                                        const UnitPowerTable& table) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    Lanes8f v;
    std::memcpy(&v, x + i, sizeof v);
    const Lanes8f got = sameTablePower(v, table);
    std::memcpy(out + i, &got, sizeof got);
  }
  // The count done, a multiple of 8: for 20 numbers it is 16, and the caller finishes 4.
  return i;
}

}  // namespace
#endif

void sameTablePowersInEights(const float* x, float* out, int count, const UnitPowerTable& table) {
  int i = 0;
#if defined(__x86_64__)
  if (hasAvx2()) i = eightsOfTablePowers(x, out, count, table);
#endif
  for (; i < count; ++i) out[i] = sameTablePower(x[i], table);
}

std::shared_ptr<const UnitPowerTable> unitPowerTable(float exponent) {
  // An animated exponent builds a table a frame; a handful kept covers the steady ones.
  static constexpr size_t kKept = 6;
  static QMutex mutex;
  static std::vector<std::shared_ptr<const UnitPowerTable>> tables;  // under mutex, latest first
  QMutexLocker lock(&mutex);
  for (size_t i = 0; i < tables.size(); ++i) {
    const float kept = tables[i]->exponent();
    // Unlike ==, this lets a NaN exponent find its own table.
    if (std::memcmp(&kept, &exponent, sizeof exponent) != 0) continue;  // the same bits
    std::shared_ptr<const UnitPowerTable> found = tables[i];
    tables.erase(tables.begin() + std::ptrdiff_t(i));
    tables.insert(tables.begin(), found);
    return found;
  }
  auto made = std::make_shared<const UnitPowerTable>(exponent);
  tables.insert(tables.begin(), made);
  // A caller still holding the dropped table keeps it alive through its shared_ptr.
  if (tables.size() > kKept) tables.pop_back();
  return made;
}

}  // namespace kd
