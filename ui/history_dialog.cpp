/*
 * Shows the document's undo history as a list of rows and lets the user move through it. refresh()
 * rewrites the rows, the hint and the buttons from the history; it runs once while the window is
 * built and again on each historyChanged. The click handlers only call the document, and the new
 * state comes back through that signal. The delegate paints a row from its text, its selection
 * state and the taken-back flag that refresh() stores, with the selected row standing for the
 * current step.
 */
#include "ui/history_dialog.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

const QColor kCurrentRowBackground(44, 38, 24);

// The button texts reuse the "&Undo" and "&Redo" strings; left in, the ampersand would give the
// button an Alt shortcut of its own. Every ampersand goes, including a doubled one.
QString withoutMnemonic(const QString& text) {
  QString plain = text;
  plain.remove(QLatin1Char('&'));
  return plain;
}

void refresh(ProjectDocument* document, QListWidget* list, QLabel* hint, QPushButton* back,
             QPushButton* forward) {
  // Clearing the list and setting the current row would emit the list's selection signals as if
  // the user had acted. The previous blocking state is put back at the end rather than simply
  // switched off.
  const bool wasBlocked = list->blockSignals(true);
  const QStringList steps = document->history().texts();
  const int current = document->history().index();
  const int count = static_cast<int>(steps.size());

  list->clear();
  // This extra row shifts the steps by one, so row n stands for the project after n steps. That is
  // why a history index can be used as a row, and a clicked row can be passed to goToHistoryStep()
  // unchanged.
  list->addItem(kd::tr("Project as opened"));
  for (const QString& step : steps) list->addItem(step);
  // The rows after the index are the undone ones. With 5 steps and index 3 there are rows 0 to 5;
  // row 3 is current, and rows 4 and 5 get the flag.
  for (int row = current + 1; row <= count; ++row) list->item(row)->setData(kHistoryTakenBackRole, true);
  list->setCurrentRow(current);
  list->scrollToItem(list->item(current), QAbstractItemView::EnsureVisible);

  if (count == 0) {
    hint->setText(kd::tr("Nothing has been changed yet. Every step you take appears here."));
  } else if (current == count) {
    hint->setText(kd::tr("Click a step to go back to the project as it was then."));
  } else {
    // With 5 steps and index 3 this is 2, which picks the plural text.
    const int takenBack = count - current;
    hint->setText(
        kd::trN("%1 step is taken back. Click it to bring it back; it goes for good once you change "
                "something.",
                "%1 steps are taken back. Click one to bring them back; they go for good once you "
                "change something.",
                takenBack)
            .arg(takenBack));
  }
  back->setEnabled(current > 0);
  forward->setEnabled(current < count);
  list->blockSignals(wasBlocked);
}

}  // namespace

QSize HistoryStepDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {120, 30};
}

void HistoryStepDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme();
  const QRect r = option.rect;
  const int cx = r.x() + 18;
  const int cy = r.y() + r.height() / 2;
  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool takenBack = index.data(kHistoryTakenBackRole).toBool();
  // Needed to recognise the last row, below which no line is drawn.
  const int rows = index.model() ? index.model()->rowCount(index.parent()) : 0;

  if (selected || hovered) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? kCurrentRowBackground : colors[HoverColor]);
    painter->drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
  }

  // The line is drawn in two halves that stop 6 pixels from the centre, which leaves a gap around
  // the dot (radius 5 or 4).
  QPen line(colors[takenBack ? LineColor : StrongLineColor], 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  if (index.row() > 0) {
    painter->setPen(line);
    painter->drawLine(cx, r.y(), cx, cy - 6);
  }
  if (index.row() < rows - 1) {
    // The half below the current step leads to steps that are taken back, so it already has their
    // fainter colour and matches the upper half of the next row.
    line.setColor(colors[selected || takenBack ? LineColor : StrongLineColor]);
    painter->setPen(line);
    // Runs one pixel past the row's bottom edge, so that it meets the next row's line without a
    // break.
    painter->drawLine(cx, cy + 6, cx, r.y() + r.height() + 1);
  }

  if (selected) {
    painter->setPen(colors[AccentColor]);
    painter->setBrush(colors[AccentColor]);
    painter->drawEllipse(QPoint(cx, cy), 5, 5);
  } else {
    const QColor dot = colors[takenBack ? LineColor : StrongLineColor];
    painter->setPen(dot);
    painter->setBrush(takenBack ? QColor(Qt::transparent) : dot);
    painter->drawEllipse(QPoint(cx, cy), 4, 4);
  }

  QFont font = option.font;
  font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  painter->setFont(font);
  painter->setPen(colors[selected ? AccentColor : takenBack ? MutedTextColor : TextColor]);
  // The text starts 34 pixels from the row's left edge and ends 8 before its right edge: in a row
  // 300 wide it runs from 34 to 292.
  const QRect textRect(cx + 16, r.y(), r.width() - 42, r.height());
  // Measured with the adjusted font, not option.font, because the current row's heavier weight can
  // take more width.
  const QString text =
      QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}

QDialog* showNewHistoryDialog(QWidget* parent, ProjectDocument* document, const QIcon& undoIcon,
                              const QIcon& redoIcon) {
  auto* dialog = new QDialog(parent, Qt::Tool);
  dialog->setObjectName(QStringLiteral("historyWindow"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(kd::tr("History"));
  dialog->resize(320, 480);

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(14, 14, 14, 12);
  layout->setSpacing(8);

  auto* heading = new QLabel(kd::tr("History"), dialog);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);

  auto* hint = new QLabel(dialog);
  hint->setObjectName(QStringLiteral("historyWhere"));
  hint->setProperty("role", QStringLiteral("muted"));
  hint->setWordWrap(true);
  hint->setTextFormat(Qt::PlainText);
  layout->addWidget(hint);

  auto* list = new QListWidget(dialog);
  list->setObjectName(QStringLiteral("historySteps"));
  // The list does not take ownership of its delegate, so the delegate is made its child to be
  // deleted with it.
  list->setItemDelegate(new HistoryStepDelegate(list));
  list->setMouseTracking(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  layout->addWidget(list, 1);

  auto* buttons = new QHBoxLayout;
  auto* back = new QPushButton(undoIcon, withoutMnemonic(kd::tr("&Undo")), dialog);
  back->setObjectName(QStringLiteral("historyBack"));
  auto* forward = new QPushButton(redoIcon, withoutMnemonic(kd::tr("&Redo")), dialog);
  forward->setObjectName(QStringLiteral("historyForward"));
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch();
  layout->addLayout(buttons);

  refresh(document, list, hint, back, forward);

  // The list is the context object, so the connection ends with the window and refresh() never
  // runs on deleted widgets.
  QObject::connect(document, &ProjectDocument::historyChanged, list,
                   [document, list, hint, back, forward] { refresh(document, list, hint, back, forward); });
  // The row number is read before the document is called, because the refresh() that follows a
  // history change clears the list and deletes the item.
  QObject::connect(list, &QListWidget::itemClicked, document,
                   [document, list](QListWidgetItem* item) { document->goToHistoryStep(list->row(item)); });
  QObject::connect(back, &QPushButton::clicked, document, [document] { document->undo(); });
  QObject::connect(forward, &QPushButton::clicked, document, [document] { document->redo(); });

  dialog->show();
  return dialog;
}

}  // namespace kd

#include "moc_history_dialog.cpp"
