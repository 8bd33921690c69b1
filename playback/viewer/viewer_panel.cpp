/*
 * Builds the viewer's column of format offer, canvas, scrubber and control bar, and keeps it in
 * step with the playback controller and the document. User actions go to the controller as seeks,
 * steps and speed changes; its signals come back to update the picture, timecode, scrubber and
 * play button, so the position is held there and not in the widgets. When the sequence changes,
 * frame size, duration and position are read anew. Two things live outside that loop: the monitor
 * volume, kept in QSettings, and the fitting of the bar, which hides controls as it narrows.
 */
#include "playback/viewer/viewer_panel.h"

#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/snap_points.h"
#include "model/time_base.h"
#include "playback/audio_output.h"
#include "playback/playback_controller.h"
#include "playback/viewer/audio_meter.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_transform_tool.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"
#include "ui/settings/format_offer.h"

namespace kd {

namespace {

// Both keys name values already saved on users' machines; renaming one makes buildVolumeControls
// fall back to its default.
const QString kVolumeKey = QStringLiteral("playback/monitorVolume");
const QString kMutedKey = QStringLiteral("playback/monitorMuted");

// Shows what a click will do, not the current state: the pause icon while playing, the play icon
// otherwise.
QIcon playIcon(bool playing) { return iconWithColor(playing ? 1 : 0, theme()[AccentColor]); }

}  // namespace

ViewerPanel::ViewerPanel(ProjectDocument* document, PlaybackController* controller, QWidget* parent)
    : QWidget(parent), document_(document), controller_(controller) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  formatOffer_ = new FormatOffer(document_, this);
  column->addWidget(formatOffer_, 0);
  connect(formatOffer_, &FormatOffer::formatChanged, controller_, &PlaybackController::refresh);

  canvas_ = new ViewerCanvas(this);
  column->addWidget(canvas_, 1);
  transformTool_ = new ViewerTransformTool(document_, controller_, canvas_);

  // A child of the canvas outside any layout, so it floats over the picture at a fixed place.
  // Mouse events pass through it to the canvas, which needs them for drawing and dragging.
  badge_ = new QLabel(canvas_);
  badge_->setObjectName(QStringLiteral("previewBadge"));
  badge_->setTextFormat(Qt::PlainText);  // names in it come from preset files others may send
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->move(14, 12);
  badge_->hide();

  auto* scrubHost = new QWidget(this);
  scrubHost->setObjectName(QStringLiteral("viewerScrubHost"));
  auto* scrubRow = new QHBoxLayout(scrubHost);
  scrubRow->setContentsMargins(12, 6, 12, 0);
  scrubber_ = new QSlider(Qt::Horizontal, scrubHost);
  scrubber_->setObjectName(QStringLiteral("viewerScrubber"));
  scrubber_->setAccessibleName(tr("Playhead position"));
  scrubber_->setToolTip(tr("Drag to scrub through the sequence"));
  // Without focus, dragging the scrubber doesn't take the keyboard away from the widget that has
  // it.
  scrubber_->setFocusPolicy(Qt::NoFocus);
  scrubRow->addWidget(scrubber_);
  column->addWidget(scrubHost, 0);
  // sliderMoved reports the user's drag, whereas valueChanged would also fire when refreshPosition
  // follows playback and would send that position back as a seek.
  connect(scrubber_, &QSlider::sliderMoved, controller_, [this](int value) { controller_->seek(value); });

  bar_ = new QFrame(this);
  bar_->setObjectName(QStringLiteral("viewerBar"));
  column->addWidget(bar_, 0);
  // Must run before the connections below: it creates playButton_, meter_ and timecodeEdit_. It
  // also fills collapsible_, which the event filter uses from the first resize on.
  buildBar();
  bar_->installEventFilter(this);

  // Connected before setFrameSize below, which may emit viewportResized at once; the controller
  // would otherwise miss that first size.
  connect(canvas_, &ViewerCanvas::viewportResized, controller_, &PlaybackController::setViewportSize);
  connect(controller_, &PlaybackController::frameReady, canvas_,
          [this](const QImage& image, qlonglong) { canvas_->setImage(image); });
  connect(controller_, &PlaybackController::positionChanged, this, [this] { refreshPosition(); });
  connect(controller_, &PlaybackController::playingChanged, this,
          [this](bool playing) { playButton_->setIcon(playIcon(playing)); });
  connect(controller_, &PlaybackController::speedChanged, this, &ViewerPanel::showSpeed);
  connect(controller_, &PlaybackController::audioLevels, meter_, &AudioMeter::setLevels);
  connect(timecodeEdit_, &QLineEdit::returnPressed, this, &ViewerPanel::jumpToTypedTimecode);
  connect(document_, &ProjectDocument::sequenceChanged, this, &ViewerPanel::onSequenceChanged);

  const Sequence& sequence = document_->sequence();
  canvas_->setFrameSize(QSize(sequence.width, sequence.height));
  // Duration goes first because refreshPosition limits the handle to the scrubber's maximum. With
  // the range still at 100, frame 300 of a sequence of 500 would put the handle at 100.
  refreshDuration();
  refreshPosition();
}

QToolButton* ViewerPanel::addTransportButton(QLayout* layout, int iconId, const char* text) {
  auto* button = new QToolButton(bar_);
  button->setIcon(icon(iconId));
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  button->setToolTip(tr(text));
  button->setAccessibleName(tr(text));
  layout->addWidget(button);
  return button;
}

void ViewerPanel::buildBar() {
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(12, 4, 12, 8);
  row->setSpacing(2);
  // Keeps the layout from forcing the bar to be as wide as all its controls together. The bar may
  // then shrink to the minimum of 320 set below, and fitBarControls hides what no longer fits.
  row->setSizeConstraint(QLayout::SetNoConstraint);
  bar_->setMinimumWidth(320);

  buildTimecode(row);
  row->addStretch(1);
  const Transport transport = buildTransport(row);
  row->addStretch(1);

  meter_ = new AudioMeter(bar_);
  row->addWidget(meter_);
  row->addSpacing(4);
  buildVolumeControls(row);
  row->addSpacing(8);

  buildPreviewChoices(row);
  QToolButton* guides = buildGuidesButton();
  row->addWidget(guides);
  QToolButton* snapshot = buildSnapshotButton();
  row->addWidget(snapshot);
  buildFocusButton();
  row->addWidget(focusButton_);

  // The order is the order of hiding, least needed first: the stop button goes first and the speed
  // box last. The timecode, play, mute and focus buttons are left out on purpose, so they stay at
  // every width.
  collapsible_ = {transport.stop,
                  transport.jumpStart,
                  transport.jumpEnd,
                  meter_,
                  guides,
                  transport.previousCut,
                  transport.nextCut,
                  qualityBox_,
                  durationLabel_,
                  volumeSlider_,
                  snapshot,
                  transport.previousFrame,
                  transport.nextFrame,
                  speedBox_};
}

void ViewerPanel::buildTimecode(QHBoxLayout* row) {
  timecodeEdit_ = new QLineEdit(bar_);
  timecodeEdit_->setObjectName(QStringLiteral("viewerTimecode"));
  const QFont timecodeFont = uiFont(11);
  timecodeEdit_->setFont(timecodeFont);
  // The sample text leaves room for a three-digit frame field; the extra 20 pixels cover the frame
  // and padding.
  timecodeEdit_->setFixedWidth(QFontMetrics(timecodeFont).horizontalAdvance(QStringLiteral("00:00:00:000")) + 20);
  timecodeEdit_->setAlignment(Qt::AlignCenter);
  timecodeEdit_->setToolTip(tr("Playhead position. Type a timecode (HH:MM:SS:FF) and press Enter to jump."));
  timecodeEdit_->setAccessibleName(tr("Playhead timecode"));
  timecodeEdit_->setFocusPolicy(Qt::ClickFocus);
  row->addWidget(timecodeEdit_);

  durationLabel_ = new QLabel(bar_);
  durationLabel_->setFont(uiFont(10));
  durationLabel_->setProperty("role", QStringLiteral("muted"));
  durationLabel_->setToolTip(tr("Sequence duration"));
  row->addWidget(durationLabel_);
}

// Adds the buttons from left to right in the order of the calls, and returns those that buildBar
// may hide. The play button is kept as a member instead, since its icon changes with playback.
ViewerPanel::Transport ViewerPanel::buildTransport(QHBoxLayout* row) {
  QToolButton* jumpStart = addTransportButton(row, 5, "Jump to Start (Home)");
  QToolButton* previousCutButton = addTransportButton(row, 7, "Previous Cut (Up)");
  QToolButton* previousFrame = addTransportButton(row, 3, "Previous Frame (Left)");
  playButton_ = addTransportButton(row, 0, "Play / Pause (Space)");
  playButton_->setObjectName(QStringLiteral("viewerPlay"));
  playButton_->setIcon(playIcon(false));
  playButton_->setIconSize(QSize(18, 18));
  playButton_->setFixedSize(38, 38);
  QToolButton* nextFrame = addTransportButton(row, 4, "Next Frame (Right)");
  QToolButton* nextCutButton = addTransportButton(row, 8, "Next Cut (Down)");
  QToolButton* jumpEnd = addTransportButton(row, 6, "Jump to End (End)");
  QToolButton* stopButton = addTransportButton(row, 2, "Stop (return to playback start)");
  connect(jumpStart, &QToolButton::clicked, this, [this] { controller_->seek(0); });
  connect(previousCutButton, &QToolButton::clicked, this, &ViewerPanel::previousCut);
  connect(previousFrame, &QToolButton::clicked, this, [this] { controller_->stepFrames(-1); });
  connect(playButton_, &QToolButton::clicked, controller_, &PlaybackController::togglePlay);
  connect(nextFrame, &QToolButton::clicked, this, [this] { controller_->stepFrames(1); });
  connect(nextCutButton, &QToolButton::clicked, this, &ViewerPanel::nextCut);
  // Frames count from 0, so a duration of 250 ends at frame 249. An empty sequence would give -1
  // and is held at 0.
  connect(jumpEnd, &QToolButton::clicked, this,
          [this] { controller_->seek(std::max<qint64>(document_->sequence().duration() - 1, 0)); });
  connect(stopButton, &QToolButton::clicked, controller_, &PlaybackController::stop);
  // The buttons are passed by position and share one type, so the compiler won't notice two of
  // them swapped; keep the order in line with Transport.
  return {jumpStart, previousCutButton, previousFrame, nextFrame, nextCutButton, jumpEnd, stopButton};
}

void ViewerPanel::buildPreviewChoices(QHBoxLayout* row) {
  speedBox_ = new QComboBox(bar_);
  for (double speed : playbackSpeeds()) {
    speedBox_->addItem(tr("%1x").arg(QLocale().toString(speed, 'g', 6)), speed);
  }
  // Picks the third entry of playbackSpeeds(), so a change to that list's order or length changes
  // the speed shown at the start.
  speedBox_->setCurrentIndex(2);
  speedBox_->setToolTip(tr("Playback speed. Audio plays at 1x only."));
  // activated fires for the user's choice only. That matters for reverse play: at -2 showSpeed
  // selects the 2x entry, and currentIndexChanged would answer with setSpeed(2) and turn playback
  // round.
  connect(speedBox_, &QComboBox::activated, this,
          [this](int index) { controller_->setSpeed(speedBox_->itemData(index).toDouble()); });
  row->addWidget(speedBox_);

  qualityBox_ = new QComboBox(bar_);
  qualityBox_->addItem(tr("Auto"), 0);
  qualityBox_->addItem(tr("Full"), 1);
  qualityBox_->addItem(tr("Half"), 2);
  qualityBox_->addItem(tr("Quarter"), 3);
  qualityBox_->setToolTip(
      tr("Preview resolution. Lower values keep playback smooth on heavy media. Export always renders at full "
         "quality."));
  // The item data is cast straight to PreviewQuality, so the numbers 0 to 3 above must stay in
  // line with that enum.
  connect(qualityBox_, &QComboBox::activated, this, [this](int index) {
    controller_->setQuality(PreviewQuality(qualityBox_->itemData(index).toInt()));
  });
  row->addWidget(qualityBox_);
}

// The button itself has no guide mode: it opens the menu, and its checked look tells whether
// guides are on. The menu starts at mode 0, the canvas's own initial mode, so no call is needed
// here.
QToolButton* ViewerPanel::buildGuidesButton() {
  auto* guides = new QToolButton(bar_);
  guides->setObjectName(QStringLiteral("viewerGuides"));
  guides->setText(tr("Safe"));
  guides->setCheckable(true);
  guides->setPopupMode(QToolButton::InstantPopup);
  guides->setToolTip(tr("Guides: TV safe areas, or where TikTok, Reels and Shorts put their buttons and text"));
  auto* menu = new QMenu(guides);
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  const std::pair<const char*, int> modes[] = {
      {"No guides", 0}, {"TV: action and title safe", 1}, {"Social apps: TikTok, Reels, Shorts", 2}};
  for (const auto& [text, value] : modes) {
    QAction* action = menu->addAction(tr(text));
    action->setCheckable(true);
    action->setChecked(value == 0);
    group->addAction(action);
    // value = value makes a real copy, since a structured binding can't be captured by its plain
    // name before C++20.
    connect(action, &QAction::triggered, this, [this, guides, value = value] {
      canvas_->setGuideMode(value);
      guides->setChecked(value != 0);
    });
  }
  guides->setMenu(menu);
  return guides;
}

QToolButton* ViewerPanel::buildSnapshotButton() {
  auto* snapshot = new QToolButton(bar_);
  snapshot->setObjectName(QStringLiteral("viewerSnapshot"));
  snapshot->setIcon(icon(59));
  snapshot->setIconSize(QSize(16, 16));
  snapshot->setAutoRaise(true);
  snapshot->setToolTip(tr("Save this frame as an image (Ctrl+Alt+S)"));
  snapshot->setAccessibleName(tr("Save frame as image"));
  connect(snapshot, &QToolButton::clicked, this, &ViewerPanel::snapshotRequested);
  return snapshot;
}

void ViewerPanel::buildFocusButton() {
  focusButton_ = new QToolButton(bar_);
  focusButton_->setObjectName(QStringLiteral("viewerFocus"));
  focusButton_->setIcon(icon(57));
  focusButton_->setIconSize(QSize(16, 16));
  focusButton_->setCheckable(true);
  focusButton_->setAutoRaise(true);
  focusButton_->setToolTip(tr("Focus the viewer: hide the other panels (F11)"));
  focusButton_->setAccessibleName(tr("Focus viewer"));
  // toggled also fires when code changes the state, which is why setFocusChecked blocks the
  // button's signals.
  connect(focusButton_, &QToolButton::toggled, this, &ViewerPanel::focusRequested);
}

void ViewerPanel::buildVolumeControls(QLayout* layout) {
  QSettings settings;
  // A saved value outside the range is pulled in, 250 to 100 for example, and text that is no
  // number reads as 0. The widgets get these values before their signals are connected, so loading
  // triggers no handler; the one call at the end applies both together.
  const int stored = std::clamp(settings.value(kVolumeKey, 100).toInt(), 0, 100);
  const bool muted = settings.value(kMutedKey, false).toBool();

  volumeButton_ = new QToolButton(bar_);
  volumeButton_->setObjectName(QStringLiteral("viewerVolumeButton"));
  volumeButton_->setAutoRaise(true);
  volumeButton_->setCheckable(true);
  volumeButton_->setChecked(muted);
  volumeButton_->setIconSize(QSize(16, 16));
  volumeButton_->setAccessibleName(tr("Mute preview"));

  volumeSlider_ = new QSlider(Qt::Horizontal, bar_);
  volumeSlider_->setObjectName(QStringLiteral("viewerVolume"));
  volumeSlider_->setRange(0, 100);
  volumeSlider_->setValue(stored);
  volumeSlider_->setFixedWidth(78);
  volumeSlider_->setAccessibleName(tr("Preview volume"));
  volumeSlider_->setToolTip(tr("Preview volume - only what you hear now; the project and the export stay as they are"));

  layout->addWidget(volumeButton_);
  layout->addWidget(volumeSlider_);
  connect(volumeSlider_, &QSlider::valueChanged, this, [this](int value) {
    // Raising the volume while muted unmutes, so the slider never seems dead. The button's signal
    // is blocked because its handler would apply and save the volume a second time.
    if (volumeButton_->isChecked() && value > 0) {
      const QSignalBlocker blocker(volumeButton_);
      volumeButton_->setChecked(false);
    }
    applyMonitorVolume();
  });
  connect(volumeButton_, &QToolButton::toggled, this, [this] { applyMonitorVolume(); });
  applyMonitorVolume();
}

// Takes slider and mute button as the source, then sets the output gain, the icon and tooltip, and
// the saved settings, so a caller only has to change a widget first.
void ViewerPanel::applyMonitorVolume() {
  const int value = volumeSlider_->value();
  // A slider at 0 looks and sounds muted, but the button stays unchecked and is saved that way;
  // raising the slider is then enough to hear sound again.
  if (volumeButton_->isChecked() || value == 0) {
    setMonitorVolume(0.0f);
    volumeButton_->setIcon(icon(24));
    volumeButton_->setToolTip(tr("Preview is muted - click to hear it again"));
  } else {
    const float v = float(value) / 100.0f;
    // Squaring gives finer control at low volume: 50 on the slider becomes a gain of 0.25, 10
    // becomes 0.01, and 100 stays at 1.
    setMonitorVolume(v * v);
    volumeButton_->setIcon(icon(23));
    volumeButton_->setToolTip(tr("Mute the preview (%1 %)").arg(value));
  }
  QSettings settings;
  settings.setValue(kVolumeKey, value);
  settings.setValue(kMutedKey, volumeButton_->isChecked());
}

void ViewerPanel::setFocusChecked(bool on) {
  // For callers that already changed the focus mode: the button follows without emitting
  // focusRequested, which would ask for the same change again.
  const QSignalBlocker blocker(focusButton_);
  focusButton_->setChecked(on);
}

void ViewerPanel::showPreviewBadge(const QString& text) {
  badge_->setText(text);
  // No layout manages the badge, so it must be resized to its new text by hand.
  badge_->adjustSize();
  badge_->show();
  badge_->raise();
}

void ViewerPanel::hidePreviewBadge() { badge_->hide(); }

// Brings the timecode field and the scrubber to the controller's frame, but leaves alone whichever
// of them the user is busy with.
void ViewerPanel::refreshPosition() {
  const qint64 frame = controller_->currentFrame;
  // Text being typed survives until Enter, even during playback. A field that merely has focus
  // goes on following, because setText clears the modified flag.
  if (!timecodeEdit_->hasFocus() || !timecodeEdit_->isModified()) {
    timecodeEdit_->setText(formatTimecode(frame, document_->sequence().frameRate));
  }
  // During a drag the handle belongs to the mouse; a late positionChanged would pull it back.
  if (!scrubber_->isSliderDown()) {
    const QSignalBlocker blocker(scrubber_);
    scrubber_->setValue(int(std::min<qint64>(frame, scrubber_->maximum())));
  }
}

void ViewerPanel::refreshDuration() {
  const Sequence& sequence = document_->sequence();
  const qint64 duration = sequence.duration();
  durationLabel_->setText(tr("/ %1").arg(formatTimecode(duration, sequence.frameRate)));
  const QSignalBlocker blocker(scrubber_);
  // The slider counts in int while frames are 64-bit, so a huge duration stops at the int maximum,
  // and an empty sequence still gets the range 0 to 1. Signals are blocked because a shorter range
  // can move the handle, which must not start a seek.
  scrubber_->setRange(0, int(std::clamp<qint64>(duration, 1, std::numeric_limits<int>::max())));
}

void ViewerPanel::jumpToTypedTimecode() {
  const qint64 frame = parseTimecode(timecodeEdit_->text(), document_->sequence().frameRate);
  // A negative result means no jump; the refresh below then replaces the typed text with the
  // current timecode.
  if (frame >= 0) controller_->seek(frame);
  // Must precede refreshPosition: the field still has focus here, and with the modified flag set
  // its text would be left as typed.
  timecodeEdit_->setModified(false);
  refreshPosition();
  timecodeEdit_->clearFocus();
  refreshPosition();
}

// Keeps the last edit point before the current frame, which relies on the points being in
// ascending order. With points 0, 40 and 90, frame 91 goes to 90 and frame 90 to 40; with no
// earlier point it goes to 0.
void ViewerPanel::previousCut() {
  const std::vector<qint64> points = ops::editPoints(document_->sequence());
  qint64 target = 0;
  for (qint64 point : points) {
    if (point < controller_->currentFrame) target = point;
  }
  controller_->seek(target);
}

// Takes the first point after the current frame, again relying on ascending order. Past the last
// point nothing happens.
void ViewerPanel::nextCut() {
  const std::vector<qint64> points = ops::editPoints(document_->sequence());
  for (qint64 point : points) {
    if (point > controller_->currentFrame) {
      controller_->seek(point);
      return;
    }
  }
}

void ViewerPanel::showSpeed(double speed) {
  // The list is searched without the sign, so reverse play at -2 selects 2x and only the tooltip
  // tells the direction. A speed that isn't in the list leaves the selection as it was.
  const int index = speedBox_->findData(std::abs(speed), Qt::UserRole, Qt::MatchExactly);
  if (index >= 0) speedBox_->setCurrentIndex(index);
  if (speed < 0) {
    speedBox_->setToolTip(tr("Playing in reverse at %1x").arg(-speed, 0, 'g'));
  } else {
    speedBox_->setToolTip(tr("Playback speed. Audio plays at 1x only."));
  }
}

void ViewerPanel::onSequenceChanged() {
  const Sequence& sequence = document_->sequence();
  // Called for any change to the sequence; the canvas ignores a size it already has, so ordinary
  // edits don't report a new viewport.
  canvas_->setFrameSize(QSize(sequence.width, sequence.height));
  refreshDuration();
  refreshPosition();
}

// Starts from all controls visible, so that widening the bar brings them back, then hides them in
// list order until the rest fits. The minimum is asked for again each time because hidden widgets
// no longer count: at a width of 700 and a minimum of 760, with 26 pixels freed per button, it
// falls to 734, 708 and 682, and three are hidden.
void ViewerPanel::fitBarControls() {
  for (QWidget* control : collapsible_) control->setVisible(true);
  for (QWidget* control : collapsible_) {
    if (bar_->width() >= bar_->layout()->minimumSize().width()) break;
    control->setVisible(false);
  }
}

bool ViewerPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar_ && event->type() == QEvent::Resize) fitBarControls();
  // The filter only watches; the event still goes on to the bar, whose layout needs the resize
  // too.
  return QWidget::eventFilter(watched, event);
}

}  // namespace kd

#include "moc_viewer_panel.cpp"
