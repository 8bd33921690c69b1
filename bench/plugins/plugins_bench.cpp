// Plugins: the cost of running a plugin effect through its adapter (a frame copy and the call) against
// the bare call plus one frame copy, at 1080p and 2160p on 1, 2 and 8 threads; and loading ten signed
// 1 MB plugins at start against sha256sum plus sha512sum of the same files (the digest and the
// signature check each read the bytes once).
//
// This program holds its own signing key in place of the built-in one (as the tests do), made when it
// starts.
//
// bench_plugins [runs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <cstdio>

#include "bench/support/bench_timing.h"
#include "plugins/plugin_adapters.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_trust.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace {

QByteArray gPublicKey;

int noOp(KadrelinoPluginImage* image, const double*, int, const KadrelinoPluginTime*) {
  return image->bits ? 0 : 1;
}

int bareCall(KadrelinoPluginImage* image, const double* values, int count, const KadrelinoPluginTime* time) {
  return noOp(image, values, count, time);
}

// Each of `threads` workers handles its share of `frames` frames of its own.
void runOnThreads(int threads, int frames, QSize size, const std::function<void(QImage&)>& work) {
  QThreadPool pool;
  pool.setMaxThreadCount(threads);
  QList<QImage> images;
  for (int i = 0; i < threads; ++i) {
    images.append(QImage(size, QImage::Format_ARGB32_Premultiplied));
    images.back().fill(0xFF336699u);
  }
  QtConcurrent::blockingMap(&pool, images, [&](QImage& image) {
    for (int f = 0; f < frames / threads; ++f) work(image);
  });
}

void adapterFigures(int runs) {
  KadrelinoPluginEffect record{};
  record.id = "noop";
  record.name = "No-op";
  record.processEx = noOp;
  kd::PluginEffectAdapter adapter;
  adapter.record = record;
  adapter.displayName = QStringLiteral("No-op (Bench)");
  const kd::EffectValues values;
  const kd::EffectContext context;
  for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
    for (const int threads : {1, 2, 8}) {
      const int frames = 8 * threads;
      const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
          runs, [&](int) { runOnThreads(threads, frames, size, [&](QImage& image) { adapter(image, values, context); }); },
          [&](int) {
            runOnThreads(threads, frames, size, [&](QImage& image) {
              QImage copy = image.copy();
              KadrelinoPluginImage picture{copy.bits(), copy.width(), copy.height(), int(copy.bytesPerLine()), 0};
              const KadrelinoPluginTime time{1, 0, 0, 30};
              if (bareCall(&picture, nullptr, 0, &time) == 0) image = copy;
            });
          });
      const double ours = timing.ours.medianMs / frames;
      const double peer = timing.peer.medianMs / frames;
      kd::bench::printFigure({QStringLiteral("effect adapter %1p, %2 threads, per frame").arg(size.height()).arg(threads),
                              ours, QStringLiteral("ms"), QStringLiteral("bare call + frame copy"), peer,
                              QStringLiteral("<= 1.1 x"), ours <= 1.1 * peer});
    }
  }
}

bool signFile(EVP_PKEY* key, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char signature[64];
  size_t size = sizeof signature;
  const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size())) == 1;
  EVP_MD_CTX_free(context);
  QFile sig(path + QStringLiteral(".sig"));
  return ok && sig.open(QIODevice::WriteOnly) &&
         sig.write("Kadrelino plugin signature 1\n" +
                   QByteArray(reinterpret_cast<const char*>(signature), 64).toBase64() + "\n") > 0;
}

// Ten signed plugins padded to 1 MB (trailing bytes do not change what the library holds).
QStringList makePlugins(const QString& folder) {
  EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_keygen_init(keyContext);
  EVP_PKEY_keygen(keyContext, &key);
  EVP_PKEY_CTX_free(keyContext);
  unsigned char raw[32];
  size_t rawSize = sizeof raw;
  EVP_PKEY_get_raw_public_key(key, raw, &rawSize);
  gPublicKey = QByteArray(reinterpret_cast<const char*>(raw), 32);
  QStringList paths;
  for (int i = 0; i < 10; ++i) {
    const QString path = QDir(folder).filePath(QStringLiteral("bench_%1.so").arg(i));
    QFile::copy(QStringLiteral(KD_BENCH_PLUGIN_DIR "/bench_%1.so").arg(i), path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) continue;
    file.resize(1024 * 1024);
    file.close();
    if (signFile(key, path)) paths << path;
  }
  EVP_PKEY_free(key);
  return paths;
}

void loadingFigure(int runs, const QStringList& paths, const QString& root) {
  // A file is handled once per process, so each run loads copies of its own, made beforehand.
  QStringList folders;
  for (int run = 0; run < 2 * runs; ++run) {
    const QString folder = QDir(root).filePath(QStringLiteral("run%1").arg(run));
    QDir().mkpath(folder);
    for (const QString& path : paths) {
      const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
      QFile::copy(path, copy);
      QFile::copy(path + QStringLiteral(".sig"), copy + QStringLiteral(".sig"));
    }
    folders << folder;
  }
  int next = 0;
  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      runs,
      [&](int) {
        const QString folder = folders.value(next++);
        kd::PluginRegistry::instance().loadAll({folder}, {}, folder + QStringLiteral("/none"));
      },
      [&](int) {
        for (const QString& tool : {QStringLiteral("sha256sum"), QStringLiteral("sha512sum")}) {
          QProcess process;
          process.setStandardOutputFile(QProcess::nullDevice());
          process.start(tool, paths);
          process.waitForFinished(-1);
        }
      });
  kd::bench::printFigure({QStringLiteral("loading ten signed 1 MB plugins"), timing.ours.medianMs, QStringLiteral("ms"),
                          QStringLiteral("sha256sum + sha512sum"), timing.peer.medianMs, QStringLiteral("<= 1.5 x"),
                          timing.ours.medianMs <= 1.5 * timing.peer.medianMs});
}

}  // namespace

namespace kd {

// The bench's own key, in place of the built-in one.
QByteArray pluginSigningKey() {
  return gPublicKey;
}
QStringList pluginTrustedDigests() {
  return {};
}

}  // namespace kd

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
  std::printf("Kadrelino plugins\n");
  adapterFigures(runs);
  QTemporaryDir folder;
  const QStringList paths = makePlugins(folder.path());
  if (paths.size() != 10) {
    std::fprintf(stderr, "the bench plugins could not be made\n");
    return 1;
  }
  loadingFigure(runs, paths, folder.path());
  return 0;
}
