#include "captions/subtitle_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>

#include "app/core/translation.h"
#include "model/time_base.h"

namespace kd {

namespace {

bool isVttPath(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1StringView("vtt"), Qt::CaseInsensitive) == 0;
}

// Appends "HH:MM:SS<decimal>mmm" by hand: QString::arg would cost five temporary strings per time,
// ten per cue.
void appendTime(QString& out, qint64 microseconds, char16_t decimal) {
  const qint64 t = std::max<qint64>(microseconds, 0);
  // (t + 500) / 1000 without the overflow at the top of the range.
  const qint64 ms = t / 1000 + (t % 1000 >= 500 ? 1 : 0);
  const qint64 hours = ms / 3600000;
  if (hours < 10) out += u'0';
  out += QString::number(hours);
  const auto two = [&](qint64 v) {
    out += QChar(char16_t(u'0' + v / 10));
    out += QChar(char16_t(u'0' + v % 10));
  };
  out += u':';
  two((ms / 60000) % 60);
  out += u':';
  two((ms / 1000) % 60);
  out += QChar(decimal);
  const qint64 milli = ms % 1000;
  out += QChar(char16_t(u'0' + milli / 100));
  two(milli % 100);
}

QString timeText(qint64 microseconds, char16_t decimal) {
  QString out;
  appendTime(out, microseconds, decimal);
  return out;
}

void appendTimingLine(QString& out, const SubtitleItem& item, const FrameRate& rate, char16_t decimal) {
  appendTime(out, framesToMicroseconds(rate, item.start), decimal);
  out += QLatin1StringView(" --> ");
  appendTime(out, framesToMicroseconds(rate, item.end), decimal);
  out += u'\n';
}

// Room for the whole file at once, so that a long list is not copied while the text grows.
qsizetype estimatedSize(const std::vector<SubtitleItem>& items) {
  qsizetype size = 8;
  for (const SubtitleItem& item : items) size += item.text.size() + 48;
  return size;
}

// The Windows-1252 characters of the bytes 0x80 to 0x9F; the five bytes the table leaves unassigned
// keep their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeWindows1252(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kWindows1252High[b - 0x80]) : QChar(char16_t(b));
  }
  return text;
}

// An error of reading `path`, for the result.
SubtitleFileResult failure(QString error) {
  SubtitleFileResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

QString subRipTime(qint64 microseconds) {
  return timeText(microseconds, u',');
}

QString webVttTime(qint64 microseconds) {
  return timeText(microseconds, u'.');
}

QString subtitleCueText(const QString& text) {
  // Most texts are a line or two without blank lines: nothing to remove.
  if (!text.contains(u'\n')) return text.trimmed().isEmpty() ? QString() : text;
  QStringList lines = text.split(u'\n');
  lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
  return lines.join(u'\n');
}

QString subRipText(const std::vector<SubtitleItem>& items, const FrameRate& rate) {
  QString text;
  text.reserve(estimatedSize(items));
  qint64 number = 1;
  for (const SubtitleItem& item : items) {
    text += QString::number(number++);
    text += u'\n';
    appendTimingLine(text, item, rate, u',');
    text += subtitleCueText(item.text);
    text += QLatin1StringView("\n\n");
  }
  return text;
}

QString webVttText(const std::vector<SubtitleItem>& items, const FrameRate& rate) {
  QString text;
  text.reserve(estimatedSize(items));
  text += QLatin1StringView("WEBVTT\n\n");
  for (const SubtitleItem& item : items) {
    appendTimingLine(text, item, rate, u'.');
    QString cue = subtitleCueText(item.text);
    if (cue.contains(u'&') || cue.contains(u'<') || cue.contains(u'>')) {
      cue.replace(u'&', QLatin1StringView("&amp;"));
      cue.replace(u'<', QLatin1StringView("&lt;"));
      cue.replace(u'>', QLatin1StringView("&gt;"));
    }
    text += cue;
    text += QLatin1StringView("\n\n");
  }
  return text;
}

bool writeSubtitleFile(const QString& path, const std::vector<SubtitleItem>& items, const FrameRate& rate,
                       QString* error) {
  const QString native = QDir::toNativeSeparators(path);
  if (rate.num <= 0 || rate.den <= 0) {
    if (error)
      *error = tr("Kadrelino could not write %1: %2")
                   .arg(native, tr("Subtitles cannot be timed at a frame rate of %1/%2.").arg(rate.num).arg(rate.den));
    return false;
  }
  const QByteArray bytes = (isVttPath(path) ? webVttText(items, rate) : subRipText(items, rate)).toUtf8();
  QSaveFile file(path);
  // A short write is a failure too: only a complete file replaces the old one.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = tr("Kadrelino could not write %1: %2").arg(native, file.errorString());
    return false;
  }
  return true;
}

QString decodeSubtitleBytes(const QByteArray& bytes) {
  struct Mark {
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
  };
  // UTF-32LE before UTF-16LE: its mark begins with the UTF-16LE one.
  static const Mark marks[] = {
      {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
      {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
      {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
      {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
      {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
  };
  for (const Mark& mark : marks) {
    if (!bytes.startsWith(mark.bytes)) continue;
    // A marked file keeps its decoded text, bad sequences as replacement characters: falling back to
    // Windows-1252 here would turn the whole file into garbage over one bad surrogate.
    QStringDecoder decoder(mark.encoding, QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes).sliced(mark.bytes.size()));
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return decodeWindows1252(bytes);
}

SubtitleFileResult readSubtitleFile(const QString& path, const FrameRate& rate) {
  const QString native = QDir::toNativeSeparators(path);
  const QFileInfo info(path);
  const auto refused = [&] {
    return failure(tr("%1 is not a subtitle file Kadrelino can read (at most 16 MB).").arg(native));
  };
  // Only a regular file of bounded size is read: a FIFO would block, a device would never end.
  if (info.exists() && (!info.isFile() || info.size() > kMaxSubtitleFileBytes)) return refused();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return failure(tr("Kadrelino could not open %1: %2").arg(native, file.errorString()));
  // A bounded read, not readAll(): the file may have grown since it was measured.
  QByteArray bytes = file.read(std::min(info.size(), kMaxSubtitleFileBytes) + 1);
  if (bytes.size() > kMaxSubtitleFileBytes) return refused();
  file.close();
  QString text = decodeSubtitleBytes(bytes);
  bytes.clear();
  bytes.squeeze();
  if (text.trimmed().startsWith(QLatin1StringView("WEBVTT")) || isVttPath(path)) return parseWebVtt(text, rate);
  return parseSubRip(text, rate);
}

}  // namespace kd
