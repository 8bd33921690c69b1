#pragma once

// The "Record Voice-over" window: monitors the chosen microphone with a level meter and records takes
// as 32-bit float stereo WAV files in the project's recordings folder, after an optional countdown or
// as a punch-in from In to Out with a 2 s lead-in of playback. Every kept take is announced by
// takeRecorded; the window itself never edits the project. Not modal; closing hides it and ends a
// take normally (the take is kept when long enough).
//
// Thread: GUI thread (captured buffers, timer ticks and playback signals all arrive there).

#include <QDialog>
#include <QList>

#include <memory>

#include "record/audio_input.h"
#include "record/recording_files.h"
#include "record/take_placement.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace kd {

class AudioMeter;
class LoudnessMeter;
class PlaybackController;
class ProjectDocument;

class VoiceRecorderDialog : public QDialog {
  Q_OBJECT
 public:
  // document and playback are not owned and outlive the window.
  VoiceRecorderDialog(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  // Ends a running take without announcing it: the receiver may be going away too.
  ~VoiceRecorderDialog() override;

  void setCountdownSeconds(int seconds);
  void setRemoveNoise(bool on);
  void setEvenLoudness(bool on);
  void setPunchIn(bool on);
  // The add-to-timeline switch is on and the sequence has In before Out.
  bool canPunchIn() const;

  bool isRecording() const { return recorder_.isOpen(); }
  const QList<RecordedTake>& takes() const { return takes_; }
  // The input the window monitors and records (tests feed it directly).
  AudioInput* input() const { return input_; }

 Q_SIGNALS:
  // Once for every kept take, after its file is complete.
  void takeRecorded(const QString& path, const kd::TakePlacement& placement);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The microphone with its Refresh button (returned, to be connected), the level, the countdown and
  // the take options.
  QPushButton* addChoiceRows(QFormLayout* form);
  // Record with the time, the status line, the takes and where they are saved.
  void addTakeArea(QVBoxLayout* layout);
  void connectControls(QPushButton* refresh);
  void updateControls();
  void refreshDevices();
  void startMonitoring();
  void onPcm(const QByteArray& data);
  void beginTake();
  void onCountdownTick();
  void startRecording();
  void stopTake();
  void onRecordClicked();
  void onInputFailed(const QString& message);
  void onPlaybackPosition(qlonglong frame);
  void onPlayingChanged(bool playing);
  void setStatus(const QString& text);

  ProjectDocument* document_;
  PlaybackController* playback_;
  AudioInput* input_;
  WavRecorder recorder_;
  QList<RecordedTake> takes_;
  qint64 takeFrame_ = 0;
  int countdown_ = 0;
  QTimer* countdownTimer_;
  QComboBox* microphone_;
  AudioMeter* meter_;
  QComboBox* countdownChoice_;
  QPushButton* recordButton_;
  QLabel* status_;
  QLabel* timeLabel_;
  QCheckBox* addToTimeline_;
  QCheckBox* removeNoise_;
  QCheckBox* evenLoudness_;
  QCheckBox* punchInSwitch_;
  std::unique_ptr<LoudnessMeter> loudness_;
  bool punchIn_ = false;
  qint64 punchInFrame_ = 0;
  qint64 punchOutFrame_ = 0;
  QListWidget* takesList_;
  bool clipWarned_ = false;
  QList<QMetaObject::Connection> punchConnections_;
};

}  // namespace kd
