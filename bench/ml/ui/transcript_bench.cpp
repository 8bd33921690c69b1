// The Transcript panel on a long recording: 10,000 words of one media item cut into 200 clips on
// one track. Times the panel's full refresh (placing every word, finding the pauses, building the
// text, filler and retake detection for the buttons) and one change of the text selection (which
// runs filler and retake detection again), each beside one frame at 60 Hz (16.7 ms). Goals: the
// selection change within 1 frame, the refresh within 6 frames.
//
// Then kd::wordRangesToTimeline for one clip of an hour at 30 fps with a word every 0.4 s, beside
// the same frame.
//
// Usage: bench_transcript [--rounds N (default 20)]  (runs on the offscreen platform by default)

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ml/speech/transcript_placement.h"
#include "ml/ui/transcript_panel.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

const char* const kSpeech[] = {"so", "I", "went", "to", "the", "um", "store", "and", "then", "I", "went",
                               "home", "again", "uh", "we", "talked", "about", "the", "cuts", "today."};

std::vector<kd::TranscriptWord> longTranscript(int count) {
  std::vector<kd::TranscriptWord> words;
  words.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const qint64 start = static_cast<qint64>(i) * 400000;
    words.push_back({QString::fromLatin1(kSpeech[i % 20]), start, start + 300000, 0.9});
  }
  return words;
}

// 200 clips, each the next 20 s of the recording less its last second, one after another.
kd::Project longProject(int words, int clips) {
  kd::Project project;
  project.sequence.addTrack(kd::TrackKind::Video);
  project.sequence.addTrack(kd::TrackKind::Audio);
  kd::MediaItem item;
  item.id = QStringLiteral("m");
  item.name = QStringLiteral("long interview.wav");
  item.info.hasAudio = true;
  item.language = QStringLiteral("en");
  item.words = longTranscript(words);
  project.media.push_back(item);
  qint64 at = 0;
  for (int i = 0; i < clips; ++i) {
    kd::Clip clip;
    clip.id = QStringLiteral("c%1").arg(i);
    clip.mediaId = item.id;
    clip.start = at;
    clip.duration = 19 * 30;
    clip.sourceInUs = static_cast<qint64>(i) * 20000000;
    project.sequence.audioTracks[0].clips.push_back(clip);
    at += clip.duration;
  }
  return project;
}

struct Figures {
  double median = 0, worst = 0;
};

template <typename Work>
Figures timeIt(int rounds, Work work) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer clock;
    clock.start();
    work(i);
    ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

void report(const char* what, const Figures& f, double goalFrames) {
  std::printf("%-44s median %8.2f ms  worst %8.2f ms  = %5.2f x a 60 Hz frame (16.7 ms)  goal <= %.0f x  %s\n", what,
              f.median, f.worst, f.median / kFrameMs, goalFrames, f.median / kFrameMs <= goalFrames ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rounds = 20;
  const QStringList args = app.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
  if (at >= 0 && at + 1 < args.size()) rounds = std::max(1, args[at + 1].toInt());

  kd::setAudioBackend(kd::makeStandInAudioBackend({}));
  {
    kd::ProjectDocument document;
    kd::PlaybackController playback(&document);
    kd::TranscriptPanel panel(&document, &playback);
    panel.resize(480, 700);
    panel.show();
    document.replaceProject(longProject(10000, 200), QString());
    document.setSelection({QStringLiteral("c0")});
    std::printf("10,000 words over 200 clips, %lld retakes, %lld filler words on the timeline\n",
                static_cast<long long>(panel.retakes().size()), static_cast<long long>(panel.fillerWordsOnTimeline().size()));
    report("panel refresh", timeIt(rounds, [&](int) { panel.refresh(); }), 6);
    report("text selection change (fillers, retakes)", timeIt(rounds * 5, [&](int i) {
             const int first = (i * 37) % 9000;
             panel.selectWords(first, first + 1 + i % 5);
           }), 1);
  }
  kd::setAudioBackend(nullptr);

  kd::Sequence hour;
  hour.addTrack(kd::TrackKind::Audio);
  kd::Clip clip;
  clip.id = QStringLiteral("hour");
  clip.mediaId = QStringLiteral("m");
  clip.duration = 3600 * 30;
  hour.audioTracks[0].clips.push_back(clip);
  const std::vector<kd::TranscriptWord> words = longTranscript(9000);
  std::size_t placed = 0;
  const Figures ranges = timeIt(rounds, [&](int) {
    const auto placements = kd::wordRangesToTimeline(hour, hour.audioTracks[0].id, QStringLiteral("m"), words);
    placed = static_cast<std::size_t>(std::count_if(placements.begin(), placements.end(),
                                                    [](const kd::WordPlacement& p) { return p.placed(); }));
  });
  std::printf("1-hour clip at 30 fps, 9,000 words (%zu placed):\n", placed);
  report("wordRangesToTimeline", ranges, 1);
  return 0;
}
