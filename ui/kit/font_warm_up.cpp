#include "ui/kit/font_warm_up.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>

namespace kd {
namespace {

QPointer<QThread> warmUpThread;  // GUI thread only

void warmUp(const QFont& font) {
  // Weights and sizes the interface uses most, drawn into an image so that shaping and rasterising run.
  const QString sample = QStringLiteral("Kadrelino 0123456789 AaBbCcDdEeFfGg ÄÖÜäöüßéèçñąęł «»…");
  QImage image(256, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (const int size : {9, 10, 12, 16}) {
    for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
      QFont variant = font;
      variant.setPointSize(size);
      variant.setWeight(weight);
      painter.setFont(variant);
      painter.drawText(QPointF(2, 40), sample);
      QFontMetricsF(variant).horizontalAdvance(sample);
    }
  }
  // The symbols that buttons and labels use come from fallback fonts: load them here, not at the first
  // paint on the GUI thread.
  const QString symbols = QStringLiteral("★▶◀▲▼▣◆✔✖⚠✓↺↻←↑→↓↔↕−");
  for (const int weight : {400, 700}) {
    QFont variant = font;
    variant.setWeight(static_cast<QFont::Weight>(weight));
    const QFontMetricsF metrics(variant);
    for (const QChar symbol : symbols) metrics.horizontalAdvance(symbol);
  }
}

}  // namespace

void warmUpFonts(QApplication* application) {
  if (!application || warmUpThread) return;
  const QFont font = QApplication::font();
  QThread* thread = QThread::create([font]() { warmUp(font); });
  thread->setObjectName(QStringLiteral("font warm-up"));
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // The program never exits under the running job; the job is short and cannot block.
  QObject::connect(application, &QCoreApplication::aboutToQuit, thread, []() { waitForFontWarmUp(-1); });
  warmUpThread = thread;
  thread->start();
}

bool waitForFontWarmUp(int timeoutMs) {
  if (!warmUpThread) return true;
  return warmUpThread->wait(QDeadlineTimer(timeoutMs));
}

}  // namespace kd
