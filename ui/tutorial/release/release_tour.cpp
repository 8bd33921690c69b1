/*
 * Builds the tour from one chosen release and moves it between a highlight page and a page of
 * changes. The constructor makes the tabs first, then the two pages, then connects the timers and
 * shows the first highlight. Tab clicks, step and the advance timer meet in showItem and
 * showAllChanges, which set the page, the checked tab and the playhead. The small widgets decide
 * nothing: ReleaseTour writes their public fields, and a frame timer repaints picture and playhead
 * from running clocks. Once the user picks a tab, the automatic advance stops and is not started
 * again.
 */
#include "ui/tutorial/release/release_tour.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Both the advance timer's interval and the divisor of the playhead's progress, so the playhead
// reaches the tab's end as the next item comes.
constexpr int kAdvanceMs = 7000;
constexpr int kFrameMs = 33;
constexpr double kSlideMs = 480.0;
// Longer than kAdvanceMs, so a picture is still zooming when the automatic advance replaces it.
constexpr double kZoomMs = 9000.0;
// Width over height of the picture alone, without the film bands of kFilmBand pixels above and
// below it.
constexpr double kPictureAspect = 1.6;
constexpr int kFilmBand = 13;
const QColor kPlayheadColour(0xff, 0xc8, 0x4a);

// The colour as "#rrggbb", the form that both style sheets and the HTML of the changes page take.
QString roleName(int role) { return theme().at(static_cast<size_t>(role)).name(); }

// With sized false the sheet names no font size, because one there would override the font given
// by setFont, as the two titles use it.
QString labelSheet(int role, bool sized) {
  return sized ? QStringLiteral("QLabel { color: %1; background: transparent; font-size: 14px; }").arg(roleName(role))
               : QStringLiteral("QLabel { color: %1; background: transparent; }").arg(roleName(role));
}

}  // namespace

// A tab of the tour's timeline: one highlight, or "All changes" with its count.
class ReleaseTourButton : public QAbstractButton {
 public:
  ReleaseTourButton(const QString& text, bool summary, QString badge, QWidget* parent)
      : QAbstractButton(parent), isSummary_(summary), badge_(std::move(badge)) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // A tool tip guesses rich text from its string, so the title is converted and any markup in it
    // shows as plain characters.
    setToolTip(Qt::convertFromPlainText(text));
    // Ignored lets the layout's stretch factors alone set the width; a long title is elided
    // instead of widening its tab.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {120, 34}; }

 protected:
  // The fill depends on underMouse(), so entering and leaving must each ask for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor base = theme().at(isSummary_ ? ThemeRole::pictureClip : ThemeRole::videoClip);
    QColor outline;
    // A checked tab and a focused one share the outline colour; the focused one is told apart by
    // its line of 2 pixels instead of 1.
    if (isChecked() || hasFocus()) {
      outline = kPlayheadColour;
    } else {
      outline = isSummary_ ? base.lighter(140) : theme().at(ThemeRole::videoClipEdge);
    }
    p.setPen(QPen(outline, hasFocus() ? 2.0 : 1.0));
    p.setBrush(underMouse() && !isChecked() ? base.lighter(114) : base);
    p.drawRoundedRect(shape, 3, 3);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(QColor(0xf4, 0xf0, 0xea));
    const QString label = badge_.isEmpty() ? text() : QStringLiteral("%1  %2").arg(text(), badge_);
    // The 15 pixels are 9 on the left and 6 on the right. A tab 120 wide has a shape of 118 and
    // leaves 103 for the text, badge included, so a long title can push the badge into the elided
    // part.
    const int width = static_cast<int>(shape.width()) - 15;
    const QRectF textRect(shape.left() + 9, shape.top(), width, shape.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(label, Qt::ElideRight, width));
  }

 private:
  bool isSummary_;
  QString badge_;
};

// The ruler under the tabs.
class ReleaseTourTimeline : public QWidget {
 public:
  explicit ReleaseTourTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tourTimeline"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // 51 ticks with 50 equal gaps over the full width, every fifth one taller. At width 501 the
    // gap is 10, and tick 1 stands at x 10.5: the half pixel keeps a line of width 1 on one pixel
    // column.
    for (int i = 0; i <= 50; ++i) {
      const double x = std::round(i * (width() - 1) / 50.0) + 0.5;
      const bool major = i % 5 == 0;
      p.setPen(QPen(theme().at(major ? ThemeRole::lineStrong : ThemeRole::line), 1));
      p.drawLine(QPointF(x, major ? 9 : 13), QPointF(x, 16));
    }
  }
};

class ReleaseTourPlayhead : public QWidget {
 public:
  explicit ReleaseTourPlayhead(QWidget* parent) : QWidget(parent) {
    // The playhead covers the whole timeline, so without this it would take the clicks meant for
    // the tabs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The centre line's x. It is also an x of the timeline, since eventFilter lays this widget
  // exactly over it.
  double headX = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPlayheadColour);
    p.drawRect(QRectF(headX - 1, 0, 2, height()));
    const QPointF triangle[] = {{headX - 6, 0}, {headX + 6, 0}, {headX, 8}};
    p.drawPolygon(triangle, 3);
  }
};

// The picture of a highlight in a film-strip frame: a new one slides in, then zooms in slowly.
class ReleaseTourPicture : public QWidget {
 public:
  explicit ReleaseTourPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tourPicture"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return {540, heightForWidth(540)}; }
  // The film bands keep their height at any width: 540 wide gives 337 for the picture plus 26, so
  // 363.
  int heightForWidth(int w) const override { return static_cast<int>(w / kPictureAspect) + 2 * kFilmBand; }
  bool hasHeightForWidth() const override { return true; }

  // Grows from 1 to 1.05 in 9 s, fast at first and then slower: after 4.5 s, v is 0.5 and the zoom
  // 1.0375. It stays 1 before the clock starts or with animations off.
  double zoomNow() const {
    if (!clock.isValid() || !animationsEnabled()) return 1.0;
    const double v = static_cast<double>(clock.elapsed()) / kZoomMs;
    return v > 1 ? 1.05 : 1 + 0.05 * (1 - (1 - v) * (1 - v));
  }

  QImage currentImage;
  QImage previousImage;
  // The zoom the old picture had when it was replaced; it slides out at that size instead of
  // jumping.
  double previousZoom = 1.0;
  // 1 brings the new picture in from the right, -1 from the left.
  int direction = 1;
  QElapsedTimer clock;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The widest picture that fits both ways. At 800 x 400 the height decides: (400 - 26) * 1.6 =
    // 598.4. The frame starts at the top left, and the rest of the widget stays unpainted.
    const double g = std::min((height() - 2.0 * kFilmBand) * kPictureAspect, static_cast<double>(width()));
    const double h = g / kPictureAspect + 2 * kFilmBand;
    const QRectF frame(0, 0, g, h);
    const QRectF window(0, kFilmBand, g, h - 2 * kFilmBand);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, 5, 5);
    p.setClipPath(rounded);
    p.fillRect(frame, QColor(0x08, 0x09, 0x0c));

    double s = 0;
    if (clock.isValid() && animationsEnabled()) {
      // The part of the slide still to go, from 1 to 0. Its cube makes the picture arrive fast and
      // settle gently: after 240 ms it is 0.5, the cube 0.125, so a picture 540 wide is 67.5
      // pixels from its place.
      const double left = std::clamp(1 - static_cast<double>(clock.elapsed()) / kSlideMs, 0.0, 1.0);
      s = left * left * left;
    }
    const double offset = s * g * direction;

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x2d, 0x33));
    // The film holes, 22 pixels apart, move with the pictures by the same offset. The remainder
    // keeps the start near the left edge whatever the offset and its sign, and the range runs past
    // both edges so no hole is missing there.
    for (double x = std::fmod(offset, 22.0) - 11; x < g + 22; x += 22) {
      p.drawRoundedRect(QRectF(x - 4, 3.5, 8, 6), 1.5, 1.5);
      p.drawRoundedRect(QRectF(x - 4, h - 9.5, 8, 6), 1.5, 1.5);
    }

    // Intersecting keeps the rounded frame's clip and also holds the sliding and zoomed pictures
    // off the film bands.
    p.setClipRect(window, Qt::IntersectClip);
    // The old picture is drawn during the slide only, exactly one width beside the new one: with g
    // 540, direction 1 and offset 67.5 it stands at -472.5.
    if (offset != 0 && !previousImage.isNull()) {
      drawCovering(p, previousImage, window.translated(offset - direction * g, 0), previousZoom);
    }
    if (!currentImage.isNull()) drawCovering(p, currentImage, window.translated(offset, 0), zoomNow());

    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, g - 1, h - 1), 5, 5);
  }

 private:
  // Scales the image to cover the window without distortion, centred. What sticks out is cut off
  // by the clip the caller has set.
  static void drawCovering(QPainter& p, const QImage& image, const QRectF& window, double zoom) {
    QSizeF size = QSizeF(image.size()).scaled(window.size(), Qt::KeepAspectRatioByExpanding) * zoom;
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(window.center());
    p.drawImage(target, image);
  }
};

ReleaseTour::ReleaseTour(QList<update::ReleaseNotes> releases, QString language, QWidget* parent)
    : QWidget(parent), language_(std::move(language)) {
  setObjectName(QStringLiteral("releaseTour"));
  const auto withHighlights = std::find_if(releases.cbegin(), releases.cend(),
                                           [](const update::ReleaseNotes& r) { return !r.highlights.isEmpty(); });
  if (withHighlights != releases.cend()) {
    release_ = *withHighlights;
  } else if (!releases.isEmpty()) {
    release_ = releases.first();
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(16);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);

  // This must come before the pages: it also makes the text of the changes page, and the count
  // found on the way decides whether that tab exists.
  const QString changes = addTimelineTabs(releases);
  const int n = highlightCount();
  // One slot for each highlight, null until setPicture fills it.
  pictures_.resize(n);

  pages_ = new QStackedWidget(this);
  addHighlightPage();
  addChangesPage(changes);
  outer->addWidget(pages_, 1);
  outer->addWidget(timeline_);

  connectTimers();

  if (n > 0) {
    showItem(0, false);
    if (animationsEnabled()) {
      // A single highlight has nothing to advance to but still slides and zooms, so it gets the
      // frame timer only. With animations off, neither timer runs and the user moves by hand.
      if (n > 1) advanceTimer_.start();
      animationTimer_.start();
    }
  }
}

ReleaseTour::~ReleaseTour() = default;

QString ReleaseTour::addTimelineTabs(const QList<update::ReleaseNotes>& releases) {
  timeline_ = new ReleaseTourTimeline(this);
  // 18 pixels of top margin for the ruler plus the 34 of a tab.
  timeline_->setFixedHeight(52);
  auto* tabs = new QHBoxLayout(timeline_);
  tabs->setContentsMargins(0, 18, 0, 0);
  tabs->setSpacing(3);
  for (int i = 0; i < release_.highlights.size(); ++i) {
    const update::Highlight& item = release_.highlights.at(i);
    auto* button = new ReleaseTourButton(update::localized(item.title, item.titleDe, language_), false, {}, timeline_);
    button->setObjectName(QStringLiteral("tourItem%1").arg(i));
    // The group's ids are the highlight indexes, and All changes gets the next number after them;
    // the click handler tells the two kinds apart by this.
    group_->addButton(button, i);
    tabs->addWidget(button, 2);
    itemButtons_.append(button);
  }

  // The shown release goes first, so its changes lead the page.
  const QString changes = changesHtml(releases);
  if (changeCount_ > 0) {
    allChangesButton_ = new ReleaseTourButton(kd::tr("All changes"), true, QString::number(changeCount_), timeline_);
    allChangesButton_->setObjectName(QStringLiteral("tourAllChanges"));
    group_->addButton(allChangesButton_, highlightCount());
    tabs->addWidget(allChangesButton_, 3);
  }
  // Not in the layout, so that it can lie over the tabs. It must exist before the filter is
  // installed, because the filter sets its geometry.
  playhead_ = new ReleaseTourPlayhead(timeline_);
  timeline_->installEventFilter(this);
  return changes;
}

// Must be added to the stack before the changes page: showItem selects this page as index 0.
void ReleaseTour::addHighlightPage() {
  auto* highlightPage = new QWidget(pages_);
  auto* highlightColumn = new QVBoxLayout(highlightPage);
  highlightColumn->setContentsMargins(0, 0, 0, 0);
  highlightColumn->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(26);
  highlightColumn->addLayout(row);
  highlightColumn->addStretch(1);
  picture_ = new ReleaseTourPicture(highlightPage);
  row->addWidget(picture_, 3);
  auto* textColumn = new QVBoxLayout;
  textColumn->setSpacing(10);
  textColumn->addSpacing(17);
  titleLabel_ = new QLabel(highlightPage);
  titleLabel_->setObjectName(QStringLiteral("tourTitle"));
  titleLabel_->setWordWrap(true);
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setFont(displayFont(600, 19));
  titleLabel_->setStyleSheet(labelSheet(ThemeRole::text, false));
  textLabel_ = new QLabel(highlightPage);
  textLabel_->setObjectName(QStringLiteral("tourText"));
  textLabel_->setWordWrap(true);
  textLabel_->setTextFormat(Qt::PlainText);
  textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  textLabel_->setStyleSheet(labelSheet(ThemeRole::textMuted, true));
  textColumn->addWidget(titleLabel_);
  textColumn->addWidget(textLabel_);
  textColumn->addStretch(1);
  row->addLayout(textColumn, 2);
  pages_->addWidget(highlightPage);
}

// Page index 1, which isShowingAllChanges relies on. It is made even when there are no changes;
// then there is just no tab leading to it.
void ReleaseTour::addChangesPage(const QString& changes) {
  auto* changesPage = new QWidget(pages_);
  auto* changesColumn = new QVBoxLayout(changesPage);
  changesColumn->setContentsMargins(0, 0, 0, 0);
  changesColumn->setSpacing(12);
  auto* changesTitle = new QLabel(kd::tr("All changes in %1").arg(update::versionText(release_.version)), changesPage);
  changesTitle->setObjectName(QStringLiteral("tourChangesTitle"));
  changesTitle->setFont(displayFont(600, 19));
  changesTitle->setStyleSheet(labelSheet(ThemeRole::text, false));
  auto* scroll = new QScrollArea(changesPage);
  scroll->setObjectName(QStringLiteral("tourScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // Reaches the viewport and the label inside it, which would otherwise paint their own background
  // over the one behind the tour.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Made without a parent, because setWidget hands it to the scroll area.
  auto* changesLabel = new QLabel(changes);
  changesLabel->setObjectName(QStringLiteral("tourChanges"));
  changesLabel->setTextFormat(Qt::RichText);
  changesLabel->setWordWrap(true);
  changesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  changesLabel->setContentsMargins(0, 0, 16, 8);
  changesLabel->setStyleSheet(labelSheet(ThemeRole::text, true));
  scroll->setWidget(changesLabel);
  changesColumn->addWidget(changesTitle);
  changesColumn->addWidget(scroll, 1);
  pages_->addWidget(changesPage);
}

void ReleaseTour::connectTimers() {
  // idClicked comes from clicks and not from setChecked, so showItem can check a tab without being
  // called again.
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id < highlightCount()) {
      showItem(id, true);
    } else {
      showAllChanges();
    }
  });
  advanceTimer_.setInterval(kAdvanceMs);
  // Wraps from the last highlight to the first, unlike step. The timer is started only with two or
  // more highlights, so the remainder never divides by zero.
  connect(&advanceTimer_, &QTimer::timeout, this, [this] { showItem((current_ + 1) % highlightCount(), false); });
  animationTimer_.setInterval(kFrameMs);
  // Each frame reads the elapsed time instead of counting steps, so late frames do not slow the
  // motion.
  connect(&animationTimer_, &QTimer::timeout, this, [this] {
    updatePlayhead();
    picture_->update();
  });
}

bool ReleaseTour::isShowingAllChanges() const { return pages_->currentIndex() == 1; }

// A picture that arrives while its highlight is on screen takes its place without restarting the
// slide or the zoom.
void ReleaseTour::setPicture(int index, const QImage& image) {
  if (index < 0 || index >= highlightCount()) return;
  pictures_[index] = image;
  if (index == current_ && !isShowingAllChanges()) {
    picture_->currentImage = image;
    picture_->update();
  }
}

QImage ReleaseTour::shownPicture() const { return picture_->currentImage; }

void ReleaseTour::showItem(int index, bool byUser) {
  if (index < 0 || index >= highlightCount()) return;
  int direction = 1;
  if (byUser) {
    stopAutoAdvance();
    // Going back slides the other way. The automatic advance keeps 1, so the wrap to the first
    // highlight still looks like going on.
    direction = index < current_ ? -1 : 1;
  }
  const int previous = current_;
  current_ = index;
  itemButtons_.at(index)->setChecked(true);
  pages_->setCurrentIndex(0);
  const update::Highlight& item = release_.highlights.at(index);
  titleLabel_->setText(update::localized(item.title, item.titleDe, language_));
  textLabel_->setText(update::localized(item.text, item.textDe, language_));
  if (index != previous) {
    // The order matters: the zoom is read before the clock restarts, and the old image is kept
    // before the new one overwrites it.
    picture_->previousZoom = picture_->zoomNow();
    picture_->previousImage = picture_->currentImage;
    picture_->currentImage = pictures_.at(index);
    picture_->direction = direction;
    picture_->clock.restart();
    picture_->update();
  }
  itemClock_.restart();
  // Starting a running timer begins its interval anew, so the item gets its full 7 s in step with
  // itemClock_, restarted just before.
  if (advanceTimer_.isActive()) advanceTimer_.start();
  updatePlayhead();
}

// The changes page counts as position n, after the highlights 0 to n - 1. With 3 highlights, -1 on
// that page leads to 2. A step past an end changes nothing and leaves the automatic advance
// running.
void ReleaseTour::step(int delta) {
  const int n = highlightCount();
  const int position = isShowingAllChanges() ? n : current_;
  const int target = std::clamp(position + delta, 0, allChangesButton_ ? n : n - 1);
  if (target == position || target < 0) return;
  if (target < n) {
    showItem(target, true);
  } else {
    showAllChanges();
  }
}

// current_ keeps the last highlight while this page is shown, so code that needs the position must
// ask isShowingAllChanges first.
void ReleaseTour::showAllChanges() {
  if (!allChangesButton_) return;
  stopAutoAdvance();
  allChangesButton_->setChecked(true);
  pages_->setCurrentIndex(1);
  updatePlayhead();
}

void ReleaseTour::stopAutoAdvance() {
  advanceTimer_.stop();
  updatePlayhead();
}

// Places the playhead in the checked tab. It moves only while the automatic advance runs and
// otherwise rests at the tab's left end.
void ReleaseTour::updatePlayhead() {
  QWidget* tab = nullptr;
  if (isShowingAllChanges()) {
    tab = allChangesButton_;
  } else if (current_ >= 0 && current_ < highlightCount()) {
    tab = itemButtons_.at(current_);
  }
  if (!tab) return;
  double progress = 0;
  if (advanceTimer_.isActive() && !isShowingAllChanges() && itemClock_.isValid()) {
    progress = std::clamp(static_cast<double>(itemClock_.elapsed()) / kAdvanceMs, 0.0, 1.0);
  }
  // Runs from 2 pixels inside the left edge to 2 inside the right: a tab at x 100, 204 wide, has
  // it at 202 after 3.5 s.
  playhead_->headX = tab->geometry().left() + 2 + (tab->width() - 4) * progress;
  playhead_->update();
}

// The playhead is outside the layout, so it is fitted here, and its x is worked out anew because
// the tabs may have moved. The event still goes on to the timeline.
bool ReleaseTour::eventFilter(QObject* watched, QEvent* event) {
  if (watched == timeline_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    playhead_->setGeometry(0, 0, timeline_->width(), timeline_->height());
    playhead_->raise();
    updatePlayhead();
  }
  return QWidget::eventFilter(watched, event);
}

QString ReleaseTour::changesHtml(const QList<update::ReleaseNotes>& releases) {
  struct Section {
    QString heading;
    QStringList items;
  };
  QList<Section> sections;
  // Sets the order of the sections. A change of a kind not listed here is neither shown nor
  // counted.
  const std::pair<update::ChangeKind, QString> kinds[] = {
      {update::ChangeKind::New, kd::tr("New")},
      {update::ChangeKind::Faster, kd::tr("Faster")},
      {update::ChangeKind::Fixed, kd::tr("Fixed")},
      {update::ChangeKind::Safer, kd::tr("Safer")},
  };
  const update::ReleaseNotes& shown = release_;
  for (const auto& [kind, heading] : kinds) {
    Section section{heading, {}};
    for (const update::Change& change : shown.changes) {
      if (change.kind == kind) section.items.append(update::localized(change.text, change.textDe, language_));
    }
    if (!section.items.isEmpty()) sections.append(section);
  }
  for (const update::ReleaseNotes& other : releases) {
    // The shown release is in the list too, and its changes already stand above.
    if (other.version == shown.version) continue;
    // German readers get the other notes when a release has no German ones, rather than an empty
    // section.
    const QStringList& items =
        language_ == QLatin1String("de") && !other.notesDe.isEmpty() ? other.notesDe : other.notes;
    if (!items.isEmpty()) sections.append({kd::tr("In %1").arg(update::versionText(other.version)), items});
  }

  // Counted anew on each call, so a second call does not add to the first.
  changeCount_ = 0;
  QString html;
  for (int k = 0; k < sections.size(); ++k) {
    const Section& section = sections.at(k);
    changeCount_ += static_cast<int>(section.items.size());
    html += QStringLiteral("<p style='margin:%1px 0 4px 0'><span style='color:%2; font-weight:600'>%3</span>"
                           "&nbsp;&nbsp;<span style='color:%4'>%5</span></p>")
                .arg(QString::number(k == 0 ? 0 : 24), roleName(ThemeRole::text), section.heading.toHtmlEscaped(),
                     roleName(ThemeRole::textMuted), QString::number(section.items.size()));
    html += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'>");
    for (const QString& item : section.items) {
      // One table row per entry keeps wrapped lines beside the bullet and not under it. The single
      // arg call leaves a "%1" inside a note untouched, and escaping shows its markup as text.
      html += QStringLiteral("<tr><td width='18' valign='top' style='color:%1; padding:6px 0'>&#9642;</td>"
                             "<td style='color:%2; padding:6px 0'>%3</td></tr>")
                  .arg(roleName(ThemeRole::accent), roleName(ThemeRole::text), item.toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
  }
  return html;
}

}  // namespace kd

#include "moc_release_tour.cpp"
