#include "captions/subtitle_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/translation.h"
#include "model/time_base.h"

namespace kd {

namespace {

QString timestamp(qint64 frame, const FrameRate& rate, QChar decimal) {
  const qint64 ms = std::max<qint64>(0, framesToMicroseconds(rate, frame) / 1000);
  return QStringLiteral("%1:%2:%3%4%5")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
      .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
      .arg(decimal)
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace

bool writeSubtitleFile(const QString& path, const std::vector<SubtitleItem>& items, const FrameRate& rate,
                       QString* error) {
  const bool vtt = QFileInfo(path).suffix().compare(QLatin1String("vtt"), Qt::CaseInsensitive) == 0;
  QString text;
  if (vtt) text += QStringLiteral("WEBVTT\n\n");
  int number = 1;
  for (const SubtitleItem& item : items) {
    if (!vtt) text += QString::number(number++) + QLatin1Char('\n');
    const QChar decimal = vtt ? QLatin1Char('.') : QLatin1Char(',');
    text += timestamp(item.start, rate, decimal) + QStringLiteral(" --> ") + timestamp(item.end, rate, decimal) +
            QLatin1Char('\n');
    // A blank line ends a cue in both formats, so blank lines inside the text are dropped.
    const QStringList lines = item.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    text += lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    if (error) *error = tr("Kadrelino could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
  }
  return true;
}

}  // namespace kd
