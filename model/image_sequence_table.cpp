#include "model/image_sequence_table.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace kd {

namespace {

struct Table {
  QMutex mutex;
  // Guarded by mutex.
  std::map<const void*, std::map<QString, FrameRate>> owners;
};

// Built on first use (thread-safe static) and kept until exit, so a decoder thread that outlives the
// documents still finds a valid table.
Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

void registerImageSequences(const void* owner, std::map<QString, FrameRate> rates) {
  Table& t = table();
  const QMutexLocker lock(&t.mutex);
  if (rates.empty()) {
    t.owners.erase(owner);
    return;
  }
  t.owners[owner] = std::move(rates);
}

std::optional<FrameRate> lookupImageSequence(const QString& path) {
  Table& t = table();
  const QMutexLocker lock(&t.mutex);
  const QString cleaned = QDir::cleanPath(path);
  for (const auto& [owner, rates] : t.owners) {
    const auto hit = rates.find(cleaned);
    if (hit != rates.end()) return hit->second;
  }
  return std::nullopt;
}

}  // namespace kd
