// The built-in templates: building each into clips (total and worst), the first preview picture of
// each (which builds its preview project) and warm hover frames at the card size, beside the card
// grid's 33 ms animation tick (goal: warm frames under 33 ms for every template on 2 cores).

#include <QGuiApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "model/project.h"
#include "render/effects/built_in_effects.h"
#include "ui/library/templates/template_build.h"
#include "ui/library/templates/template_catalogue.h"
#include "ui/library/templates/template_previews.h"

// Times every catalogue template in two passes and prints the figures; the exit code is 0 whether
// or not a goal is met. The first pass builds clips into a new default project per template, so no
// build sees another's clips. The second pass times one cold preview per template, then a series
// of warm ones, and pools the warm times across templates for the median and p95. Both passes also
// keep the id of the slowest template.
int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  kd::installBuiltInEffectParts();
  const std::vector<kd::TemplateInfo>& catalogue = kd::templateCatalogue();

  double total = 0;
  double worst = 0;
  QString worstId;
  for (const kd::TemplateInfo& info : catalogue) {
    kd::Project project = kd::makeDefaultProject();
    QElapsedTimer timer;
    // Started after the default project is made, so its cost stays out of the figure.
    timer.start();
    (void)kd::buildTemplateClips(project.sequence, info, 0, {}, {}, nullptr);
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    // Strictly greater, so the earlier template keeps its place on a tie.
    if (ms > worst) {
      worst = ms;
      worstId = info.id;
    }
  }
  kd::bench::printFigure({QStringLiteral("buildTemplateClips, all %1 templates").arg(catalogue.size()), total});
  std::printf("  worst %.2f ms (%s)\n", worst, worstId.toUtf8().constData());

  const QSize card(192, 108);
  std::vector<double> first;
  std::vector<double> warm;
  QString slowest;
  double slowestMs = 0;
  for (const kd::TemplateInfo& info : catalogue) {
    QElapsedTimer timer;
    timer.start();
    (void)kd::renderTemplatePreview(info.id, card, 0.55 * info.length);
    // Must be taken before the warm runs, or the cost of the first picture would fall into them.
    first.push_back(timer.nsecsElapsed() / 1e6);
    const kd::bench::Timing frames = kd::bench::timeRuns(
        13, [&info, card](int run) { (void)kd::renderTemplatePreview(info.id, card, info.length * run / 12.0); });
    // The raw times are pooled, not each template's median, so the p95 below still sees single
    // slow frames.
    warm.insert(warm.end(), frames.runsMs.begin(), frames.runsMs.end());
    if (frames.p95Ms > slowestMs) {
      slowestMs = frames.p95Ms;
      slowest = info.id;
    }
  }
  kd::bench::printFigure({QStringLiteral("first preview picture per template, median"), kd::bench::median(first)});
  kd::bench::printFigure({QStringLiteral("warm hover frame 192x108, median over all templates"),
                          kd::bench::median(warm), QStringLiteral("ms"), QStringLiteral("grid tick"), 33,
                          QStringLiteral("< 33 ms"), kd::bench::median(warm) < 33});
  kd::bench::printFigure({QStringLiteral("warm hover frame 192x108, p95 over all templates"),
                          kd::bench::percentile(warm, 0.95), QStringLiteral("ms"), QStringLiteral("grid tick"), 33,
                          QStringLiteral("< 33 ms"), kd::bench::percentile(warm, 0.95) < 33});
  // One template's own p95 can lie above the pooled one, so it is named here.
  std::printf("  slowest template: %s, p95 %.1f ms\n", slowest.toUtf8().constData(), slowestMs);
  return 0;
}
