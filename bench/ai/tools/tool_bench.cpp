// Times the AI tools the way the connection runs them on the GUI thread, each through
// runToolWithFollowUp with a fresh snapshot of the document per call:
// - get_project and list_clips at 100, 1000 and 5000 clips, and the socket round trip of get_project
//   through the connection server (goal: under 16 ms at 1000 clips);
// - the edits trim_clip, move_clip and keep_only with 50 and 200 parts on a 1000-clip sequence, each
//   undone again so every run edits the same timeline (goal: under 50 ms per edit);
// - get_frame at 640 and 1280 wide on a 1080p H.264 clip made by the ffmpeg tool, cold (a new decoder
//   pool) and warm, and get_frames with 12 times (goal: a warm 640-wide picture under 100 ms on 2 cores).
//
// Usage: bench_ai_tools [runs]   (default 50). Prints median and 95th percentile in milliseconds.
// Pin it with taskset -c 0,1 for the two-core figures.

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ai/connection/ai_bridge.h"
#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "render/render_context.h"

namespace {

using namespace kd;

Project projectWith(int clips) {
  Project project = makeNewProject();
  MediaItem item;
  item.id = newId();
  item.name = QStringLiteral("clip.mp4");
  item.info.type = MediaType::Video;
  item.info.durationUs = 10'000'000;
  item.info.hasVideo = true;
  item.info.hasAudio = true;
  item.info.width = 1920;
  item.info.height = 1080;
  project.media.push_back(item);
  Track& track = project.sequence.videoTracks.front();
  for (int i = 0; i < clips; ++i) {
    Clip clip;
    clip.id = newId();
    clip.mediaId = item.id;
    clip.name = item.name;
    clip.start = qint64(i) * 30;
    clip.duration = 30;
    track.clips.push_back(clip);
  }
  return project;
}

void report(const char* what, int clips, std::vector<double> ms, const char* goal = "goal < 16 ms at 1000") {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  std::printf("%-26s %5d clips  median %7.3f ms  p95 %7.3f ms  (%s)\n", what, clips, median, p95, goal);
}

ai::ToolResult run(ai::ToolHost& host, const QString& tool, const QJsonObject& arguments) {
  return ai::runToolWithFollowUp(tool, arguments, [&host] { return ai::makeToolContext(host); });
}

double timedMs(ai::ToolHost& host, const QString& tool, const QJsonObject& arguments) {
  QElapsedTimer timer;
  timer.start();
  const ai::ToolResult result = run(host, tool, arguments);
  const double ms = timer.nsecsElapsed() / 1e6;
  if (result.isError) std::printf("%s failed: %s\n", qPrintable(tool), qPrintable(result.text));
  return ms;
}

// Parts of 0.5 s every 4 s through the timeline, `count` of them.
QJsonObject keepOnlyArguments(int count) {
  QJsonArray parts;
  for (int i = 0; i < count; ++i)
    parts.append(QJsonObject{{QStringLiteral("from_seconds"), i * 4.0}, {QStringLiteral("to_seconds"), i * 4.0 + 0.5}});
  return {{QStringLiteral("parts"), parts}};
}

void benchEdits(int runs) {
  ProjectDocument document;
  document.replaceProject(projectWith(1000), QString());
  ai::ToolHost host;
  host.document = &document;
  const QString clip = document.sequence().videoTracks.front().clips[500].id;
  const double clipStart = 500.0;  // seconds: 30-frame clips at 30 fps
  struct Edit {
    const char* label;
    QString tool;
    QJsonObject arguments;
  };
  const Edit edits[] = {
      {"trim_clip", QStringLiteral("trim_clip"),
       {{QStringLiteral("clip"), clip}, {QStringLiteral("new_end"), clipStart + 0.5}}},
      {"move_clip", QStringLiteral("move_clip"),
       {{QStringLiteral("clip"), clip}, {QStringLiteral("to_seconds"), 2000.0}}},
      {"keep_only 50 parts", QStringLiteral("keep_only"), keepOnlyArguments(50)},
      {"keep_only 200 parts", QStringLiteral("keep_only"), keepOnlyArguments(200)},
  };
  for (const Edit& edit : edits) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      ms.push_back(timedMs(host, edit.tool, edit.arguments));
      document.undo();
    }
    report(edit.label, 1000, ms, "goal < 50 ms per edit");
  }
}

// A 10 s 1080p30 H.264 clip on V1 of a 1920x1080 project; false when the ffmpeg tool failed.
bool pictureProject(const QString& folder, Project* project) {
  const QString path = QDir(folder).filePath(QStringLiteral("source.mp4"));
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=10"),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return false;
  *project = projectWith(1);
  MediaItem& item = project->media.front();
  item.path = path;
  item.name = QStringLiteral("source.mp4");
  item.info.hasAudio = false;
  Clip& clip = project->sequence.videoTracks.front().clips.front();
  clip.name = item.name;
  clip.duration = 300;
  return true;
}

void benchPictures(int runs) {
  QTemporaryDir folder;
  Project project;
  if (!pictureProject(folder.path(), &project)) {
    std::printf("get_frame: the ffmpeg tool could not make the 1080p clip; skipped\n");
    return;
  }
  ProjectDocument document;
  document.replaceProject(project, QString());
  for (int width : {640, 1280}) {
    const QJsonObject arguments{{QStringLiteral("seconds"), 4.2}, {QStringLiteral("width"), width}};
    std::vector<double> cold;
    std::vector<double> warm;
    for (int i = 0; i < std::max(3, runs / 10); ++i) {
      ai::ToolHost host;  // a new grab state: a new decoder pool and render context
      host.document = &document;
      cold.push_back(timedMs(host, QStringLiteral("get_frame"), arguments));
    }
    ai::ToolHost host;
    host.document = &document;
    (void)run(host, QStringLiteral("get_frame"), arguments);
    for (int i = 0; i < runs; ++i) {
      // Another time each call, so no cached picture answers it.
      const QJsonObject moved{{QStringLiteral("seconds"), 1.0 + (i % 200) * 0.04}, {QStringLiteral("width"), width}};
      warm.push_back(timedMs(host, QStringLiteral("get_frame"), moved));
    }
    const QByteArray cold_label = QStringLiteral("get_frame %1 cold").arg(width).toLatin1();
    const QByteArray warm_label = QStringLiteral("get_frame %1 warm").arg(width).toLatin1();
    report(cold_label.constData(), 1, cold, "1080p H.264 source");
    report(warm_label.constData(), 1, warm, "goal warm 640 < 100 ms on 2 cores");
  }
  QJsonArray twelve;
  for (int i = 0; i < 12; ++i) twelve.append(0.5 + i * 0.75);
  ai::ToolHost host;
  host.document = &document;
  std::vector<double> ms;
  for (int i = 0; i < std::max(3, runs / 10); ++i)
    ms.push_back(timedMs(host, QStringLiteral("get_frames"), {{QStringLiteral("seconds"), twelve}}));
  report("get_frames 12 times", 1, ms, "one labelled sheet");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
  for (int clips : {100, 1000, 5000}) {
    ProjectDocument document;
    document.replaceProject(projectWith(clips), QString());
    ai::ToolHost host;
    host.document = &document;
    for (const char* tool : {"get_project", "list_clips"}) {
      std::vector<double> ms;
      for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const ai::ToolResult result =
            ai::runToolWithFollowUp(QLatin1String(tool), {}, [&host] { return ai::makeToolContext(host); });
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (result.isError) std::printf("%s failed: %s\n", tool, qPrintable(result.text));
      }
      report(tool, clips, ms);
    }

    QTemporaryDir folder;
    qputenv("KADRELINO_AI_PIPE", QFile::encodeName(folder.filePath(QStringLiteral("ai.sock"))));
    AiBridge bridge(&document);
    if (!bridge.setListening(true)) return 1;
    QLocalSocket socket;
    socket.connectToServer(bridge.pipeName());
    socket.waitForConnected(2000);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer timer;
      timer.start();
      socket.write("{\"id\":1,\"tool\":\"get_project\"}\n");
      QByteArray answer;
      while (!answer.contains('\n')) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        answer += socket.readAll();
      }
      ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("socket round trip", clips, ms);
  }
  benchEdits(runs);
  benchPictures(runs);
  return 0;
}
