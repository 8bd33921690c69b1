#pragma once

// The drag payload of media dragged from the media bin onto the timeline: the media ids in the bin's
// row order, joined by "\n" (no trailing newline), as UTF-8 under the MIME type
// "application/x-kadrelino-media-ids". The media bin writes it, the timeline reads it. Plain functions,
// any thread (QMimeData itself belongs to the GUI thread).

#include <QByteArray>
#include <QStringList>

class QMimeData;

namespace kd {

inline constexpr char kMediaIdsMimeType[] = "application/x-kadrelino-media-ids";

// "id1\nid2\n..." as UTF-8.
QByteArray encodeMediaIds(const QStringList& mediaIds);
// The ids of a payload in their order, empty lines dropped; empty for data without the type or null.
QStringList decodeMediaIds(const QMimeData* data);

}  // namespace kd
