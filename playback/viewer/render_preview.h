#pragma once

// Render previews: the heavy stretches of the timeline rendered into segment files (the render
// cache) so that playback decodes one file there instead of composing many layers live. This is the
// controlling side: it picks the segments, runs at most one background job at a time (on the global
// pool, at low priority, from a snapshot taken at its start), reports progress, can start on its own
// four seconds after the user stops editing ("preview/autoRender"), keeps the rendered and
// still-heavy ranges the timeline draws above its ruler, and deletes all render files on request.
//
// A job started by the user survives edits; an automatic one is cancelled by an edit or by starting
// playback, and armed again. When the system gives no cache folder render previews are off and
// starting one says so.
//
// Thread: GUI thread, except the job; the cancel flag and the frame counts are atomics.

#include <QFutureWatcher>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <vector>

#include "playback/render_keys.h"

class QAction;

namespace kd {

class PlaybackController;
class ProjectDocument;
class RenderCache;

// A stretch shown above the ruler: rendered (ready) or heavy and not yet rendered.
struct RenderedRange {
  qint64 start = 0;
  qint64 end = 0;
  bool ready = false;

  bool operator==(const RenderedRange&) const = default;
};

// The segments a job renders: automatic, or manual without In/Out points, takes the heavy ones; a
// manual start with an In or Out point takes every segment inside [in, out) (out = the duration
// when unset), heavy or not.
std::vector<RenderSegment> selectSegmentsToRender(const std::vector<RenderSegment>& segments, bool automatic,
                                                  qint64 inPoint, qint64 outPoint, qint64 duration);
// Ready and heavy segments merged into ranges (neighbours with the same state join).
std::vector<RenderedRange> renderedRangesFor(const std::vector<RenderSegment>& segments, const RenderCache& cache);

class RenderPreview : public QObject {
  Q_OBJECT
 public:
  // The three pointers are not owned and outlive the object.
  RenderPreview(ProjectDocument* document, PlaybackController* controller, RenderCache* cache,
                QObject* parent = nullptr);
  // Cancels a running job and waits for it.
  ~RenderPreview() override;

  // Starts a job; false when one runs or nothing needs rendering (then *message says why, for a
  // manual start).
  bool start(bool automatic, QString* message);
  bool isRunning() const { return watcher_.isRunning(); }
  void requestCancel() { cancelRequested_.exchange(1); }
  void setAutoRender(bool on);
  bool autoRender() const { return autoRender_; }
  // The running (or last) job was started by auto-render.
  bool automaticJob() const { return automaticJob_; }
  // Stops a job, closes playback's segment decoders and deletes every render file; bytes freed.
  qint64 deleteRenderFiles();
  const std::vector<RenderedRange>& renderedRanges() const { return ranges_; }
  void refreshRanges();

  // The quiet times (ranges 150 ms, progress 250 ms, automatic start 4000 ms); tests shorten them.
  void setTimings(int rangesMs, int progressMs, int autoMs);

 Q_SIGNALS:
  void statusChanged();
  void progressChanged(int percent);
  void finished(bool ok, bool cancelled, QString message);

 private:
  void onProgressTick();
  void onJobFinished();
  void onDocumentChanged();
  void onPlayingChanged(bool playing);
  void onAutoTimeout();

  ProjectDocument* document_;
  PlaybackController* controller_;
  RenderCache* cache_;
  QFutureWatcher<QString> watcher_;
  std::atomic<int> cancelRequested_{0};
  std::atomic<int> framesDone_{0};
  std::atomic<int> framesTotal_{0};
  bool automaticJob_ = false;
  bool autoRender_ = false;
  QTimer rangesTimer_;
  QTimer progressTimer_;
  QTimer autoTimer_;
  std::vector<RenderedRange> ranges_;
};

// What the main window lends the render-preview commands.
struct RenderPreviewWindow {
  // Registers an action by id (MainWindow::addAction) and returns it.
  std::function<QAction*(const QString& id, const QString& text, const QKeySequence& shortcut,
                         std::function<void()> handler, const QString& statusTip)>
      addAction;
  // Shows a status-bar message for the milliseconds (0 = until replaced); an empty text clears it.
  std::function<void(const QString& text, int milliseconds)> showStatus;
  // Hands the ranges to the timeline view when it exists.
  std::function<void(const std::vector<RenderedRange>& ranges)> setRenderedRanges;
};

// Applies "cache/renderGb" to the cache, makes the RenderPreview (parent: parent) and registers
// "timeline.renderPreview" (Ctrl+Return), "timeline.autoRender" and "timeline.deleteRenderFiles".
RenderPreview* setupRenderPreviewActions(ProjectDocument* document, PlaybackController* controller, QObject* parent,
                                         const RenderPreviewWindow& window);

}  // namespace kd
