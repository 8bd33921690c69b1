/*
 * Ties a row of lane buttons to a stack of pages through one shared index: addPage puts a page in
 * the stack, its id in pageIds_ and its button in the group under the same number, so the position
 * of an id finds both. Clicks and showPage both end in selectLane, which moves the bar's frame,
 * grabs the old page, switches the stack and lets PageWipe uncover the new one. The record button
 * has to exist before its menu rows, because the menu is built on it.
 */
#include "ui/library/library_panel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/library_lane_bar.h"
#include "ui/library/preview_library.h"

namespace kd {

namespace {

// The theme is asked at the moment of the call; addPage calls this once, while it makes the lane.
QColor laneColour(int colour) {
  switch (colour) {
    case 1:
      return theme()[ThemeRole::textClip];
    case 2:
      return theme()[ThemeRole::pictureClip];
    case 3:
      return theme()[ThemeRole::audioClip];
    default:
      return theme()[ThemeRole::videoClip];
  }
}

// The rows paint this text themselves, where a mnemonic mark would show up as a literal character:
// "&Record" becomes "Record". text() returns a copy, so the action keeps its mark.
QString plainText(const QAction* action) {
  return action->text().remove(QLatin1Char('&'));
}

}  // namespace

// --- RecordMenuRow ---

RecordMenuRow::RecordMenuRow(QAction* rowAction, QWidgetAction* entry, QMenu* rowMenu, const QString& rowHint,
                             QWidget* parent)
    : QWidget(parent), action(rowAction), widgetAction(entry), menu(rowMenu), hint(rowHint) {
  // Hover makes Qt repaint the row when the pointer enters or leaves, which paintEvent needs
  // because it reads underMouse().
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// Measures with the same fonts paintEvent draws with, so a font changed in one must change in the
// other. The wider of the two lines counts, plus 60 px, and never less than 300: a title line of
// 190 and a hint of 200 give 260, so 300; a hint of 280 gives 340.
QSize RecordMenuRow::sizeHint() const {
  QFont small = font();
  small.setPointSizeF(font().pointSizeF() * 0.9);
  const int b = QFontMetrics(small).horizontalAdvance(hint);
  const QString keys = shortcutText(action->shortcut());
  // Painted, the first line takes 46 + title + (keys + 14) + 12 px. The 30 here and the 60 below
  // add up to 90, which leaves an 18 px gap between title and chip.
  const int a = fontMetrics().horizontalAdvance(plainText(action)) +
                (keys.isEmpty() ? 16 : QFontMetrics(uiFont(8)).horizontalAdvance(keys) + 30);
  return {std::max(std::max(a, b) + 60, 300), 50};
}

// A release outside the row does nothing, so a press can still be called off by dragging away.
void RecordMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The popup closes first, so whatever the action starts does not run underneath an open menu.
  menu->close();
  action->trigger();
}

void RecordMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  const QColor red = theme()[ThemeRole::error];
  // underMouse() covers the pointer, activeAction() the keyboard; addMenuAction repaints the rows
  // when the active entry changes.
  if (underMouse() || menu->activeAction() == widgetAction) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x1d, 0x1a));
    painter.drawRoundedRect(QRectF(0, 1, w, h - 2), 6, 6);
  }
  QPixmap glyph = action->icon().pixmap(QSize(20, 20), devicePixelRatioF(), QIcon::Normal, QIcon::Off);
  if (!glyph.isNull()) {
    // SourceIn keeps the glyph's alpha and replaces its colour, so an icon of any colour becomes a
    // red silhouette. The painter has to end before the pixmap is drawn.
    QPainter tint(&glyph);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), red);
    tint.end();
    painter.drawPixmap(QRect(14, (h - 20) / 2, 20, 20), glyph);
  }
  const QFontMetrics main(font());
  painter.setPen(theme()[ThemeRole::text]);
  painter.drawText(QRect(QPoint(46, 8), QPoint(w - 1, 8 + main.height() - 1)), Qt::AlignLeft | Qt::AlignVCenter,
                   plainText(action));
  QFont small = font();
  small.setPointSizeF(font().pointSizeF() * 0.9);
  painter.setFont(small);
  painter.setPen(theme()[ThemeRole::textMuted]);
  painter.drawText(QRect(QPoint(46, 27), QPoint(w - 13, 27 + QFontMetrics(small).height() - 1)),
                   Qt::AlignLeft | Qt::AlignVCenter, hint);
  const QString keys = shortcutText(action->shortcut());
  if (!keys.isEmpty()) {
    const QFont chipFont = uiFont(8);
    // The chip ends 12 px from the right edge: in a row 300 px wide, keys of 40 px give a chip of
    // 54 px from 234 to 288.
    const int cw = QFontMetrics(chipFont).horizontalAdvance(keys) + 14;
    const QRectF chip(w - 12 - cw, 8, cw, 18);
    painter.setPen(QPen(theme()[ThemeRole::lineStrong], 1));
    painter.setBrush(theme()[ThemeRole::field]);
    painter.drawRoundedRect(chip, 4, 4);
    painter.setFont(chipFont);
    painter.setPen(theme()[ThemeRole::textMuted]);
    painter.drawText(chip, Qt::AlignCenter, keys);
  }
}

// --- PageWipe ---

PageWipe::PageWipe(QWidget* parent) : QWidget(parent) {
  // The overlay lies on top of the new page, which must stay clickable while the wipe runs.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  wipe.setStartValue(0.0);
  wipe.setEndValue(1.0);
  wipe.setDuration(380);
  wipe.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&wipe, &QVariantAnimation::valueChanged, this, [this]() { update(); });
  connect(&wipe, &QVariantAnimation::finished, this, [this]() {
    hide();
    snapshot = QPixmap();  // frees the picture as soon as the wipe ends
  });
}

void PageWipe::play(const QPixmap& picture) {
  snapshot = picture;
  show();
  raise();
  // start() does nothing on a running animation, so a second page change needs the stop. A stop
  // midway does not emit finished, so the overlay stays shown with the new picture and the wipe
  // begins again at the left.
  wipe.stop();
  wipe.start();
}

void PageWipe::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The edge between the pages: at a width of 800 and a value of 0.25 the left 200 px are left
  // unpainted and show the new page. The snapshot is clipped, not moved, so its content stands
  // still.
  const int b = int(width() * wipe.currentValue().toDouble());
  painter.save();
  painter.setClipRect(QRect(b, 0, width() - b, height()));
  painter.drawPixmap(0, 0, snapshot);
  painter.restore();
  // Drawn after restore(), because the left half of this 2 px line lies outside the clip.
  painter.fillRect(QRect(b - 1, 0, 2, height()), theme()[ThemeRole::accent]);
}

// --- LibraryPanel ---

LibraryPanel::LibraryPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  laneBar_ = new LibraryLaneBar(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(laneBar_, 0);
  layout->addWidget(pages_, 1);
  // Kept out of the layout so that it can cover the pages; selectLane and resizeEvent set its
  // geometry by hand.
  pageWipe_ = new PageWipe(this);
  laneGroup_ = new QButtonGroup(this);
  laneGroup_->setExclusive(true);
  // idClicked comes from user clicks only, so checking a button in code does not lead back into
  // selectLane.
  connect(laneGroup_, &QButtonGroup::idClicked, this, &LibraryPanel::selectLane);
}

LibraryPanel::~LibraryPanel() = default;

void LibraryPanel::addPage(const QString& id, const QIcon& icon, const QString& text, QWidget* page,
                           const QString& toolTip, int group, int colour) {
  auto* lane = new LaneButton(group, laneColour(colour), laneBar_);
  laneBar_->addLane(lane);
  lane->setObjectName(QStringLiteral("library.") + id);
  lane->setIcon(icon);
  lane->setText(text);
  lane->setToolTip(toolTip.isEmpty() ? text : toolTip);
  lane->setAccessibleName(text);
  lane->show();
  // The stack's index is also the button's group id and the place in pageIds_. These three
  // additions belong together and in this order; a page added elsewhere would shift the lookups.
  // For a repeated id the lookups find the first page.
  const int index = pages_->addWidget(page);
  pageIds_.append(id);
  laneGroup_->addButton(lane, index);
  // The stack makes its first page current by itself, so the matching lane is marked here
  // directly, without a slide or a currentPageChanged signal.
  if (index == 0) {
    lane->setChecked(true);
    laneBar_->currentLane = lane;
  }
  // Looks at the page's descendants, not at the page itself, and only now: a grid or model set
  // later gets no badge from here.
  if (auto* grid = page->findChild<CardGrid*>(); grid && grid->model) {
    QAbstractItemModel* model = grid->model;
    lane->badge = model->rowCount();
    auto follow = [lane, model]() {
      const int count = model->rowCount();
      if (count == lane->badge) return;
      lane->badge = count;
      lane->update();  // the new width takes effect at the bar's next layout
    };
    // The lane is the context object, so the connections end with it and the raw pointer in the
    // lambda is not used afterwards.
    connect(model, &QAbstractItemModel::rowsInserted, lane, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, lane, follow);
    connect(model, &QAbstractItemModel::modelReset, lane, follow);
  }
  laneBar_->layoutLanes();
}

QToolButton* LibraryPanel::addLaneButton(const QIcon& icon, const QString& text, const QString& toolTip) {
  auto* button = new RecordButton(laneBar_);
  button->setIcon(icon);
  button->setText(text);
  button->setToolTip(toolTip.isEmpty() ? text : toolTip);
  button->setAccessibleName(text);
  recordButton_ = button;
  laneBar_->setRecordButton(button);
  laneBar_->layoutLanes();
  button->show();
  return button;
}

void LibraryPanel::addMenuAction(QAction* action, const QString& hint) {
  if (!recordButton_ || !action) return;
  // Made with the first row, so a record button without actions has no menu attached.
  if (!recordMenu_) {
    recordMenu_ = new QMenu(recordButton_);
    recordButton_->setMenu(recordMenu_);
  }
  auto* entry = new QWidgetAction(recordMenu_);
  auto* row = new RecordMenuRow(action, entry, recordMenu_, hint, recordMenu_);
  // hovered is emitted for whichever entry becomes active, and each row repaints on it: one drops
  // its highlight, another gains it.
  connect(recordMenu_, &QMenu::hovered, row, [row]() { row->update(); });
  entry->setDefaultWidget(row);
  entry->setText(plainText(action));
  // Keyboard activation triggers the entry, which passes it on. A mouse release triggers the
  // action straight from the row, so one choice does not run it twice.
  connect(entry, &QAction::triggered, action, &QAction::trigger);
  recordMenu_->addAction(entry);
}

void LibraryPanel::setLaneBadge(const QString& id, int count) {
  const int index = int(pageIds_.indexOf(id));
  if (auto* lane = static_cast<LaneButton*>(laneGroup_->button(index)); lane && index >= 0 && lane->badge != count) {
    lane->badge = count;
    lane->update();
  }
  // Runs even when the count is unchanged, and so also fits badges whose width changed through
  // their models since the last layout.
  laneBar_->layoutLanes();
}

void LibraryPanel::showPage(const QString& id) {
  const int index = int(pageIds_.indexOf(id));
  if (index < 0 || index == pages_->currentIndex()) return;
  selectLane(index);
}

void LibraryPanel::selectLane(int index) {
  auto* lane = static_cast<LaneButton*>(laneGroup_->button(index));
  if (!lane) return;
  laneBar_->selectLane(lane);
  // A click on the current lane still brings the bar's frame into place but causes no wipe and no
  // signal.
  if (index == pages_->currentIndex()) return;
  if (isVisible() && animationsEnabled() && pages_->currentWidget()) {
    // The picture has to be taken before the index changes, or the wipe would show the new page
    // over itself.
    const QPixmap picture = pages_->grab();
    pages_->setCurrentIndex(index);
    pageWipe_->setGeometry(pages_->geometry());
    pageWipe_->play(picture);
  } else {
    pages_->setCurrentIndex(index);
  }
  // Sent after the switch, so a receiver that asks currentPageId() gets the new id.
  Q_EMIT currentPageChanged(pageIds_.value(index));
}

QWidget* LibraryPanel::pageById(const QString& id) const {
  const int index = int(pageIds_.indexOf(id));
  return index < 0 ? nullptr : pages_->widget(index);
}

QString LibraryPanel::currentPageId() const {
  // With no pages the index is -1 and value() gives an empty string.
  return pageIds_.value(pages_->currentIndex());
}

// -1 stands both for an unknown id and for a lane without a badge.
int LibraryPanel::laneBadge(const QString& id) const {
  const int index = int(pageIds_.indexOf(id));
  const auto* lane = index < 0 ? nullptr : static_cast<const LaneButton*>(laneGroup_->button(index));
  return lane ? lane->badge : -1;
}

QToolButton* LibraryPanel::laneButton(const QString& id) const {
  const int index = int(pageIds_.indexOf(id));
  return index < 0 ? nullptr : laneGroup_->button(index) ? static_cast<QToolButton*>(laneGroup_->button(index)) : nullptr;
}

int LibraryPanel::laneRowCount() const {
  return laneBar_->rowCount;
}

void LibraryPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps a running wipe over the pages while the panel is resized.
  pageWipe_->setGeometry(pages_->geometry());
}

void LibraryPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // Pages not on screen draw their card pictures in the background once the window has settled.
  QTimer::singleShot(1500, this, [this]() {
    // Pages of other types give a null cast and are skipped. The panel is the timer's context, so
    // nothing runs once it is destroyed.
    for (int i = 0; i < pages_->count(); ++i)
      if (auto* library = qobject_cast<PreviewLibrary*>(pages_->widget(i))) library->resumeWarmUp();
  });
}

}  // namespace kd

#include "moc_library_panel.cpp"
