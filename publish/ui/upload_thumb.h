#pragma once

// What the upload list shows of a file: a small poster picture and a facts line (duration, picture
// size, file size), made off the GUI thread; and which dropped files count as videos.
//
// Thread: makeUploadThumb on any thread (a pool thread); the rest on any thread too.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace kd {

struct UploadThumb {
  QPixmap picture;  // 96 x 54 logical pixels; null while its job runs or when no frame could be made
  QString facts;    // "0:04  ·  1280 × 720  ·  1.2 MB"; empty while its job runs
};

// The suffixes drag and drop accepts, in order: mp4, mov, webm, mkv, avi.
QStringList uploadVideoExtensions();
// A local file whose suffix, in lower case, is one of those.
bool isUploadVideoFile(const QUrl& url);
// The poster (192 x 108, null without a frame) and the facts line; a file that cannot be probed
// gets its size only.
std::pair<QImage, QString> makeUploadThumb(const QString& path);

}  // namespace kd
