#pragma once

// The "History" tool window: every undo step of the sequence being edited, with the steps in effect
// and the ones taken back, a click on a row to go to that step, and Undo and Redo buttons. It reads
// the document's history and changes the project only through ProjectDocument::undo, redo and
// goToHistoryStep. The window is a plain QDialog built here; it deletes itself when closed.
//
// Thread: GUI thread. No failure.

#include <QIcon>
#include <QStyledItemDelegate>

class QDialog;
class QWidget;

namespace kd {

class ProjectDocument;

// Item data role of a row's "taken back" flag (true for the rows after the history's index).
inline constexpr int kHistoryTakenBackRole = Qt::UserRole + 1;

// Draws a History row: a line through the steps with a dot per step (filled while in effect, hollow
// when taken back, large for the current one) and the step's name.
class HistoryStepDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // 120 x 30 for every row.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Builds the window "historyWindow" for the document (which must outlive it or destroy it by being
// its parent's), fills it, connects it and shows it, non-modal. The icons are those of the Undo and
// Redo actions; null icons leave the buttons without one.
QDialog* showNewHistoryDialog(QWidget* parent, ProjectDocument* document, const QIcon& undoIcon = {},
                              const QIcon& redoIcon = {});

}  // namespace kd
