// The titles page's reload (a saved template reloads it on the GUI thread) with the built-in titles
// and 0, 50 and 200 saved templates, beside a 100 ms limit.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/support/bench_timing.h"
#include "model/clip.h"
#include "render/titles/title_template_store.h"
#include "ui/library/card_model.h"
#include "ui/library/library_browsers.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTemporaryDir folder;
  kd::TitleTemplateStore store(folder.path());
  kd::Clip clip;
  clip.kind = kd::ClipKind::Text;
  clip.text.text = QStringLiteral("Hello");
  clip.duration = 90;
  kd::TitlesBrowser page(nullptr);
  // The count carries over from one target to the next, so each round saves only the difference:
  // none, then 50, then 150 more.
  int saved = 0;
  for (int target : {0, 50, 200}) {
    for (; saved < target; ++saved) {
      QString error;
      (void)store.saveFromClip(QStringLiteral("Saved look %1").arg(saved), clip, 1920, 1080, &error);
    }
    // By nearest rank the 95th percentile of nine runs is the ninth, since 0.95 * 9 = 8.55 rounds
    // up. The verdict thus rests on the slowest reload while the printed figure is the median, so
    // a single slow run can miss the limit beside a low figure.
    const kd::bench::Timing timing = kd::bench::timeRuns(9, [&page](int) { page.reloadTitles(); });
    kd::bench::printFigure({QStringLiteral("titles page reload, %1 cards (%2 saved)")
                                .arg(page.cardModel()->rowCount())
                                .arg(target),
                            timing.medianMs, QStringLiteral("ms"), QStringLiteral("limit"), 100,
                            QStringLiteral("< 100 ms"), timing.p95Ms < 100});
  }
  return 0;
}
