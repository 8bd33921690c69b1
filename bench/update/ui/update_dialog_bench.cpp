// The update dialog's painted layer, rendered on every 16 ms tick: renderChrome at device pixel
// ratio 1 and 2 while downloading, median and 95th percentile beside the tick (goal <= 0.25x at 2).

#include <QApplication>

#include "bench/support/bench_timing.h"
#include "update/ui/update_dialog.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kd::update::Manifest manifest;
  manifest.version = {1, 4, 7};
  // The digest is just 32 filler bytes, and the 120 MiB size matches the total passed to
  // setProgress below.
  manifest.appimage = {QUrl(QStringLiteral("https://updates.example.org/a.AppImage")), QByteArray(32, 'a'),
                       120 * 1048576};
  manifest.history = {{kd::update::Version{1, 4, 7}, {QStringLiteral("Smoother playback"), QStringLiteral("Captions")}, {}, {}, {}}};
  kd::UpdateDialog dialog(manifest, {1, 4, 6}, false, kd::update::InstallKind::AppImage, nullptr);
  dialog.showDownloading();
  dialog.setProgress(40 * 1048576, 120 * 1048576);
  for (const double dpr : {1.0, 2.0}) {
    const kd::bench::Timing timing = kd::bench::timeRuns(200, [&](int i) {
      // Each step of i advances the first argument by 0.016, one 16 ms tick in seconds, so i = 10
      // renders at 1.16 and the runs do not all ask for the same moment.
      const QImage image = dialog.renderChrome(1.0 + i * 0.016, dpr);
      // An empty image would be timed as a very quick render, so the run stops instead of
      // reporting it.
      if (image.isNull()) std::abort();
    });
    const double tick = 16.0;
    // The last field is the verdict: at ratio 2 the median must be at most 0.25 * 16 = 4 ms, while
    // ratio 1 has no goal and passes.
    kd::bench::printFigure({QStringLiteral("renderChrome dpr %1, median").arg(dpr), timing.medianMs,
                            QStringLiteral("ms"), QStringLiteral("16 ms tick"), tick,
                            dpr > 1 ? QStringLiteral("<= 0.25x") : QStringLiteral("-"),
                            dpr <= 1 || timing.medianMs <= 0.25 * tick});
    kd::bench::printFigure({QStringLiteral("renderChrome dpr %1, 95th percentile").arg(dpr), timing.p95Ms,
                            QStringLiteral("ms"), QStringLiteral("16 ms tick"), tick,
                            dpr > 1 ? QStringLiteral("<= 0.25x") : QStringLiteral("-"),
                            dpr <= 1 || timing.p95Ms <= 0.25 * tick});
  }
  return 0;
}
