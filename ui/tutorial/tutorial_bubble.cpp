/*
 * Builds the tour's two panels from ordinary Qt widgets and paints what surrounds them: the
 * rounded body, the bubble's pointer and the progress strip. The setters put texts into the child
 * widgets, store the values that are painted, and then resize and repaint. Each paint handler
 * works from those stored values and from the geometry the layout gave a child widget, so the
 * strip follows the text without being a widget itself. Clicks and typing leave as signals;
 * neither class moves the tour on by itself.
 */
#include "ui/tutorial/tutorial_bubble.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kBand = 10;  // room around the bubble in which only its pointer is painted
// Both the pointer's reach and half the width of its base. It equals kBand, so the tip stays
// inside the widget: the body starts at 10.5 and the tip ends at 0.5.
constexpr int kPointer = 10;

// The colour as "#rrggbb" for a style sheet. A style sheet keeps the colour it was built with,
// while the paint functions below ask the theme again at each paint.
QString colourOf(int role) { return theme().at(static_cast<size_t>(role)).name(); }

// Plain text format makes characters such as < and & appear as written instead of being read as
// markup.
QLabel* styledLabel(const QString& name, int pixels, int weight, int role, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  // A weight of 400 or less adds no font-weight rule. With 17 and 600 the sheet reads "font-size:
  // 17px; font-weight: 600; color: ...".
  label->setStyleSheet(QStringLiteral("QLabel { font-size: %1px; %2color: %3; }")
                           .arg(QString::number(pixels),
                                weight > 400 ? QStringLiteral("font-weight: %1; ").arg(weight) : QString(),
                                colourOf(role)));
  return label;
}

QPushButton* quietButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFlat(true);
  button->setAutoDefault(false);
  // Without a focus policy a click leaves the keyboard focus where it was, for example in the
  // words field.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                       "padding: 4px 2px; } QPushButton:hover { color: %2; }")
                            .arg(colourOf(ThemeRole::textMuted), colourOf(ThemeRole::text)));
  return button;
}

QPushButton* primaryButton(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  // A dynamic property that style sheets can select on. It is set before the button is first
  // shown, so no re-polish is needed for it to count.
  button->setProperty("primary", true);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Position is in the widget's coordinates, not relative to the body: a y for the left and right
// edges, an x for the top and bottom ones. It is used as given, so the caller has to keep it clear
// of the rounded corners.
void paintPanel(QPainter& p, const QRectF& body, std::optional<Qt::Edge> side, int position) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(body, 10, 10);
  if (side) {
    QPainterPath pointer;
    const double at = position;
    switch (*side) {
      case Qt::LeftEdge:
        // The base lies one pixel inside the body so that the two shapes overlap and can merge.
        pointer.moveTo(body.left() + 1, at - kPointer);
        pointer.lineTo(body.left() - kPointer, at);
        pointer.lineTo(body.left() + 1, at + kPointer);
        break;
      case Qt::RightEdge:
        pointer.moveTo(body.right() - 1, at - kPointer);
        pointer.lineTo(body.right() + kPointer, at);
        pointer.lineTo(body.right() - 1, at + kPointer);
        break;
      case Qt::TopEdge:
        pointer.moveTo(at - kPointer, body.top() + 1);
        pointer.lineTo(at, body.top() - kPointer);
        pointer.lineTo(at + kPointer, body.top() + 1);
        break;
      case Qt::BottomEdge:
        pointer.moveTo(at - kPointer, body.bottom() - 1);
        pointer.lineTo(at, body.bottom() + kPointer);
        pointer.lineTo(at + kPointer, body.bottom() - 1);
        break;
    }
    pointer.closeSubpath();
    // Uniting the shapes gives one outline round both; drawn separately, the body's border would
    // cut across the pointer's base.
    shape = shape.united(pointer);
  }
  p.setPen(QPen(theme().at(ThemeRole::lineStrong), 1));
  p.setBrush(theme().at(ThemeRole::raised));
  p.drawPath(shape);
}

// The progress strip: one segment per step, those done and the current one lit.
void paintStrip(QPainter& p, const QRectF& area, int done, int count, bool currentLit) {
  if (count <= 0) return;
  const double gap = 4;
  // The gaps lie between segments, one fewer than the segments: 8 in a width of 200 leave (200 -
  // 28) / 8 = 21.5 for each.
  const double width = (area.width() - gap * (count - 1)) / count;
  for (int i = 0; i < count; ++i) {
    const QRectF segment(area.left() + i * (width + gap), area.top(), width, area.height());
    QColor colour = theme().at(ThemeRole::lineStrong);
    // For step 3 done is 2: segments 0 and 1 get the darker accent, segment 2 the full accent, and
    // the rest keep the line colour.
    if (i < done) colour = theme().at(ThemeRole::accent).darker(130);
    if (i == done && currentLit) colour = theme().at(ThemeRole::accent);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(segment, area.height() / 2, area.height() / 2);
  }
}

}  // namespace

TutorialBubble::TutorialBubble(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tutorialBubble"));
  // The width is fixed because the height of the wrapped texts depends on it; adjustSize then
  // finds the height after each change of content.
  setFixedWidth(370);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
  auto* layout = new QVBoxLayout(this);
  // Measured from the widget's edge, so these include the band: 28 on the left is 17.5 inside the
  // body.
  layout->setContentsMargins(28, 24, 26, 22);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  // The stretch keeps the step count at the right and leaves the space before it free for the
  // painted strip.
  top->addStretch(1);
  stepLabel_ = styledLabel(QString(), 12, 400, ThemeRole::textMuted, this);
  // Unwrapped, the count stays on one line, and its left edge tells paintEvent where the strip has
  // to end.
  stepLabel_->setWordWrap(false);
  top->addWidget(stepLabel_);
  layout->addLayout(top);
  layout->addSpacing(2);
  title_ = styledLabel(QStringLiteral("tutorialTitle"), 17, 600, ThemeRole::text, this);
  text_ = styledLabel(QStringLiteral("tutorialText"), 13, 400, ThemeRole::text, this);
  layout->addWidget(title_);
  layout->addWidget(text_);
  keyRow_ = new QWidget(this);
  keyLayout_ = new QHBoxLayout(keyRow_);
  keyLayout_->setContentsMargins(0, 2, 0, 0);
  keyLayout_->setSpacing(6);
  layout->addWidget(keyRow_);

  wordsRow_ = new QWidget(this);
  auto* wordsLayout = new QVBoxLayout(wordsRow_);
  wordsLayout->setContentsMargins(0, 4, 0, 0);
  wordsLayout->setSpacing(8);
  words_ = new QLineEdit(wordsRow_);
  words_->setObjectName(QStringLiteral("tutorialWords"));
  words_->setMinimumHeight(40);
  words_->setStyleSheet(
      QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 7px; padding: 4px 11px; "
                     "font-size: 16px; font-weight: 600; color: %3; selection-background-color: %4; "
                     "selection-color: %5; }QLineEdit:focus { border: 2px solid %4; padding: 3px 10px; }")
          .arg(colourOf(ThemeRole::field), colourOf(ThemeRole::lineStrong), colourOf(ThemeRole::text),
               colourOf(ThemeRole::accent), colourOf(ThemeRole::onAccent)));
  confirm_ = primaryButton(QStringLiteral("tutorialConfirm"), wordsRow_);
  confirm_->setMinimumHeight(40);
  wordsLayout->addWidget(words_);
  wordsLayout->addWidget(confirm_);
  wordsRow_->hide();
  layout->addWidget(wordsRow_);
  layout->addSpacing(6);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* end = quietButton(QStringLiteral("tutorialEnd"), kd::tr("End tour"), this);
  skip_ = new QPushButton(kd::tr("Skip this step"), this);
  skip_->setObjectName(QStringLiteral("tutorialSkipStep"));
  skip_->setCursor(Qt::PointingHandCursor);
  skip_->setAutoDefault(false);
  skip_->setFocusPolicy(Qt::NoFocus);
  buttons->addWidget(end);
  buttons->addStretch(1);
  buttons->addWidget(skip_);
  layout->addLayout(buttons);

  connect(end, &QPushButton::clicked, this, &TutorialBubble::endRequested);
  connect(skip_, &QPushButton::clicked, this, &TutorialBubble::skipStepRequested);
  // textEdited fires for the user's typing but not for setText, which is why showWords can fill
  // the field silently. The button is brought up to date before listeners hear of the change.
  connect(words_, &QLineEdit::textEdited, this, [this](const QString& words) {
    updateConfirm();
    Q_EMIT wordsChanged(words.trimmed());
  });
  // Return reaches confirmWords even while the button is disabled, so the check has to be made
  // there.
  connect(words_, &QLineEdit::returnPressed, this, &TutorialBubble::confirmWords);
  connect(confirm_, &QPushButton::clicked, this, &TutorialBubble::confirmWords);
  hide();
}

// Number counts from 1. The words row is left as it is; showWords and hideWords control it
// separately.
void TutorialBubble::setStep(const QString& title, const QString& text, int number, int count,
                             const QStringList& keys) {
  number_ = number;
  count_ = count;
  title_->setText(title);
  text_->setText(text);
  stepLabel_->setText(kd::tr("Step %1 of %2").arg(number).arg(count));
  // On the last step, such as 8 of 8, only the label changes: the button still emits
  // skipStepRequested.
  skip_->setText(number >= count ? kd::tr("Finish") : kd::tr("Skip this step"));
  // takeAt hands over the layout item but not its widget, which still belongs to keyRow_, so both
  // are deleted. The trailing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = keyLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const QString& key : keys) {
    auto* cap = new QLabel(key, keyRow_);
    cap->setObjectName(QStringLiteral("tutorialKey"));
    cap->setTextFormat(Qt::PlainText);
    cap->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-bottom-width: 2px; "
                                      "border-radius: 4px; padding: 2px 8px; font-size: 12px; font-weight: 600; "
                                      "color: %3; }")
                           .arg(colourOf(ThemeRole::field), colourOf(ThemeRole::lineStrong), colourOf(ThemeRole::text)));
    keyLayout_->addWidget(cap);
  }
  // The loop above removed the old stretch too, so it is added again to keep the key caps at the
  // left.
  keyLayout_->addStretch(1);
  keyRow_->setVisible(!keys.isEmpty());
  adjustSize();
  update();
}

void TutorialBubble::showWords(const QString& words, const QString& placeholder, const QString& confirmText) {
  // The starting words must be stored before updateConfirm compares with them; the button
  // therefore starts disabled.
  initialWords_ = words.trimmed();
  words_->setText(words);
  words_->setPlaceholderText(placeholder);
  confirm_->setText(confirmText);
  updateConfirm();
  wordsRow_->show();
  adjustSize();
  // With everything selected, the first key typed replaces the old words.
  words_->selectAll();
  words_->setFocus();
}

void TutorialBubble::hideWords() {
  wordsRow_->hide();
  adjustSize();
}

void TutorialBubble::setPointer(std::optional<Qt::Edge> side, int position) {
  // An unchanged pointer costs no repaint, so this can be called repeatedly while the target is
  // being followed.
  if (side == side_ && position == pointerPosition_) return;
  side_ = side;
  pointerPosition_ = position;
  update();
}

// Confirming needs words that are not blank and differ from the starting ones. From "Title",
// neither "Title " nor an empty field enables the button, "Title 2" does, and typing back to
// "Title" disables it again.
void TutorialBubble::updateConfirm() {
  const QString words = words_->text().trimmed();
  confirm_->setEnabled(!words.isEmpty() && words != initialWords_);
}

void TutorialBubble::confirmWords() {
  if (!confirm_->isEnabled()) return;
  Q_EMIT wordsConfirmed(words_->text().trimmed());
}

void TutorialBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The extra half pixel puts the one-pixel border on whole pixels, which keeps it sharp under
  // antialiasing.
  const QRectF body = QRectF(rect()).adjusted(kBand + 0.5, kBand + 0.5, -kBand - 0.5, -kBand - 0.5);
  paintPanel(p, body, side_, pointerPosition_);
  const QRect label = stepLabel_->geometry();
  // Starts 18 inside the body and ends 16 before the step count: the 34 taken off the width is 18
  // + 16. Going up 2 centres the 4-pixel bar on the label.
  paintStrip(p, QRectF(body.left() + 18, label.center().y() - 2, label.left() - body.left() - 34, 4),
             number_ - 1, count_, true);
}

// The card has no pointer and so needs no band; its body fills the whole widget.
TutorialCard::TutorialCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tutorialCard"));
  setFixedWidth(560);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 26, 26, 20);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* logo = new QLabel(this);
  logo->setPixmap(logoPixmap(52, true, 0));
  logo->setFixedSize(52, 52);
  header->addWidget(logo, 0, Qt::AlignTop);
  title_ = styledLabel(QStringLiteral("tutorialCardTitle"), 22, 600, ThemeRole::text, this);
  header->addWidget(title_, 1);
  layout->addLayout(header);
  text_ = styledLabel(QString(), 13, 400, ThemeRole::text, this);
  layout->addWidget(text_);
  // An empty widget that reserves room in the layout. The card's paintEvent reads its geometry and
  // draws the strip and the chapter names there.
  strip_ = new QWidget(this);
  strip_->setFixedHeight(30);
  layout->addWidget(strip_);
  layout->addSpacing(4);
  auto* buttons = new QHBoxLayout;
  secondary_ = quietButton(QStringLiteral("tutorialCardSecondary"), QString(), this);
  primary_ = primaryButton(QStringLiteral("tutorialCardPrimary"), this);
  primary_->setMinimumWidth(140);
  buttons->addWidget(secondary_);
  buttons->addStretch(1);
  buttons->addWidget(primary_);
  layout->addLayout(buttons);
  connect(primary_, &QPushButton::clicked, this, &TutorialCard::primaryClicked);
  connect(secondary_, &QPushButton::clicked, this, &TutorialCard::secondaryClicked);
  hide();
}

// Current counts from 0, unlike the bubble's step number.
void TutorialCard::setContent(const QString& title, const QString& text, const QString& primary,
                              const QString& secondary, const QStringList& chapters, int current) {
  title_->setText(title);
  text_->setText(text);
  primary_->setText(primary);
  secondary_->setText(secondary);
  secondary_->setVisible(!secondary.isEmpty());
  chapters_ = chapters;
  current_ = current;
  adjustSize();
  update();
}

void TutorialCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintPanel(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), std::nullopt, 0);
  const QRect area = strip_->geometry();
  const int count = static_cast<int>(chapters_.size());
  // When current_ equals the count, every segment is painted as done and none as current.
  paintStrip(p, QRectF(area.left(), area.top(), area.width(), 4), current_, count, current_ < count);
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  // The names use plain columns without the strip's gaps. With 8 chapters in 506 pixels they are
  // 63.25 apart and the segments 63.75, so the last name starts 3.5 left of its segment.
  const double width = count > 0 ? static_cast<double>(area.width()) / count : 0;
  for (int i = 0; i < count; ++i) {
    p.setPen(theme().at(i <= current_ ? ThemeRole::text : ThemeRole::textMuted));
    // The names begin 8 below the strip's top, under the 4-pixel bar. A long one is cut with an
    // ellipsis 4 pixels short of its column, so neighbours do not touch.
    p.drawText(QRectF(area.left() + i * width, area.top() + 8, width, area.height() - 8),
               Qt::AlignLeft | Qt::AlignTop, QFontMetrics(f).elidedText(chapters_.at(i), Qt::ElideRight,
                                                                         static_cast<int>(width) - 4));
  }
}

}  // namespace kd

#include "moc_tutorial_bubble.cpp"
