/*
 * Stores rendered timeline segments as files named by content key and reads single frames back
 * from them. RenderCache keeps the set of present keys in step with the folder, with one mutex
 * guarding the keys, the limit and the folder scans after construction. RenderedSegmentReader maps
 * a timeline frame to its segment, asks the store whether that key exists, decodes the picture
 * from the file and draws subtitles over it. A null image means that the segment files cannot
 * supply the frame.
 */
#include "playback/render_cache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "captions/caption_drawing.h"
#include "media/video_decoder.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr qint64 kDefaultLimit = 10737418240LL;
constexpr int kMaxSegmentDecoders = 4;
const QString kTemporarySuffix = QStringLiteral(".mp4.part");

// Names ending in ".part.mp4" also match the "*.mp4" pattern, so segmentFiles has to filter them
// out by this test.
bool isTemporary(const QString& name) {
  return name.endsWith(kTemporarySuffix, Qt::CaseInsensitive) ||
         name.endsWith(QStringLiteral(".part.mp4"), Qt::CaseInsensitive);
}

// Finished segment files: "*.mp4" in any case, files only, temporaries left out.
QFileInfoList segmentFiles(const QString& folder) {
  QFileInfoList files;
  const QFileInfoList all = QDir(folder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files);
  for (const QFileInfo& info : all) {
    if (!isTemporary(info.fileName())) files.push_back(info);
  }
  return files;
}

}  // namespace

QString renderCacheFolder() {
  const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (location.isEmpty()) return {};
  return QDir(location).filePath(QStringLiteral("render"));
}

QSize renderPreviewSize(const Sequence& sequence) {
  const int h = std::max(sequence.height, 2);
  QSize size(sequence.width <= 2 ? 2 : sequence.width, h);
  if (sequence.width > 1920 || sequence.height > 1080) size = size.scaled(QSize(1920, 1080), Qt::KeepAspectRatio);
  // Rounds down, so a fitted size cannot grow past 1920x1080: 1080x1920 fits as 607x1080 and
  // becomes 606x1080.
  const auto even = [](int side) { return std::max(2, side - (side % 2)); };
  return {even(size.width()), even(size.height())};
}

RenderCache* RenderCache::instance() {
  // Initialization of a local static is thread-safe, so first calls from different threads still
  // make one store.
  static RenderCache cache(renderCacheFolder(), kDefaultLimit);
  return &cache;
}

RenderCache::RenderCache(const QString& folder, qint64 limitBytes) : folder_(folder), limitBytes_(limitBytes) {
  if (folder_.isEmpty()) return;
  QDir().mkpath(folder_);
  QDir dir(folder_);
  for (const QString& pattern : {QStringLiteral("*.part.mp4"), QStringLiteral("*.mp4.part")}) {
    for (const QFileInfo& info : dir.entryInfoList({pattern}, QDir::Files)) QFile::remove(info.absoluteFilePath());
  }
  // completeBaseName drops only the last suffix, which is the inverse of segmentPath for a key
  // that itself contains a dot.
  for (const QFileInfo& info : segmentFiles(folder_)) keys_.insert(info.completeBaseName().toLatin1());
}

bool RenderCache::contains(const QByteArray& key) const {
  QMutexLocker lock(&mutex_);
  return keys_.contains(key);
}

QString RenderCache::segmentPath(const QByteArray& key) const {
  return QDir(folder_).filePath(QString::fromLatin1(key) + QStringLiteral(".mp4"));
}

QString RenderCache::temporaryPath(const QByteArray& key) const {
  return QDir(folder_).filePath(QString::fromLatin1(key) + kTemporarySuffix);
}

void RenderCache::add(const QByteArray& key) {
  if (!enabled()) return;
  {
    // The lock ends with this block because trimToLimit takes the same mutex, which is not
    // recursive; holding it across the call would deadlock. setLimit does the same.
    QMutexLocker lock(&mutex_);
    keys_.insert(key);
  }
  trimToLimit();
}

void RenderCache::setLimit(qint64 bytes) {
  {
    QMutexLocker lock(&mutex_);
    limitBytes_ = std::max<qint64>(0, bytes);
  }
  trimToLimit();
}

qint64 RenderCache::limit() const {
  QMutexLocker lock(&mutex_);
  return limitBytes_;
}

void RenderCache::trimToLimit() {
  if (!enabled()) return;
  QMutexLocker lock(&mutex_);
  QFileInfoList files = segmentFiles(folder_);
  qint64 total = 0;
  for (const QFileInfo& info : files) total += info.size();
  if (total <= limitBytes_) return;
  std::sort(files.begin(), files.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  // With a limit of 100 and sizes 60, 50 and 30 from oldest to newest, removing the first brings
  // 140 down to 80 and the loop ends. A file that cannot be removed keeps its key and its share of
  // the total, and the next newer one is tried.
  for (const QFileInfo& info : files) {
    if (total <= limitBytes_) break;
    if (QFile::remove(info.absoluteFilePath())) {
      total -= info.size();
      keys_.remove(info.completeBaseName().toLatin1());
    }
  }
}

qint64 RenderCache::totalBytes() const {
  if (!enabled()) return 0;
  QMutexLocker lock(&mutex_);
  qint64 total = 0;
  for (const QFileInfo& info : segmentFiles(folder_)) total += info.size();
  return total;
}

qint64 RenderCache::deleteAll() {
  if (!enabled()) return 0;
  QMutexLocker lock(&mutex_);
  qint64 freed = 0;
  // Only regular files directly inside the folder itself: a folder that is a symbolic link, and
  // links inside it, are left alone, so nothing outside the cache is ever deleted.
  const QFileInfo folderInfo(folder_);
  if (!folderInfo.isSymLink() && folderInfo.isDir()) {
    // The listing starts from the resolved path, so that the comparison with absolutePath below
    // also holds when a parent folder is a link.
    const QString canonical = folderInfo.canonicalFilePath();
    const QFileInfoList all = QDir(canonical).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : all) {
      if (info.isSymLink() || !info.isFile() || info.absolutePath() != canonical) continue;
      const qint64 size = info.size();
      if (QFile::remove(info.absoluteFilePath())) freed += size;
    }
  }
  keys_.clear();
  // Indexed again from the disk, so segments that could not be deleted stay available.
  for (const QFileInfo& info : segmentFiles(folder_)) keys_.insert(info.completeBaseName().toLatin1());
  return freed;
}

// --- Reader ---

RenderedSegmentReader::RenderedSegmentReader(RenderCache* cache) : cache_(cache) {}

// Defined here because the header only declares VideoDecoder, and destroying the unique_ptr
// members needs the complete type.
RenderedSegmentReader::~RenderedSegmentReader() = default;

QImage RenderedSegmentReader::frame(const std::shared_ptr<const Project>& project, qint64 version, qint64 frame,
                                    QSize size) {
  if (!project) return {};
  // The parameter named frame hides the method, hence the explicit this.
  return this->frame(*project, version, frame, size);
}

QImage RenderedSegmentReader::frame(const Project& project, qint64 version, qint64 frame, QSize size) {
  if (!cache_ || !cache_->enabled()) return {};
  const Sequence& sequence = project.sequence;
  // The segment list is rebuilt only when the version differs, so a caller must pass a new version
  // with changed project content.
  if (version != projectVersion_) {
    segments_ = renderSegments(project, sequence);
    projectVersion_ = version;
  }
  const RenderSegment* segment = findRenderSegment(segments_, frame);
  if (!segment || !cache_->contains(segment->key)) return {};

  auto open = std::find_if(decoders_.begin(), decoders_.end(), [&](const Open& o) { return o.key == segment->key; });
  if (open != decoders_.end()) {
    // Moves the entry to the front without reopening its file, which keeps the list in order of
    // last use.
    decoders_.splice(decoders_.begin(), decoders_, open);
  } else {
    auto decoder = std::make_unique<VideoDecoder>();
    QString error;
    if (!decoder->open(cache_->segmentPath(segment->key), &error)) {
      Log::dev(nullptr, 0, QStringLiteral("Render preview file unusable: %1").arg(error));
      return {};
    }
    decoders_.push_front({segment->key, std::move(decoder)});
    // The new decoder is at the front, so a fifth one closes the least recently used and not the
    // one needed below.
    if (int(decoders_.size()) > kMaxSegmentDecoders) decoders_.pop_back();
  }
  const FrameRate& rate = sequence.frameRate;
  // Time counts from the start of the segment and aims at the middle of the frame, so rounding
  // cannot land on a neighbour. At 25 fps, frame 110 of a segment starting at 100 gives 400000 +
  // 20000 = 420000 us.
  const qint64 t = framesToMicroseconds(rate, frame - segment->start) + framesToMicroseconds(rate, 1) / 2;
  QImage image = decoders_.front().decoder->frameAtTime(t, size, 0);
  if (image.isNull()) return {};
  if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!sequence.subtitleTracks.empty()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Subtitles use the timeline frame, not the one within the segment, and are scaled to the
    // picture: 960 pixels for a 1920 wide sequence gives 0.5.
    drawSubtitles(&painter, sequence, frame, double(size.width()) / std::max(1, sequence.width));
  }
  return image;
}

// Destroys the open decoders but keeps the segment list; the next frame call opens its file again.
void RenderedSegmentReader::closeDecoders() { decoders_.clear(); }

}  // namespace kd
