// Context menus, double clicks, the leave event and the marker editor.

#include <QContextMenuEvent>
#include <QMenu>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

void TimelineView::contextMenuEvent(QContextMenuEvent*) {}
void TimelineView::mouseDoubleClickEvent(QMouseEvent*) {}
void TimelineView::leaveEvent(QEvent* event) {
  if (dragMode == None) viewport()->unsetCursor();
  QAbstractScrollArea::leaveEvent(event);
}
void TimelineView::editMarker(int) {}

}  // namespace kd
