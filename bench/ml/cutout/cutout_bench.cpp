// The object model's per-frame costs.
//
// 1. The mask finishing chain (logits to matte, cleaning, edge refinement) on a soft-edged blob at
//    1280 x 720 and 1920 x 1080, beside 16.7 ms (a frame at 60 fps: the pick dialog runs the chain on
//    the GUI thread at every click). Goal: at most 1 x at 1280 x 720.
// 2. ObjectModel::runSession on the image encoder stand-in (make_object_models.py, written beside this
//    program) with tensor views of the input and the 25 MB copy of the five outputs, beside bare C-API
//    runs of the same session that leave the outputs where the runtime put them. Goal: at most 1.05 x.
//
// Usage: bench_cutout [--runs N (default 15)]

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "ml/cutout/mask_finishing.h"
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

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int runs = 15;
  const QStringList arguments = app.arguments();
  const int at = static_cast<int>(arguments.indexOf(QStringLiteral("--runs")));
  if (at >= 0 && at + 1 < arguments.size()) runs = std::max(3, arguments[at + 1].toInt());
  finishingChain(runs);
  encoderRuns(runs);
  return 0;
}
