// The object model's per-frame costs.
//
// 1. The mask finishing chain (logits to matte, cleaning, edge refinement) on a soft-edged blob at
//    1280 x 720 and 1920 x 1080, beside 16.7 ms (a frame at 60 fps: the pick dialog runs the chain on
//    the GUI thread at every click). Goal: at most 1 x at 1280 x 720.
// 2. ObjectModel::runSession on the image encoder stand-in (make_object_models.py, written beside this
//    program) with tensor views of the input and the 25 MB copy of the five outputs, beside bare C-API
//    runs of the same session that leave the outputs where the runtime put them. Goal: at most 1.05 x.
//
// 3. A 1920 x 1080 matte written to and read back from a matte file beside `gzip -6` of the same
//    bytes. Goal: at most 1.1 x.
// 4. kd::cutoutStatusAt on a one-hour 60 fps clip with a speed ramp beside 16 ms (the viewer asks on
//    the GUI thread every 250 ms). Goal: at most 1 x.
// 5. The runs' own cost per frame without the models: decoding a 1080p frame at the working size and
//    storing its matte (printed only).
// 6. kd::applyCutout (what the compositor does to every cut-out clip of every frame) at 1920 x 1080 and
//    3840 x 2160 with a 1080p matte, edge shift 0, 4 and 40, background removed or blurred by 24, and
//    kd::steadiedMatte at radius 2 over 1080p mattes, beside 33 ms (a frame at 30 fps). Goal: at most
//    0.5 x.
//
// Usage: bench_cutout [--runs N (default 15)]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "media/video_decoder.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/mask_finishing.h"
#include "ml/cutout/matte_file.h"
#include "ml/cutout/matte_store.h"
#include "model/clip.h"
#include "model/media_item.h"
#include "model/project.h"
#include "ml/cutout/object_model.h"
#include "ml/onnx_sessions.h"

namespace {

using kd::bench::Figure;

std::vector<float> blobLogits() {
  std::vector<float> logits(1024 * 1024);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      const double d = std::hypot(x - 480.0, y - 540.0) - 300.0;
      logits[static_cast<size_t>(y) * 1024 + x] = static_cast<float>(-d / 6.0);
    }
  return logits;
}

QImage guideFor(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(40, 60, 90));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(220, 180, 140));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(size.width() * 480.0 / 1024, size.height() * 540.0 / 1024),
                      size.width() * 300.0 / 1024, size.height() * 300.0 / 1024);
  return image;
}

void finishingChain(int runs) {
  const kd::MaskDecoderResult decoded{blobLogits(), 5.0f, std::vector<float>(256)};
  kd::ObjectPrompt prompt;
  prompt.points.push_back({480.0 / 1024, 540.0 / 1024, true});
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    const QImage guide = guideFor(size);
    const double ms = kd::bench::medianMs(runs, [&] { kd::finishMatte(decoded, prompt, guide); },
                                          kd::bench::Clock::ProcessCpu);
    const bool gated = size.width() == 1280;
    kd::bench::printFigure({QStringLiteral("mask finishing %1x%2").arg(size.width()).arg(size.height()), ms,
                            QStringLiteral("ms"), QStringLiteral("a 60 fps frame"), 16.7,
                            gated ? QStringLiteral("<= 1 x") : QStringLiteral("(shown)"), !gated || ms <= 16.7});
  }
}

bool standIns(QString* folder) {
  *folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("object-models"));
  return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KD_MAKE_OBJECT_MODELS), *folder}) == 0;
}

void encoderRuns(int runs) {
  QString root;
  if (!standIns(&root)) {
    std::fprintf(stderr, "the stand-in models could not be made\n");
    return;
  }
  const QString path = QDir(root).filePath(QStringLiteral("object/sam2-vision_encoder.onnx"));
  Ort::Session session = kd::onnx::createSession(path);
  kd::ObjectModel model;  // runSession needs no loaded sessions of its own
  std::vector<float> pixels(size_t(3) * 1024 * 1024, 0.25f);
  const std::vector<int64_t> shape{1, 3, 1024, 1024};
  const char* inputName = "pixel_values";
  const std::vector<const char*> outputNames{"feats0", "feats1", "feats2", "feats2_no_mem", "vision_pos_embed"};
  const OrtApi* api = kd::onnx::api();
  OrtMemoryInfo* memory = nullptr;
  Ort::ThrowOnError(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory));

  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      runs,
      [&](int) {
        std::vector<Ort::Value> inputs;
        inputs.push_back(kd::floatTensor(pixels, shape));
        std::vector<Ort::Value> outputs = model.runSession(session, {inputName}, inputs, outputNames);
        size_t copied = 0;
        for (const Ort::Value& output : outputs) copied += kd::tensorValues(output).size();
        if (copied != 6291456) std::fprintf(stderr, "unexpected output size %zu\n", copied);
      },
      [&](int) {
        OrtValue* input = nullptr;
        Ort::ThrowOnError(api->CreateTensorWithDataAsOrtValue(memory, pixels.data(), pixels.size() * sizeof(float),
                                                              shape.data(), shape.size(),
                                                              ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input));
        OrtValue* outputs[5] = {};
        Ort::ThrowOnError(api->Run(session, nullptr, &inputName, &input, 1, outputNames.data(), 5, outputs));
        for (OrtValue* output : outputs) api->ReleaseValue(output);
        api->ReleaseValue(input);
      });
  api->ReleaseMemoryInfo(memory);
  const double ours = kd::bench::median(timing.ours.runsMs);
  const double peer = kd::bench::median(timing.peer.runsMs);
  kd::bench::printFigure({QStringLiteral("encoder runSession + copy-back"), ours, QStringLiteral("ms"),
                          QStringLiteral("bare C-API Run"), peer, QStringLiteral("<= 1.05 x"), ours <= 1.05 * peer});
}

QImage softMatte(QSize size) {
  QImage matte(size, QImage::Format_Grayscale8);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const double d = std::hypot(x - size.width() / 2.0, y - size.height() / 2.0) - size.height() / 3.0;
      matte.scanLine(y)[x] = static_cast<uchar>(std::clamp(128.0 - d * 8.0, 0.0, 255.0));
    }
  return matte;
}

void matteFiles(int runs) {
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-mattes"));
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QImage matte = softMatte({1920, 1080});
  kd::MatteStore store(QDir(folder).filePath(QStringLiteral("bench.matte")));
  QByteArray raw;
  for (int y = 0; y < matte.height(); ++y) raw.append(reinterpret_cast<const char*>(matte.constScanLine(y)), matte.width());
  const QString rawPath = QDir(folder).filePath(QStringLiteral("matte.raw"));
  QFile rawFile(rawPath);
  rawFile.open(QIODevice::WriteOnly);
  rawFile.write(raw);
  rawFile.close();
  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      runs,
      [&](int i) {
        store.write(i, matte, nullptr);
        if (store.read(i).isNull()) std::fprintf(stderr, "matte %d not read back\n", i);
      },
      [&](int) {
        QProcess gzip;
        gzip.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("matte.gz")));
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c"), rawPath});
        gzip.waitForFinished(-1);
      });
  const double ours = kd::bench::median(timing.ours.runsMs);
  const double peer = kd::bench::median(timing.peer.runsMs);
  kd::bench::printFigure({QStringLiteral("1080p matte write + read"), ours, QStringLiteral("ms"), QStringLiteral("gzip -6"),
                          peer, QStringLiteral("<= 1.1 x"), ours <= 1.1 * peer});
}

void statusAtPlayhead(int runs) {
  kd::Project project = kd::makeNewProject();
  project.sequence.frameRate = {60, 1};
  kd::MediaItem media;
  media.id = QStringLiteral("long");
  media.path = QStringLiteral("/nonexistent/long.mp4");
  media.info.type = kd::MediaType::Video;
  media.info.frameRate = {60, 1};
  media.info.durationUs = 7200LL * 1000000;
  project.media.push_back(media);
  kd::Clip clip;
  clip.id = QStringLiteral("c");
  clip.mediaId = media.id;
  clip.duration = 60 * 3600;
  clip.speedRamp = {{0.0, 1.0}, {60.0 * 1800, 1.8}, {60.0 * 3600, 0.6}};
  clip.cutout.enabled = true;
  project.sequence.videoTracks[0].clips.push_back(clip);
  const double ms = kd::bench::medianMs(runs, [&] {
    const kd::CutoutStatus status = kd::cutoutStatusAt(project, 100000, [](const kd::MediaItem&) { return true; });
    if (!status.found) std::fprintf(stderr, "no status\n");
  });
  kd::bench::printFigure({QStringLiteral("cutoutStatusAt, 1 h at 60 fps, ramped"), ms, QStringLiteral("ms"),
                          QStringLiteral("the GUI budget"), 16.0, QStringLiteral("<= 1 x"), ms <= 16.0});
}

void runOverhead(int runs) {
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-mattes"));
  const QString clip = QDir(folder).filePath(QStringLiteral("1080p.mkv"));
  if (!QFile::exists(clip) &&
      QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=2"),
                                                   QStringLiteral("-c:v"), QStringLiteral("libx264"), clip}) != 0)
    return;
  kd::VideoDecoder decoder;
  if (!decoder.open(clip)) return;
  const QSize size = kd::cutoutWorkingSize(decoder);
  kd::MatteStore store(QDir(folder).filePath(QStringLiteral("overhead.matte")));
  const QImage matte = softMatte(size);
  const double ms = kd::bench::medianMs(runs, [&](int i) {
    decoder.frameAtTime(static_cast<qint64>(i) * 33333, size, 1);
    store.write(i, matte, nullptr);
  });
  kd::bench::printFigure({QStringLiteral("run cost a frame without the models"), ms, QStringLiteral("ms"), {}, 0,
                          QStringLiteral("(shown)"), true});
}

void cutoutApplication(int runs) {
  constexpr double kFrameMs = 33.0;
  const QImage matte = softMatte({1920, 1080});
  for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
    QImage source(size, QImage::Format_RGB32);
    source.fill(QColor(90, 120, 60));
    for (const double shift : {0.0, 4.0, 40.0}) {
      for (const bool blurred : {false, true}) {
        kd::CutoutSettings settings;
        settings.enabled = true;
        settings.edgeShift = shift;
        settings.background = blurred ? kd::CutoutBackground::Blurred : kd::CutoutBackground::Removed;
        // The same picture again and again: the cost does not depend on what an earlier run left.
        QImage picture = source.copy();
        const double ms = kd::bench::medianMs(runs, [&] { kd::applyCutout(picture, matte, settings, 1.0); });
        kd::bench::printFigure({QStringLiteral("applyCutout %1x%2 shift %3 blur %4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(shift)
                                    .arg(blurred ? 24 : 0),
                                ms, QStringLiteral("ms"), QStringLiteral("a 30 fps frame"), kFrameMs,
                                QStringLiteral("<= 0.5 x"), ms <= 0.5 * kFrameMs});
      }
    }
  }
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-mattes"));
  QDir().mkpath(folder);
  QFile::remove(QDir(folder).filePath(QStringLiteral("steadied.matte")));
  kd::MatteStore store(QDir(folder).filePath(QStringLiteral("steadied.matte")));
  for (int frame = 0; frame < 5; ++frame) store.write(frame, matte, nullptr);
  const double ms = kd::bench::medianMs(runs, [&] {
    if (kd::steadiedMatte(store, 2, 2).isNull()) std::fprintf(stderr, "no steadied matte\n");
  });
  kd::bench::printFigure({QStringLiteral("steadiedMatte 1080p radius 2"), ms, QStringLiteral("ms"),
                          QStringLiteral("a 30 fps frame"), kFrameMs, QStringLiteral("<= 0.5 x"), ms <= 0.5 * kFrameMs});
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int runs = 15;
  const QStringList arguments = app.arguments();
  const int at = static_cast<int>(arguments.indexOf(QStringLiteral("--runs")));
  if (at >= 0 && at + 1 < arguments.size()) runs = std::max(3, arguments[at + 1].toInt());
  // First: the object model's runtime keeps its threads spinning for a while after a run.
  cutoutApplication(runs);
  finishingChain(runs);
  encoderRuns(runs);
  matteFiles(runs);
  statusAtPlayhead(runs);
  runOverhead(runs);
  return 0;
}
