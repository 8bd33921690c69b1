/*
 * Lets the user mark a begin and an end in one media file and returns them in microseconds. The
 * state is the line, the begin and the end; buttons, keys, the strip and the playing preview
 * change it, and refresh() then copies it to the strip, the labels and, while paused, the still
 * picture. While the preview plays, its reported position drives the line and its frames fill the
 * picture; otherwise the user moves the line and the decoder supplies the picture. The constructor
 * needs its order: the decoder opens before the picture label is built, and the preview exists
 * before it is followed and before the first refresh().
 */
#include "ui/library/choose_part_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "ui/kit/theme.h"
#include "ui/library/part_strip.h"

namespace kd {

namespace {

const QSize kPictureSize(640, 360);

// The label has no parent yet; the layout it is added to gives it one. Plain text keeps file names
// that contain markup characters from being read as rich text.
QLabel* roleLabel(const QString& text, const char* role, const QString& name = QString()) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (role) label->setProperty("role", QString::fromLatin1(role));
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

bool usableRate(const FrameRate& rate) {
  return rate.num >= 1 && rate.den >= 1;
}

// A tile of the times row: a caption over a value, with an optional button beside them; the value.
QLabel* addTile(QHBoxLayout* tiles, const QString& caption, const QString& valueName, QPushButton* button) {
  auto* frame = new QFrame;
  frame->setProperty("role", QStringLiteral("tile"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(12, 8, 10, 8);
  auto* column = new QVBoxLayout;
  column->addWidget(roleLabel(caption, "muted"));
  QLabel* value = roleLabel(QString(), "tileValue", valueName);
  value->setFont(uiFont(12));
  column->addWidget(value);
  row->addLayout(column, 1);
  if (button) row->addWidget(button);
  tiles->addWidget(frame, 1);
  return value;
}

QPushButton* namedButton(const QString& text, const QString& name, const QString& toolTip) {
  auto* button = new QPushButton(text);
  button->setObjectName(name);
  button->setToolTip(toolTip);
  return button;
}

QDialogButtonBox* dialogButtons(const QString& addText) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* add = buttons->addButton(addText, QDialogButtonBox::AcceptRole);
  add->setObjectName(QStringLiteral("partAdd"));
  add->setProperty("primary", true);
  // Changing a property does not restyle a widget by itself, so the button is polished again for
  // style rules that test "primary".
  add->style()->unpolish(add);
  add->style()->polish(add);
  buttons->addButton(QDialogButtonBox::Cancel);
  return buttons;
}

}  // namespace

ChoosePartDialog::ChoosePartDialog(const MediaItem& item, QWidget* parent) : QDialog(parent), item_(item) {
  durationUs_ = std::max<qint64>(0, item_.info.durationUs);
  // Rate and frame length are replaced together. With an unusable rate, such as a sound file may
  // have, both keep their defaults of 30 fps and 33333 µs, so stepping and playing still agree.
  if (usableRate(item_.info.frameRate)) {
    previewRate_ = item_.info.frameRate;
    frameUs_ = framesToMicroseconds(item_.info.frameRate, 1);
  }
  // The part starts out as the whole file.
  endUs_ = durationUs_;

  QString decoderError;
  if (item_.info.hasVideo) {
    decoder_ = std::make_unique<VideoDecoder>();
    // A failed open only turns the still pictures off; decoderError then explains it in the
    // picture's place.
    pictureShown_ = decoder_->open(item_.path, &decoderError, false);
  }

  setObjectName(QStringLiteral("choosePart"));
  setWindowTitle(kd::tr("Choose a Part"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);
  layout->addWidget(roleLabel(kd::tr("Choose a Part"), "dialogHeading"));
  // Both values go into one arg() call, so a "%2" inside a file name is not taken for a
  // placeholder.
  layout->addWidget(roleLabel(kd::tr("%1  \u00B7  %2 long").arg(item_.name, formatDuration(durationUs_)), "muted"));
  buildPicture(decoderError);
  layout->addWidget(picture_, 0, Qt::AlignHCenter);

  strip_ = new PartStrip(durationUs_, this);
  strip_->setObjectName(QStringLiteral("partStrip"));
  strip_->setFixedHeight(46);
  strip_->setCursor(Qt::PointingHandCursor);
  strip_->moveLine = [this](qint64 us) { moveLine(us); };
  layout->addWidget(strip_);

  auto* playRow = new QHBoxLayout;
  play_ = namedButton(kd::tr("Play"), QStringLiteral("partPlay"),
                      kd::tr("Plays the file from the line on, with its sound (Space)"));
  playRow->addWidget(play_);
  playRow->addStretch(1);
  layout->addLayout(playRow);

  auto* setIn = namedButton(kd::tr("Set Here (I)"), QStringLiteral("partSetIn"),
                            kd::tr("The part begins where the line stands now"));
  auto* setOut = namedButton(kd::tr("Set Here (O)"), QStringLiteral("partSetOut"),
                             kd::tr("The part ends where the line stands now"));
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(8);
  begins_ = addTile(tiles, kd::tr("Begins at"), QStringLiteral("partBegins"), setIn);
  ends_ = addTile(tiles, kd::tr("Ends at"), QStringLiteral("partEnds"), setOut);
  length_ = addTile(tiles, kd::tr("Length"), QStringLiteral("partLength"), nullptr);
  layout->addLayout(tiles);

  times_ = roleLabel(QString(), "muted", QStringLiteral("partTimes"));
  layout->addWidget(times_);
  auto* buttons = dialogButtons(kd::tr("Add to Timeline"));
  layout->addWidget(buttons);

  makePreview();
  connect(play_, &QPushButton::clicked, this, [this] { togglePlay(); });
  connect(setIn, &QPushButton::clicked, this, [this] { setBegin(); });
  connect(setOut, &QPushButton::clicked, this, [this] { setEnd(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  followPreview();
  addKeys(setIn, setOut);
  refresh();
}

void ChoosePartDialog::buildPicture(const QString& decoderError) {
  picture_ = new QLabel;
  picture_->setObjectName(QStringLiteral("partPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setStyleSheet(QStringLiteral("background: #000; border-radius: 6px;"));
  picture_->setTextFormat(Qt::PlainText);
  picture_->setWordWrap(true);
  if (pictureShown_) {
    picture_->setFixedSize(kPictureSize);
  } else {
    picture_->setFixedSize(640, 60);
    picture_->setText(item_.info.hasVideo
                          ? kd::tr("The picture cannot be shown (%1). The times still work.").arg(decoderError)
                          : kd::tr("Sound only: play it to hear where the part is."));
  }
}

// Builds the private document and controller. The media must be added and placed before the
// controller is created on the document, and the document has to outlive the controller, which
// holds a plain pointer to it.
void ChoosePartDialog::makePreview() {
  // The preview document: the whole file from frame 0, at the file's own rate and size.
  document_ = std::make_unique<ProjectDocument>();
  document_->addMedia(item_);
  const FrameRate rate = previewRate_;
  const MediaItem media = item_;
  static_cast<void>(document_->edit(QStringLiteral("Source"), [rate, media](Sequence& sequence) {
    sequence.frameRate = rate;
    if (media.info.hasVideo) {
      sequence.width = media.info.width;
      sequence.height = media.info.height;
    }
    return !ops::placeMedia(sequence, media, 0, 0, 0, nullptr, ops::kPlaceOverwrite).isEmpty();
  }));
  preview_ = std::make_unique<PlaybackController>(document_.get());
  const qreal ratio = screen() ? screen()->devicePixelRatio() : 1.0;
  // The viewport is given in device pixels: a ratio of 1.5 asks for 960 x 540, a ratio of 1 for
  // 640 x 360.
  preview_->setViewportSize(QSize(int(std::lround(640 * ratio)), int(std::lround(360 * ratio))));
}

void ChoosePartDialog::followPreview() {
  connect(preview_.get(), &PlaybackController::playingChanged, this, [this](bool playing) {
    play_->setText(playing ? kd::tr("Pause") : kd::tr("Play"));
    // Once playing stops, the still at the line replaces the last played frame.
    if (!playing) refresh();
  });
  connect(preview_.get(), &PlaybackController::positionChanged, this, [this](qlonglong frame) {
    // Positions that arrive while paused, from a seek or still queued from playing, must not move
    // the line away from where the user put it.
    if (!preview_->playing) return;
    lineUs_ = std::clamp<qint64>(framesToMicroseconds(previewRate_, frame), 0, durationUs_);
    refresh();
  });
  connect(preview_.get(), &PlaybackController::frameReady, this, [this](const QImage& image, qlonglong) {
    // A frame delivered after the pause would otherwise cover the still picture.
    if (!preview_->playing || !pictureShown_) return;
    QImage scaled = image.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(QPixmap::fromImage(std::move(scaled)));
  });
}

// The keys for Play and the two marks click the buttons, so key and button take the same path. As
// shortcuts they work whichever control in the dialog has the focus; otherwise Space would press
// the focused button.
void ChoosePartDialog::addKeys(QPushButton* setIn, QPushButton* setOut) {
  auto key = [this](const QKeySequence& sequence, const std::function<void()>& run) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, run);
  };
  key(QKeySequence(Qt::Key_Space), [this] { play_->click(); });
  key(QKeySequence(Qt::Key_I), [setIn] { setIn->click(); });
  key(QKeySequence(Qt::Key_O), [setOut] { setOut->click(); });
  key(QKeySequence(Qt::Key_Left), [this] { step(-1); });
  key(QKeySequence(Qt::Key_Right), [this] { step(1); });
}

ChoosePartDialog::~ChoosePartDialog() {
  // The controller goes before the document it plays.
  preview_.reset();
}

std::optional<std::pair<qint64, qint64>> ChoosePartDialog::part() const {
  // In a file of 20000 µs with a frame of 33333 µs, begin and end stay at 0 and 20000, and no part
  // is returned.
  if (endUs_ - beginUs_ < frameUs_ || beginUs_ < 0) return std::nullopt;
  return std::make_pair(beginUs_, endUs_);
}

void ChoosePartDialog::moveLine(qint64 us) {
  // Pausing comes first: while the preview plays, its next position would move the line again, and
  // refresh() would leave out the still.
  preview_->pause();
  lineUs_ = std::clamp<qint64>(us, 0, durationUs_);
  refresh();
}

void ChoosePartDialog::setBegin() {
  // Kept inside the file also when it is shorter than one frame (D - S below 0).
  beginUs_ = std::max<qint64>(0, std::min(lineUs_, durationUs_ - frameUs_));
  // A begin at or behind the end drops the old end and lets the part run to the end of the file.
  // With D = 10 s, S = 40 ms and E = 5 s, a line at 10 s gives B = 9.96 s and E = 10 s.
  if (beginUs_ >= endUs_) endUs_ = durationUs_;
  refresh();
}

void ChoosePartDialog::setEnd() {
  // The mirror of setBegin(): the end is at least one frame into the file, so a line at 0 with S =
  // 40 ms gives E = 40 ms. The limit to the duration is applied last and wins in a file shorter
  // than one frame.
  endUs_ = std::min(std::max(lineUs_, frameUs_), durationUs_);
  // An end at or before the begin makes the part start at 0.
  if (beginUs_ >= endUs_) beginUs_ = 0;
  refresh();
}

void ChoosePartDialog::step(int frames) {
  preview_->pause();
  lineUs_ = std::clamp<qint64>(lineUs_ + frames * frameUs_, 0, durationUs_);
  refresh();
}

void ChoosePartDialog::togglePlay() {
  if (preview_->playing) {
    preview_->pause();
    return;
  }
  // From the last frame on, there is nothing left to play, so playing starts over. With D = 10 s
  // and S = 40 ms, a line at 9.96 s already starts from 0.
  const qint64 start = lineUs_ < durationUs_ - frameUs_ ? lineUs_ : 0;
  preview_->seek(frameAtMicroseconds(previewRate_, start));
  preview_->play();
}

// Every change of the line or the marks has to end here, since the strip and the labels hold
// copies. The still is left out while playing, because the preview's frames fill the picture then
// and a decode for each position would be wasted.
void ChoosePartDialog::refresh() {
  strip_->lineUs = lineUs_;
  strip_->inUs = beginUs_;
  strip_->outUs = endUs_;
  strip_->update();
  begins_->setText(formatDuration(beginUs_));
  ends_->setText(formatDuration(endUs_));
  length_->setText(formatDuration(endUs_ - beginUs_));
  times_->setText(kd::tr("The line stands at %1. Click or drag in the bar to move it; the arrow keys step one frame, Space "
                     "plays.")
                      .arg(formatDuration(lineUs_)));
  if (pictureShown_ && !preview_->playing) showStill();
}

void ChoosePartDialog::showStill() {
  // The time is held to one frame before the end, because at the duration itself no frame begins;
  // the lower limit of 0 serves files shorter than a frame. Called only when pictureShown_ is set,
  // which guarantees an open decoder.
  const QImage frame = decoder_->frameAtTime(std::max<qint64>(0, std::min(lineUs_, durationUs_ - frameUs_)), kPictureSize);
  // When no frame comes back, the previous picture stays.
  if (!frame.isNull()) picture_->setPixmap(QPixmap::fromImage(frame));
}

std::optional<std::pair<qint64, qint64>> choosePartOf(QWidget* parent, const MediaItem* item,
                                                      PlaybackController* pauseFirst) {
  if (!item || item->missing || item->info.type == MediaType::Image) return std::nullopt;
  // The dialog copies the item, so the pointer is not used again while exec() runs its own event
  // loop.
  ChoosePartDialog dialog(*item, parent);
  if (pauseFirst) pauseFirst->pause();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.part();
}

}  // namespace kd

#include "moc_choose_part_dialog.cpp"
