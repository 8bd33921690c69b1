/*
 * Works out which source frames a clip needs mattes for, at what size, and in which store they are
 * kept. The cache key ties a store to the media file's state and the settings that shape its
 * mattes, so requests with equal keys share one MatteStore for the life of the process.
 * cutoutStatusAt joins these steps: clip to frame range, range to store, store to the number of
 * frames missing.
 */
#include "ml/cutout/cutout_keys.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "media/video_decoder.h"
#include "model/clip.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "model/project.h"
#include "model/sequence.h"

namespace kd {

bool cutoutSupported() { return true; }

std::pair<int, int> clipSourceFrameRange(const Sequence& sequence, const Clip& clip, const MediaItem& media) {
  if (clip.duration <= 0) return {0, 0};
  int first = std::numeric_limits<int>::max();
  int last = std::numeric_limits<int>::min();
  // Every timeline frame is mapped and the smallest and largest results kept, so the source frames
  // need not rise along the clip. The cost grows with the clip's length.
  for (qint64 f = clip.start; f < clip.end(); ++f) {
    const int n = media.sourceFrameAt(clip.sourceTimeAt(f, sequence.frameRate));
    first = std::min(first, n);
    last = std::max(last, n);
  }
  if (last < first) first = last = 0;
  if (media.info.durationUs > 0) {
    const int count = media.sourceFrameAt(media.info.durationUs);
    // The frame at the full duration is one past the end. With count 100, a range of 95 to 120
    // becomes 95 to 99, and one lying wholly beyond the end becomes 99 to 99.
    const int mediaLast = std::max(0, count - 1);
    last = std::min(last, mediaLast);
    first = std::min(first, last);
  }
  return {first, last};
}

std::pair<int, int> includeObjectFrame(const MediaItem&, const CutoutSettings& settings, std::pair<int, int> range) {
  if (settings.subject != CutoutSubject::Object) return range;
  // A range of 100 to 200 with the click at frame 40 becomes 40 to 200; a negative objectAt counts
  // as frame 0.
  const int clicked = static_cast<int>(std::clamp<qint64>(settings.objectAt, 0, std::numeric_limits<int>::max()));
  return {std::min(range.first, clicked), std::max(range.second, clicked)};
}

bool canCutOutClip(const Project& project, const Clip& clip) {
  if (clip.kind != ClipKind::Media) return false;
  const MediaItem* media = project.findMedia(clip.mediaId);
  if (!media || media->missing || media->info.type == MediaType::Audio) return false;
  // The clip's own kind and media do not tell which track it is on, so its id is looked up among
  // the video tracks.
  for (const Track& track : project.sequence.videoTracks)
    for (const Clip& c : track.clips)
      if (c.id == clip.id) return true;
  return false;
}

QSize cutoutWorkingSize(QSize frame) {
  const int w = frame.width();
  const int h = frame.height();
  if (w <= 0 || h <= 0) return {2, 2};
  const int shortSide = std::min(w, h);
  const int longSide = std::max(w, h);
  // Never enlarges. 3840 x 2160 is halved to 1920 x 1080; 12000 x 1500 would still be 8640 wide at
  // 0.72, so its long side decides and it becomes 4096 x 512.
  double scale = shortSide <= 1 ? 1.0 : std::min(1080.0 / shortSide, 1.0);
  // A matte file holds no side above 4096: a panorama is brought down by its long side too.
  if (longSide * scale > 4096.0) scale = 4096.0 / longSide;
  return {std::max(2, static_cast<int>(std::lround(w * scale))), std::max(2, static_cast<int>(std::lround(h * scale)))};
}

QSize cutoutWorkingSize(const VideoDecoder& decoder) { return cutoutWorkingSize(decoder.frameSize()); }

QString cutoutCacheKey(const MediaItem& media, const CutoutSettings& settings) {
  const QFileInfo info(media.path);
  // Size and modification time are part of the key, so a file changed in place gets new mattes.
  // Any setting that alters the mattes has to enter this text; enabled does not, so switching a
  // cut-out off and on finds the same store.
  QString text = info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                 QString::number(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch());
  if (settings.subject == CutoutSubject::People) {
    text += QStringLiteral("|people2");
  } else if (settings.subject == CutoutSubject::Object) {
    text += QStringLiteral("|object3|") + QString::number(settings.objectAt);
    for (const CutoutPoint& p : settings.points)
      text += QStringLiteral("|%1,%2,%3").arg(QString::number(p.x, 'g', 10), QString::number(p.y, 'g', 10),
                                              QLatin1String(p.keep ? "1" : "0"));
  }
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

MatteStore* matteFilePath(const MediaItem& media, const CutoutSettings& settings) {
  const QString key = cutoutCacheKey(media, settings);
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<MatteStore>> stores;
  // Guards the map only, not the work done on a store afterwards. Entries are never removed, so
  // the returned pointer stays valid while the program runs.
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<MatteStore>& store = stores[key];
  if (!store) {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("mattes"));
    store = std::make_unique<MatteStore>(QDir(folder).filePath(key + QStringLiteral(".matte")));
  }
  return store.get();
}

CutoutStatus cutoutStatusAt(const Project& project, qint64 frame, const std::function<bool(const MediaItem&)>& filter) {
  CutoutStatus status;
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (!clip.cutout.enabled || clip.kind != ClipKind::Media || frame < clip.start || frame >= clip.end()) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      // An empty filter lets no clip through, so the status then comes back as not found.
      if (!media || media->missing || !filter || !filter(*media)) continue;
      const auto [first, last] = clipSourceFrameRange(project.sequence, clip, *media);
      MatteStore* store = matteFilePath(*media, clip.cutout);
      const int missing = store->missingFrames(first, last);
      // Complete clips are passed over. When several under this frame lack mattes, the last one
      // visited fills the status.
      if (missing == 0) continue;
      status.found = true;
      status.object = clip.cutout.subject == CutoutSubject::Object;
      status.total = last - first + 1;
      // For source frames 10 to 19 with 4 missing, total is 10 and done is 6.
      status.done = status.total - missing;
      status.frameReady = store->contains(media->sourceFrameAt(clip.sourceTimeAt(frame, project.sequence.frameRate)));
    }
  }
  return status;
}

}  // namespace kd
