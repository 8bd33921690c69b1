// The updater's engine beside its peers: the scan and plan of a small update over 5000 installed
// files (1 GiB, every one of the right size so every one is hashed) in MB/s beside `sha256sum` on the
// same files (goal >= 0.8x), and a 2 GiB AppImage streamed from the local HTTPS server to disk: the
// growth of resident memory beside a 64 MiB limit, and MB/s beside `curl --cacert` (goal >= 0.7x).
//
// Usage: bench_update [MiB to scan, default 1024] [MiB to download, default 2048].

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "bench/support/bench_timing.h"
#include "support/https_server.h"
#include "update/file_list.h"
#include "update/manifest.h"
#include "update/update_service.h"

namespace {

// Resident memory of this process, taken from the VmRSS line of /proc/self/status: "VmRSS:   51200
// kB" loses its six-character label and surrounding blanks, and the first word gives 51200. The
// result is 0 where that file cannot be opened.
long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

void benchScan(const QString& folder, qint64 totalMiB) {
  constexpr int kFiles = 5000;
  // Integer division drops the remainder: 1024 MiB over 5000 files gives 214748 bytes each. The
  // throughput below is therefore computed from each * kFiles, the bytes really written, and not
  // from totalMiB.
  const qint64 each = totalMiB * 1048576 / kFiles;
  kd::update::FileList list{{1, 4, 7}, {}};
  const QByteArray content = kd::test::HttpsServer::generatedPiece(0, each);
  for (int i = 0; i < kFiles; ++i) {
    // A hundred files share a folder, so file 1234 becomes lib/part12/file1234.bin and the 5000
    // files spread over 50 folders.
    const QString path = QStringLiteral("lib/part%1/file%2.bin").arg(i / 100).arg(i);
    const QString full = QDir(folder).filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != each) {
      std::printf("could not write the installed files\n");
      return;
    }
    list.files.append({path, QByteArray(32, 'x'), each});  // another digest: every file is read and fetched
  }
  const double megabytes = double(each) * kFiles / 1e6;
  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      3,
      [&](int) {
        // Since no listed digest matches, the plan must name all 5000 files; a smaller one means
        // that the timed work was not the intended work.
        const kd::update::FilePlan plan = kd::update::planFiles(list, kd::update::scanLocalFiles(folder, list));
        if (plan.files.size() != kFiles) std::printf("unexpected plan\n");
      },
      [&](int) {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The digests are discarded so that printing them costs no terminal time, while errors
        // still reach the console through the forwarded channel.
        peer.setStandardOutputFile(QProcess::nullDevice());
        // The command names lib relatively, so it has to start in the folder that holds the
        // installed files.
        peer.setWorkingDirectory(folder);
        peer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find lib -type f -print0 | xargs -0 sha256sum")});
        // -1 removes the default 30 second limit of waitForFinished, which could otherwise end the
        // timing before the hashing is done.
        peer.waitForFinished(-1);
      });
  const double ours = megabytes / (timing.ours.medianMs / 1000);
  const double peer = megabytes / (timing.peer.medianMs / 1000);
  kd::bench::printFigure({QStringLiteral("scan and plan of 5000 files (hashing)"), ours, QStringLiteral("MB/s"),
                          QStringLiteral("sha256sum"), peer, QStringLiteral(">= 0.8x"), ours >= 0.8 * peer});
}

void benchDownload(const QString& folder, qint64 totalMiB) {
  // The server runs on a thread of its own, as a remote server would, for ours and for curl alike.
  auto* serverObject = new kd::test::HttpsServer;
  kd::test::HttpsServer& server = *serverObject;
  if (!server.start()) {
    std::printf("the server did not start: %s\n", qPrintable(server.errorString()));
    return;
  }
  server.trustInDefaultConfiguration();
  const qint64 size = totalMiB * 1048576;
  // The expected digest is built from 8 MiB pieces so that the whole image never sits in memory;
  // the last piece is cut to fit, so 20 MiB is hashed as 8, 8 and 4.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (qint64 offset = 0; offset < size; offset += 8 * 1048576)
    hash.addData(kd::test::HttpsServer::generatedPiece(offset, std::min<qint64>(8 * 1048576, size - offset)));
  const QString path = QStringLiteral("/download/Kadrelino-1.4.7-x86_64.AppImage");
  server.serveGenerated(path, size);
  QThread serverThread;
  // The object has no parent, which moveToThread requires. From here on its events are handled by
  // serverThread, so this thread's waiting loops do not have to serve the requests as well.
  serverObject->moveToThread(&serverThread);
  serverThread.start();
  kd::update::Manifest manifest;
  manifest.version = {1, 4, 7};
  manifest.appimage = {server.url(path), hash.result(), size};
  kd::update::Source source;
  source.manifestUrl = server.url(QStringLiteral("/download/latest.json"));
  source.trustedHosts = {QStringLiteral("127.0.0.1")};
  source.running = {1, 4, 6};
  const QString running = QDir(folder).filePath(QStringLiteral("Kadrelino-1.4.6-x86_64.AppImage"));

  // Ours: streamed to the .part file, hashed as it comes.
  kd::UpdateService service(source);
  bool done = false;
  QString failure;
  long peakKiB = 0;
  // Reading /proc on every progress signal would slow the download being timed, so memory is
  // sampled only within the first 256 KiB after each multiple of 64 MiB: 67200000 bytes received
  // leaves 91136 and is sampled, 70000000 leaves 2891136 and is not.
  QObject::connect(&service, &kd::UpdateService::downloadProgress, [&peakKiB](qint64 received, qint64) {
    if (received % (64 * 1048576) < 262144) peakKiB = std::max(peakKiB, residentKiB());
  });
  QObject::connect(&service, &kd::UpdateService::downloaded, [&done](const QString&) { done = true; });
  // Failure sets done as well, because the waiting loop below watches only that flag.
  QObject::connect(&service, &kd::UpdateService::downloadFailed, [&](const QString& reason) {
    failure = reason;
    done = true;
  });
  // Taken after the server and the digest are set up, so that their memory is not counted as
  // growth caused by the download.
  const long baseKiB = residentKiB();
  QElapsedTimer clock;
  clock.start();
  service.downloadAppImage(manifest, running);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double oursSeconds = clock.nsecsElapsed() / 1e9;
  // One more sample at the end, so there is a figure even if no progress signal fell inside a
  // sampling window.
  peakKiB = std::max(peakKiB, residentKiB());
  if (!failure.isEmpty()) std::printf("our download failed: %s\n", qPrintable(failure));
  // Frees the disk space before curl writes a file of the same size.
  QFile::remove(QDir(folder).filePath(QStringLiteral("Kadrelino-1.4.7-x86_64.AppImage")));

  // The peer: curl trusting the same certificate, writing to disk.
  const QString certificate = QDir(folder).filePath(QStringLiteral("cert.pem"));
  QFile certificateFile(certificate);
  certificateFile.open(QIODevice::WriteOnly);
  // curl's --cacert option reads PEM text, and the file must be closed, hence flushed, before curl
  // starts.
  certificateFile.write(server.certificate().toPem());
  certificateFile.close();
  QProcess curl;
  clock.restart();
  curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), certificate, QStringLiteral("-o"),
                                      QDir(folder).filePath(QStringLiteral("curl.bin")), server.url(path).toString()});
  while (curl.state() != QProcess::NotRunning) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const double peerSeconds = clock.nsecsElapsed() / 1e9;
  const double growthMiB = double(peakKiB - baseKiB) / 1024;
  kd::bench::printFigure({QStringLiteral("2 GiB AppImage download, resident growth"), growthMiB, QStringLiteral("MiB"),
                          QString(), 0, QStringLiteral("< 64 MiB"), growthMiB < 64});
  // Megabytes here are 10^6 bytes, so 2048 MiB counts as about 2147.5 MB, for both sides alike.
  const double ours = double(size) / 1e6 / oursSeconds;
  // A curl run that ended with an error counts as 0 MB/s, since its elapsed time does not describe
  // a full download.
  const double peer = curl.exitCode() == 0 ? double(size) / 1e6 / peerSeconds : 0;
  kd::bench::printFigure({QStringLiteral("2 GiB AppImage download"), ours, QStringLiteral("MB/s"),
                          QStringLiteral("curl --cacert"), peer, QStringLiteral(">= 0.7x"), ours >= 0.7 * peer});
  // The server belongs to the other thread, so its deletion is posted there and must be requested
  // before that thread is told to quit. The wait is needed because a QThread must not be destroyed
  // while it is still running. The server reference must not be used after this.
  serverObject->deleteLater();
  serverThread.quit();
  serverThread.wait();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const qint64 scanMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
  const qint64 downloadMiB = argc > 2 ? QByteArray(argv[2]).toLongLong() : 2048;
  QTemporaryDir folder;
  benchScan(QDir(folder.path()).filePath(QStringLiteral("install")), scanMiB);
  // The installed files are no longer needed, and removing them now leaves their disk space to the
  // two downloads that follow.
  QDir(QDir(folder.path()).filePath(QStringLiteral("install"))).removeRecursively();
  benchDownload(folder.path(), downloadMiB);
  return 0;
}
