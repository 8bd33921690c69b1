/*
 * Turns the heavy parts of the timeline into cached segment files through one background job and
 * keeps the window informed. Edits and playback changes arrive as signals that restart timers or
 * raise the cancel flag; start() then picks segments from a document snapshot and hands them to
 * the segment writer on a pool thread. The worker reports back through an atomic frame count,
 * which a progress timer reads, and through the cache itself. When the job ends, onJobFinished()
 * sorts the outcome into failed, stopped or ready, and the setup function ties these signals to
 * the window's actions and status bar.
 */
#include "playback/viewer/render_preview.h"

#include <QAction>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/render_cache.h"
#include "playback/viewer/segment_writer.h"
#include "ui/kit/vector_icons.h"

namespace kd {

namespace {

// Read by the constructor and written by setAutoRender(), so the choice survives a restart.
const QString kAutoRenderKey = QStringLiteral("preview/autoRender");

}  // namespace

std::vector<RenderSegment> selectSegmentsToRender(const std::vector<RenderSegment>& segments, bool automatic,
                                                  qint64 inPoint, qint64 outPoint, qint64 duration) {
  std::vector<RenderSegment> selected;
  // A negative point means unset. One set point is enough for a range, and automatic jobs ignore
  // both.
  const bool range = !automatic && (inPoint >= 0 || outPoint >= 0);
  const qint64 lower = std::max<qint64>(inPoint, 0);
  const qint64 upper = outPoint >= 0 ? outPoint : duration;
  for (const RenderSegment& segment : segments) {
    // A range takes whole segments that merely overlap it. With in 100 and out 200, the segment
    // 90..110 is taken in full, while 50..100 and 200..260 are left out because the ends are
    // exclusive.
    if (range ? (segment.end > lower && segment.start < upper) : segment.heavy) selected.push_back(segment);
  }
  return selected;
}

std::vector<RenderedRange> renderedRangesFor(const std::vector<RenderSegment>& segments, const RenderCache& cache) {
  std::vector<RenderedRange> ranges;
  for (const RenderSegment& segment : segments) {
    const bool ready = cache.contains(segment.key);
    // A light segment without a file shows nothing. It leaves a gap, so the ranges on its two
    // sides cannot join.
    if (!ready && !segment.heavy) continue;
    if (!ranges.empty() && ranges.back().end == segment.start && ranges.back().ready == ready) {
      ranges.back().end = segment.end;
    } else {
      ranges.push_back({segment.start, segment.end, ready});
    }
  }
  return ranges;
}

RenderPreview::RenderPreview(ProjectDocument* document, PlaybackController* controller, RenderCache* cache,
                             QObject* parent)
    : QObject(parent), document_(document), controller_(controller), cache_(cache) {
  // The single-shot timers act as quiet times: every start() begins the wait anew, so a burst of
  // edits leads to one refresh after the last of them. The progress timer repeats until the job
  // ends.
  rangesTimer_.setSingleShot(true);
  rangesTimer_.setInterval(150);
  progressTimer_.setInterval(250);
  autoTimer_.setSingleShot(true);
  autoTimer_.setInterval(4000);
  connect(&rangesTimer_, &QTimer::timeout, this, &RenderPreview::refreshRanges);
  connect(&progressTimer_, &QTimer::timeout, this, &RenderPreview::onProgressTick);
  connect(&autoTimer_, &QTimer::timeout, this, &RenderPreview::onAutoTimeout);
  connect(&watcher_, &QFutureWatcher<QString>::finished, this, &RenderPreview::onJobFinished);
  connect(document_, &ProjectDocument::sequenceChanged, this, &RenderPreview::onDocumentChanged);
  connect(document_, &ProjectDocument::mediaChanged, this, &RenderPreview::onDocumentChanged);
  connect(document_, &ProjectDocument::projectReset, this, &RenderPreview::onDocumentChanged);
  connect(controller_, &PlaybackController::playingChanged, this, &RenderPreview::onPlayingChanged);
  autoRender_ = QSettings().value(kAutoRenderKey, false).toBool();
  refreshRanges();
}

RenderPreview::~RenderPreview() {
  // The job holds raw pointers to this object's atomics and to the cache, so the members must not
  // go away before it has returned.
  requestCancel();
  watcher_.waitForFinished();
}

void RenderPreview::setTimings(int rangesMs, int progressMs, int autoMs) {
  rangesTimer_.setInterval(rangesMs);
  progressTimer_.setInterval(progressMs);
  autoTimer_.setInterval(autoMs);
}

bool RenderPreview::start(bool automatic, QString* message) {
  // The one-job rule rests on this check. A refusal here leaves the message untouched, unlike the
  // two below.
  if (isRunning()) return false;
  if (!cache_ || !cache_->enabled()) {
    if (message) *message = tr("Render previews are off: the system gives no cache folder.");
    return false;
  }
  // The shared pointer is copied into the job, so the project it renders stays alive and is not
  // affected by edits made meanwhile.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& sequence = snapshot->sequence;
  std::vector<RenderSegment> selected = selectSegmentsToRender(
      renderSegments(*snapshot, sequence), automatic, sequence.inPoint, sequence.outPoint, sequence.duration());
  // Drops what is already in the cache, so the total below counts just the frames still to be made
  // and the percentage starts from zero.
  std::erase_if(selected, [this](const RenderSegment& segment) { return cache_->contains(segment.key); });
  if (selected.empty()) {
    if (message) *message = tr("Nothing to render: every heavy part of the timeline is already rendered.");
    return false;
  }
  int total = 0;
  for (const RenderSegment& segment : selected) total += int(segment.end - segment.start);
  // Clears a cancel left over from an earlier job or from a request made while nothing ran;
  // otherwise the new job would stop before its first frame.
  cancelRequested_.exchange(0);
  framesDone_.exchange(0);
  framesTotal_.store(total);
  automaticJob_ = automatic;

  RenderCache* cache = cache_;
  std::atomic<int>* cancel = &cancelRequested_;
  std::atomic<int>* done = &framesDone_;
  watcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, selected, cache, cancel, done] {
    // Pool threads are reused, so the priority is put back before the job returns; other work on
    // this thread would otherwise inherit the low one.
    QThread::currentThread()->setPriority(QThread::LowPriority);
    QString error;
    // Called by the writer before each frame. A cancel therefore takes effect at the next frame,
    // not in the middle of one.
    renderPreviewSegments(*snapshot, selected, cache, [cancel, done](int framesDone, int) {
      done->store(framesDone);
      return cancel->load() == 0;
    }, &error);
    QThread::currentThread()->setPriority(QThread::NormalPriority);
    // A stop ends the writer with the cancel text; any other error is a real failure, reported even
    // when a stop was asked for meanwhile.
    if (error == tr("Render preview cancelled.")) return QString();
    return error;
  }));
  progressTimer_.start();
  // Sent at once so that the action turns into its stop form without waiting for the first timer
  // tick.
  Q_EMIT progressChanged(0);
  return true;
}

void RenderPreview::onProgressTick() {
  const int total = framesTotal_.load();
  // The product is formed in 64 bits because frames times 100 can exceed an int. 45 of 120 frames
  // give 37, rounded down.
  const int percent = total <= 0 ? 0 : std::clamp(int(qint64(framesDone_.load()) * 100 / total), 0, 100);
  Q_EMIT progressChanged(percent);
  // The writer adds each segment to the cache as it completes, so the ranges turn ready one by one
  // during the job.
  refreshRanges();
}

void RenderPreview::onJobFinished() {
  progressTimer_.stop();
  const QString result = watcher_.result();
  // The worker returns an empty text both on success and on a stop; the flag tells the two apart.
  // A real error is tested first and wins over it.
  const bool cancelled = cancelRequested_.load() != 0;
  refreshRanges();
  if (!result.isEmpty()) {
    Q_EMIT finished(false, false, tr("Render preview failed: %1").arg(result));
  } else if (cancelled) {
    Q_EMIT finished(false, true, tr("Render preview stopped; what was rendered so far is kept."));
  } else {
    Q_EMIT finished(true, false, tr("Render preview ready: those parts now play smoothly."));
    // Looks again after the quiet time for heavy parts that appeared while the job ran. If there
    // are none, start() returns false without a message.
    if (autoRender_) autoTimer_.start();
  }
}

void RenderPreview::onDocumentChanged() {
  rangesTimer_.start();
  if (!autoRender_) return;
  // The automatic job works from a snapshot that is now out of date. The timer started below
  // brings the next attempt.
  if (isRunning() && automaticJob_) requestCancel();
  autoTimer_.start();
}

void RenderPreview::onPlayingChanged(bool playing) {
  if (playing) {
    if (isRunning() && automaticJob_) requestCancel();
  } else if (autoRender_) {
    autoTimer_.start();
  }
}

// Checks the setting again because switching auto-render off does not stop a timer that is already
// running.
void RenderPreview::onAutoTimeout() {
  if (!autoRender_ || controller_->playing) return;
  // A cancelled job may still be stopping when the quiet time is over; try again after another one
  // instead of dropping the automatic start.
  if (isRunning()) {
    autoTimer_.start();
    return;
  }
  start(true, nullptr);
}

void RenderPreview::setAutoRender(bool on) {
  autoRender_ = on;
  QSettings().setValue(kAutoRenderKey, on);
  if (on) {
    // Goes through the quiet time like an edit does, rather than starting a job inside the click.
    autoTimer_.start();
  } else if (automaticJob_) {
    requestCancel();
  }
}

qint64 RenderPreview::deleteRenderFiles() {
  // The order matters: the job must have stopped before the files go, or it could add new ones,
  // and the decoders are released because an open file cannot be deleted on some platforms. The
  // wait blocks the GUI thread for up to the rest of the current frame's work.
  requestCancel();
  watcher_.waitForFinished();
  controller_->releaseDecoders();
  const qint64 freed = cache_ ? cache_->deleteAll() : 0;
  refreshRanges();
  controller_->refresh();
  return freed;
}

void RenderPreview::refreshRanges() {
  if (!cache_) return;
  const Project& project = document_->project();
  std::vector<RenderedRange> ranges = renderedRangesFor(renderSegments(project, project.sequence), *cache_);
  // Called from timers, so the signal is sent just on a real change and the timeline is not
  // redrawn for nothing.
  if (ranges == ranges_) return;
  ranges_ = std::move(ranges);
  Q_EMIT statusChanged();
}

RenderPreview* setupRenderPreviewActions(ProjectDocument* document, PlaybackController* controller, QObject* parent,
                                         const RenderPreviewWindow& window) {
  RenderCache* cache = RenderCache::instance();
  // The setting is widened before the multiplication; 10 gives 10737418240 bytes, which an int
  // could not hold.
  cache->setLimit(qint64(renderCacheGbSetting()) * (qint64(1) << 30));
  auto* preview = new RenderPreview(document, controller, cache, parent);
  if (!cache->enabled() && window.showStatus) {
    window.showStatus(tr("Render previews are off: the system gives no cache folder."), 8000);
  }
  if (!window.addAction) return preview;

  QAction* render = window.addAction(
      QStringLiteral("timeline.renderPreview"), tr("&Render Preview"), QKeySequence(Qt::CTRL | Qt::Key_Return),
      [preview, window] {
        // The same action starts and stops. The text is not changed here but by the progress and
        // finished signals.
        if (preview->isRunning()) {
          preview->requestCancel();
          return;
        }
        QString text;
        if (!preview->start(false, &text) && window.showStatus) window.showStatus(text, 8000);
      },
      tr("Renders the heavy parts of the timeline (red above the ruler) so they play smoothly; with an In/Out "
         "range, everything inside it"));
  if (render) render->setIcon(icon(67));

  // The handler reads the action's new check state; the action exists only once addAction returns.
  auto automaticAction = std::make_shared<QAction*>(nullptr);
  QAction* automatic = window.addAction(
      QStringLiteral("timeline.autoRender"), tr("Render Preview &Automatically"), QKeySequence(),
      [preview, automaticAction] {
        if (*automaticAction) preview->setAutoRender((*automaticAction)->isChecked());
      },
      tr("Renders heavy parts on its own a few seconds after you stop editing"));
  if (automatic) {
    automatic->setCheckable(true);
    // Set while the shared pointer is still null, so a handler triggered by this initial check
    // does nothing and does not write the setting back.
    automatic->setChecked(preview->autoRender());
    *automaticAction = automatic;
  }

  window.addAction(
      QStringLiteral("timeline.deleteRenderFiles"), tr("&Delete Render Files"), QKeySequence(),
      [preview, window] {
        const qint64 freed = preview->deleteRenderFiles();
        if (window.showStatus) {
          window.showStatus(
              tr("Render files deleted (%1 freed).").arg(QLocale().formattedDataSize(freed, 2, QLocale::DataSizeIecFormat)),
              8000);
        }
      },
      tr("Deletes all render preview files to free disk space"));

  QObject::connect(preview, &RenderPreview::statusChanged, preview, [preview, window] {
    if (window.setRenderedRanges) window.setRenderedRanges(preview->renderedRanges());
  });
  QObject::connect(preview, &RenderPreview::progressChanged, preview, [render, window](int percent) {
    if (render) render->setText(tr("Stop &Rendering Preview"));
    if (window.showStatus) window.showStatus(tr("Rendering preview... %1 %  (Ctrl+Return stops)").arg(percent), 0);
  });
  QObject::connect(preview, &RenderPreview::finished, preview,
                   [render, window, preview, controller](bool, bool cancelled, const QString& message) {
                     if (render) render->setText(tr("&Render Preview"));
                     if (window.showStatus) {
                       // An automatic job stopped by an edit or by playback is no news to the
                       // user, so its progress text is just cleared. Failures of automatic jobs
                       // are still shown.
                       if (cancelled && preview->automaticJob()) {
                         window.showStatus(QString(), 0);
                       } else {
                         window.showStatus(message, 8000);
                       }
                     }
                     controller->refresh();
                   });
  return preview;
}

}  // namespace kd

#include "moc_render_preview.cpp"
