#pragma once

// The transport of the editor's preview: the playhead, the play clock, which frame the viewer must
// show, one frame request at a time to the render worker, the adaptive preview size while playing,
// and the sound. Every feature that moves the playhead or must stop playback calls seek and pause;
// the viewer panel drives the rest and shows what the controller emits.
//
// It owns two threads: "Kadrelino Preview" with one RenderWorker and "Kadrelino Audio" (time-critical)
// with one AudioOutput. Neither ever reads the live project: they copy the shared immutable snapshot
// kept here (SnapshotBlock) under its mutex.
//
// Frames: exactly one request is in flight; while it renders only the latest wanted frame is
// remembered, so answers arrive in request order and every answer is shown. Paused pictures come
// fast first and are rendered again at full quality after 250 ms of rest.
//
// Clock: while playing at exactly 1x the picture follows the sound the output has really played
// (minus "play/soundDelayMs") and never steps back once it does; at any other speed, without a
// sound device, or before the sound is heard, it follows the steady clock.
//
// Thread: GUI thread for every member, slot and signal. currentFrame and playing are read directly
// by other GUI code.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "playback/snapshot_block.h"
#include "playback/steady_clock.h"

namespace kd {

class AudioOutput;
class ProjectDocument;
class RenderWorker;
struct Project;

// Preview resolution; the viewer's quality box offers them in this order.
enum class PreviewQuality : int { Auto = 0, Full = 1, Half = 2, Quarter = 3 };

// A timeline frame number.
using FrameIndex = qint64;

// The speeds the viewer's speed box offers: 0.25, 0.5, 1, 1.5, 2, 4.
const std::vector<double>& playbackSpeeds();

class PlaybackController : public QObject {
  Q_OBJECT
 public:
  // document: not owned, outlives the controller. Starts both threads.
  explicit PlaybackController(ProjectDocument* document, QObject* parent = nullptr);
  // Stops the sound (waiting for the audio thread), then ends both threads and waits for them.
  ~PlaybackController() override;

  // The playhead (timeline frame) and the playing state, read directly on the GUI thread.
  qint64 currentFrame = 0;
  bool playing = false;

  double playbackSpeed() const { return speed_; }
  PreviewQuality previewQuality() const { return quality_; }
  // The adaptive resolution factor used while playing (0.4 .. 1.0).
  double previewScale() const { return previewScale_; }
  // Smoothed request-to-answer time in milliseconds while playing; 0 = none yet.
  double averageRenderMs() const { return averageRenderMs_; }
  // The size the next frame request asks for, in device pixels.
  QSize previewSize() const;
  // The last decode-backend text the worker reported.
  const QString& decodeBackends() const { return decodeBackends_; }
  // Mix samples heard now, or -1 (see AudioOutput::heardSamples).
  qint64 heardSamples() const;
  // The shared snapshot block (render previews read the project being played through it).
  SnapshotBlock* snapshotBlock() { return &shared_; }
  // The audio output on the audio thread (its heardSamples is safe from any thread).
  AudioOutput* audioOutput() const { return audioOutput_; }

  // --- Seams for tests ---
  // Replaces the steady clock of the play clock (nanoseconds).
  void setClock(SteadyClock clock);
  // Replaces the heard-sound position that the clock follows (mix samples or -1).
  void setAudioPosition(std::function<qint64()> position);
  // One tick of the play clock, as the 4 ms timer does it.
  void tick() { onTick(); }
  // Frames the worker composed with the compositor so far (answers from its cache not counted).
  int composedFrameCount() const;
  // Render jobs posted to the worker so far.
  int requestCount() const { return requestCount_; }
  // Whether a frame request is in flight.
  bool requestInFlight() const { return requestPending_; }
  // Mean time from sending a request to its answer over every answer so far, in milliseconds.
  double meanRequestMs() const { return answers_ > 0 ? answerMsTotal_ / answers_ : 0.0; }
  // Times the document snapshot was renewed since construction.
  int snapshotRenewals() const { return snapshotRenewals_; }

 public Q_SLOTS:
  void play();
  void pause();
  void togglePlay();
  void stop();
  void seek(kd::FrameIndex frame);
  void stepFrames(int delta);
  void setSpeed(double speed);
  void shuttleForward();
  void shuttleReverse();
  void setQuality(kd::PreviewQuality q);
  void setUseProxies(bool on);
  void setHardwareDecoding(bool on);
  // Blocks until the worker has closed every decoder and render-cache file it holds.
  void releaseDecoders();
  void setViewportSize(QSize devicePixels);
  void refresh();
  // Shows the given project instead of the document's until clearPreviewProject.
  void setPreviewProject(std::shared_ptr<const kd::Project> project);
  void clearPreviewProject();
  bool previewActive() const { return previewActive_; }

 Q_SIGNALS:
  void positionChanged(qlonglong frame);
  void frameReady(QImage image, qlonglong frame);
  void playingChanged(bool playing);
  void useProxiesChanged(bool on);
  void decodeBackendChanged(QString backends);
  void speedChanged(double speed);
  void renderProblem(QString message);
  void audioLevels(float left, float right, bool clipped);
  void audioStatus(QString message);

 private Q_SLOTS:
  void onTick();
  void onFrameRendered(QImage image, qlonglong frame, qulonglong serial, QStringList errors);
  void onProjectChanged();

 private:
  double fps() const;
  void requestFrame(qint64 frame, bool refine);
  void scheduleFrame(qint64 frame, bool refine);
  void requestCurrentFrame() { scheduleFrame(currentFrame, false); }
  void onRefineTimeout();
  void adaptPreviewScale(double ms);
  void refreshSnapshot();
  void storeSnapshot(std::shared_ptr<const Project> project, qint64 version);
  void deferredProjectChange();
  void onProjectReset();
  void startAudio();
  void stopAudio();
  void restartClock();
  double clockSeconds() const;
  void applySpeedChange(double speed);

  ProjectDocument* document_;
  SnapshotBlock shared_;
  QThread previewThread_;
  RenderWorker* worker_ = nullptr;
  QThread audioThread_;
  AudioOutput* audioOutput_ = nullptr;
  std::atomic<qint64> requestSerial_{0};
  std::atomic<bool> useProxies_{false};
  std::atomic<bool> hardwareDecoding_{false};
  QString decodeBackends_;
  QTimer tickTimer_;
  QTimer refineTimer_;
  bool lastRequestRefine_ = false;
  SteadyClock clock_;
  qint64 clockStartNs_ = 0;
  qint64 clockStartFrame_ = 0;
  int soundDelayMs_ = 0;
  bool audioAvailable_ = false;
  bool audioClockSeen_ = false;
  qint64 playOrigin_ = 0;
  double speed_ = 1.0;
  PreviewQuality quality_ = PreviewQuality::Auto;
  QSize viewportSize_{960, 540};
  bool snapshotStale_ = false;
  bool previewActive_ = false;
  qint64 previewVersion_ = qint64(1) << 62;
  bool requestPending_ = false;
  double previewScale_ = 1.0;
  double averageRenderMs_ = 0.0;
  qint64 requestStartNs_ = 0;
  qint64 pendingFrame_ = -1;
  QString lastProblem_;
  std::function<qint64()> audioPosition_;
  int requestCount_ = 0;
  int snapshotRenewals_ = 0;
  double answerMsTotal_ = 0;
  qint64 answers_ = 0;
};

}  // namespace kd

Q_DECLARE_METATYPE(kd::PreviewQuality)
