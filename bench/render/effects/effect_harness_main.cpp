// effect_harness --effect ID [--set k=v ...] [--scale s] [--time t] [--repeat N] in.png out.png
//
// Runs one catalogue row on a picture as the compositor would (values from the row's defaults and
// the settings, context scale and time as given) and writes the result. With --repeat it runs the
// row N times on fresh copies and prints the milliseconds per run.

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>

#include <cstdio>

#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/effect_harness.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: effect_harness --effect ID [--set k=v ...] [--scale s] [--time t] [--repeat N] in.png "
               "out.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  kd::installBuiltInEffectParts();
  kd::EffectHarnessRun run;
  int repeat = 1;
  QStringList files;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1String("--effect") && hasValue) {
      run.effectId = args[++i];
    } else if (a == QLatin1String("--set") && hasValue) {
      const QString setting = args[++i];
      const qsizetype eq = setting.indexOf(QLatin1Char('='));
      if (eq <= 0) return usage();
      run.settings.emplace_back(setting.left(eq), setting.mid(eq + 1));
    } else if (a == QLatin1String("--scale") && hasValue) {
      run.scale = args[++i].toDouble();
    } else if (a == QLatin1String("--time") && hasValue) {
      run.time = args[++i].toDouble();
    } else if (a == QLatin1String("--repeat") && hasValue) {
      repeat = std::max(1, args[++i].toInt());
    } else if (a.startsWith(QLatin1String("--"))) {
      return usage();
    } else {
      files << a;
    }
  }
  if (run.effectId.isEmpty() || files.size() != 2) return usage();
  const QImage input(files[0]);
  if (input.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(files[0]));
    return 1;
  }
  QImage output;
  QElapsedTimer timer;
  qint64 totalNs = 0;
  for (int i = 0; i < repeat; ++i) {
    output = input.copy();
    QString error;
    QStringList problems;
    timer.start();
    const bool ok = kd::runEffectRow(kd::effectCatalogue(), run, output, &error, &problems);
    totalNs += timer.nsecsElapsed();
    if (!ok) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    if (!problems.isEmpty()) {
      std::fprintf(stderr, "%s\n", qPrintable(problems.join(QStringLiteral("\n"))));
      return 1;
    }
  }
  if (repeat > 1) std::printf("%s: %.3f ms per run\n", qPrintable(run.effectId), totalNs / 1e6 / repeat);
  if (!output.save(files[1])) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(files[1]));
    return 1;
  }
  return 0;
}
