/*
 * Joins media ids into newline-separated bytes and splits them back, which round-trips only as
 * long as no id contains a newline.
 */
#include "media/media_drag.h"

#include <QMimeData>

namespace kd {

QByteArray encodeMediaIds(const QStringList& mediaIds) {
  return mediaIds.join(QLatin1Char('\n')).toUtf8();
}

QStringList decodeMediaIds(const QMimeData* data) {
  const QString type = QString::fromLatin1(kMediaIdsMimeType);
  if (!data || !data->hasFormat(type)) return {};
  return QString::fromUtf8(data->data(type)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace kd
