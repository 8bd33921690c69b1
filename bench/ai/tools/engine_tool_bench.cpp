// Times the transcript tools of issue 105 the way the connection runs them on the GUI thread (through
// runToolWithFollowUp with a fresh snapshot of the document per call): get_transcript (sentences and
// words), add_captions, shorten_pauses and remove_filler_words on one interview of 20,000 stored words
// shown by 1000 linked clip pairs, each printed beside get_project on the same project, run in turns.
// The edits are undone after every run so each run edits the same timeline.
// Goal: each under 16 ms.
//
// Usage: bench_ai_engine_tools [runs [tool]]   (default 30 runs of every tool).

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <algorithm>
#include <vector>
#include <cstdio>

#include "ai/tools/tool_context.h"
#include "ai/tools/tool_dispatch.h"
#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/ops/place_media.h"

namespace {

using namespace kd;

constexpr int kClips = 1000;
constexpr int kWordsPerClip = 20;
constexpr qint64 kClipUs = 4'000'000;  // each clip shows the next 4 s of the interview

// 20 words in each 4 s: 0.12 s words 0.04 s apart, a pause of 0.7 s before the eleventh, every
// seventh clip's sixth word an "um".
Project interviewProject() {
  Project project = makeNewProject();
  MediaItem item;
  item.id = newId();
  item.name = QStringLiteral("interview.mp4");
  item.path = QStringLiteral("/nonexistent/interview.mp4");
  item.info.type = MediaType::Video;
  item.info.durationUs = kClips * kClipUs;
  item.info.hasVideo = true;
  item.info.hasAudio = true;
  item.info.width = 1920;
  item.info.height = 1080;
  item.info.frameRate = {30, 1};
  item.language = QStringLiteral("en");
  for (int c = 0; c < kClips; ++c) {
    qint64 at = c * kClipUs + 50'000;
    for (int w = 0; w < kWordsPerClip; ++w) {
      if (w == 10) at += 700'000;
      const bool filler = w == 5 && c % 7 == 0;
      item.words.push_back({filler ? QStringLiteral("um") : QStringLiteral("word%1").arg(w), at, at + 120'000});
      at += 160'000;
    }
  }
  project.media.push_back(item);
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  Track& video = project.sequence.videoTracks.front();
  Track& audio = project.sequence.audioTracks.front();
  const Clip picture = video.clips.front();
  const Clip sound = audio.clips.front();
  video.clips.clear();
  audio.clips.clear();
  const qint64 frames = kClipUs * 30 / 1'000'000;
  for (int c = 0; c < kClips; ++c) {
    const QString link = newId();
    for (auto [track, model] : {std::pair{&video, picture}, std::pair{&audio, sound}}) {
      Clip clip = model;
      clip.id = newId();
      clip.linkId = link;
      clip.start = c * frames;
      clip.duration = frames;
      clip.sourceInUs = c * kClipUs;
      track->clips.push_back(clip);
    }
  }
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
  ProjectDocument document;
  document.replaceProject(interviewProject(), QString());
  ai::ToolHost host;
  host.document = &document;
  const auto run = [&host](const QString& tool, const QJsonObject& arguments) {
    const ai::ToolResult result =
        ai::runToolWithFollowUp(tool, arguments, [&host] { return ai::makeToolContext(host); });
    if (result.isError) std::fprintf(stderr, "%s failed: %s\n", qPrintable(tool), qPrintable(result.text));
    return result;
  };
  struct Case {
    const char* label;
    QString tool;
    QJsonObject arguments;
    bool edits;
  };
  const Case cases[] = {
      {"get_transcript sentences", QStringLiteral("get_transcript"), {}, false},
      {"get_transcript words", QStringLiteral("get_transcript"), {{QStringLiteral("words"), true}}, false},
      {"add_captions", QStringLiteral("add_captions"), {}, true},
      {"shorten_pauses", QStringLiteral("shorten_pauses"), {}, true},
      {"remove_filler_words", QStringLiteral("remove_filler_words"), {}, true},
  };
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  for (const Case& item : cases) {
    if (!only.isEmpty() && item.tool != only) continue;
    // In turns, so other work on the machine weighs on both alike; the undo of an edit is not timed.
    std::vector<double> oursMs;
    std::vector<double> peerMs;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer timer;
      timer.start();
      (void)run(item.tool, item.arguments);
      oursMs.push_back(timer.nsecsElapsed() / 1e6);
      if (item.edits) document.undo();
      timer.restart();
      (void)run(QStringLiteral("get_project"), {});
      peerMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double ours = bench::median(oursMs);
    const double peer = bench::median(peerMs);
    bench::printFigure({QStringLiteral("%1, 20000 words on %2 clip pairs")
                            .arg(QLatin1String(item.label))
                            .arg(kClips),
                        ours, QStringLiteral("ms"), QStringLiteral("get_project"), peer, QStringLiteral("< 16 ms"),
                        ours < 16.0});
  }
  return 0;
}
