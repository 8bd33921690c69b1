// The source check against the pictures the effect benchmarks used to time on: a smooth gradient, and
// testsrc2 without noise, still or moving. Each must be refused, and the noisy moving testsrc2 and
// smptehdbars the benchmarks time on now must pass. Run by ctest (label bench-form); exit status 1
// when any case comes out wrong.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/support/bench_source.h"

namespace {

constexpr QSize kSize(960, 540);

// The gradient the packs benchmark timed on: red across, green down, a fixed blue.
kd::bench::SourceFrames gradientFrames() {
  kd::bench::SourceFrames source;
  source.pattern = QStringLiteral("gradient");
  source.size = kSize;
  QImage picture(kSize, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kSize.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < kSize.width(); ++x)
      line[x] = 0xFF000000u | quint32((x * 255 / (kSize.width() - 1)) << 16) |
                quint32((y * 255 / (kSize.height() - 1)) << 8) | 0x40u;
  }
  source.frames = {picture, picture};
  return source;
}

// testsrc2 straight from the ffmpeg tool, without noise: count frames from the start.
bool plainTestsrc(const QString& folder, int count, kd::bench::SourceFrames* out) {
  out->pattern = QStringLiteral("testsrc2 without noise");
  out->size = kSize;
  const QString path = folder + QStringLiteral("/plain.bgra");
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=s=%1x%2:r=30").arg(kSize.width()).arg(kSize.height()),
                QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-pix_fmt"),
                QStringLiteral("bgra"), QStringLiteral("-f"), QStringLiteral("rawvideo"), path});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return false;
  QFile raw(path);
  if (!raw.open(QIODevice::ReadOnly)) return false;
  const qsizetype bytes = qsizetype(kSize.width()) * kSize.height() * 4;
  for (int i = 0; i < count; ++i) {
    QImage frame(kSize, QImage::Format_ARGB32_Premultiplied);
    if (raw.read(reinterpret_cast<char*>(frame.bits()), bytes) != bytes) return false;
    out->frames.push_back(frame);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  int wrong = 0;
  const auto expect = [&](const char* what, bool passed, bool shouldPass) {
    std::printf("%s: %s (%s)\n", what, passed ? "passes" : "refused", passed == shouldPass ? "right" : "WRONG");
    if (passed != shouldPass) ++wrong;
  };

  expect("the old gradient", kd::bench::checkSource(gradientFrames()), false);

  kd::bench::SourceFrames still, moving;
  if (!plainTestsrc(folder.path(), 1, &still) || !plainTestsrc(folder.path(), 3, &moving)) {
    std::fprintf(stderr, "the ffmpeg tool could not make testsrc2\n");
    return 1;
  }
  expect("testsrc2 without noise, one still", kd::bench::checkSource(still), false);
  expect("testsrc2 without noise, moving", kd::bench::checkSource(moving), false);

  kd::bench::SourceFrames noisy;
  QString error;
  if (!kd::bench::makeSourceFrames(folder.path(), QStringLiteral("testsrc2"), kSize, 3, &noisy, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  expect("noisy moving testsrc2", kd::bench::checkSource(noisy), true);
  // The same noisy picture over and over is a still, which a per-run cache could serve.
  kd::bench::SourceFrames repeated = noisy;
  repeated.frames = {noisy.frames[0], noisy.frames[0], noisy.frames[0]};
  expect("one noisy picture repeated", kd::bench::checkSource(repeated), false);

  kd::bench::SourceFrames bars;
  if (!kd::bench::makeSourceFrames(folder.path(), QStringLiteral("smptehdbars"), kSize, 3, &bars, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  expect("noisy moving smptehdbars", kd::bench::checkSource(bars), true);
  return wrong == 0 ? 0 : 1;
}
