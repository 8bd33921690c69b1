// The reader's caps on outside files: what is not a regular file or is too large is refused before
// anything is read, and the cue, text and note caps each leave a note.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "support/counting_allocator.h"
#include "tests/captions/subtitle_file_fixtures.h"

namespace kd {
namespace {

using test::kRate25;

TEST(SubtitleFileLimits, RefusedBeforeReading) {
  const QString dir = test::scratchDir();
  const QString big = dir + QStringLiteral("/big.srt");
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxSubtitleFileBytes + 1));  // sparse: costs no disk
  }
  const QString fifo = dir + QStringLiteral("/pipe.srt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  for (const QString& path : {big, fifo, QStringLiteral("/dev/zero"), dir}) {
    SCOPED_TRACE(path.toStdString());
    test::startCountingAllocations();
    const SubtitleFileResult r = readSubtitleFile(path, kRate25);
    test::stopCountingAllocations();
    EXPECT_LT(test::largestCountedAllocation(), 64 * 1024);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.error, QStringLiteral("%1 is not a subtitle file Kadrelino can read (at most 16 MB).")
                           .arg(QDir::toNativeSeparators(path)));
  }

  // Exactly at the cap is read.
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(kMaxSubtitleFileBytes));
    file.write("00:01,000 --> 00:02,000\nx\n\n");
  }
  const SubtitleFileResult atCap = readSubtitleFile(big, kRate25);
  ASSERT_TRUE(atCap.ok) << atCap.error.toStdString();
  ASSERT_EQ(atCap.items.size(), 1u);
}

TEST(SubtitleFileLimits, CuesTextsAndNotesAreCapped) {
  // One cue more than the cap: the rest is left out with a note naming where.
  QString many;
  many.reserve(10 * 1024 * 1024);
  for (int k = 0; k <= kMaxSubtitleCues; ++k)
    many += QString::number(k + 1) % QLatin1StringView("\n") % subRipTime(qint64(k) * 40000) %
            QLatin1StringView(" --> ") % subRipTime(qint64(k) * 40000 + 40000) % QLatin1StringView("\nx\n\n");
  const SubtitleFileResult r = parseSubRip(many, kRate25);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.items.size(), size_t(kMaxSubtitleCues));
  EXPECT_EQ(r.items.back().start, kMaxSubtitleCues - 1);
  EXPECT_EQ(r.notes, QStringList{QStringLiteral("Only the first 200000 cues were read; the cues from block 200001 "
                                                "on were left out.")});

  // A cue past 10 000 characters is cut, never inside a surrogate pair.
  const QString longText = QString(kMaxSubtitleCueChars - 1, u'a') + QStringLiteral("\U0001F600 tail");
  const SubtitleFileResult cut = parseSubRip(QStringLiteral("00:01,000 --> 00:02,000\n") + longText, kRate25);
  ASSERT_EQ(cut.items.size(), 1u);
  EXPECT_EQ(cut.items[0].text, QString(kMaxSubtitleCueChars - 1, u'a'));
  EXPECT_EQ(cut.notes, QStringList{QStringLiteral("Block 1 was longer than 10000 characters and was cut.")});

  // A block of many short lines: its lines are read one by one and its text is cut like any other.
  QString lines = QStringLiteral("1\n00:01,000 --> 00:02,000\n");
  for (int k = 0; k < 300000; ++k) lines += QStringLiteral("ab\n");
  const SubtitleFileResult block = parseSubRip(lines + QStringLiteral("\n2\n00:03,000 --> 00:04,000\nend"), kRate25);
  ASSERT_EQ(block.items.size(), 2u);
  EXPECT_EQ(block.items[0].text.size(), kMaxSubtitleCueChars);
  EXPECT_TRUE(block.items[0].text.startsWith(QStringLiteral("ab\nab\n")));
  EXPECT_EQ(block.items[1].text, QStringLiteral("end"));
  EXPECT_EQ(block.notes, QStringList{QStringLiteral("Block 1 was longer than 10000 characters and was cut.")});

  // Cues joined past the cap are cut too.
  const QString half(6000, u'b');
  const SubtitleFileResult joined = parseSubRip(
      QStringLiteral("00:01,000 --> 00:02,000\n") + half + QStringLiteral("\n\n00:01,000 --> 00:02,000\n") + half,
      kRate25);
  ASSERT_EQ(joined.items.size(), 1u);
  EXPECT_EQ(joined.items[0].text.size(), kMaxSubtitleCueChars);
  EXPECT_EQ(joined.notes.size(), 2);

  // Thousands of broken blocks: the first notes one by one, then one line for the rest.
  QString broken;
  for (int k = 0; k < 1500; ++k) broken += QStringLiteral("junk\n\n");
  const SubtitleFileResult junk = parseSubRip(broken, kRate25);
  ASSERT_EQ(junk.notes.size(), 1002);
  EXPECT_EQ(junk.notes[999], QStringLiteral("Skipped block 1000: no timing line."));
  EXPECT_EQ(junk.notes[1000],
            QStringLiteral("500 further blocks were skipped, joined, cut or overlapped; only the first 1000 notes are "
                           "listed."));
  EXPECT_EQ(junk.notes[1001], QStringLiteral("No subtitle cues were found."));
}

}  // namespace
}  // namespace kd
