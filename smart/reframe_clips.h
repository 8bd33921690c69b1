#pragma once

// The headless side of the Auto Reframe command: the aspect choices, which clips are reframed, the
// background analysis of all of them against one snapshot, the progress estimate and the edit that
// sets the size and applies every path. The command and its dialog live in the main window.

#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

#include "model/project.h"
#include "smart/reframe_analysis.h"

namespace kd {

// How an automatic edit ended: Changed pushed an undo step, Unchanged had nothing to change,
// Cancelled was stopped by the user (or a new project), Refused did not start.
enum class AutoEditOutcome { Changed, Unchanged, Cancelled, Refused };

struct ReframeAspect {
  const char* label;  // shown as it stands
  const char* use;    // translated
  int width;
  int height;
};
// 9:16, 1:1, 4:5, 16:9, 4:3.
const std::vector<ReframeAspect>& reframeAspects();

struct ReframeClipResult {
  QString clipId;
  ReframeGeometry geometry;
  std::vector<ReframeSample> samples;  // empty: not measured
};

// The enabled media clips of the video tracks (and, through compound clips, of their nested video
// tracks), in track order; with selectedOnly only the selected ones (and everything in a selected
// compound). Titles, effect clips and elements never.
QStringList videoClipsToReframe(const Sequence& sequence, const QSet<QString>& selection, bool selectedOnly);

// About ten frames a second of every listed clip, at least 1: the progress maximum.
qint64 reframeProgressMaximum(const Project& project, const QStringList& clipIds);

// The job: every listed clip measured in the new size. progress is the running frame count, cancel is
// read after each sample; skipped gets "<name>: <reason>" for clips the engine could not measure.
// Empty when cancelled.
std::vector<ReframeClipResult> analyzeReframeClips(const std::shared_ptr<const Project>& snapshot,
                                                   const QStringList& clipIds, QSize newSize,
                                                   std::atomic<qint64>* progress, const std::atomic_bool* cancel,
                                                   QStringList* skipped);

// The edit: the new size for the sequence and its nested sequences, and every measured clip's path.
bool applyReframeResults(Sequence& sequence, QSize newSize, const std::vector<ReframeClipResult>& results,
                         int followSpeed);

}  // namespace kd
