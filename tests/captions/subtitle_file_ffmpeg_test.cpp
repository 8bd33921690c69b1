// Our subtitle files against the ffmpeg tools, both ways: what we write, ffprobe and ffmpeg read with
// the same times and texts, and what ffmpeg writes from our fixtures, we read back as the sources.
//
// Known differences, by name: ffmpeg writes WebVTT times as MM:SS.mmm below an hour and leaves "&"
// and "<" unescaped; it writes CR LF inside multi-line SubRip cues and keeps "&nbsp;" as it is; it
// keeps zero-length cues; it takes a cue id that begins with "NOTE" for a comment; and it reads
// nothing from a WebVTT file with a STYLE or REGION block (those fixtures stay out of here).

#include <gtest/gtest.h>

#include <QProcess>

#include "tests/captions/subtitle_file_fixtures.h"

namespace kd {
namespace {

using test::Cue;
using test::cuesOf;
using test::kRate25;
using test::writeScratch;

// Standard output of a tool run with fixed arguments; empty with ok false when it failed.
QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return *ok ? process.readAllStandardOutput() : QByteArray();
}

SubtitleItem item(qint64 start, qint64 end, const QString& text) {
  SubtitleItem i;
  i.start = start;
  i.end = end;
  i.text = text;
  return i;
}

// Items with texts that both programs keep as they are.
std::vector<SubtitleItem> plainItems() {
  return {item(0, 13, QStringLiteral("First words")),
          item(25, 63, QStringLiteral("Two lines\nof text")),
          item(63, 64, QStringLiteral("One frame")),
          item(1000, 1250, QStringLiteral("Grüße, «quotes» and 😀")),
          item(90000, 90001, QStringLiteral("An hour later")),
          item(9000000, 9000025, QStringLiteral("A hundred hours in"))};
}

TEST(SubtitleFileFfmpeg, FfprobeReadsOurTimes) {
  const std::vector<SubtitleItem> items = plainItems();
  for (const char* suffix : {"srt", "vtt"}) {
    SCOPED_TRACE(suffix);
    const QString path = test::scratchDir() + QStringLiteral("/ours.") + QLatin1StringView(suffix);
    QString error;
    ASSERT_TRUE(writeSubtitleFile(path, items, kRate25, &error)) << error.toStdString();
    bool ok = false;
    const QByteArray out = runTool(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
                                    QStringLiteral("csv=p=0"), path},
                                   &ok);
    ASSERT_TRUE(ok);
    QStringList expected;
    for (const SubtitleItem& i : items) {
      // Frames at 25 fps are whole milliseconds: 40 each.
      expected << QStringLiteral("%1,%2").arg(double(i.start) * 0.04, 0, 'f', 6).arg(double(i.end - i.start) * 0.04, 0, 'f', 6);
    }
    EXPECT_EQ(QString::fromUtf8(out).trimmed().split(u'\n'), expected);
    EXPECT_TRUE(expected.back() == QStringLiteral("360000.000000,1.000000"));
  }
}

TEST(SubtitleFileFfmpeg, FfmpegReadsOurTexts) {
  std::vector<SubtitleItem> items = plainItems();
  items.push_back(item(9000100, 9000110, QStringLiteral("A & <b> too")));
  const QString path = test::scratchDir() + QStringLiteral("/ours-texts.vtt");
  ASSERT_TRUE(writeSubtitleFile(path, items, kRate25, nullptr));
  bool ok = false;
  const QByteArray out =
      runTool(QStringLiteral("ffmpeg"),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
               QStringLiteral("srt"), QStringLiteral("-")},
              &ok);
  ASSERT_TRUE(ok);
  // The cue texts as ffmpeg wrote them: each block less its number and timing line; its CR LF inside
  // multi-line cues taken as LF.
  QStringList texts;
  for (const QString& block : QString::fromUtf8(out).replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"))
                                  .split(QLatin1StringView("\n\n"), Qt::SkipEmptyParts))
    texts << block.section(u'\n', 2);
  QStringList expected;
  for (const SubtitleItem& i : items) expected << i.text;
  EXPECT_EQ(texts, expected);
  // And the times, as our reader takes them.
  const SubtitleFileResult back = parseSubRip(QString::fromUtf8(out), kRate25);
  ASSERT_TRUE(back.ok);
  EXPECT_TRUE(back.notes.isEmpty()) << back.notes.join(u'|').toStdString();
  ASSERT_EQ(back.items.size(), items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(back.items[k].start, items[k].start) << k;
    EXPECT_EQ(back.items[k].end, items[k].end) << k;
  }
}

TEST(SubtitleFileFfmpeg, WeReadWhatFfmpegWrote) {
  const struct {
    const char* source;
    QByteArray bytes;
    const char* target;
    std::vector<Cue> cues;
  } cases[] = {
      {"quirks.srt", test::quirksSrt(), "ff-quirks.vtt", test::quirksSrtCues()},
      {"quirks2.srt", test::quirksSrt(), "ff-quirks.srt", test::quirksSrtCues()},
      // ffmpeg drops the cue whose id is "NOTE1": it takes it for a comment.
      {"rich.vtt", test::richVtt(), "ff-rich.srt", {test::richVttCues()[0], test::richVttCues()[1]}},
      {"rich2.vtt", test::richVtt(), "ff-rich.vtt", {test::richVttCues()[0], test::richVttCues()[1]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const QString source = writeScratch(QString::fromLatin1(c.source), c.bytes);
    const QString target = test::scratchDir() + u'/' + QString::fromLatin1(c.target);
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), source, target}));
    const SubtitleFileResult r = readSubtitleFile(target, kRate25);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(cuesOf(r.items), c.cues);
    EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join(u'|').toStdString();
  }
}

TEST(SubtitleFileFfmpeg, RoundTripThroughFfmpeg) {
  const std::vector<SubtitleItem> items = plainItems();
  const QString srt = test::scratchDir() + QStringLiteral("/round.srt");
  const QString vtt = test::scratchDir() + QStringLiteral("/round.vtt");
  ASSERT_TRUE(writeSubtitleFile(srt, items, kRate25, nullptr));
  ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), srt, vtt}));
  const SubtitleFileResult r = readSubtitleFile(vtt, kRate25);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(cuesOf(r.items), cuesOf(items));
}

}  // namespace
}  // namespace kd
