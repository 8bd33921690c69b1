// An upload of a 1 GB sparse file to the fake service on 127.0.0.1, beside a plain QTcpSocket that
// writes the same file to it as one request:
//   - the time (goal: at most 1.5 x the plain socket's);
//   - the growth of the peak resident memory during the upload (goal: at most 0.05 x the file size,
//     since the network layer reads the file from disk as it sends).
//
// Run by hand: bench_publish_upload [repeats]. Offscreen, with its own temporary folder.

#include <QCoreApplication>
#include <QThread>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "ai/chat/secret_table.h"
#include "bench/support/bench_timing.h"
#include "publish/fake_google.h"
#include "publish/youtube_account.h"
#include "publish/youtube_service.h"
#include "publish/youtube_upload.h"
#include "support/wait_for.h"

namespace {

constexpr qint64 kFileBytes = qint64(1) << 30;

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// The same bytes as one request through a bare socket, 1 MiB at a time; ms until the answer came.
double plainSocket(kd::test::FakeGoogle& fake, const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  QTcpSocket socket;
  QElapsedTimer clock;
  clock.start();
  socket.connectToHost(QHostAddress::LocalHost, fake.port());
  socket.waitForConnected(5000);
  socket.write("PUT /plain HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(kFileBytes) + "\r\n\r\n");
  bool answered = false;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answered = socket.readAll().contains("HTTP/1.1"); });
  const auto feed = [&] {
    while (socket.bytesToWrite() < 4 * 1024 * 1024 && !file.atEnd()) socket.write(file.read(1024 * 1024));
  };
  QObject::connect(&socket, &QTcpSocket::bytesWritten, feed);
  feed();
  kd::test::waitFor([&] { return answered; }, 600000);
  return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication application(argc, argv);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sparse.mp4"));
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(kFileBytes);  // sparse: no disk blocks, read back as zeros
  }
  // The service runs on a thread of its own, as a real one would not share the editor's.
  QThread serviceThread;
  QObject anchor;
  anchor.moveToThread(&serviceThread);
  serviceThread.start();
  kd::test::FakeGoogle* served = nullptr;
  QMetaObject::invokeMethod(
      &anchor, [&served] { served = new kd::test::FakeGoogle; },
      Qt::BlockingQueuedConnection);
  kd::test::FakeGoogle& fake = *served;
  fake.countBodiesOnly = true;
  fake.respond = [&fake](const kd::test::FakeRequest& request) -> kd::test::FakeAnswer {
    if (request.path == "/token") return kd::test::FakeGoogle::token();
    if (request.path == "/upload/youtube/v3/videos")
      return fake.session("/s/1");
    return kd::test::FakeGoogle::json(201, R"({"id":"big"})");
  };
  kd::setYouTubeEndpointsForTesting(fake.endpoints());
  qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "bench");
  kd::setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  kd::YouTubeAccount account;
  kd::YouTubeUpload upload(&account);

  const qint64 rssBeforeKb = statusKb("VmRSS:");
  bool ok = true;
  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      repeats,
      [&](int) {
        // A plain event loop, as the editor's: the network layer asks the GUI thread for every piece.
        QEventLoop loop;
        const auto a = QObject::connect(&upload, &kd::YouTubeUpload::finished, &loop, &QEventLoop::quit);
        const auto b = QObject::connect(&upload, &kd::YouTubeUpload::failed, &loop, [&](const QString& why) {
          std::printf("upload failed: %s\n", qPrintable(why));
          ok = false;
          loop.quit();
        });
        upload.start(path, kd::YouTubeVideo{QStringLiteral("Big"), {}, QStringLiteral("private"), {}, false});
        loop.exec();
        QObject::disconnect(a);
        QObject::disconnect(b);
      },
      [&](int) { plainSocket(fake, path); });
  const qint64 growthKb = std::max<qint64>(0, statusKb("VmHWM:") - rssBeforeKb);
  const double ratio = timing.peer.medianMs > 0 ? timing.ours.medianMs / timing.peer.medianMs : 0;
  kd::bench::printFigure({QStringLiteral("upload of a 1 GiB file"), timing.ours.medianMs, QStringLiteral("ms"),
                          QStringLiteral("plain QTcpSocket"), timing.peer.medianMs, QStringLiteral("<= 1.5 x"),
                          ok && ratio <= 1.5});
  const double growthMb = double(growthKb) / 1024.0;
  const double capMb = 0.05 * double(kFileBytes) / (1024.0 * 1024.0);
  kd::bench::printFigure({QStringLiteral("peak resident memory growth"), growthMb, QStringLiteral("MiB"), {}, 0,
                          QStringLiteral("<= %1 MiB (0.05 x the file)").arg(capMb), growthMb <= capMb});
  QMetaObject::invokeMethod(
      &anchor, [served] { delete served; }, Qt::BlockingQueuedConnection);
  serviceThread.quit();
  serviceThread.wait();
  return ok ? 0 : 1;
}
