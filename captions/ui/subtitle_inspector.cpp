// The subtitle item's inspector page (empty so far) and its structure key.

#include "captions/ui/subtitle_inspector.h"

#include <QVBoxLayout>

#include "model/sequence.h"

namespace kd {

SubtitleInspector::SubtitleInspector(ProjectDocument* document, PlaybackController* playback,
                                     const QString& itemId, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), itemId_(itemId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addStretch(1);
}

void SubtitleInspector::refresh() {}

QString subtitleStyleKey(const Sequence& sequence, const QString& itemId) {
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    for (const SubtitleItem& item : track.items) {
      if (item.id != itemId) continue;
      const CaptionStyle& s = item.effectiveStyle(track.style);
      return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
          .arg(item.hasOwnStyle ? 1 : 0)
          .arg(s.background ? 1 : 0)
          .arg(s.bold ? 1 : 0)
          .arg(s.italic ? 1 : 0)
          .arg(static_cast<int>(s.position))
          .arg(s.animation)
          .arg(s.uppercase ? 1 : 0)
          .arg(s.glow ? 1 : 0);
    }
  }
  return QString();
}

}  // namespace kd
