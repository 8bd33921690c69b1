#pragma once

// The "Record Screen" window: what to record (a whole screen or a dragged region), the frame rate, the
// cursor, the microphone and the computer's own sound with live level meters, a camera recorded into a
// file of its own, a teleprompter, a countdown; then the run (screen_record_run.cpp): start, pause,
// mute, stop, the takes listed and each finished recording announced by recordingFinished. The window
// never edits the project. Not modal; closing hides it and stops a running recording, saving it.
//
// Thread: GUI thread. The system-sound callback may come from elsewhere: its peaks are atomics and
// its pushes into the mixer hold mixerMutex_, as do the mixer's creation, deletion and gain changes.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include "record/audio_input.h"
#include "record/capture_engine.h"
#include "record/capture_mixer.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kd {

class AudioMeter;
class GlobalStopKey;
class PlaybackController;
class ProjectDocument;
class RecordingControlBar;
class RegionFrame;
struct ScreenArea;
class Teleprompter;

// The label of an FFmpeg encoder in the status line: "NVIDIA NVENC", "the processor (x264)", ...
QString captureEncoderLabel(const QString& encoderName);
// The second status line while recording: what captures and encodes, frames a second captured of
// those asked, and a warning past two seconds when fewer than 90 % arrive.
QString captureStatusText(const QString& sourceName, const QString& encoderName, int capturedFps, int fps,
                          double recordedSeconds);

class ScreenRecordDialog : public QDialog {
  Q_OBJECT
 public:
  // document and playback are not owned and outlive the window.
  ScreenRecordDialog(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  // Stops a running recording without announcing it: the receiver may be going away too.
  ~ScreenRecordDialog() override;

  bool isRecording() const;
  bool isPaused() const;
  bool isCountingDown() const { return countdownLeft_ > 0; }

  // As a user would set them.
  void setSource(int kind);
  void setRegion(const QRect& rect);
  void setFrameRate(int fps);
  void setMicrophoneOn(bool on);
  void setSystemSoundOn(bool on);
  bool hasSystemSound() const;
  void setCountdownSeconds(int seconds);
  void setMinimizeWhileRecording(bool on);
  // A device kd::cameraDevices() lists (with an empty format), or, after tests admitted it, another
  // input format's device; anything else changes nothing. An empty device turns the camera off.
  void setCamera(const QString& device, const QString& inputFormat);
  void setTeleprompterOn(bool on);
  QAbstractButton* controlBarSoundToggle(int source) const;
  QWidget* regionFrame() const;
  QWidget* controlBar() const;
  Teleprompter* teleprompter() const { return prompterWindow_; }
  AudioInput* microphone() const { return microphone_; }
  // The X display the screen is grabbed from (tests: their own X server); empty = DISPLAY.
  void setDisplay(const QString& display) { display_ = display; }
  void stopMonitoring();
  // Ends the recording (or the countdown): what Stop, the stop key and closing do.
  void stopRecording();
  // The rectangle the region frame was shown around at the last start (logical pixels).
  QRect lastFrameRect() const { return lastFrameRect_; }

 Q_SIGNALS:
  // After every finished recording: the screen file, the camera file or empty, how many microseconds
  // the camera started before the screen, the playhead frame at Start, and whether to place it.
  void recordingFinished(const QString& path, const QString& cameraPath, qint64 cameraSkipUs, qint64 frame,
                         bool addToTimeline);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // What is recorded: the screen or region (the Select Area button returned, to be connected), the
  // window row, frame rate and cursor.
  QPushButton* addSourceRows();
  // The microphone and system sound rows with their meters.
  void addSoundRows();
  void addCameraAndPrompterRows();
  // Countdown, minimising and adding to the timeline.
  void addFinishRows();
  // Start, Pause, the time and the stop key's hint; the stop key's text returned.
  QString addButtonRow(QVBoxLayout* layout);
  // The preview picture, the status line and the takes.
  void addPreviewAndTakes(QVBoxLayout* layout);
  // The floating control bar, the region frame and the stop key (not yet grabbed).
  void createOverlays(const QString& keyText);
  void connectControls(QPushButton* selectButton);
  void updateControls();
  void selectArea();
  void onAreaSelected(const QRect& rect);
  void rememberCamera();
  void onPrompterTextClicked();
  void onPrompterClicked();
  void startMonitoring();
  void onMicrophonePcm(const QByteArray& data);
  void onSystemSound(const float* frames, int count, int sampleRate);
  void updateMeters();
  void onSoundToggled();
  void onSoundDeviceChanged();
  QScreen* targetScreen() const;

  // The run (screen_record_run.cpp).
  void onStartClicked();
  void beginRecording();
  void onCountdownTick();
  bool startRecording();
  // The capture's source, area, frame rate, cursor and display from the dialog's rows.
  CaptureSettings captureRequest() const;
  // A fresh mixer, then the chosen sounds started; false with *error when one cannot start.
  bool startRecordingSound(bool useMicrophone, bool useSystemSound, QString* error);
  // A start that failed: the sound stopped, the reason shown; always false.
  bool abandonStart(const QString& error);
  // The control bar, the region's frame and the teleprompter shown for the recording; the notes for
  // the status line (the teleprompter being recorded).
  QString showRecordingControls(const CaptureSettings& request, bool useMicrophone, bool useSystemSound);
  QString showPrompterWhileRecording(const CaptureSettings& request, const QList<ScreenArea>& areas,
                                     QScreen* screen);
  bool startCamera(QString* error);
  QString stopCamera(qint64* skipUs, QString* error, QString* lateError);
  void pumpAudio(bool flush);
  void stopAudio();
  void onStatusTick();
  void updateElapsed();
  void updateStatus();
  void setPaused(bool paused);
  void togglePause();
  void setSourceMuted(int source, bool muted);
  void setStatus(const QString& text);
  QString timeText(qint64 seconds) const;
  int chosenFps() const;

  ProjectDocument* document_;
  PlaybackController* playback_;
  std::unique_ptr<CaptureEngine> screenEngine_;
  std::unique_ptr<CaptureEngine> cameraEngine_;
  QString cameraInputFormat_;
  QString cameraPath_;
  QString display_;
  AudioInput* microphone_;
  std::unique_ptr<SystemSoundCapture> systemSound_;
  std::unique_ptr<CaptureAudioMixer> mixer_;
  std::mutex mixerMutex_;
  std::atomic<float> systemPeakLeft_{0};
  std::atomic<float> systemPeakRight_{0};
  float micPeakLeft_ = 0;
  float micPeakRight_ = 0;
  QTimer meterTimer_;
  AudioMeter* micMeter_ = nullptr;
  AudioMeter* systemMeter_ = nullptr;
  QTimer audioTimer_;
  qint64 framesPushed_ = 0;
  QString recordingPath_;
  QString statusHeader_;
  qint64 startFrame_ = 0;
  int countdownLeft_ = 0;
  QTimer countdownTimer_;
  QTimer statusTimer_;
  QFormLayout* form_ = nullptr;
  QComboBox* sourceBox_ = nullptr;
  QWidget* regionRow_ = nullptr;
  QSpinBox* regionX_ = nullptr;
  QSpinBox* regionY_ = nullptr;
  QSpinBox* regionW_ = nullptr;
  QSpinBox* regionH_ = nullptr;
  QComboBox* windowBox_ = nullptr;
  QComboBox* fpsBox_ = nullptr;
  QCheckBox* cursorCheck_ = nullptr;
  QCheckBox* micCheck_ = nullptr;
  QComboBox* micBox_ = nullptr;
  QCheckBox* systemCheck_ = nullptr;
  QComboBox* systemBox_ = nullptr;
  QCheckBox* cameraCheck_ = nullptr;
  QComboBox* cameraBox_ = nullptr;
  QCheckBox* prompterCheck_ = nullptr;
  QPushButton* prompterTextButton_ = nullptr;
  Teleprompter* prompterWindow_ = nullptr;
  QComboBox* countdownBox_ = nullptr;
  QCheckBox* minimizeCheck_ = nullptr;
  QCheckBox* addToTimelineCheck_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  RecordingControlBar* controlBar_ = nullptr;
  RegionFrame* frameOverlay_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QLabel* stopKeyHint_ = nullptr;
  QLabel* previewLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QListWidget* takesList_ = nullptr;
  std::unique_ptr<GlobalStopKey> stopKey_;
  QRect lastFrameRect_;
};

}  // namespace kd
