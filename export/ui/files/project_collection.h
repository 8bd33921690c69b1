#pragma once

// Collecting a project: copying it and every file it uses (media, image-sequence frames, optionally
// proxies, files named by effect parameters such as 3D LUTs) into one new or empty folder, with a
// rewritten project.json whose paths point inside that folder. The project being collected and its
// files are never changed; caches are not copied.
//
// Layout of a collected folder: project.json beside "Media" (frames of an image sequence in a
// sub-folder named after it), "Proxies" and "LUTs"; a folder is made only when a file goes into it.
//
// Threads: planning, the summary and the destination check are pure reads of their arguments and the
// file system (GUI thread for the dialog). collectProject runs on one worker thread and calls its
// progress callable there. Nothing here throws; every outcome of a run is a CollectResult.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kd {

struct Project;
struct Sequence;

enum class CollectKind : int { Media = 0, Proxy = 1, Lut = 2 };

struct CollectEntry {
  CollectKind kind = CollectKind::Media;
  QString source;  // absolute path as the project names it
  QString target;  // relative to the destination: "Media/clip (2).mp4", "Media/shot_0001/shot_0001.png"
  qint64 size = 0;  // bytes when planned; 0 when missing
  bool missing = false;  // not an existing regular file: reserved target, never copied
};

struct CollectPlan {
  std::vector<CollectEntry> entries;  // per media item its file or frames, then its proxy; then LUTs
  qint64 totalBytes = 0;              // sizes of the entries that are not missing
  int missingCount = 0;
  int unusedCount = 0;  // media items no clip uses (nested sequences counted)
};

struct CollectResult {
  bool ok = false;  // every file copied and verified, and the project file saved
  bool cancelled = false;
  QString message;      // translated success report, cancel note or failure
  QString projectPath;  // the destination's project.json, once every file is copied
  int copiedCount = 0;
};

// Answers whether to go on; called after every chunk written with the bytes written so far in the run
// and the plan's total. Runs on the collecting thread.
using CollectProgress = std::function<bool(qint64 bytesDone, qint64 bytesTotal)>;

// Files, frames, proxies (when includeProxies) and parameter files of the project, each source once,
// with targets unique among files and sequence folders alike (compared in lower case).
CollectPlan planProjectCollection(const Project& project, bool includeProxies);
// "3 media files, 1 LUT · 2.00 MiB total · ..." with the unused and missing counts when not zero.
QString describeCollectPlan(const CollectPlan& plan);
// Empty when the folder can take the plan; otherwise the translated reason (no folder given, not
// empty, too little free space).
QString checkCollectDestination(const CollectPlan& plan, const QString& destination);
// Copies the plan's files in 4 MiB chunks, each target created new (an existing one is a failure),
// verifies their sizes and saves the rewritten project. On failure or cancel it removes what this run
// created, and nothing else.
CollectResult collectProject(const Project& project, const CollectPlan& plan, const QString& destination,
                             const CollectProgress& progress);

// Sources of the plan (not missing) that a received project might name to have other files copied:
// those outside projectFolder (when it is not empty) and those without a media, proxy or LUT suffix.
// Absolute paths in plan order, for the user to look at before copying.
QStringList unusualCollectSources(const CollectPlan& plan, const QString& projectFolder);

// The values of file-kind effect parameters of the sequence and its nested sequences, in walk order
// (video tracks, audio tracks, clips, effects then audio effects, definition order; then compounds).
void collectLutFiles(const Sequence& sequence, const std::function<void(const QString& path)>& add);
// Replaces each file-kind parameter value whose absolute path is a key of copied by its value.
void relinkCollectedLuts(Sequence& sequence, const QHash<QString, QString>& copied);

// Tests: the free space the destination check sees, in place of the volume's (an empty function
// restores QStorageInfo). The function gets the existing path the check measures and returns the
// available bytes (negative: unknown) and the volume's root path.
struct CollectVolume {
  qint64 availableBytes = -1;
  QString rootPath;
};
void setCollectVolumeProbe(std::function<CollectVolume(const QString& existingPath)> probe);

}  // namespace kd
