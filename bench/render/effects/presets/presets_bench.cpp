// The preset stores with folders of 100 and 1,000 files: listing the effect presets and the grades,
// finding one preset, saving one more, and what a browser showing one card per preset pays when each
// card looks its preset up by id (each find lists the folder again).
//
// Run by hand: bench_presets [repeats].

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "smart/motion/stabilize_effect.h"
#include "smart/tracking_effects.h"
#include "bench/support/bench_timing.h"

namespace {

// A stack like one a user saves: three effects, the HSL one animated on two values.
kd::EffectStack sampleStack(const QString& first, const QString& last) {
  kd::EffectStack stack;
  stack.effects = {kd::newEffectInstance(first, {}), kd::newEffectInstance("hsl", {{"red_hue", 0.3}}),
                   kd::newEffectInstance(last, {})};
  for (const char* parameter : {"red_hue", "green_sat"}) {
    kd::KeyframeTrack& track = stack.keyframes["fx." + stack.effects[1].id + "." + parameter];
    for (int k = 0; k < 8; ++k) track.setKey(k * 15, k / 10.0);
  }
  return stack;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 100) : 5;
  kd::installBuiltInEffectParts();
  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::Stabilize, &kd::stabilizeEffectDefinition);
  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::AutoColor, &kd::autoColorEffectDefinition);
  (void)kd::effectCatalogue();

  std::printf("Preset stores, median of %d runs, ms\n", repeats);
  std::printf("%6s %10s %10s %10s %10s %10s %14s\n", "files", "list fx", "list grade", "find fx", "save fx", "save grade",
              "cards (finds)");
  for (const int count : {100, 1000}) {
    QTemporaryDir folder;
    const kd::EffectPresetStore presets(folder.filePath(QStringLiteral("effects")));
    const kd::ColorGradeStore grades(folder.filePath(QStringLiteral("color")));
    const kd::EffectStack fx = sampleStack("blur", "vignette"), grade = sampleStack("color_correction", "curves");
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("Preset %1").arg(i);
      if (presets.save(name, fx).isEmpty() || grades.save(name, grade).isEmpty()) {
        std::fprintf(stderr, "could not fill %s\n", qPrintable(folder.path()));
        return 1;
      }
    }
    const QString middle = QStringLiteral("user-preset-%1").arg(count / 2);
    const double listFx = kd::bench::medianMs(repeats, [&] { (void)presets.loadPresets(); });
    const double listGrades = kd::bench::medianMs(repeats, [&] { (void)kd::colorGrades(grades); });
    const double find = kd::bench::medianMs(repeats, [&] { (void)kd::findEffectPreset(presets, middle); });
    int saved = 0;
    const double saveFx = kd::bench::medianMs(repeats, [&] { (void)presets.save(QStringLiteral("New %1").arg(++saved), fx); });
    const double saveGrade = kd::bench::medianMs(repeats, [&] { (void)grades.save(QStringLiteral("New %1").arg(++saved), grade); });
    // One find per card: count finds of a folder of count files (measured as count x one find).
    std::printf("%6d %10.2f %10.2f %10.2f %10.2f %10.2f %14.0f\n", count, listFx, listGrades, find, saveFx, saveGrade,
                find * count);
  }
  std::printf("cards: one find per card; a find lists the folder's names and parses only the files of its id.\n");
  return 0;
}
