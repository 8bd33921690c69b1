// Clip gestures: press, move and release on the ruler, the headers and the lanes.

#include <QMouseEvent>

#include "model/document/project_document.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

void TimelineView::mousePressEvent(QMouseEvent*) {}
void TimelineView::mouseMoveEvent(QMouseEvent*) {}
void TimelineView::mouseReleaseEvent(QMouseEvent*) {}
void TimelineView::endDrag() {}
void TimelineView::updateRubberBand(QPoint) {}
void TimelineView::updateDragPreview(QPoint, Qt::KeyboardModifiers) {}
bool TimelineView::moveNeedsNewTrack(int, const QSet<QString>&) const { return false; }
void TimelineView::commitDrag() {}

}  // namespace kd
