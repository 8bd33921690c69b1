// The upload window's own work:
//   - the GUI thread's time in refresh per second of upload, with 1, 10 and 100 rows: the progress
//     reports one second of a real upload to the fake service sends, times one refresh (goal: at most
//     0.1 of that second);
//   - thumbnails of 50 files on the global pool (goal: at most 1.3 x one job's time x 50 / the
//     pool's threads).
//
// Run by hand: bench_publish_window [repeats]. Offscreen, with its own temporary folder.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstdlib>

#include "ai/chat/secret_table.h"
#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "publish/fake_google.h"
#include "publish/ui/upload_dialog.h"
#include "publish/ui/upload_thumb.h"
#include "publish/youtube_account.h"
#include "publish/youtube_queue.h"
#include "publish/youtube_service.h"
#include "publish/youtube_upload.h"
#include "support/wait_for.h"

namespace {

// The picture comes from ffmpeg's own test pattern, so no media has to exist beforehand: 20 s at
// 25 fps makes 500 frames of 1280x720. The -y lets ffmpeg overwrite an existing clip instead of
// asking.
QString makeClip(const QString& folder) {
  const QString out = folder + QStringLiteral("/clip.mp4");
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc2=size=1280x720:rate=25:duration=20", "-c:v", "libx264", "-preset",
                                          "ultrafast", out});
  ffmpeg.waitForFinished(120000);
  return out;
}

// Progress reports in one second of a real upload of 256 MiB to the fake.
double reportsPerSecond(const QString& folder) {
  const QString path = folder + QStringLiteral("/big.bin");
  {
    // The inner scope closes the file before the upload opens the same path.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Growing the file by resize gives it 268,435,456 bytes without passing that much data through
    // this process.
    file.resize(qint64(256) << 20);
  }
  kd::test::FakeGoogle fake;
  fake.countBodiesOnly = true;
  // Answers by path: the token request, then the request that opens the upload session. Whatever
  // matches neither falls through to a 201 carrying a video id.
  fake.respond = [&fake](const kd::test::FakeRequest& request) -> kd::test::FakeAnswer {
    if (request.path == "/token") return kd::test::FakeGoogle::token();
    if (request.path == "/upload/youtube/v3/videos")
      return fake.session("/s/1");
    return kd::test::FakeGoogle::json(201, R"({"id":"v"})");
  };
  kd::setYouTubeEndpointsForTesting(fake.endpoints());
  kd::YouTubeAccount account;
  kd::YouTubeUpload upload(&account);
  int reports = 0;
  bool done = false;
  QObject::connect(&upload, &kd::YouTubeUpload::progress, [&] { ++reports; });
  QObject::connect(&upload, &kd::YouTubeUpload::finished, [&] { done = true; });
  // A failure also sets done, so the wait below ends at once instead of running to its ten-minute
  // limit.
  QObject::connect(&upload, &kd::YouTubeUpload::failed, [&] { done = true; });
  QElapsedTimer clock;
  clock.start();
  upload.start(path, kd::YouTubeVideo{QStringLiteral("t"), {}, QStringLiteral("private"), {}, false});
  kd::test::waitFor([&] { return done; }, 600000);
  // The floor of 1 ms keeps the divisor above zero. For example, 50 reports in 2500 ms give 20 per
  // second.
  return reports / std::max(0.001, clock.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is built, so this has to come first. A value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // atoi gives 0 for text that is not a number, and the lower bound turns that into one repeat.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  QTemporaryDir folder;
  qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "bench");
  kd::setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  const QString clip = makeClip(folder.path());

  const double rate = reportsPerSecond(folder.path());
  std::printf("%-58s %9.0f per s\n", "progress reports during an upload", rate);
  // Each row count gets a new queue and dialog, so the rows do not add up from one pass to the
  // next.
  for (const int rows : {1, 10, 100}) {
    kd::ProjectDocument document;
    kd::YouTubeAccount account;
    kd::YouTubeQueue queue(&account);
    kd::UploadDialog dialog(&account, &queue, &document, nullptr);
    QStringList paths;
    for (int i = 0; i < rows; ++i) paths.append(clip);
    dialog.addVideos(paths);
    // Thumbnail jobs still running would compete with the timed refresh for the processor.
    kd::test::waitFor([&] { return dialog.runningThumbJobs() == 0; }, 60000);
    const double refreshMs = kd::bench::medianMs(repeats, [&] { dialog.refresh(); });
    // Counts one refresh per progress report. At 40 reports per second, a 2 ms refresh takes 0.002
    // x 40 = 0.08 of each second and meets the goal; 3 ms takes 0.12 and misses it.
    const double share = refreshMs / 1000.0 * rate;
    kd::bench::printFigure({QStringLiteral("GUI time in refresh per second of upload, %1 rows").arg(rows), share,
                            QStringLiteral("s/s"), {}, 0, QStringLiteral("<= 0.1"), share <= 0.1});
  }

  // 50 distinct files, so that every job decodes.
  QStringList copies;
  for (int i = 0; i < 50; ++i) {
    const QString copy = folder.filePath(QStringLiteral("copy-%1.mp4").arg(i));
    QFile::copy(clip, copy);
    copies.append(copy);
  }
  // Runs on the calling thread, outside the pool, as the baseline for the goal below.
  const double oneMs = kd::bench::medianMs(5, [&](int i) { (void)kd::makeUploadThumb(copies[i]); });
  // Integer division: 20 repeats give 2 runs here, and fewer than 10 would give 0, hence the lower
  // bound.
  const double poolMs = kd::bench::medianMs(std::max(1, repeats / 10), [&] {
    QList<QFuture<std::pair<QImage, QString>>> jobs;
    for (const QString& copy : copies) jobs.append(QtConcurrent::run(QThreadPool::globalInstance(), kd::makeUploadThumb, copy));
    // Waiting inside the timed function makes the figure span from the first job queued to the
    // last one finished.
    for (auto& job : jobs) job.waitForFinished();
  });
  const int threads = QThreadPool::globalInstance()->maxThreadCount();
  // With 40 ms for one job and 8 threads, an even split takes 40 x 50 / 8 = 250 ms, and the goal
  // allows 325 ms.
  const double goalMs = 1.3 * oneMs * 50 / threads;
  kd::bench::printFigure({QStringLiteral("50 upload thumbnails on %1 pool threads").arg(threads), poolMs,
                          QStringLiteral("ms"), QStringLiteral("one job x 50 / threads"), oneMs * 50 / threads,
                          QStringLiteral("<= %1 ms").arg(goalMs, 0, 'f', 1), poolMs <= goalMs});
  // A missed goal shows in the printed figures, not in the exit code.
  return 0;
}
