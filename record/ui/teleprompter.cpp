/*
 * Scrolls a text upwards at reading speed in a frameless window, and edits that text in a modal
 * dialog. While running, a 16 ms timer calls step(), which measures the real time passed and hands
 * it to advance(); that moves offset_, the document pixels already scrolled, and asks for a
 * repaint. paintEvent() places the document from offset_, so the timer, the wheel and a resize all
 * act through this one value. The window reads no settings itself: it takes text and speed through
 * its setters, while the free functions keep both in QSettings.
 */
#include "record/ui/teleprompter.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

const QString kPrompterTextKey = QStringLiteral("record/prompterText");
const QString kPrompterWpmKey = QStringLiteral("record/prompterWpm");
// The limits serve both the clamp and the buttons, which are disabled at the very values where
// setWordsPerMinute() would change nothing more.
constexpr int kSlowest = 60;
constexpr int kFastest = 240;

int clampWpm(int wpm) {
  return std::clamp(wpm, kSlowest, kFastest);
}

}  // namespace

// A split leaves an empty part where the text begins or ends with white space; skipping those
// makes "  one two " count as 2 and an empty text as 0.
int countWords(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return int(text.split(space, Qt::SkipEmptyParts).size());
}

QString prompterText() {
  return QSettings().value(kPrompterTextKey).toString();
}

// The limits are applied on reading, whatever the settings hold: a missing value gives 130, 500
// gives 240, and a value that is not a number converts to 0 and so gives 60.
int prompterWordsPerMinute() {
  return clampWpm(QSettings().value(kPrompterWpmKey, 130).toInt());
}

void setPrompterWordsPerMinute(int wpm) {
  QSettings().setValue(kPrompterWpmKey, wpm);
}

Teleprompter::Teleprompter(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("teleprompter"));
  // Needed for the rounded corners: what paintEvent() leaves unpainted outside its rectangle shows
  // the screen behind.
  setAttribute(Qt::WA_TranslucentBackground);
  // Showing the window must not take the keyboard focus from the program in use; the two buttons
  // refuse focus for the same reason.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMinimumSize(420, 220);
  QFont textFont = font();
  textFont.setPixelSize(30);
  textFont.setWeight(QFont::Medium);
  document_.setDefaultFont(textFont);
  // With no margin the first line lies at y 0 of the document, so a position from scrollEnd() can
  // be used as an offset without correction.
  document_.setDocumentMargin(0);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 8, 10, 0);
  layout->setSpacing(6);
  layout->setAlignment(Qt::AlignTop);
  layout->addStretch(1);
  speedLabel_ = new QLabel(this);
  speedLabel_->setObjectName(QStringLiteral("prompterSpeed"));
  speedLabel_->setProperty("role", QStringLiteral("muted"));
  // The window paints its own dark face: the label keeps a colour readable on it under any style.
  QPalette labelPalette = speedLabel_->palette();
  labelPalette.setColor(QPalette::WindowText, theme()[ThemeRole::textMuted]);
  speedLabel_->setPalette(labelPalette);
  slower_ = new QPushButton(QStringLiteral("\u2212"), this);
  slower_->setObjectName(QStringLiteral("prompterSlower"));
  slower_->setToolTip(kd::tr("Slower"));
  faster_ = new QPushButton(QStringLiteral("+"), this);
  faster_->setObjectName(QStringLiteral("prompterFaster"));
  faster_->setToolTip(kd::tr("Faster"));
  for (QPushButton* button : {slower_, faster_}) {
    button->setFixedSize(26, 24);
    // The application's button padding would leave a 26-pixel button no room for its sign.
    button->setStyleSheet(QStringLiteral("padding: 0px;"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
  }
  layout->addWidget(speedLabel_);
  layout->addWidget(slower_);
  layout->addWidget(faster_);
  connect(slower_, &QPushButton::clicked, this, [this] { setWordsPerMinute(wordsPerMinute_ - 10); });
  connect(faster_, &QPushButton::clicked, this, [this] { setWordsPerMinute(wordsPerMinute_ + 10); });
  // About 60 steps a second. The interval sets only the smoothness, not the speed, because step()
  // measures the time that really passed.
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, &Teleprompter::step);
  // 36 pixels are kept free on each side; setText(), resizeEvent() and the text area in
  // paintEvent() use the same 72 and must change together with it.
  document_.setTextWidth(width() - 72);
  updateSpeedControls();
}

// White space at the ends adds no words, so counting the untrimmed text gives the same number as
// counting what is shown. The running state is left alone: a new text set while scrolling goes on
// moving from the top.
void Teleprompter::setText(const QString& text) {
  document_.setPlainText(text.trimmed());
  words_ = countWords(text);
  offset_ = 0;
  document_.setTextWidth(width() - 72);
  update();
}

void Teleprompter::setWordsPerMinute(int wpm) {
  const int clamped = clampWpm(wpm);
  // An unchanged speed returns before the signal, so a listener that sets the same value again
  // cannot start a loop. At 60, for instance, a request for 50 is clamped to 60 and nothing is
  // announced.
  if (clamped == wordsPerMinute_) return;
  wordsPerMinute_ = clamped;
  updateSpeedControls();
  Q_EMIT wordsPerMinuteChanged(clamped);
}

void Teleprompter::updateSpeedControls() {
  speedLabel_->setText(kd::tr("%1 words a minute").arg(wordsPerMinute_));
  slower_->setEnabled(wordsPerMinute_ > kSlowest);
  faster_->setEnabled(wordsPerMinute_ < kFastest);
}

void Teleprompter::setRunning(bool running) {
  running_ = running;
  if (running) {
    // The clock starts afresh on every resume. Otherwise the first step would count the whole
    // pause as elapsed time and the text would jump ahead.
    stepClock_.restart();
    timer_.start();
  } else {
    timer_.stop();
  }
}

void Teleprompter::showOnScreen(QScreen* screen) {
  if (screen) {
    const QRect available = screen->availableGeometry();
    // The width is half the screen, but not below the minimum, and the screen less 48 pixels has
    // the last word. On an area 1920 wide starting at 0, w is 960 and left is 959 - 480 = 479.
    // Without a screen the geometry stays as it was and the window is just shown.
    const int w = std::min(std::max(int(available.width() * 0.5), minimumWidth()), available.width() - 48);
    const int left = (available.left() + available.right()) / 2 - w / 2;
    const int h = std::max(available.height() / 3, minimumHeight());
    setGeometry(left, available.top() + 24, w, h);
  }
  show();
}

double Teleprompter::scrollEnd() {
  (void)document_.documentLayout()->documentSize();  // lays the document out
  // lineAt() is relative to its block, so the block's top is added to reach document coordinates.
  // An invalid block or one without lines gives 0, which means there is nothing to scroll.
  const QTextBlock last = document_.lastBlock();
  const QTextLayout* layout = last.layout();
  if (!last.isValid() || !layout || layout->lineCount() == 0) return 0;
  const QRectF block = document_.documentLayout()->blockBoundingRect(last);
  return block.top() + layout->lineAt(layout->lineCount() - 1).y();
}

void Teleprompter::advance(qint64 elapsedMs) {
  const double end = scrollEnd();
  // Pixels a second: the whole scroll distance divided by the seconds the words take. With 260
  // words at 130 a minute that is 120 s; over 2400 pixels it gives 20 a second, or 0.32 in a 16 ms
  // step. Since it is worked out anew each time, a changed speed, text or width counts from the
  // next step. No words means speed 0 instead of a division by zero.
  const double speed = words_ != 0 ? end / (double(words_) / wordsPerMinute_ * 60.0) : 0.0;
  offset_ = std::min(offset_ + double(elapsedMs) * speed / 1000.0, end);
  update();
}

void Teleprompter::step() {
  // restart() returns the milliseconds since the last step and begins the next measure in one
  // call, so no time is lost between steps.
  advance(stepClock_.restart());
}

double Teleprompter::readingLine() const {
  // The text area starts at y 40, below the title and buttons, and ends 12 pixels above the
  // window's bottom; the line lies 30% down it. At the minimum height of 220 that is 40 + 0.3 *
  // 168 = 90.4.
  return 40 + 0.3 * (height() - 52);
}

void Teleprompter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colours = theme();
  const int w = width();
  const int h = height();
  painter.setPen(colours[ThemeRole::lineStrong]);
  painter.setBrush(colours[ThemeRole::panel]);
  painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 10, 10);
  painter.setPen(colours[ThemeRole::textMuted]);
  painter.setFont(displayFont(600, 14));
  painter.drawText(QRectF(18, 8, w * 0.5, 24), Qt::AlignLeft | Qt::AlignVCenter, kd::tr("Teleprompter"));

  const double line = readingLine();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours[ThemeRole::accent]);
  for (const double x : {8.0, double(w - 8)}) {
    // The direction turns the right arrow round, so both tips point inwards at the text.
    const double d = x < w / 2.0 ? 1.0 : -1.0;
    const QPointF arrow[3] = {{x, line - 7}, {x + 10 * d, line}, {x, line + 7}};
    painter.drawPolygon(arrow, 3);
  }

  const QRectF textArea(36, 40, w - 72, h - 52);
  if (document_.isEmpty()) {
    painter.setPen(colours[ThemeRole::textMuted]);
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap,
                     kd::tr("No text yet. Write it under Teleprompter in the Record Screen window."));
    return;
  }
  const double spacing = QFontMetricsF(document_.defaultFont()).lineSpacing();
  // The band begins half a line above the reading line, so a text line whose top is there is
  // centred between the arrows. At offset 0 this is the first line, at scrollEnd() the last one.
  const double band = line - 0.5 * spacing;
  const QPointF origin(36, band - offset_);
  // Draws the same document in one colour within a clip. The painter is moved to the document's
  // origin, so the clip given to the layout must be moved back by it into document coordinates.
  const auto drawPart = [&](const QRectF& clip, const QColor& colour) {
    if (clip.height() <= 0) return;
    painter.save();
    painter.setClipRect(clip);
    painter.translate(origin);
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
      context.palette.setColor(QPalette::ColorGroup(group), QPalette::Text, colour);
    context.clip = clip.translated(-origin);
    document_.documentLayout()->draw(&painter, context);
    painter.restore();
  };
  // The document is painted twice, split at the band: what has been read is muted above it, the
  // current line and what follows are bright.
  drawPart(QRectF(36, 40, w - 72, band - 40), colours[ThemeRole::textMuted]);
  drawPart(QRectF(36, band, w - 72, 40 + h - 52 - band), colours[ThemeRole::text]);

  QColor opaque = colours[ThemeRole::panel];
  // The fade ends in the panel's own colour with alpha 0, so only the opacity changes along it.
  // The strips start at x 1 and are 2 pixels narrower than the window to spare its border.
  QColor clear = opaque;
  clear.setAlpha(0);
  QLinearGradient top(0, 40, 0, 84);
  top.setColorAt(0, opaque);
  top.setColorAt(1, clear);
  painter.fillRect(QRectF(1, 40, w - 2, 44), top);
  const double bottomTop = 40 + h - 52 - 44;
  QLinearGradient bottom(0, bottomTop, 0, bottomTop + 44);
  bottom.setColorAt(0, clear);
  bottom.setColorAt(1, opaque);
  painter.fillRect(QRectF(1, bottomTop, w - 2, 44), bottom);
}

void Teleprompter::mousePressEvent(QMouseEvent* event) {
  // The window has no title bar, so it is dragged by its face. Global positions are used because
  // local ones would shift as the window moves under the pointer.
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void Teleprompter::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) move(event->globalPosition().toPoint() - dragOffset_);
}

void Teleprompter::wheelEvent(QWheelEvent* event) {
  const double spacing = QFontMetricsF(document_.defaultFont()).lineSpacing();
  // One wheel notch is 120 units and moves one line; turning it up is positive and so goes back in
  // the text.
  offset_ = std::clamp(offset_ - event->angleDelta().y() / 120.0 * spacing, 0.0, std::max(0.0, scrollEnd()));
  update();
}

void Teleprompter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width wraps the text differently and can make it shorter, so the offset is cut to the
  // new end after the width is set.
  document_.setTextWidth(width() - 72);
  offset_ = std::min(offset_, scrollEnd());
  update();
}

bool editTeleprompterText(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("teleprompterText"));
  dialog.setWindowTitle(kd::tr("Teleprompter Text"));
  dialog.resize(560, 420);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);
  auto* heading = new QLabel(kd::tr("Text to read"), &dialog);
  heading->setFont(displayFont(600, 21));
  layout->addWidget(heading);
  auto* explanation = new QLabel(
      kd::tr("It moves up while you record, at the speed set in its window, and waits while the recording is "
             "paused."),
      &dialog);
  explanation->setWordWrap(true);
  explanation->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(explanation);
  auto* edit = new QPlainTextEdit(&dialog);
  edit->setObjectName(QStringLiteral("teleprompterEdit"));
  edit->setPlainText(prompterText());
  edit->setPlaceholderText(kd::tr("Write or paste what you want to say."));
  QFont editFont = edit->font();
  editFont.setPixelSize(16);
  edit->setFont(editFont);
  layout->addWidget(edit, 1);
  auto* count = new QLabel(&dialog);
  count->setObjectName(QStringLiteral("teleprompterCount"));
  count->setProperty("role", QStringLiteral("muted"));
  const auto refreshCount = [edit, count] {
    const int n = countWords(edit->toPlainText());
    if (n == 0) {
      count->clear();
      return;
    }
    // 325 words at 130 a minute give 150 seconds, shown as 2:30. The speed is read from the
    // settings at each change of the text.
    const qint64 seconds = std::llround(double(n) * 60.0 / prompterWordsPerMinute());
    const QString time = kd::tr("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    count->setText(kd::trN("%1 word, about %2 to read", "%1 words, about %2 to read", n).arg(n).arg(time));
  };
  refreshCount();
  QObject::connect(edit, &QPlainTextEdit::textChanged, &dialog, refreshCount);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(kd::tr("Use This Text"));
  buttons->button(QDialogButtonBox::Ok)->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* bottomRow = new QHBoxLayout();
  bottomRow->addWidget(count, 1);
  bottomRow->addWidget(buttons);
  layout->addLayout(bottomRow);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Only an accepted dialog gets here, so Cancel leaves the stored text as it was.
  QSettings().setValue(kPrompterTextKey, edit->toPlainText());
  return true;
}

}  // namespace kd

#include "moc_teleprompter.cpp"
