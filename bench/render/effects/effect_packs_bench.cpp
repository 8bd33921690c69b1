// Milliseconds per 1920x1080 frame of every pack effect that renders, inline on one thread and in
// bands on the effects pool (run under `taskset -c 0-1` for the two-core figure). The ffmpeg peers
// are not timed here yet. Most rows are still above 33 ms at 1080p on two cores: the looks evaluate
// pow and exp per pixel where a table per channel or per luma level would do, which is the next
// step for them.

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/row_bands.h"

namespace {

double millisecondsPerFrame(const kd::EffectDefinition& d, const QImage& source, bool inlineRun) {
  kd::EffectValues values;
  for (const kd::EffectParameter& p : d.parameters) values.numbers[p.id] = p.defaultValue;
  kd::EffectContext context;
  context.time = 7;
  constexpr int kRuns = 5;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRuns; ++i) {
    QImage picture = source.copy();
    if (inlineRun) {
      std::vector<kd::RowBand> bands{{0, 1}};
      kd::startImageKernel(bands, [&](int, int) { d.apply(picture, values, context); }).waitForFinished();
    } else {
      d.apply(picture, values, context);
    }
  }
  return double(timer.nsecsElapsed()) / 1e6 / kRuns;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QImage source(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < source.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(source.scanLine(y));
    for (int x = 0; x < source.width(); ++x) line[x] = 0xFF000000u | quint32((x * 255 / 1919) << 16) | quint32((y * 255 / 1079) << 8) | 0x40u;
  }
  std::printf("%-22s %12s %12s\n", "effect", "1 thread ms", "pool ms");
  for (kd::EffectCatalogue (*pack)() : {&kd::effectPack1, &kd::effectPack2, &kd::effectPack3, &kd::effectPack4}) {
    for (const kd::EffectDefinition& d : pack()) {
      std::printf("%-22s %12.1f %12.1f\n", qPrintable(d.id), millisecondsPerFrame(d, source, true),
                  millisecondsPerFrame(d, source, false));
    }
  }
  return 0;
}
