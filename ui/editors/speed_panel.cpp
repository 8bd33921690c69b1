// The speed page and the freeze-frame page of the clip inspector.

#include "ui/editors/speed_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/clip_speed.h"
#include "model/ops/freeze_frame.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "ui/editors/speed_edits.h"
#include "ui/kit/form_rows.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

namespace kd {

namespace {

// The natural logarithm of 160, the ratio between the fastest and slowest slider speeds (16 /
// 0.1).
constexpr double kLn160 = 5.075173815233827;

// An unusable rate counts as 30 fps, so callers can divide by the result.
double fpsOf(const FrameRate& rate) {
  return rate.num > 0 && rate.den > 0 ? static_cast<double>(rate.num) / rate.den : 30.0;
}

// The 'g' format drops trailing zeros: 1.0 shows as "1" and 0.25 in full.
QString speedText(double speed) { return QLocale().toString(speed, 'g', 6); }

}  // namespace

// The scale is logarithmic: equal distances on the slider multiply the speed by equal factors.
// Normal speed sits at 1000 * ln(10) / ln(160), about 453.7, so at 454.
int speedToSlider(double speed) {
  // Written as a negated comparison so that NaN also ends up at 0.
  if (!(speed >= 0.1)) return 0;
  if (speed > 16) return 1000;
  return static_cast<int>(std::lround(1000 * std::log(speed / 0.1) / kLn160));
}

// The inverse of speedToSlider with a pull towards the usual speeds. Position 450 gives about
// 0.981, which is within 3% of 1 and returns exactly 1.0; position 500 gives about 1.265 and is
// rounded to two decimals. The snap points lie a factor of two apart, so at most one can match.
double sliderToSpeed(int position) {
  const double x = 0.1 * std::pow(160.0, position / 1000.0);
  for (double point : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0})
    if (std::abs(x - point) / point < 0.03) return point;
  return std::round(x * 100) / 100;
}

// Plain text keeps names inside a message from being read as markup. The label starts hidden and
// takes no room until setMessage has something to show.
QLabel* makeSpeedErrorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(theme()[20].name()));
  label->hide();
  return label;
}

SpeedPanel::SpeedPanel(ProjectDocument* document, PlaybackController* controller, const QString& clipId,
                       QWidget* parent)
    : QWidget(parent), document_(document), controller_(controller), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const Clip* clip = document_->sequence().findClip(clipId_);
  // The page is chosen once, from the clip's speed at construction; a speed of zero or less is a
  // freeze frame. The widgets of the page not built stay null, which is why refresh tests for
  // them. A missing clip gets the speed page with a null pointer.
  if (clip && clip->speed <= 0)
    buildFreezePage();
  else
    buildSpeedPage(clip);
  errorLabel_ = makeSpeedErrorLabel(this);
  layout->addWidget(errorLabel_);
  // An edit from elsewhere during a slider drag: the drag's base no longer holds the whole truth.
  connect(document_, &ProjectDocument::sequenceChanged, this, [this] {
    // ownEdit_ tells the panel's own drag steps from other changes. After the reset, the rest of
    // the drag builds on the current sequence, and its steps no longer merge with those made
    // before the other edit.
    if (dragBase_ && !ownEdit_) {
      dragBase_.reset();
      document_->breakMergeChain();
    }
  });
  refresh();
}

void SpeedPanel::buildSpeedPage(const Clip* clip) {
  addSpeedRows();
  auto* layout = this->layout();
  reverseSwitch_ = new ToggleSwitch(this);
  reverseSwitch_->setObjectName(QStringLiteral("reverseSwitch"));
  reverseSwitch_->setAccessibleName(kd::tr("Reverse"));
  reverseSwitch_->setToolTip(kd::tr("Play the clip backwards (picture and sound)"));
  layout->addWidget(makeFieldRow(QStringLiteral("Reverse"), {reverseSwitch_}, this));
  keepPitchSwitch_ = new ToggleSwitch(this);
  keepPitchSwitch_->setObjectName(QStringLiteral("keepPitchSwitch"));
  keepPitchSwitch_->setAccessibleName(kd::tr("Keep pitch"));
  keepPitchSwitch_->setToolTip(
      kd::tr("Faster or slower, voices and music keep their pitch instead of rising or falling like tape"));
  layout->addWidget(makeFieldRow(QStringLiteral("Keep pitch"), {keepPitchSwitch_}, this));

  addSlowMotionRow(clip);
  lengthLabel_ = new QLabel(this);
  lengthLabel_->setObjectName(QStringLiteral("speedLength"));
  layout->addWidget(makeFieldRow(QStringLiteral("Length"), {lengthLabel_}, this));

  QPushButton* freeze = addFreezeRow();
  // Keeps the whole sequence as it was when the handle was pressed; changeSpeed computes each drag
  // step from it.
  connect(speedSlider_, &QSlider::sliderPressed, this, [this] { dragBase_ = document_->sequence(); });
  // Closing the merge chain makes the next drag an undo step of its own.
  connect(speedSlider_, &QSlider::sliderReleased, this, [this] {
    dragBase_.reset();
    document_->breakMergeChain();
  });
  // updating_ is set while refresh fills the widgets, so values set by code do not come back as
  // edits; the other handlers test it for the same reason. Keyboard moves also arrive here, but
  // without a press and so without a drag base.
  connect(speedSlider_, &QSlider::valueChanged, this, [this](int position) {
    if (!updating_) changeSpeed(true, sliderToSpeed(position));
  });
  connect(speedField_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!updating_) changeSpeed(false, value);
  });
  connect(reverseSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
    if (!updating_) changeReverse(on);
  });
  connect(keepPitchSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
    if (!updating_) changeKeepPitch(on);
  });
  connect(freeze, &QPushButton::clicked, this, &SpeedPanel::freezeAtPlayhead);
}

// The speed as a slider and a number, with chips for the usual speeds.
void SpeedPanel::addSpeedRows() {
  auto* layout = this->layout();
  speedSlider_ = new QSlider(Qt::Horizontal, this);
  speedSlider_->setObjectName(QStringLiteral("speedSlider"));
  speedSlider_->setRange(0, 1000);
  speedSlider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  speedSlider_->setAccessibleName(kd::tr("Speed"));
  speedField_ = new QDoubleSpinBox(this);
  speedField_->setObjectName(QStringLiteral("speedValue"));
  speedField_->setProperty("role", QStringLiteral("value"));
  // The same limits as the slider, so both controls can show the same speeds.
  speedField_->setRange(0.1, 16);
  speedField_->setDecimals(2);
  speedField_->setSingleStep(0.05);
  speedField_->setSuffix(kd::tr("x"));
  speedField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // The value is reported only on Enter or when focus leaves; otherwise typing "12" would first
  // apply a speed of 1.
  speedField_->setKeyboardTracking(false);
  speedField_->setFixedWidth(64);
  layout->addWidget(makeFieldRow(QStringLiteral("Speed"), {speedSlider_, speedField_}, this));

  auto* chips = new QWidget(this);
  auto* chipLayout = new QHBoxLayout(chips);
  chipLayout->setContentsMargins(0, 0, 0, 0);
  chipLayout->setSpacing(4);
  for (double speed : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    auto* chip = new QPushButton(kd::tr("%1x").arg(speedText(speed)), chips);
    chip->setProperty("role", QStringLiteral("chip"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setToolTip(speed < 1   ? kd::tr("Slow motion (%1x)").arg(speedText(speed))
                     : speed > 1 ? kd::tr("Fast forward (%1x)").arg(speedText(speed))
                                 : kd::tr("Normal speed"));
    // Takes the same path as the number field, without a merge key, so a click does not join a
    // slider drag.
    connect(chip, &QPushButton::clicked, this, [this, speed] { changeSpeed(false, speed); });
    chipLayout->addWidget(chip);
  }
  layout->addWidget(makeFieldRow(QString(), {chips}, this));
}

// Only for clips of a file with a frame rate: what slow motion shows between the file's frames.
void SpeedPanel::addSlowMotionRow(const Clip* clip) {
  auto* layout = this->layout();
  // clip may be null here. Without a usable frame rate the chooser is never created, and refresh
  // skips it.
  const MediaItem* media = clip && clip->kind == ClipKind::Media ? document_->project().findMedia(clip->mediaId) : nullptr;
  if (media && media->info.frameRate.num > 0 && media->info.frameRate.den > 0) {
    slowMotionChooser_ = new QComboBox(this);
    slowMotionChooser_->setObjectName(QStringLiteral("slowMotionMode"));
    slowMotionChooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slowMotionChooser_->setToolTip(
        kd::tr("What is shown between the frames of the file when the clip is slower than it was filmed"));
    // The position in this list is the mode number: it is stored as item data, passed to
    // editSlowMotion and matched against the clip's slowMotion value in refresh. Reordering the
    // entries would change their meaning.
    const std::pair<const char*, const char*> modes[] = {
        {"Repeat frames", "Shows each frame of the file until the next one: slow motion steps"},
        {"Blend frames", "Mixes the two frames around each moment: softer, moving parts look doubled"},
        {"New frames in between",
         "Works out how the picture moves and draws new frames in between: the smoothest, takes the most time"}};
    for (int i = 0; i < 3; ++i) {
      slowMotionChooser_->addItem(kd::tr(modes[i].first), i);
      slowMotionChooser_->setItemData(i, kd::tr(modes[i].second), Qt::ToolTipRole);
    }
    layout->addWidget(makeFieldRow(QStringLiteral("Slow motion"), {slowMotionChooser_}, this));
    connect(slowMotionChooser_, &QComboBox::currentIndexChanged, this, [this] {
      if (!updating_) changeSlowMotion();
    });
  }
}

// Returns the button so that buildSpeedPage can connect it. The seconds field needs no handler
// because it is read only when the button is clicked.
QPushButton* SpeedPanel::addFreezeRow() {
  auto* layout = this->layout();
  freezeSecondsField_ = new QDoubleSpinBox(this);
  freezeSecondsField_->setProperty("role", QStringLiteral("value"));
  freezeSecondsField_->setRange(0.1, 60);
  freezeSecondsField_->setDecimals(1);
  // Set after the range and decimals, so the stored default is fitted to this field's limits.
  freezeSecondsField_->setValue(editingDefaultSeconds(EditingDefault::Freeze));
  freezeSecondsField_->setSuffix(kd::tr(" s"));
  freezeSecondsField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  freezeSecondsField_->setFixedWidth(58);
  freezeSecondsField_->setToolTip(kd::tr("How long the picture holds"));
  auto* freeze = new QPushButton(kd::tr("Freeze at playhead"), this);
  freeze->setObjectName(QStringLiteral("freezeFrame"));
  freeze->setCursor(Qt::PointingHandCursor);
  freeze->setToolTip(kd::tr("Holds the picture under the playhead; the rest of the clip continues afterwards"));
  layout->addWidget(makeFieldRow(QStringLiteral("Freeze frame"), {freezeSecondsField_, freeze}, this));
  layout->addWidget(makeMutedLabel(kd::tr("The clip keeps its content, so faster makes it shorter and slower longer; "
                                          "clips after it move along. Without Keep pitch the sound rises and falls "
                                          "with the speed."),
                                   this));
  return freeze;
}

void SpeedPanel::buildFreezePage() {
  auto* layout = this->layout();
  layout->addWidget(makeMutedLabel(kd::tr("This clip is a freeze frame: it holds one picture. Change how long it "
                                          "holds here or drag its edge in the timeline."),
                                   this));
  holdField_ = new QDoubleSpinBox(this);
  holdField_->setObjectName(QStringLiteral("freezeLength"));
  holdField_->setProperty("role", QStringLiteral("value"));
  holdField_->setRange(0.1, 600);
  holdField_->setDecimals(2);
  holdField_->setSuffix(kd::tr(" s"));
  holdField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // As with the speed field, half-typed numbers must not change the clip.
  holdField_->setKeyboardTracking(false);
  holdField_->setFixedWidth(70);
  layout->addWidget(makeFieldRow(QStringLiteral("Hold for"), {holdField_}, this));
  connect(holdField_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
    if (!updating_) changeHoldLength(seconds);
  });
}

// Copies the clip's state into whichever widgets exist. It also runs after most edits made here,
// so a refused change puts the control back to what the document holds. If the clip is gone,
// everything stays as it was.
void SpeedPanel::refresh() {
  const Sequence& sequence = document_->sequence();
  const Track* track = nullptr;
  const Clip* clip = sequence.findClipAndTrack(clipId_, &track);
  if (!clip) return;
  updating_ = true;
  if (speedSlider_) {
    // A handle being dragged is left alone: at position 450 the speed snaps to 1.0, and writing
    // that back would move the handle to 454 under the user's hand.
    if (!speedSlider_->isSliderDown()) speedSlider_->setValue(speedToSlider(clip->speed));
    // A field with focus is skipped so that text being typed is not replaced.
    if (!speedField_->hasFocus()) speedField_->setValue(clip->speed);
    reverseSwitch_->setChecked(clip->reverse);
    keepPitchSwitch_->setChecked(clip->keepPitch);
    keepPitchSwitch_->setEnabled(!clip->reverse);
    if (slowMotionChooser_)
      slowMotionChooser_->setCurrentIndex(slowMotionChooser_->findData(static_cast<int>(clip->slowMotion)));
    const QString d = formatDuration(framesToMicroseconds(sequence.frameRate, clip->duration));
    // The source length is added when it can differ from the clip's own: ten seconds of source at
    // speed 2 last five. A speed curve counts too, even if the plain speed is 1.
    const QString text = clip->speed != 1.0 || !clip->speedRamp.empty()
                             ? kd::tr("%1   (source %2)").arg(d, formatDuration(clip->sourceRange(sequence.frameRate).length))
                             : d;
    lengthLabel_->setText(text);
  }
  // Frames back to seconds: 75 frames at 30 fps show as 2.5.
  if (holdField_ && !holdField_->hasFocus()) holdField_->setValue(clip->duration / fpsOf(sequence.frameRate));
  updating_ = false;
}

void SpeedPanel::setMessage(const QString& text) {
  errorLabel_->setText(text);
  errorLabel_->setVisible(!text.isEmpty());
}

void SpeedPanel::changeSpeed(bool fromSlider, double speed) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  const bool reverse = clip->reverse;
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString error;
  // The key lets the steps of one drag merge into a single undo step. It holds the clip id so that
  // drags on different clips stay apart.
  const QString mergeKey = fromSlider ? QStringLiteral("speed:") + clipId_ : QString();
  // Must surround the edit: without it, the sequenceChanged handler would take this step for a
  // foreign edit and drop the drag base.
  ownEdit_ = true;
  (void)document_->edit(
      kd::tr("Change Speed"),
      [&](Sequence& sequence) {
        // Each drag step starts again from the sequence at the press instead of the previous step,
        // so rounding and the shifting of later clips do not add up along the way.
        if (fromSlider && dragBase_) {
          Sequence copy = *dragBase_;
          // "Already at this speed" is no failure during a drag. Going from 1 to 2 and back to 1
          // meets it on the untouched copy, and that copy must still be stored, or the clip would
          // stay at 2.
          if (!ops::setClipSpeed(copy, clipId_, speed, reverse, lookup, &error) && error != alreadyAtSpeedText())
            return false;
          sequence = std::move(copy);
          return true;
        }
        return ops::setClipSpeed(sequence, clipId_, speed, reverse, lookup, &error);
      },
      mergeKey);
  ownEdit_ = false;
  // Asking for the speed the clip already has is not worth a message, and an empty text also
  // clears an earlier one.
  setMessage(error == alreadyAtSpeedText() ? QString() : error);
  refresh();
}

void SpeedPanel::changeReverse(bool reverse) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip || clip->reverse == reverse) return;
  QString notice;
  (void)editReverse(document_, clipId_, reverse, &notice);
  // A refusal shows its reason, and refresh then flips the switch back to the clip's real
  // direction.
  setMessage(notice);
  refresh();
}

void SpeedPanel::changeKeepPitch(bool keep) {
  (void)editKeepPitch(document_, clipId_, keep);
  refresh();
}

void SpeedPanel::changeSlowMotion() {
  (void)editSlowMotion(document_, clipId_, slowMotionChooser_->currentData().toInt());
}

void SpeedPanel::freezeAtPlayhead() {
  // Without a controller the playhead counts as frame 0.
  const qint64 playhead = controller_ ? controller_->currentFrame : 0;
  // 2 seconds at 30 fps hold for 60 frames; the lower bound keeps the freeze at least one frame
  // long.
  const qint64 frames = std::max<qint64>(
      1, std::llround(fpsOf(document_->sequence().frameRate) * freezeSecondsField_->value()));
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString error, newId;
  (void)document_->edit(kd::tr("Freeze Frame"), [&](Sequence& sequence) {
    // An empty id means that no freeze frame was made; error then holds the text to show.
    newId = ops::makeFreezeFrame(sequence, clipId_, playhead, frames, lookup, &error);
    return !newId.isEmpty();
  });
  if (newId.isEmpty()) {
    setMessage(error);
    return;
  }
  setMessage(QString());
  // Selected only after the edit, when the new clip is part of the document.
  document_->setSelection({newId});
}

void SpeedPanel::changeHoldLength(double seconds) {
  QString notice;
  (void)editHoldLength(document_, clipId_, seconds, &notice);
  if (!notice.isEmpty()) setMessage(notice);
  // Shows the length actually reached, which can be shorter than the one asked for; while the
  // field has focus it keeps the typed value.
  refresh();
}

}  // namespace kd

#include "moc_speed_panel.cpp"
