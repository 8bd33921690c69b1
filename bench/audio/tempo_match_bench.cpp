// Match Tempo end to end on two four-minute recordings (a song and its cover, 100 BPM and two
// semitones up): wall time of each stage (decode, same-recording, beats, features, alignment, fine
// timing, splitting) and of the whole analysis, the peak resident memory, and how long the GUI
// thread is blocked when the Match Tempo dialog is closed in the middle of its analysis (goal: under
// 50 ms). There is no outside peer.
//
// Run by hand: bench_tempo_match.

#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "audio/beat_detection.h"
#include "audio/chroma_alignment.h"
#include "audio/same_recording.h"
#include "audio/tempo_match.h"
#include "audio/tempo_match_features.h"
#include "audio/time_map_fine_timing.h"
#include "audio/time_map_jumps.h"
#include "tests/audio/tempo_media.h"
#include "ui/editors/match_tempo_dialog.h"

namespace {

// Runs the work once on the calling thread and returns wall time. The stages below pass lambdas
// that capture by reference, so their results stay available to the next stage.
double timedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux this is in kB and is the highest value since the process started, not the present
  // use.
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString song = kd::test::chordsWithClicks(240.0);
  // Tempo 0.8333 stretches 240 s to about 288 s, which is why the cover is decoded up to 288000000
  // below; a pitch of 200 cents is two semitones.
  const QString cover = kd::test::soxVariant(song, QStringLiteral("bench-cover-240"),
                                             {QStringLiteral("tempo"), QStringLiteral("0.8333"),
                                              QStringLiteral("pitch"), QStringLiteral("200")});
  if (song.isEmpty() || cover.isEmpty()) {
    std::fprintf(stderr, "the sox and ffmpeg tools could not make the test sound\n");
    return 1;
  }
  constexpr int rate = kd::kAnalysisSampleRate;
  std::vector<float> a;
  std::vector<float> b;
  const double decode = timedMs([&] {
    a = kd::decodeMonoAudio(song, 0, 240000000, {}, nullptr);
    b = kd::decodeMonoAudio(cover, 0, 288000000, {}, nullptr);
  });
  // Only the time matters here; the later stages do not depend on the answer.
  const double same = timedMs([&] { (void)kd::detectSameRecording(a, b, rate); });
  kd::BeatAnalysis beatsA, beatsB;
  const double beats = timedMs([&] {
    beatsA = kd::analyseBeats(a, rate);
    beatsB = kd::analyseBeats(b, rate);
  });
  std::vector<kd::ChromaRow> chromaA, chromaB, framesA, framesB;
  std::vector<kd::OnsetRow> onsetsA, onsetsB;
  // Both forms of the chroma are kept: the beat chroma is built from the raw rows, while the fine
  // timing takes the normalised ones.
  const double features = timedMs([&] {
    chromaA = kd::chromagram(a, rate);
    chromaB = kd::chromagram(b, rate);
    onsetsA = kd::pitchClassOnsets(a, rate);
    onsetsB = kd::pitchClassOnsets(b, rate);
    framesA = kd::normaliseChroma(chromaA);
    framesB = kd::normaliseChroma(chromaB);
  });
  const std::vector<double> secondsA = kd::beatSeconds(beatsA);
  const std::vector<double> secondsB = kd::beatSeconds(beatsB);
  kd::BeatAlignment alignment;
  const double align = timedMs([&] {
    // beatChroma needs somewhere to put its second result; nothing later reads it, so it lives
    // only inside this stage. Building the beat chroma counts towards the alignment time.
    std::vector<kd::ChromaRow> rawA, rawB;
    alignment = kd::alignBeatChroma(kd::beatChroma(chromaA, secondsA, rate, rawA),
                                    kd::beatChroma(chromaB, secondsB, rate, rawB), 2, {}, {});
  });
  kd::TimeMap coarse;
  // The alignment pairs beat indices; each becomes a point of song seconds and cover seconds. This
  // step and keepIncreasing run outside the timers, so no stage's figure includes them.
  for (const auto& [i, j] : alignment.pairs) coarse.emplace_back(secondsA[size_t(i)], secondsB[size_t(j)]);
  kd::keepIncreasing(coarse);
  kd::TimeMap timed;
  const double fine = timedMs([&] {
    // The 256.0 makes this a floating-point division, so the rate passed on keeps its fraction.
    // The splitting below must get the same value, since it reads the same onset rows.
    timed = kd::fineTuneTimeMap(coarse, onsetsA, onsetsB, rate / 256.0, 2, framesA, framesB, rate);
  });
  std::vector<kd::TimeMap> segments;
  const double split = timedMs([&] { segments = kd::splitTimeMapAtJumps(timed, onsetsA, onsetsB, 2, rate / 256.0); });
  kd::TempoMatchResult result;
  // Starts again from the decoded samples and reuses nothing from the stages above, so its time is
  // measured separately and is not their sum.
  const double whole = timedMs([&] { result = kd::analyseTempoMatch(a, b, rate); });

  std::printf("two recordings of 240 s and 288 s, wall ms per stage\n");
  std::printf("  decode %.0f | same-recording %.0f | beats %.0f | features %.0f | alignment %.0f | fine timing %.0f "
              "| splitting %.0f\n",
              decode, same, beats, features, align, fine, split);
  // The %+d prints the sign of the shift, as in +2. The temporary string behind qPrintable lives
  // until printf returns, so the pointer stays valid.
  std::printf("  whole analysis after decoding %.0f ms: %.1f and %.1f BPM, %+d semitones, %zu pairs in %d pieces%s\n",
              whole, result.firstBpm, result.secondBpm, result.semitones, result.pairs.size(), result.pieceCount(),
              result.error.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + result.error + QStringLiteral(")")));
  // Printed before any dialog is opened, so the figure covers the stages and the whole analysis
  // but not the dialogs' own work.
  std::printf("  peak resident memory %.0f MB\n", double(peakResidentKb()) / 1024.0);

  // Closing the dialog in the middle of its analysis (after the decoding, during the chord work).
  kd::MatchTempoClip first{QStringLiteral("a"), QStringLiteral("Song"), song, 0, 240000000, 0, 0, false};
  kd::MatchTempoClip second{QStringLiteral("b"), QStringLiteral("Cover"), cover, 0, 288000000, 0, 1, false};
  // Three waits, so that the closing meets the analysis at different points.
  for (const int waitMs : {20, 400, 1500}) {
    // Created on the heap without a parent, so that the delete below is its only destruction and
    // can be timed by itself.
    auto* dialog = new kd::MatchTempoDialog(first, second);
    // The wait processes events instead of sleeping, so the dialog's queued work on the GUI thread
    // goes on as it would in the program.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The destructor runs on the GUI thread, so the time until delete returns is the time the
    // interface would stand still, including any wait for the analysis to stop.
    const double blocked = timedMs([&] { delete dialog; });
    std::printf("  dialog closed %d ms into its analysis: GUI thread blocked %.2f ms\n", waitMs, blocked);
  }
  return 0;
}
