#pragma once

// The LUT file effect and the process-wide cache of the .cube files it has loaded.
//
// Paths come from projects, presets and AI tool arguments, so only absolute paths of regular
// ".cube" files up to kMaxCubeFileBytes are read; anything else is a problem, never a blocking
// open (pipes and devices are refused on their open descriptor). Entries are keyed by path,
// modification time and size: a file that changes, is fixed or appears is read again on the next
// frame. Loaded tables are held to a memory budget, least recently used first out.
//
// Threads: any. One mutex guards the table of entries; files are read outside it, each new
// (path, time, size) by one thread while others meeting the same key wait for its result and
// threads rendering other LUTs go on. A table stays alive while a render holds it.

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "render/lut3d.h"

namespace kd {

struct EffectValues;
struct EffectContext;

// The apply callable of the lut row: reads "file" (strings) and "mix" (numbers, 0 when absent).
// No file: nothing. A file that cannot be used: the picture unchanged, its translated message
// reported to the calling render (reportEffectProblem) and logged once per path and message.
void applyLutFileEffect(QImage& picture, const EffectValues& values, const EffectContext& context);

// The table of path, loaded or taken from the cache; null with a translated message in problem
// (when given) for an empty path (no message) or a file that cannot be used.
std::shared_ptr<const Lut3d> cachedCubeLut(const QString& path, QString* problem = nullptr);

// What the cache holds and has done since start, for tests and benchmarks.
struct LutFileCacheStats {
  std::int64_t fileReads = 0;   // files opened and parsed (successfully or not)
  std::int64_t heldBytes = 0;   // bytes of the tables now held
  int entries = 0;              // paths with an entry, loaded, failed or loading
};
LutFileCacheStats lutFileCacheStats();

// Bytes the loaded tables may hold together (default 512 MB); a table larger than the budget is
// still used but kept only while nothing else is held. Takes effect at the next load.
void setLutFileCacheBudget(std::int64_t bytes);

// Forgets every entry (tables in use stay alive with their users); for tests.
void clearLutFileCache();

// True while some thread is reading path (for tests of the loading state).
bool lutFileIsLoading(const QString& path);

}  // namespace kd
