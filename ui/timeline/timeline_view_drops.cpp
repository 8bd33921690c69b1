// Drops on the timeline: media items from the media bin, files from the desktop and cards from the
// library.

#include <QDragEnterEvent>
#include <QMimeData>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

void TimelineView::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void TimelineView::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void TimelineView::dragLeaveEvent(QDragLeaveEvent*) {}
void TimelineView::dropEvent(QDropEvent* event) { event->ignore(); }
void TimelineView::updateDropPreview(QPoint, const QStringList&) {}
bool TimelineView::libraryDragMove(QDragMoveEvent*) { return false; }
bool TimelineView::libraryDrop(QDropEvent*) { return false; }
void TimelineView::clearLibraryDrag() {}

}  // namespace kd
