#pragma once

// Subtitle file fixtures shared by the reader, writer and ffmpeg tests: exact bytes and the cues
// each must give at 25 frames per second.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include "captions/subtitle_file.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace kd::test {

inline const FrameRate kRate25{25, 1};

struct Cue {
  qint64 start = 0;
  qint64 end = 0;
  QString text;
  bool operator==(const Cue&) const = default;
};

inline void PrintTo(const Cue& c, std::ostream* os) {
  *os << "[" << c.start << ", " << c.end << ") \"" << c.text.toStdString() << "\"";
}

inline std::vector<Cue> cuesOf(const std::vector<SubtitleItem>& items) {
  std::vector<Cue> cues;
  for (const SubtitleItem& i : items) cues.push_back({i.start, i.end, i.text});
  return cues;
}

inline QString writeScratch(const QString& name, const QByteArray& bytes) {
  const QString path = scratchDir() + u'/' + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return path;
}

// A SubRip file with a UTF-8 mark, CR LF, formatting tags, an override block and a double reference.
inline QByteArray quirksSrt() {
  return QByteArray(
      "\xEF\xBB\xBF"
      "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i> <b>there</b>\r\n\r\n"
      "2\r\n00:00:03,000 --> 00:00:04,000\r\n{\\an8}Top line\r\nsecond line\r\n\r\n"
      "3\r\n00:00:05,000 --> 00:00:06,500\r\nA &amp;lt; b &amp; c\r\n\r\n");
}
inline std::vector<Cue> quirksSrtCues() {
  return {{25, 50, QStringLiteral("Hello there")},
          {75, 100, QStringLiteral("Top line\nsecond line")},
          {125, 163, QStringLiteral("A &lt; b & c")}};
}

// A WebVTT file with a titled header, a NOTE, cue ids, cue settings, voices, classes, word
// timestamps, short times and a cue id that begins like a keyword. No STYLE or REGION block, so
// that ffmpeg reads it too.
inline QByteArray richVtt() {
  return QByteArray(
      "WEBVTT - Kadrelino test\nKind: captions\n\n"
      "NOTE a comment\nover two lines\n\n"
      "intro\n00:01.000 --> 00:02.000 align:start position:10%\n<v Anna>Hi <c.yellow>you</c></v>\n\n"
      "2\n00:00:03.000 --> 00:00:04.500\n<00:00:03.000>word <00:00:03.500>by word\n\n"
      "NOTE1\n00:05.000 --> 00:06.000\nan id that starts like NOTE\n\n");
}
inline std::vector<Cue> richVttCues() {
  return {{25, 50, QStringLiteral("Hi you")},
          {75, 113, QStringLiteral("word by word")},
          {125, 150, QStringLiteral("an id that starts like NOTE")}};
}

}  // namespace kd::test
