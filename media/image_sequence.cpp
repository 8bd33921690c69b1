#include "media/image_sequence.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kd {

namespace {

// Widest placeholder a frame path honours: detection never writes more than nine digits, and a width read
// from a pattern of unknown origin must not make the zero padding allocate without bound.
constexpr int kMaxPlaceholderWidth = 9;

// Fills the placeholder starting at percentIndex; the text from there up to the first 'd' is the field.
QString fillPlaceholder(const QString& pattern, qsizetype percentIndex, int number) {
  if (percentIndex < 0 || percentIndex >= pattern.size()) return pattern;
  const qsizetype dIndex = pattern.indexOf(QLatin1Char('d'), percentIndex + 1);
  if (dIndex < 0) return pattern;
  bool ok = false;
  int width = pattern.mid(percentIndex + 1, dIndex - percentIndex - 1).toInt(&ok);
  if (!ok) width = 0;
  width = qBound(0, width, kMaxPlaceholderWidth);
  return pattern.left(percentIndex) + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) +
         pattern.mid(dIndex + 1);
}

qsizetype placeholderOf(const ImageSequence& sequence) {
  const int index = sequence.placeholderIndex;
  if (index >= 0 && index < sequence.pattern.size() && sequence.pattern.at(index) == QLatin1Char('%'))
    return index;
  return sequence.pattern.lastIndexOf(QLatin1Char('%'));
}

}  // namespace

std::optional<ImageSequence> detectImageSequence(const QString& path) {
  // Lazy prefix: the number is the longest run of at most nine digits at the end of the base name.
  static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d{1,9})$"));
  const QFileInfo info(path);
  const QRegularExpressionMatch match = numbered.match(info.completeBaseName());
  if (!match.hasMatch()) return std::nullopt;
  const QString prefix = match.captured(1);
  const QString digits = match.captured(2);
  const QString placeholder = digits.startsWith(QLatin1Char('0')) && digits.size() > 1
                                  ? QStringLiteral("%0") + QString::number(digits.size()) + QLatin1Char('d')
                                  : QStringLiteral("%d");
  ImageSequence sequence;
  QString folderAndPrefix = info.absolutePath();
  if (!folderAndPrefix.endsWith(QLatin1Char('/'))) folderAndPrefix += QLatin1Char('/');
  folderAndPrefix += prefix;
  sequence.placeholderIndex = int(folderAndPrefix.size());
  sequence.pattern = folderAndPrefix + placeholder + QLatin1Char('.') + info.suffix();
  sequence.startNumber = digits.toInt();
  // No suffix leaves the pattern ending in "." and its pictures can never exist, as wanted.
  int count = 1;
  while (QFileInfo::exists(imageSequenceFramePath(sequence, sequence.startNumber + count))) ++count;
  if (count < 2) return std::nullopt;
  sequence.frameCount = count;
  return sequence;
}

QString imageSequenceFramePath(const QString& pattern, int number) {
  return fillPlaceholder(pattern, pattern.lastIndexOf(QLatin1Char('%')), number);
}

QString imageSequenceFramePath(const ImageSequence& sequence, int number) {
  return fillPlaceholder(sequence.pattern, placeholderOf(sequence), number);
}

QStringList imageSequenceFrames(const ImageSequence& sequence) {
  QStringList frames;
  if (sequence.frameCount <= 0) return frames;
  frames.reserve(sequence.frameCount);
  for (int i = 0; i < sequence.frameCount; ++i)
    frames.append(imageSequenceFramePath(sequence, sequence.startNumber + i));
  return frames;
}

QString imageSequenceFfmpegPattern(const ImageSequence& sequence) {
  const qsizetype placeholder = placeholderOf(sequence);
  QString result;
  result.reserve(sequence.pattern.size() + 8);
  for (qsizetype i = 0; i < sequence.pattern.size(); ++i) {
    const QChar c = sequence.pattern.at(i);
    if (c == QLatin1Char('%') && i != placeholder)
      result += QStringLiteral("%%");
    else
      result += c;
  }
  return result;
}

}  // namespace kd
