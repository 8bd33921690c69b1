// Make a Short's last step on a long timeline: squashSince folding the run's steps (the picture size
// with blur fill on every clip, a caption track, the markers) into one, on 1,000 clips, beside one
// ordinary edit of that timeline (moving one clip). Goal: at most 3x the ordinary edit. Also the heap
// the squashed step holds (glibc's count of bytes in use, before and after the step is made).
//
// Run by hand: make_short_bench.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>

#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "model/document/sequence_edit_command.h"
#include "smart/layouts/short_layouts.h"
#include "smart/make_short.h"

namespace {

using namespace kd;

constexpr int kClips = 1000;
constexpr int kRuns = 15;

Project longTimeline() {
  Project project;
  project.sequence.frameRate = {30, 1};
  if (project.sequence.videoTracks.empty()) project.sequence.addTrack(TrackKind::Video);
  if (project.sequence.audioTracks.empty()) project.sequence.addTrack(TrackKind::Audio);
  for (int i = 0; i < kClips; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      Clip clip;
      clip.id = QStringLiteral("c%1-%2").arg(i).arg(kind);
      clip.mediaId = QStringLiteral("m%1").arg(i % 20);
      clip.linkId = QStringLiteral("l%1").arg(i);
      clip.name = clip.mediaId;
      clip.start = qint64(i) * 90;
      clip.duration = 90;
      (kind == 0 ? project.sequence.videoTracks : project.sequence.audioTracks)[0].clips.push_back(clip);
    }
  }
  return project;
}

// The run's steps after its checkpoint, as Make a Short pushes them.
void runSteps(ProjectDocument& document) {
  (void)document.edit(QStringLiteral("Make a Short"), [](Sequence& s) {
    s.setPictureSize(1080, 1920);
    applyBlurFillBackground(s, {{QStringLiteral("blur"), 40.0}});
    return true;
  });
  std::vector<TranscriptWord> words;
  for (int i = 0; i < 3000; ++i) words.push_back({QStringLiteral("w%1").arg(i), qint64(i) * 1000000, qint64(i) * 1000000 + 600000, 0.9});
  std::vector<MadeShort> shorts;
  for (int i = 0; i < 10; ++i) shorts.push_back(MadeShort{qint64(i) * 9000, qint64(i + 1) * 9000, QString()});
  SubtitleTrack track = shortCaptionTrack(shortCaptionItems(words, {30, 1}, shorts, true, {}), QStringLiteral("en"),
                                          QStringLiteral("pop"), 1920);
  (void)document.edit(QStringLiteral("Make a Short"), [&track](Sequence& s) {
    s.subtitleTracks.push_back(track);
    return true;
  });
  (void)document.edit(QStringLiteral("Make a Short"), [&shorts](Sequence& s) {
    addShortMarkers(s, shorts);
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<double> squashMs;
  std::vector<double> editMs;
  std::vector<double> heapKb;
  std::vector<double> buildMs;
  for (int run = 0; run < kRuns; ++run) {
    ProjectDocument document;
    document.replaceProject(longTimeline(), QString());
    // The ordinary edit: one clip moved later on the timeline's end (the edit's copy already made).
    QElapsedTimer clock;
    clock.start();
    (void)document.edit(QStringLiteral("Move Clip"), [](Sequence& s) {
      s.videoTracks[0].clips.back().start += 30;
      return true;
    });
    editMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    document.undo();

    const EditCheckpoint checkpoint = document.checkpoint();
    runSteps(document);
    {
      // The step the squash makes, built on its own: the heap it holds.
      const size_t before = mallinfo2().uordblks;
      clock.restart();
      const SequenceEditCommand step(QStringLiteral("Make a Short"), checkpoint.sequence, document.sequence(), QString());
      buildMs.push_back(double(clock.nsecsElapsed()) / 1e6);
      heapKb.push_back((double(mallinfo2().uordblks) - double(before)) / 1024.0);
    }
    clock.restart();
    document.squashSince(checkpoint, QStringLiteral("Make a Short"));
    squashMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (document.history().undoText() != QStringLiteral("Make a Short")) return 1;
  }
  const double squash = bench::median(squashMs);
  const double edit = bench::median(editMs);
  bench::Figure figure;
  figure.name = QStringLiteral("squashSince of a Make a Short run, 1000 clips + sound, captions, markers");
  figure.value = squash;
  figure.peerName = QStringLiteral("one Move Clip edit of that timeline");
  figure.peerValue = edit;
  figure.goal = QStringLiteral("<= 3x the edit");
  figure.met = squash <= 3.0 * edit;
  bench::printFigure(figure);
  bench::Figure memory;
  std::printf("  of which building the step: %.2f ms\n", bench::median(buildMs));
  memory.name = QStringLiteral("heap held by the squashed step");
  memory.value = bench::median(heapKb);
  memory.unit = QStringLiteral("KiB");
  memory.goal = QStringLiteral("reported");
  bench::printFigure(memory);
  return 0;
}
