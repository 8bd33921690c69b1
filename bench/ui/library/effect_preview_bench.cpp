// The effect preview's picture frames without a clip: effectPreviewFrame at 960 x 540 for every video
// effect of the catalogue, beside the preview's 33 ms tick (goal: a median under 33 ms on 2 cores).

#include <QGuiApplication>
#include <QThreadPool>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "ui/library/effect_card_pictures.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  kd::installBuiltInEffectParts();
  const std::vector<const kd::EffectDefinition*> effects =
      kd::visibleEffectsOfKind(kd::effectCatalogue(), kd::EffectDefinition::Video);
  for (int threads : {2, 8}) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    std::vector<double> perEffect;
    int over = 0;
    for (const kd::EffectDefinition* effect : effects) {
      // The first frame builds the sample; the preview's ticks afterwards are what a person waits on.
      (void)kd::effectPreviewFrame(*effect, QSize(960, 540), 8);
      const double ms = kd::bench::medianMs(5, [effect](int run) {
        (void)kd::effectPreviewFrame(*effect, QSize(960, 540), 9 + run);
      });
      perEffect.push_back(ms);
      if (ms > 33) {
        ++over;
        std::printf("  over the tick on %d threads: %s %.1f ms\n", threads, effect->id.toUtf8().constData(), ms);
      }
    }
    const double median = kd::bench::median(perEffect);
    const double worst = kd::bench::percentile(perEffect, 1.0);
    kd::bench::printFigure({QStringLiteral("effect preview frame 960x540, median over %1 effects, %2 threads")
                                .arg(perEffect.size())
                                .arg(threads),
                            median, QStringLiteral("ms"), QStringLiteral("preview tick"), 33, QStringLiteral("< 33 ms"),
                            median < 33});
    std::printf("  worst %.1f ms, %d of %zu effects over the 33 ms tick\n", worst, over, perEffect.size());
  }
  return 0;
}
