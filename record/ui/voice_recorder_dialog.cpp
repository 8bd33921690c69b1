/*
 * Records voice-over takes from a microphone into WAV files and announces each kept take with the
 * place it should have on the timeline. While the input runs, onPcm() gets its sound: with no take
 * open it only drives the level meter, otherwise the sound also goes to the recorder and the
 * loudness measure. A take goes from beginTake() through an optional countdown to
 * startRecording(), and every way of ending it leads to stopTake(). Whether the recorder is open
 * and how far countdown_ has run make up the state, from which updateControls() sets the widgets,
 * so it must follow each change of either.
 */
#include "record/ui/voice_recorder_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "audio/loudness.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "playback/viewer/audio_meter.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// "01:05.3": minutes of at least two digits, the seconds of the minute with one decimal.
QString takeTime(qint64 durationUs) {
  const double seconds = double(durationUs) / 1e6;
  const qint64 minutes = qint64(seconds / 60.0);
  return QStringLiteral("%1:%2")
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds - double(minutes) * 60.0, 4, 'f', 1, QLatin1Char('0'));
}

}  // namespace

VoiceRecorderDialog::VoiceRecorderDialog(ProjectDocument* document, PlaybackController* playback, QWidget* parent)
    : QDialog(parent), document_(document), playback_(playback), input_(new AudioInput(this)),
      countdownTimer_(new QTimer(this)) {
  setWindowTitle(kd::tr("Record Voice-over"));
  setMinimumWidth(460);
  countdownTimer_->setInterval(1000);

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  layout->addLayout(form);

  // The order matters: refreshDevices() and updateControls() touch widgets from both areas, so all
  // of them must exist first. The microphone is not opened here but when the window is shown.
  QPushButton* refresh = addChoiceRows(form);
  addTakeArea(layout);
  connectControls(refresh);
  refreshDevices();
  updateControls();
}

VoiceRecorderDialog::~VoiceRecorderDialog() {
  // The main window may be half destroyed by now: finish the file, but tell nobody.
  blockSignals(true);
  stopTake();
  input_->stop();
}

// Returns the Refresh button, which no member keeps, so that the constructor can pass it to
// connectControls().
QPushButton* VoiceRecorderDialog::addChoiceRows(QFormLayout* form) {
  auto* micRow = new QHBoxLayout();
  microphone_ = new QComboBox(this);
  microphone_->setAccessibleName(kd::tr("Microphone"));
  auto* refresh = new QPushButton(kd::tr("Refresh"), this);
  micRow->addWidget(microphone_, 1);
  micRow->addWidget(refresh);
  form->addRow(kd::tr("Microphone"), micRow);

  meter_ = new AudioMeter(this);
  meter_->setFixedHeight(16);
  meter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  meter_->setToolTip(kd::tr("Input level (peak). The red light marks clipping; click to reset."));
  form->addRow(kd::tr("Input level"), meter_);

  countdownChoice_ = new QComboBox(this);
  // The item data holds the seconds beginTake() counts down from; 0 starts the take at once.
  countdownChoice_->addItem(kd::tr("Off"), 0);
  countdownChoice_->addItem(kd::tr("3 seconds"), 3);
  countdownChoice_->addItem(kd::tr("5 seconds"), 5);
  countdownChoice_->setCurrentIndex(1);
  form->addRow(kd::tr("Countdown"), countdownChoice_);

  addToTimeline_ = new QCheckBox(kd::tr("Add each take to the timeline at the playhead"), this);
  addToTimeline_->setObjectName(QStringLiteral("voiceAddToTimeline"));
  addToTimeline_->setChecked(true);
  form->addRow(addToTimeline_);
  removeNoise_ = new QCheckBox(kd::tr("Remove background noise (hiss, hum, room tone)"), this);
  removeNoise_->setObjectName(QStringLiteral("voiceRemoveNoise"));
  form->addRow(removeNoise_);
  evenLoudness_ = new QCheckBox(kd::tr("Bring every take to the same loudness (-16 LUFS, as podcasts)"), this);
  evenLoudness_->setObjectName(QStringLiteral("voiceEvenLoudness"));
  form->addRow(evenLoudness_);
  // Created without a text, because updateControls() writes one that depends on whether punch-in
  // is possible.
  punchInSwitch_ = new QCheckBox(this);
  punchInSwitch_->setObjectName(QStringLiteral("voicePunchIn"));
  form->addRow(punchInSwitch_);
  return refresh;
}

void VoiceRecorderDialog::addTakeArea(QVBoxLayout* layout) {
  auto* buttonRow = new QHBoxLayout();
  recordButton_ = new QPushButton(kd::tr("Record"), this);
  recordButton_->setObjectName(QStringLiteral("voiceRecord"));
  recordButton_->setProperty("primary", true);
  timeLabel_ = new QLabel(QStringLiteral("00:00.0"), this);
  timeLabel_->setFont(uiFont(14));
  buttonRow->addWidget(recordButton_);
  buttonRow->addWidget(timeLabel_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("voiceStatus"));
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);  // device names and paths are not ours
  status_->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(status_);
  layout->addWidget(new QLabel(kd::tr("Takes"), this));
  takesList_ = new QListWidget(this);
  takesList_->setObjectName(QStringLiteral("voiceTakes"));
  takesList_->setMinimumHeight(110);
  layout->addWidget(takesList_, 1);
  auto* savedTo = new QLabel(
      kd::tr("Saved to %1").arg(QDir::toNativeSeparators(recordingsFolder(document_))), this);
  savedTo->setTextFormat(Qt::PlainText);
  savedTo->setWordWrap(true);
  savedTo->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(savedTo);
}

void VoiceRecorderDialog::connectControls(QPushButton* refresh) {
  connect(addToTimeline_, &QCheckBox::toggled, this, [this] { updateControls(); });
  // The list is rebuilt first, so that monitoring starts on the device selected afterwards.
  connect(refresh, &QPushButton::clicked, this, [this] {
    refreshDevices();
    startMonitoring();
  });
  // activated comes only from a choice by the user. Selecting an entry in refreshDevices()
  // therefore does not restart the input.
  connect(microphone_, &QComboBox::activated, this, [this] { startMonitoring(); });
  connect(recordButton_, &QPushButton::clicked, this, [this] { onRecordClicked(); });
  connect(input_, &AudioInput::pcmAvailable, this, &VoiceRecorderDialog::onPcm);
  connect(input_, &AudioInput::failed, this, &VoiceRecorderDialog::onInputFailed);
  connect(countdownTimer_, &QTimer::timeout, this, [this] { onCountdownTick(); });
  // In and Out set on the timeline while the window is open change what punch-in offers.
  connect(document_, &ProjectDocument::sequenceChanged, this, [this] { updateControls(); });
}

// Only the lengths offered in the list can be set, 0, 3 and 5; for others findData() gives -1 and
// the choice stays.
void VoiceRecorderDialog::setCountdownSeconds(int seconds) {
  const int index = countdownChoice_->findData(seconds);
  if (index >= 0) countdownChoice_->setCurrentIndex(index);
}
void VoiceRecorderDialog::setRemoveNoise(bool on) { removeNoise_->setChecked(on); }
void VoiceRecorderDialog::setEvenLoudness(bool on) { evenLoudness_->setChecked(on); }
void VoiceRecorderDialog::setPunchIn(bool on) { punchInSwitch_->setChecked(on); }

// Punch-in fills a range of the timeline, so it needs takes to be added there and an In that is
// not negative and lies before Out. The switch may stay checked while this is false, which is why
// beginTake() asks for both.
bool VoiceRecorderDialog::canPunchIn() const {
  const Sequence& sequence = document_->sequence();
  return addToTimeline_->isChecked() && sequence.inPoint >= 0 && sequence.inPoint < sequence.outPoint;
}

void VoiceRecorderDialog::setStatus(const QString& text) { status_->setText(text); }

void VoiceRecorderDialog::updateControls() {
  const bool recording = recorder_.isOpen();
  const bool idle = !recording && countdown_ <= 0;
  if (canPunchIn()) {
    punchInSwitch_->setEnabled(idle);
    punchInSwitch_->setText(kd::tr("Record from In to Out (punch-in), 2 s lead-in"));
  } else {
    punchInSwitch_->setEnabled(false);
    punchInSwitch_->setText(kd::tr("Punch-in: set In and Out on the timeline first (I and O)"));
  }
  removeNoise_->setEnabled(idle && addToTimeline_->isChecked());
  evenLoudness_->setEnabled(idle && addToTimeline_->isChecked());
  if (countdown_ > 0 && !recording)
    recordButton_->setText(kd::tr("Cancel (%1)").arg(countdown_));
  else
    recordButton_->setText(recording ? kd::tr("Stop") : kd::tr("Record"));
  // During a countdown or a take the button must work whatever the input does, since it is the way
  // to cancel or stop. When idle it needs a running input, as beginTake() would refuse without
  // one.
  if (!idle) {
    recordButton_->setEnabled(true);
    microphone_->setEnabled(false);
    countdownChoice_->setEnabled(false);
  } else {
    recordButton_->setEnabled(input_->isRunning());
    microphone_->setEnabled(true);
    countdownChoice_->setEnabled(true);
    timeLabel_->setText(QStringLiteral("00:00.0"));
  }
}

void VoiceRecorderDialog::refreshDevices() {
  // The chosen device is remembered by its id, as its index can change when devices come and go.
  // The default is selected only if nothing was chosen before; if the remembered device has gone,
  // select stays -1 and the combo box keeps the entry it picked itself.
  const QByteArray remembered = microphone_->currentData().toByteArray();
  microphone_->clear();
  int select = -1;
  const QList<AudioInputDevice> devices = audioInputDevices();
  for (const AudioInputDevice& device : devices) {
    microphone_->addItem(device.isDefault ? kd::tr("%1 (default)").arg(device.name) : device.name, device.id);
    const int index = microphone_->count() - 1;
    if (device.isDefault && remembered.isEmpty()) select = index;
    if (!remembered.isEmpty() && device.id == remembered) select = index;
  }
  if (select >= 0) microphone_->setCurrentIndex(select);
  updateControls();
}

void VoiceRecorderDialog::startMonitoring() {
  // Refresh stays enabled during a take, and starting the input anew would disturb the recording,
  // so nothing is done then.
  if (recorder_.isOpen()) return;
  if (microphone_->count() == 0) {
    setStatus(kd::tr("No microphone was found. Connect one, allow microphone access in the system settings, then "
                     "press Refresh."));
    updateControls();
    return;
  }
  QString error;
  if (input_->start(microphone_->currentData().toByteArray(), &error))
    setStatus(kd::tr("Monitoring %1. Speak to check the level; aim for peaks below the red zone.").arg(input_->deviceName()));
  else
    setStatus(error);
  updateControls();
}

void VoiceRecorderDialog::onPcm(const QByteArray& data) {
  PeakLevels levels;
  if (recorder_.isOpen()) {
    levels = recorder_.addPcm(data.constData(), data.size());
    // The measure takes whole frames only, so a partial one at the end is cut off: with 4-byte
    // frames, 1026 bytes become 1024. A frame size of 0 would divide by zero and is skipped.
    const int frameBytes = pcmBytesPerFrame(input_->format());
    if (loudness_ && frameBytes > 0) {
      const std::vector<float> frames =
          toStereoFloat(data.constData(), data.size() / frameBytes * frameBytes, input_->format());
      // The samples are left and right in turn, so half their number is the count of frames.
      loudness_->addSamples(frames.data(), int(frames.size() / 2));
    }
    timeLabel_->setText(takeTime(recorder_.durationUs()));
    // The warning is shown once a take; startRecording() clears the flag.
    if (levels.clipped && !clipWarned_) {
      clipWarned_ = true;
      setStatus(kd::tr("Clipping! The input is too loud; lower the microphone gain."));
    }
    // The file stopped taking sound (a full disk, the largest WAV size): the take ends here and is kept
    // up to what reached the disk.
    const WavStop stopped = recorder_.stopReason();
    if (stopped != WavStop::None) {
      // The length is read before stopTake() finishes the recorder, and the reason is written
      // after it, because stopTake() sets a status of its own that would replace it.
      const qint64 savedUs = recorder_.durationUs();
      stopTake();
      setStatus(stopped == WavStop::DiskFull
                    ? kd::tr("The disk is full: the take was saved up to %1.").arg(formatDuration(savedUs))
                    : kd::tr("The take reached the longest length a WAV file can hold and was saved."));
    }
  } else {
    const int frameBytes = pcmBytesPerFrame(input_->format());
    if (frameBytes > 0)
      levels = peakLevels(toStereoFloat(data.constData(), data.size() / frameBytes * frameBytes, input_->format()));
  }
  meter_->setLevels(levels.left, levels.right, levels.clipped);
}

void VoiceRecorderDialog::onRecordClicked() {
  // One button serves for three actions: it starts a take, cancels a countdown and stops a
  // recording.
  if (recorder_.isOpen() || countdown_ > 0)
    stopTake();
  else
    beginTake();
}

void VoiceRecorderDialog::beginTake() {
  if (!input_->isRunning()) {
    setStatus(kd::tr("Select a working microphone first."));
    return;
  }
  playback_->pause();
  // The playhead is noted now, so moving it during the countdown or the take does not change where
  // the take goes.
  takeFrame_ = playback_->currentFrame;
  const Sequence& sequence = document_->sequence();
  if (punchInSwitch_->isChecked() && canPunchIn()) {
    punchIn_ = true;
    // In and Out are copied, so changing them on the timeline during the take does not move its
    // end or its place.
    punchInFrame_ = sequence.inPoint;
    punchOutFrame_ = sequence.outPoint;
    const FrameRate rate = sequence.frameRate;
    // Two seconds in frames: at 30000/1001 a second that is 59.94, rounded to 60. With In at 100
    // playback starts at 40; with In at 30 it starts at 0 and the lead-in is only 30 frames long.
    const qint64 leadIn = std::llround(2.0 * double(rate.num) / double(std::max(1, rate.den)));
    takeFrame_ = std::max<qint64>(0, sequence.inPoint - leadIn);
    playback_->seek(takeFrame_);
  } else {
    punchIn_ = false;
  }
  countdown_ = countdownChoice_->currentData().toInt();
  if (countdown_ <= 0)
    startRecording();
  else
    countdownTimer_->start();
  updateControls();
}

void VoiceRecorderDialog::onCountdownTick() {
  // With 3 seconds chosen the ticks leave 2, 1 and 0, so recording starts on the third. The timer
  // is stopped first, or it would go on ticking during the take.
  --countdown_;
  if (countdown_ <= 0) {
    countdownTimer_->stop();
    countdown_ = 0;
    startRecording();
  }
  updateControls();
}

void VoiceRecorderDialog::startRecording() {
  const QString folder = recordingsFolder(document_);
  QString path;
  QString error;
  bool opened = false;
  // The name was free when chosen; another writer may take it before the exclusive create, so the
  // next free number is tried then.
  for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
    path = recordingFileName(folder, QStringLiteral("voice"), QStringLiteral("wav"));
    opened = recorder_.open(path, input_->format(), &error);
    // If opening failed and there is no file of that name, the name was not the problem, and
    // another number would fail in the same way.
    if (!opened && !QFileInfo::exists(path)) break;
  }
  if (!opened) {
    punchIn_ = false;
    setStatus(error);
    updateControls();
    return;
  }
  clipWarned_ = false;
  // A new meter for each take, so the loudness of earlier ones does not count in its gain.
  loudness_ = std::make_unique<LoudnessMeter>(input_->format().sampleRate);
  setStatus(kd::tr("Recording to %1").arg(QFileInfo(path).fileName()));
  if (punchIn_) {
    setStatus(kd::tr("Recording from In to Out. Wear headphones, so the microphone does not take up the playback."));
    // Playback is followed only during a punch-in take; the connections are kept in a list for
    // stopTake() to undo. They are made before play(), so no position after the start is missed.
    punchConnections_.append(
        connect(playback_, &PlaybackController::positionChanged, this, &VoiceRecorderDialog::onPlaybackPosition));
    punchConnections_.append(
        connect(playback_, &PlaybackController::playingChanged, this, &VoiceRecorderDialog::onPlayingChanged));
    playback_->play();
  }
  updateControls();
}

// Frames can be skipped in playback, so reaching or passing Out ends the take, not only an exact
// match.
void VoiceRecorderDialog::onPlaybackPosition(qlonglong frame) {
  if (frame >= punchOutFrame_) stopTake();
}

// Playback that stops before Out, for instance because the user pauses it, ends the take as well.
void VoiceRecorderDialog::onPlayingChanged(bool playing) {
  if (!playing) stopTake();
}

// Ends whatever is going on and can be called at any time. A countdown is cancelled without a
// file, an open recording is finished and then kept or discarded, and when idle nothing happens.
void VoiceRecorderDialog::stopTake() {
  if (countdown_ > 0 && !recorder_.isOpen()) {
    countdownTimer_->stop();
    countdown_ = 0;
    setStatus(kd::tr("Countdown cancelled."));
    updateControls();
    return;
  }
  if (!recorder_.isOpen()) return;
  const RecordedTake take = recorder_.finish();
  TakePlacement placement;
  placement.frame = takeFrame_;
  placement.addToTimeline = addToTimeline_->isChecked();
  if (punchIn_) {
    // Disconnected before pause(), so that stopping playback here does not call stopTake() again
    // through onPlayingChanged().
    for (const QMetaObject::Connection& connection : punchConnections_) disconnect(connection);
    punchConnections_.clear();
    playback_->pause();
    placement.frame = punchInFrame_;
    // The file begins with the lead-in, which is to be skipped so that the sound at In lands on
    // In. At 30 frames a second with In 100, Out 250 and a start at 40, the skip is 60 frames or 2
    // s and at most 150 frames are used.
    placement.skipUs = framesToMicroseconds(document_->sequence().frameRate, punchInFrame_ - takeFrame_);
    placement.maxFrames = punchOutFrame_ - punchInFrame_;
    punchIn_ = false;
  }
  placement.removeNoise = removeNoise_->isChecked();
  // The gain is measured on the sound as recorded and held between -60 and 24 dB. It is only
  // passed on in the placement, like the noise choice; the file is not changed here.
  if (evenLoudness_->isChecked() && loudness_)
    placement.gainDb = std::clamp(
        normalisationGainDb(loudness_->integratedLoudness(), loudness_->samplePeak, -16.0, -1.0), -60.0, 24.0);
  // Takes under a tenth of a second are dropped, and so are those that ended within the lead-in:
  // with 2 s to skip, a take of 1.5 s holds nothing from In onwards. The file is deleted and no
  // signal is sent.
  if (take.durationUs <= 99999 || take.durationUs <= placement.skipUs) {
    QFile::remove(take.path);
    setStatus(kd::tr("The take was too short and was discarded."));
    updateControls();
    return;
  }
  takes_.append(take);
  auto* item = new QListWidgetItem(QStringLiteral("%1  ·  %2%3")
                                       .arg(QFileInfo(take.path).fileName(), formatDuration(take.durationUs),
                                            take.clipped ? QStringLiteral("  ·  CLIPPED") : QString()),
                                   takesList_);
  // Tooltips may be read as rich text, so the path is converted first and characters such as <
  // appear as they are.
  item->setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(take.path)));
  setStatus(take.clipped ? kd::tr("Take saved, but it clipped. Lower the input gain and record again if it sounds "
                                  "distorted.")
                         : kd::tr("Take saved."));
  // Sent once the file is finished and listed. The dialog does not change the timeline itself; the
  // receiver gets the path and the placement.
  Q_EMIT takeRecorded(take.path, placement);
  updateControls();
}

void VoiceRecorderDialog::onInputFailed(const QString& message) {
  // What was recorded before the failure is still finished as a take. The message comes last,
  // since stopTake() writes its own status.
  stopTake();
  setStatus(message);
}

void VoiceRecorderDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  updateControls();
  // A window shown again with its input still running keeps it, and no second start is made.
  if (!input_->isRunning()) startMonitoring();
}

void VoiceRecorderDialog::closeEvent(QCloseEvent* event) {
  // The take is finished first, while the input is still there, and only then is the microphone
  // let go.
  stopTake();
  input_->stop();
  QDialog::closeEvent(event);
}

}  // namespace kd

#include "moc_voice_recorder_dialog.cpp"
