/*
 * Builds the screen recording window, keeps its controls in step with the recording state, and
 * feeds microphone and system sound to the level meters and, while there is one, to the mixer.
 * Almost every decision rests on whether the dialog is busy: the screen engine is running or
 * countdownLeft_ is above zero. Idle and visible, it monitors the ticked sound sources; busy, the
 * settings are locked and sound capture is left alone. Microphone buffers arrive by signal on the
 * dialog's thread, whereas system sound arrives by callback and touches only atomics and the mixer
 * behind mixerMutex_.
 */
#include "record/ui/screen_record_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "playback/viewer/audio_meter.h"
#include "record/capture_source.h"
#include "record/recording_files.h"
#include "record/ui/recording_overlays.h"
#include "record/ui/stop_key.h"
#include "record/ui/teleprompter.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

const QString kCameraKey = QStringLiteral("record/camera");

// Raises the stored peak to the value; only ever raises it, whoever else writes at the same time.
void raisePeak(std::atomic<float>& peak, float value) {
  // A failed exchange loads the current value into seen, so the loop compares again with what is
  // really stored. With 0.3 stored and 0.5 offered, another writer's 0.6 in between ends the loop
  // and 0.6 stays. Relaxed order is enough because the peak guards no other data.
  float seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Finds the entry by the number stored as its data, not by its translated text; -1 tells the
// callers to leave the selection as it is.
int comboIndexOf(const QComboBox* box, int value) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemData(i).toInt() == value) return i;
  return -1;
}

}  // namespace

ScreenRecordDialog::ScreenRecordDialog(ProjectDocument* document, PlaybackController* playback,
                                       QWidget* parent)
    : QDialog(parent),
      document_(document),
      playback_(playback),
      screenEngine_(std::make_unique<CaptureEngine>()),
      cameraEngine_(std::make_unique<CaptureEngine>()),
      microphone_(new AudioInput(this)),
      systemSound_(std::make_unique<SystemSoundCapture>()) {
  setWindowTitle(kd::tr("Record Screen"));
  setMinimumWidth(480);
  auto* layout = new QVBoxLayout(this);
  form_ = new QFormLayout();
  layout->addLayout(form_);

  // The order matters from here on. Signals are connected only after every row and overlay exists,
  // so filling the boxes cannot call updateControls or start sound capture on a half-built dialog,
  // and connectControls can reach the control bar's buttons.
  QPushButton* selectButton = addSourceRows();
  addSoundRows();
  addCameraAndPrompterRows();
  addFinishRows();
  const QString keyText = addButtonRow(layout);
  addPreviewAndTakes(layout);
  createOverlays(keyText);
  connectControls(selectButton);

  if (!canCaptureScreen()) {
    // This lasts, because updateControls changes the start button's text but not whether it is
    // enabled.
    startButton_->setEnabled(false);
    setStatus(
        kd::tr("Screen recording is not available in this build of Kadrelino (FFmpeg avdevice is missing)."));
  }
  updateControls();
}

ScreenRecordDialog::~ScreenRecordDialog() {
  // Stopping below may emit signals of this dialog, and their receivers should not be called with
  // an object that is being destroyed.
  blockSignals(true);
  if (screenEngine_->isRunning()) stopRecording();
  stopAudio();
  stopKey_.reset();
  // These three are windows of their own, created without a parent, so Qt's parent and child
  // ownership does not delete them.
  delete controlBar_;
  delete frameOverlay_;
  delete prompterWindow_;
}

QPushButton* ScreenRecordDialog::addSourceRows() {
  sourceBox_ = new QComboBox(this);
  sourceBox_->setObjectName(QStringLiteral("recordSource"));
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Each entry's data is a QPoint used as a pair: x is the capture source, y the screen's position
  // in this list. Sizes are shown in device pixels, so a 1280 x 720 logical screen at ratio 1.5
  // reads 1920 x 1080.
  for (int i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    const double dpr = screens[i]->devicePixelRatio();
    sourceBox_->addItem(
        kd::tr("Screen %1 (%2 x %3)").arg(i + 1).arg(int(g.width() * dpr)).arg(int(g.height() * dpr)),
        QPoint(int(CaptureSource::Screen), i));
  }
  sourceBox_->addItem(kd::tr("Region"), QPoint(int(CaptureSource::Region), 0));
  form_->addRow(kd::tr("Record"), sourceBox_);

  regionRow_ = new QWidget(this);
  auto* regionLayout = new QHBoxLayout(regionRow_);
  regionLayout->setContentsMargins(0, 0, 0, 0);
  // The ranges also limit setRegion, since a spin box clamps what it is given: positions may be
  // negative, sizes may not, and nothing goes above 16384.
  const auto field = [this](const char* prefix, int minimum, int value, const char* name) {
    auto* box = new QSpinBox(regionRow_);
    box->setObjectName(QString::fromLatin1(name));
    box->setPrefix(QString::fromLatin1(prefix));
    box->setRange(minimum, 16384);
    box->setValue(value);
    return box;
  };
  regionX_ = field("x ", -16384, 0, "regionX");
  regionY_ = field("y ", -16384, 0, "regionY");
  regionW_ = field("w ", 0, 1280, "regionW");
  regionH_ = field("h ", 0, 720, "regionH");
  auto* selectButton = new QPushButton(kd::tr("Select Area..."), regionRow_);
  selectButton->setObjectName(QStringLiteral("recordSelectArea"));
  for (QWidget* w :
       {static_cast<QWidget*>(regionX_), static_cast<QWidget*>(regionY_), static_cast<QWidget*>(regionW_),
        static_cast<QWidget*>(regionH_), static_cast<QWidget*>(selectButton)})
    regionLayout->addWidget(w);
  form_->addRow(kd::tr("Region (px)"), regionRow_);

  // This build lists no windows, so the row never shows; it stays for the layout's rows.
  windowBox_ = new QComboBox(this);
  form_->addRow(kd::tr("Window"), windowBox_);

  fpsBox_ = new QComboBox(this);
  fpsBox_->setObjectName(QStringLiteral("recordFps"));
  for (const int fps : {24, 30, 60}) fpsBox_->addItem(kd::tr("%1 fps").arg(fps), fps);
  // Index 1 is 30 fps; reordering the list above changes the default.
  fpsBox_->setCurrentIndex(1);
  form_->addRow(kd::tr("Frame rate"), fpsBox_);

  cursorCheck_ = new QCheckBox(kd::tr("Show mouse cursor"), this);
  cursorCheck_->setObjectName(QStringLiteral("recordCursor"));
  cursorCheck_->setChecked(true);
  form_->addRow(QString(), cursorCheck_);
  return selectButton;
}

void ScreenRecordDialog::addSoundRows() {
  auto* micRow = new QHBoxLayout();
  micCheck_ = new QCheckBox(kd::tr("Microphone"), this);
  micCheck_->setObjectName(QStringLiteral("recordMicOn"));
  micBox_ = new QComboBox(this);
  micBox_->setObjectName(QStringLiteral("recordMicDevice"));
  for (const AudioInputDevice& device : audioInputDevices()) micBox_->addItem(device.name, device.id);
  // With no device the box stays empty (the rest of the dialog counts on that) and says why.
  micBox_->setPlaceholderText(kd::tr("No microphone found"));
  micMeter_ = new AudioMeter(this);
  micMeter_->setObjectName(QStringLiteral("recordMicMeter"));
  micMeter_->setFixedWidth(110);
  micMeter_->setToolTip(kd::tr("How loud the microphone is"));
  micRow->addWidget(micCheck_);
  micRow->addWidget(micBox_, 1);
  micRow->addWidget(micMeter_);
  form_->addRow(kd::tr("Audio"), micRow);

  auto* systemRow = new QHBoxLayout();
  systemCheck_ = new QCheckBox(kd::tr("System sound"), this);
  systemCheck_->setObjectName(QStringLiteral("recordSystemOn"));
  systemBox_ = new QComboBox(this);
  systemBox_->setObjectName(QStringLiteral("recordSystemDevice"));
  for (const AudioInputDevice& source : systemSoundSources()) {
    systemBox_->addItem(source.name, source.id);
    // The entry just added is the last one, hence count minus 1. If no source is marked as
    // default, the first one stays selected.
    if (source.isDefault) systemBox_->setCurrentIndex(systemBox_->count() - 1);
  }
  systemBox_->setPlaceholderText(kd::tr("None found"));
  const bool haveSystem = systemBox_->count() > 0;
  systemCheck_->setEnabled(haveSystem);
  // System sound starts ticked wherever a source exists, while the microphone has to be ticked by
  // the user.
  systemCheck_->setChecked(haveSystem);
  systemCheck_->setToolTip(haveSystem ? kd::tr("What the computer plays: videos, games, calls")
                                      : kd::tr("This computer offers no way to record its own sound."));
  systemMeter_ = new AudioMeter(this);
  systemMeter_->setObjectName(QStringLiteral("recordSystemMeter"));
  systemMeter_->setFixedWidth(110);
  systemMeter_->setToolTip(kd::tr("How loud the computer's sound is. Nothing moves while nothing plays."));
  systemRow->addWidget(systemCheck_);
  systemRow->addWidget(systemBox_, 1);
  systemRow->addWidget(systemMeter_);
  form_->addRow(QString(), systemRow);
}

void ScreenRecordDialog::addFinishRows() {
  countdownBox_ = new QComboBox(this);
  countdownBox_->setObjectName(QStringLiteral("recordCountdown"));
  countdownBox_->addItem(kd::tr("Off"), 0);
  countdownBox_->addItem(kd::tr("3 seconds"), 3);
  countdownBox_->addItem(kd::tr("5 seconds"), 5);
  // Index 1 is the 3 second countdown. The item data holds the seconds, with 0 for none, and
  // setCountdownSeconds searches by it.
  countdownBox_->setCurrentIndex(1);
  form_->addRow(kd::tr("Countdown"), countdownBox_);
  minimizeCheck_ = new QCheckBox(kd::tr("Minimize Kadrelino while recording"), this);
  minimizeCheck_->setObjectName(QStringLiteral("recordMinimize"));
  minimizeCheck_->setChecked(true);
  form_->addRow(QString(), minimizeCheck_);
  addToTimelineCheck_ = new QCheckBox(kd::tr("Add the recording to the timeline at the playhead"), this);
  addToTimelineCheck_->setObjectName(QStringLiteral("recordAddToTimeline"));
  addToTimelineCheck_->setChecked(true);
  form_->addRow(QString(), addToTimelineCheck_);
}

QString ScreenRecordDialog::addButtonRow(QVBoxLayout* layout) {
  auto* buttonRow = new QHBoxLayout();
  startButton_ = new QPushButton(kd::tr("Start Recording"), this);
  startButton_->setObjectName(QStringLiteral("recordStart"));
  startButton_->setProperty("primary", true);
  pauseButton_ = new QPushButton(kd::tr("Pause"), this);
  pauseButton_->setObjectName(QStringLiteral("recordPause"));
  timeLabel_ = new QLabel(QStringLiteral("00:00"), this);
  timeLabel_->setObjectName(QStringLiteral("recordTime"));
  timeLabel_->setFont(uiFont(14));
  buttonRow->addWidget(startButton_);
  buttonRow->addWidget(pauseButton_);
  buttonRow->addWidget(timeLabel_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);
  const QString keyText = screenStopKey().toString(QKeySequence::NativeText);
  stopKeyHint_ = new QLabel(kd::tr("While recording, %1 stops it from any program.").arg(keyText), this);
  stopKeyHint_->setObjectName(QStringLiteral("recordStopKeyHint"));
  stopKeyHint_->setProperty("role", QStringLiteral("muted"));
  // Only X11 lets the key be grabbed for the whole screen.
  stopKeyHint_->setVisible(GlobalStopKey::supported());
  layout->addWidget(stopKeyHint_);
  // Handed on to createOverlays, so the hint here and the bar's tooltip name the same key.
  return keyText;
}

void ScreenRecordDialog::addPreviewAndTakes(QVBoxLayout* layout) {
  previewLabel_ = new QLabel(this);
  previewLabel_->setObjectName(QStringLiteral("recordPreview"));
  previewLabel_->setFixedSize(240, 135);
  previewLabel_->setStyleSheet(QStringLiteral("background: #000; color: #8a8f98;"));
  previewLabel_->setAlignment(Qt::AlignCenter);
  previewLabel_->setWordWrap(true);
  previewLabel_->setText(kd::tr("The picture being recorded shows here."));  // not an empty black box
  layout->addWidget(previewLabel_, 0, Qt::AlignHCenter);
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("recordStatus"));
  statusLabel_->setWordWrap(true);
  statusLabel_->setTextFormat(Qt::PlainText);  // paths, device names and FFmpeg messages are not ours
  statusLabel_->setProperty("role", QStringLiteral("muted"));
  // Needs statusLabel_ from just above. The folder is only named here; recordingsFolder does not
  // create it.
  setStatus(kd::tr("Recordings are saved to %1").arg(QDir::toNativeSeparators(recordingsFolder(document_))));
  layout->addWidget(statusLabel_);
  layout->addWidget(new QLabel(kd::tr("Takes"), this));
  takesList_ = new QListWidget(this);
  takesList_->setObjectName(QStringLiteral("screenTakes"));
  takesList_->setMaximumHeight(90);
  layout->addWidget(takesList_);
}

void ScreenRecordDialog::createOverlays(const QString& keyText) {
  controlBar_ = new RecordingControlBar();
  controlBar_->setPaused(false);
  if (GlobalStopKey::supported()) controlBar_->setStopKeyText(keyText);
  frameOverlay_ = new RegionFrame();
  // The key's callback can outlive a check made earlier, so both lambdas hold a QPointer, which
  // turns null when the dialog is destroyed, rather than a bare pointer.
  QPointer<ScreenRecordDialog> self(this);
  stopKey_ = std::make_unique<GlobalStopKey>([self] {
    // Later, from the event loop: the stop releases the grab whose event is being read.
    QTimer::singleShot(0, self, [self] {
      if (self) self->stopRecording();
    });
  });
}

void ScreenRecordDialog::connectControls(QPushButton* selectButton) {
  connect(sourceBox_, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
  connect(selectButton, &QPushButton::clicked, this, &ScreenRecordDialog::selectArea);
  connect(startButton_, &QPushButton::clicked, this, &ScreenRecordDialog::onStartClicked);
  // A checked button means muted. Source 0 is the microphone and 1 the system sound, the same
  // numbers under which the two sound handlers push into the mixer and controlBarSoundToggle picks
  // its button.
  connect(controlBar_->microphoneButton, &QPushButton::toggled, this,
          [this](bool on) { setSourceMuted(0, on); });
  connect(controlBar_->systemSoundButton, &QPushButton::toggled, this,
          [this](bool on) { setSourceMuted(1, on); });
  connect(controlBar_->stopButton, &QPushButton::clicked, this, &ScreenRecordDialog::stopRecording);
  connect(controlBar_->pauseButton, &QPushButton::clicked, this, &ScreenRecordDialog::togglePause);
  connect(pauseButton_, &QPushButton::clicked, this, &ScreenRecordDialog::togglePause);
  connect(microphone_, &AudioInput::pcmAvailable, this, &ScreenRecordDialog::onMicrophonePcm);
  connect(micCheck_, &QCheckBox::toggled, this, &ScreenRecordDialog::onSoundToggled);
  connect(systemCheck_, &QCheckBox::toggled, this, &ScreenRecordDialog::onSoundToggled);
  connect(micBox_, &QComboBox::currentIndexChanged, this, &ScreenRecordDialog::onSoundDeviceChanged);
  connect(systemBox_, &QComboBox::currentIndexChanged, this, &ScreenRecordDialog::onSoundDeviceChanged);
  // Only the intervals and slots are set here; no timer runs yet. The meters refresh 25 times a
  // second, sound is pumped every 20 ms, the countdown ticks once a second and the status four
  // times a second.
  meterTimer_.setInterval(40);
  connect(&meterTimer_, &QTimer::timeout, this, &ScreenRecordDialog::updateMeters);
  audioTimer_.setInterval(20);
  connect(&audioTimer_, &QTimer::timeout, this, [this] { pumpAudio(false); });
  countdownTimer_.setInterval(1000);
  connect(&countdownTimer_, &QTimer::timeout, this, &ScreenRecordDialog::onCountdownTick);
  statusTimer_.setInterval(250);
  connect(&statusTimer_, &QTimer::timeout, this, &ScreenRecordDialog::onStatusTick);
}

void ScreenRecordDialog::addCameraAndPrompterRows() {
  cameraCheck_ = new QCheckBox(kd::tr("Camera"), this);
  cameraCheck_->setObjectName(QStringLiteral("recordCameraOn"));
  cameraCheck_->setToolTip(kd::tr(
      "Records the camera into a file of its own. It goes onto the timeline in the bottom-right corner over "
      "the screen, where you can move and size it."));
  cameraBox_ = new QComboBox(this);
  cameraBox_->setObjectName(QStringLiteral("recordCamera"));
  const QString remembered = QSettings().value(kCameraKey).toString();
  for (const QString& device : cameraDevices()) {
    cameraBox_->addItem(device, device);
    // A remembered camera that is not connected now simply matches nothing, and the first entry
    // stays selected.
    if (device == remembered) cameraBox_->setCurrentIndex(cameraBox_->count() - 1);
  }
  // The placeholder carries an empty device string. That emptiness, not the text, is what the
  // tooltip, updateControls, setCamera and rememberCamera test for.
  if (cameraBox_->count() == 0) cameraBox_->addItem(kd::tr("No camera found"), QString());
  const auto cameraTip = [this] {
    cameraBox_->setToolTip(
        cameraBox_->currentData().toString().isEmpty()
            ? kd::tr("Connect a webcam or start a phone's camera app, then open this window again.")
            : QString());
  };
  // Called once by hand, since the connection below reports only later changes and the box is
  // already filled.
  cameraTip();
  connect(cameraBox_, &QComboBox::currentIndexChanged, this, cameraTip);
  auto* cameraRow = new QHBoxLayout();
  cameraRow->addWidget(cameraCheck_);
  cameraRow->addWidget(cameraBox_, 1);
  form_->addRow(kd::tr("Picture"), cameraRow);
  // activated fires for the user's own choice and not for setCurrentIndex, so a camera chosen
  // through setCamera does not replace the remembered one.
  connect(cameraBox_, &QComboBox::activated, this, &ScreenRecordDialog::rememberCamera);

  prompterWindow_ = new Teleprompter();
  connect(prompterWindow_, &Teleprompter::wordsPerMinuteChanged, this,
          [](int wpm) { setPrompterWordsPerMinute(wpm); });
  prompterCheck_ = new QCheckBox(kd::tr("Teleprompter"), this);
  prompterCheck_->setObjectName(QStringLiteral("recordPrompterOn"));
  prompterCheck_->setToolTip(kd::tr("Shows a text to read at the top of the screen while recording."));
  prompterTextButton_ = new QPushButton(kd::tr("Text..."), this);
  prompterTextButton_->setObjectName(QStringLiteral("recordPrompterText"));
  auto* prompterRow = new QHBoxLayout();
  prompterRow->addWidget(prompterCheck_);
  prompterRow->addWidget(prompterTextButton_);
  prompterRow->addStretch(1);
  form_->addRow(QString(), prompterRow);
  connect(prompterTextButton_, &QPushButton::clicked, this, &ScreenRecordDialog::onPrompterTextClicked);
  // clicked rather than toggled: the slot unticks the box itself, and setTeleprompterOn must be
  // able to set it without opening the text editor.
  connect(prompterCheck_, &QCheckBox::clicked, this, &ScreenRecordDialog::onPrompterClicked);
}

bool ScreenRecordDialog::isRecording() const {
  return screenEngine_->isRunning();
}

bool ScreenRecordDialog::isPaused() const {
  return screenEngine_->isRunning() && screenEngine_->isPaused();
}

void ScreenRecordDialog::updateControls() {
  // Counting down is as busy as recording: settings changed in those seconds would no longer match
  // what is about to start.
  const bool busy = screenEngine_->isRunning() || countdownLeft_ > 0;
  const int kind = sourceBox_->currentData().toPoint().x();
  // Hides the label together with the field. The kind is the x half of the pair stored by
  // addSourceRows.
  form_->setRowVisible(regionRow_, kind == int(CaptureSource::Region));
  form_->setRowVisible(windowBox_, kind == int(CaptureSource::Window));
  if (countdownLeft_ > 0)
    startButton_->setText(kd::tr("Cancel (%1)").arg(countdownLeft_));
  else
    startButton_->setText(screenEngine_->isRunning() ? kd::tr("Stop Recording") : kd::tr("Start Recording"));
  // Pausing makes sense only once the engine runs, so the button stays hidden during the
  // countdown, when the start button serves as Cancel.
  pauseButton_->setVisible(screenEngine_->isRunning());
  pauseButton_->setText(isPaused() ? kd::tr("Resume") : kd::tr("Pause"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{sourceBox_, regionRow_, windowBox_, fpsBox_, cursorCheck_, micBox_,
                                       systemBox_, countdownBox_, prompterCheck_, prompterTextButton_})
    w->setEnabled(!busy);
  // Being idle is not enough for these: a sound source or camera also needs a device behind it, or
  // ticking it would promise a track that cannot be recorded.
  micCheck_->setEnabled(!busy && micBox_->count() > 0);
  micCheck_->setToolTip(micBox_->count() > 0 ? QString() : kd::tr("No microphone was found."));
  systemCheck_->setEnabled(!busy && systemBox_->count() > 0);
  const bool haveCamera = !cameraBox_->currentData().toString().isEmpty();
  cameraCheck_->setEnabled(!busy && haveCamera);
  cameraBox_->setEnabled(!busy && haveCamera);
  // While busy the label is left alone, so refreshing the controls in the middle of a take does
  // not wipe the running time.
  if (!busy) timeLabel_->setText(QStringLiteral("00:00"));
}

void ScreenRecordDialog::setSource(int kind) {
  // Takes the first entry of that kind, so asking for a screen selects the first screen. A kind
  // without an entry changes nothing.
  for (int i = 0; i < sourceBox_->count(); ++i)
    if (sourceBox_->itemData(i).toPoint().x() == kind) {
      sourceBox_->setCurrentIndex(i);
      return;
    }
}

void ScreenRecordDialog::setRegion(const QRect& rect) {
  regionX_->setValue(rect.left());
  regionY_->setValue(rect.top());
  // QRect's right edge is the last pixel inside, hence the + 1: left 100 and right 739 make a
  // width of 640.
  regionW_->setValue(rect.right() - rect.left() + 1);
  regionH_->setValue(rect.bottom() - rect.top() + 1);
}

void ScreenRecordDialog::setFrameRate(int fps) {
  const int index = comboIndexOf(fpsBox_, fps);
  // A rate that is not offered, such as 25, leaves the current choice.
  if (index >= 0) fpsBox_->setCurrentIndex(index);
}

void ScreenRecordDialog::setMicrophoneOn(bool on) {
  micCheck_->setChecked(on);
}

void ScreenRecordDialog::setSystemSoundOn(bool on) {
  // setChecked also works on a disabled box, so without the count a computer with no source could
  // end up with system sound ticked.
  systemCheck_->setChecked(on && systemBox_->count() > 0);
}

bool ScreenRecordDialog::hasSystemSound() const {
  return systemBox_->count() > 0;
}

void ScreenRecordDialog::setCountdownSeconds(int seconds) {
  const int index = comboIndexOf(countdownBox_, seconds);
  if (index >= 0) countdownBox_->setCurrentIndex(index);
}

void ScreenRecordDialog::setMinimizeWhileRecording(bool on) {
  minimizeCheck_->setChecked(on);
}

void ScreenRecordDialog::setCamera(const QString& device, const QString& inputFormat) {
  if (device.isEmpty()) {
    cameraCheck_->setChecked(false);
    return;
  }
  // A device name goes to FFmpeg as a file name: only what the device layer listed, or what a test
  // admitted for its own input format.
  const bool real = inputFormat.isEmpty() || inputFormat == QLatin1String("v4l2");
  // A refused device returns without touching the box or the tick, so the earlier camera choice
  // stays in force.
  if (real ? !cameraDevices().contains(device) : !captureInputFormatAdmitted(inputFormat)) return;
  cameraInputFormat_ = real ? QString() : inputFormat;
  int index = cameraBox_->findData(device);
  if (index < 0) {
    // The placeholder goes before the first real entry is added; an existing list of cameras is
    // kept and only extended.
    if (cameraBox_->currentData().toString().isEmpty()) cameraBox_->clear();
    cameraBox_->addItem(device, device);
    index = cameraBox_->count() - 1;
  }
  cameraBox_->setCurrentIndex(index);
  cameraCheck_->setChecked(true);
  updateControls();
}

void ScreenRecordDialog::setTeleprompterOn(bool on) {
  prompterCheck_->setChecked(on);
}

QAbstractButton* ScreenRecordDialog::controlBarSoundToggle(int source) const {
  return source == 0 ? controlBar_->microphoneButton : controlBar_->systemSoundButton;
}

QWidget* ScreenRecordDialog::regionFrame() const {
  return frameOverlay_;
}

QWidget* ScreenRecordDialog::controlBar() const {
  return controlBar_;
}

void ScreenRecordDialog::rememberCamera() {
  const QString device = cameraBox_->currentData().toString();
  // Only listed entries are stored: the placeholder has no device.
  if (!device.isEmpty()) QSettings().setValue(kCameraKey, device);
}

void ScreenRecordDialog::onPrompterTextClicked() {
  // Cancelling the editor leaves the tick as it was. Accepting sets it by the text, so text of
  // nothing but spaces unticks the box.
  if (editTeleprompterText(this)) prompterCheck_->setChecked(!prompterText().trimmed().isEmpty());
}

void ScreenRecordDialog::onPrompterClicked() {
  // Ticking the box with no text opens the editor first, and cancelling that undoes the tick. The
  // check after it covers an editor accepted with blank text; together they keep the box from
  // staying ticked with nothing to show.
  if (prompterCheck_->isChecked() && prompterText().trimmed().isEmpty() && !editTeleprompterText(this))
    prompterCheck_->setChecked(false);
  if (prompterText().trimmed().isEmpty()) prompterCheck_->setChecked(false);
}

QScreen* ScreenRecordDialog::targetScreen() const {
  // The native window handle is null until the dialog has been shown or otherwise given a window;
  // the primary screen stands in until then.
  const QWindow* native = windowHandle();
  QScreen* screen = native ? native->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

void ScreenRecordDialog::selectArea() {
  // No pointer is kept because the selector deletes itself after reporting. The target screen is
  // read before hide(), while the dialog is still on it.
  auto* selector = new RegionSelector(targetScreen());
  selector->setObjectName(QStringLiteral("regionSelector"));
  QPointer<ScreenRecordDialog> self(this);
  selector->onSelected = [self](const QRect& rect) {
    if (self) self->onAreaSelected(rect);
  };
  // Takes the dialog out of the picture being selected. When idle this also stops sound monitoring
  // through hideEvent, and the show() in onAreaSelected starts it again.
  hide();
  selector->showFullScreen();
  selector->activateWindow();
}

void ScreenRecordDialog::onAreaSelected(const QRect& rect) {
  show();
  // The dialog comes back even when the selection is dropped. Right minus left is one less than
  // the width, so 16 pixels is the smallest side accepted. A cancelled selection is a null
  // rectangle, whose difference is -1, and it ends here as well.
  if (rect.right() - rect.left() < 15 || rect.bottom() - rect.top() < 15) return;
  setSource(int(CaptureSource::Region));
  setRegion(rect);
}

void ScreenRecordDialog::startMonitoring() {
  // Calling this again is harmless: a source that already runs is left running, and one that is
  // unticked is stopped. A start that fails does not hold up the other source; its message goes
  // into that meter's tooltip.
  if (micCheck_->isChecked() && micBox_->count() > 0 && !microphone_->isRunning()) {
    QString error;
    if (!microphone_->start(micBox_->currentData().toByteArray(), &error)) micMeter_->setToolTip(error);
  } else if (!micCheck_->isChecked()) {
    microphone_->stop();
  }
  if (systemCheck_->isChecked() && systemBox_->count() > 0 && !systemSound_->isRunning()) {
    QString error;
    if (!systemSound_->start(
            systemBox_->currentData().toByteArray(),
            [this](const float* frames, int count, int rate) { onSystemSound(frames, count, rate); }, &error))
      systemMeter_->setToolTip(error);
  } else if (!systemCheck_->isChecked()) {
    systemSound_->stop();
  }
  meterTimer_.start();
}

void ScreenRecordDialog::stopMonitoring() {
  microphone_->stop();
  systemSound_->stop();
}

void ScreenRecordDialog::onMicrophonePcm(const QByteArray& data) {
  const PcmFormat format = microphone_->format();
  const int frameBytes = pcmBytesPerFrame(format);
  // Guards the division below against a format without a frame size.
  if (frameBytes <= 0) return;
  // Rounds down to whole frames: with 4 bytes per frame, 1026 bytes give 1024, which is 256
  // frames.
  const qint64 whole = data.size() / frameBytes * frameBytes;
  const std::vector<float> frames = toStereoFloat(data.constData(), whole, format);
  const PeakLevels peaks = peakLevels(frames);
  // Peaks add up until updateMeters collects them, so a short loud buffer between two refreshes
  // still shows. These are plain floats because both methods run on the dialog's thread.
  micPeakLeft_ = std::max(micPeakLeft_, peaks.left);
  micPeakRight_ = std::max(micPeakRight_, peaks.right);
  // The lock covers the null test as well as the push, so the mixer cannot be taken away in
  // between by code that holds the same mutex. With no mixer the sound has served the meters only.
  const std::lock_guard<std::mutex> lock(mixerMutex_);
  if (mixer_) mixer_->push(0, frames.data(), int(frames.size() / 2), format.sampleRate);
}

void ScreenRecordDialog::onSystemSound(const float* frames, int count, int sampleRate) {
  float left = 0;
  float right = 0;
  // Samples are interleaved, left at 2i and right at 2i + 1. The buffer's own maximum is found in
  // locals first, so the shared atomics are touched once per buffer and not once per sample.
  for (int i = 0; i < count; ++i) {
    left = std::max(left, std::fabs(frames[2 * i]));
    right = std::max(right, std::fabs(frames[2 * i + 1]));
  }
  raisePeak(systemPeakLeft_, left);
  raisePeak(systemPeakRight_, right);
  const std::lock_guard<std::mutex> lock(mixerMutex_);
  // count is in frames, not samples, as in the microphone's push, which halves the size of its
  // vector.
  if (mixer_) mixer_->push(1, frames, count, sampleRate);
}

void ScreenRecordDialog::updateMeters() {
  float micLeft = 0;
  float micRight = 0;
  if (microphone_->isRunning()) {
    micLeft = micPeakLeft_;
    micRight = micPeakRight_;
    // Clearing after reading makes each refresh show the loudest moment since the last one:
    // buffers peaking at 0.2, 0.7 and 0.4 give 0.7, and the next refresh starts from zero.
    micPeakLeft_ = micPeakRight_ = 0;
  }
  float systemLeft = 0;
  float systemRight = 0;
  if (systemSound_->isRunning()) {
    // exchange reads and clears in one step. With a separate load and store, a peak raised between
    // the two would be lost.
    systemLeft = systemPeakLeft_.exchange(0);
    systemRight = systemPeakRight_.exchange(0);
  }
  // A source that is not running reports zeros, so its meter falls back instead of freezing at the
  // last level.
  micMeter_->setLevels(micLeft, micRight, std::max(micLeft, micRight) >= 0.999f);
  systemMeter_->setLevels(systemLeft, systemRight, std::max(systemLeft, systemRight) >= 0.999f);
}

void ScreenRecordDialog::onSoundToggled() {
  // Hidden, the dialog starts nothing, and showEvent picks up the ticks later. While busy, sound
  // belongs to the recording and must not be restarted here.
  if (screenEngine_->isRunning() || countdownLeft_ > 0 || !isVisible()) return;
  startMonitoring();
}

void ScreenRecordDialog::onSoundDeviceChanged() {
  if (screenEngine_->isRunning() || countdownLeft_ > 0 || !isVisible()) return;
  // The stop is needed because startMonitoring skips a source that is already running and would
  // stay on the old device.
  stopMonitoring();
  startMonitoring();
}

void ScreenRecordDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!screenEngine_->isRunning() && countdownLeft_ == 0) startMonitoring();
}

void ScreenRecordDialog::hideEvent(QHideEvent* event) {
  // Hiding ends capture only when idle. A recording or a countdown goes on with the dialog out of
  // sight, so its sound and meters must keep running.
  if (!screenEngine_->isRunning() && countdownLeft_ == 0) {
    stopMonitoring();
    meterTimer_.stop();
  }
  QDialog::hideEvent(event);
}

void ScreenRecordDialog::closeEvent(QCloseEvent* event) {
  // A countdown counts as well: otherwise closing the window would leave it ticking towards a
  // recording with no dialog on screen.
  if (screenEngine_->isRunning() || countdownLeft_ > 0) stopRecording();
  QDialog::closeEvent(event);
}

void ScreenRecordDialog::setStatus(const QString& text) {
  statusLabel_->setText(text);
}

}  // namespace kd

#include "moc_screen_record_dialog.cpp"
