/*
 * Compares a rendered image with a stored PNG, or writes that PNG when the update variable is set,
 * and lays several images out on one sheet so that they share a file. Failures come back as a
 * message for the calling test to report.
 */
#include "golden_image.h"

#include <QDir>
#include <QPainter>
#include <cstdlib>

#include "tests/test_paths.h"

namespace kd::test {

GoldenResult compareWithGolden(const QImage& image, const QString& name, int channelTolerance,
                               double maxDifferentFraction) {
  const QString path = QStringLiteral(KD_KIT_GOLDEN_DIR "/") + name + QStringLiteral(".png");
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
  // Update mode returns before any comparison, so ok then means that the file was written.
  if (qEnvironmentVariableIntValue("KD_UPDATE_GOLDEN") == 1) {
    QDir().mkpath(QStringLiteral(KD_KIT_GOLDEN_DIR));
    const bool saved = actual.save(path);
    return {saved, saved ? QString() : QStringLiteral("could not write ") + path};
  }
  const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
  if (golden.isNull()) return {false, QStringLiteral("no golden image ") + path};
  if (golden.size() != actual.size())
    return {false, QStringLiteral("%1: size %2x%3, golden %4x%5")
                       .arg(name)
                       .arg(actual.width())
                       .arg(actual.height())
                       .arg(golden.width())
                       .arg(golden.height())};
  qint64 different = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const QRgb* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      // The worst of the four channels decides, so a pixel counts once however many channels are
      // off.
      const int d = std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                              std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
      if (d > channelTolerance) ++different;
    }
  }
  // The cast rounds down. A 152 x 56 sheet at 0.004 gives 34.048, so 34 differing pixels pass and
  // 35 fail.
  const qint64 allowed = static_cast<qint64>(maxDifferentFraction * actual.width() * actual.height());
  if (different > allowed)
    return {false, QStringLiteral("%1: %2 pixels differ (at most %3 allowed)").arg(name).arg(different).arg(allowed)};
  return {true, QString()};
}

// Three 40 px icons with a gap of 8 make a sheet of 8 + 3 * 48 = 152 by 40 + 2 * 8 = 56.
QImage sheet(const QList<QImage>& images, int gap) {
  int width = gap;
  int height = 0;
  for (const QImage& image : images) {
    width += image.width() + gap;
    height = std::max(height, image.height());
  }
  QImage out(width, height + 2 * gap, QImage::Format_ARGB32);
  out.fill(QColor(0x22, 0x24, 0x28));
  QPainter painter(&out);
  int x = gap;
  for (const QImage& image : images) {
    QImage plain = image;
    // At ratio 1 the painter draws every device pixel one to one. A 60 px image with ratio 1.5
    // would otherwise cover just 40. The ratio is set on a copy, so the caller's image keeps its
    // own.
    plain.setDevicePixelRatio(1.0);
    painter.drawImage(x, gap, plain);
    x += image.width() + gap;
  }
  return out;
}

}  // namespace kd::test
