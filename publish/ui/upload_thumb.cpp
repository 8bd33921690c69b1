/*
 * Turns a video path into the poster and facts line that an upload card shows, and decides by
 * suffix which URLs count as videos. Nothing is shared between calls.
 */
#include "publish/ui/upload_thumb.h"

#include <QFileInfo>
#include <QLocale>

#include "media/media_probe.h"
#include "media/thumbnail_cache.h"
#include "model/time_base.h"

namespace kd {

QStringList uploadVideoExtensions() {
  return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("mkv"),
          QStringLiteral("avi")};
}

bool isUploadVideoFile(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  if (path.isEmpty()) return false;
  // suffix() takes what follows the last dot, so "clip.final.MP4" gives "mp4" and is accepted.
  return uploadVideoExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::pair<QImage, QString> makeUploadThumb(const QString& path) {
  const ProbeResult probe = probeMedia(path);
  QStringList parts;
  QImage image;
  if (probe.ok) {
    // Rounded to the nearest second: the formatter rounds up, and 95.4 s is "1:35".
    const qint64 rounded = (probe.info.durationUs + 500000) / 1000000 * 1000000;
    parts.append(formatDurationSeconds(rounded));
    parts.append(QStringLiteral("%1 \u00d7 %2").arg(probe.info.width).arg(probe.info.height));
    image = renderPosterThumbnail(path, int(probe.info.type), probe.info);
  }
  // Added outside the probe branch, so an unreadable file still gets its size; as the only part it
  // is joined without a separator.
  parts.append(QLocale().formattedDataSize(QFileInfo(path).size(), 1, QLocale::DataSizeTraditionalFormat));
  return {image, parts.join(QStringLiteral("  \u00b7  "))};
}

}  // namespace kd
