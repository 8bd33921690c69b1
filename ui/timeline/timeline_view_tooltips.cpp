// Tooltips of the timeline: what lies under the mouse, found with the hit test. Every text goes
// through Qt::convertFromPlainText: clip names come from files, other projects and AI tools, and
// Qt would otherwise guess rich text from them.

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// Empty text goes to QToolTip unconverted, because that call hides a tip still on screen, while
// convertFromPlainText would wrap even nothing in paragraph tags.
void showPlain(const QPoint& globalPos, const QString& text, QWidget* widget) {
  if (text.isEmpty()) {
    QToolTip::showText(globalPos, QString(), widget);
    return;
  }
  QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), widget, QRect());
}
}  // namespace

// Tool tip events end here with true, so the base class does not handle them as well. The help
// event's pos is in viewport coordinates, as the hit test gets it.
bool TimelineView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  showToolTipAt(help->pos(), help->globalPos());
  return true;
}

// An empty result means no tip, and showToolTipAt then hides the one on screen.
QString TimelineView::toolTipText(QPoint pos) const {
  const HitResult hit = hitTest(pos);
  const Sequence& seq = document->sequence();
  switch (hit.zone) {
    case 5: {
      const Track* track = nullptr;
      const Clip* clip = seq.findClipAndTrack(hit.clipId, &track);
      if (!clip) return {};
      // A clip without a media id, or whose id the project does not find, gets no offline line.
      const MediaItem* media = clip->mediaId.isEmpty() ? nullptr : document->project().findMedia(clip->mediaId);
      // The strings are filled in by one arg call, so a clip name that contains "%2" is shown as
      // it is and not replaced. The last two are either empty or a whole line with its own line
      // break.
      return kd::tr("%1\nStart %2  Duration %3\nSource in %4%5%6")
          .arg(clip->name, formatTimecode(clip->start, seq.frameRate), formatTimecode(clip->duration, seq.frameRate),
               formatDuration(clip->sourceInUs), clip->enabled ? QString() : kd::tr("\nDisabled"),
               media && media->missing ? kd::tr("\nMEDIA OFFLINE") : QString());
    }
    case 1: {
      if (pos.y() > 15) return {};
      const int px = xForFrame(playheadFrame());
      // No tip within 7 pixels of the playhead: with the playhead at x 400, the columns 393 to 407
      // stay silent.
      if (pos.x() < kTimelineHeaderWidth || std::abs(pos.x() - px) <= 7) return {};
      QString text = kd::tr("Drag left or right to zoom; click to move the playhead here");
      for (const RenderedRange& range : renderedRanges) {
        // Ranges are half-open: 10 to 20 covers frame 19 but not 20. Each range that covers the
        // frame adds a line.
        if (range.start > hit.frame || hit.frame >= range.end) continue;
        text += QLatin1Char('\n') + (range.ready ? kd::tr("Green bar: rendered, plays smoothly.")
                                                 : kd::tr("Red bar: may not play smoothly here. Timeline > Render Preview (Ctrl+Enter) fixes that."));
      }
      return text;
    }
    case 4: {
      if (!hit.lane || hit.lane->index >= int(seq.audioTracks.size())) return {};
      const double volume = seq.audioTracks[size_t(hit.lane->index)].volume;
      return kd::tr("Track volume: %1 %. Drag to make every clip on this track louder or quieter; double-click for 100 %.")
          .arg(qint64(std::round(volume * 100.0)));
    }
    case 3: {
      if (!hit.lane) return {};
      // The button number depends on the lane: button 1 is Solo on a non-subtitle lane of kind 1,
      // but Lock on the others.
      if (!hit.lane->subtitle && hit.lane->kind == 1) {
        static const char* const texts[] = {"Mute track", "Solo: hear only this track", "Lock track"};
        return hit.button >= 0 && hit.button < 3 ? kd::tr(texts[hit.button]) : QString();
      }
      static const char* const texts[] = {"Show / hide track output", "Lock track"};
      return hit.button >= 0 && hit.button < 2 ? kd::tr(texts[hit.button]) : QString();
    }
    default:
      return {};
  }
}

void TimelineView::showToolTipAt(const QPoint& pos, const QPoint& globalPos) {
  showPlain(globalPos, toolTipText(pos), this);
}

}  // namespace kd
