// Times the AI read tools the way the connection runs them on the GUI thread: get_project and
// list_clips through runToolWithFollowUp (a fresh snapshot of the document each call) at 100, 1000
// and 5000 clips, and the socket round trip of get_project through the connection server.
// Goal: under 16 ms at 1000 clips, since the call holds up the window's event loop.
//
// Usage: bench_ai_tools [runs]   (default 50). Prints median and 95th percentile in milliseconds.

#include <QApplication>
#include <QDir>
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

void report(const char* what, int clips, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  std::printf("%-26s %5d clips  median %7.3f ms  p95 %7.3f ms  (goal < 16 ms at 1000)\n", what, clips, median, p95);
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
  return 0;
}
