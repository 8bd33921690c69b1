// Writing and reading SubRip and WebVTT: time texts, cue text, the formats, blocks, tags and
// references, encodings, and the repairs of damaged files.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringEncoder>

#include "model/subtitle_track.h"
#include "tests/captions/subtitle_file_fixtures.h"

namespace kd {
namespace {

using test::Cue;
using test::cuesOf;
using test::kRate25;
using test::writeScratch;

// Checks subtitle writing and reading from single time texts up to whole files. Items made by this
// helper are written as SubRip or WebVTT and compared as exact text, while handwritten texts and
// bytes go through the parsers or, by way of a scratch file, through readSubtitleFile. What comes
// back is reduced to start, end and text by cuesOf, and the notes about repairs are compared
// separately. Reading mostly uses 25 frames per second, where a frame is 40 ms and one second is
// frame 25. Files are written in the same test that reads them, so the tests can run in any order.
SubtitleItem item(qint64 start, qint64 end, const char* text) {
  SubtitleItem i;
  i.start = start;
  i.end = end;
  i.text = QString::fromUtf8(text);
  return i;
}

TEST(SubtitleFile, TimeTexts) {
  const struct {
    // Writing rounds to the nearest millisecond, so 999499 stays at 999 ms and 999500 carries into
    // the next second. A negative time becomes zero, and hours take a third digit when they need
    // one.
    qint64 us;
    const char* srt;
  } written[] = {
      {-1, "00:00:00,000"},          {999499, "00:00:00,999"},        {999500, "00:00:01,000"},
      {3723004000, "01:02:03,004"}, {360000000000, "100:00:00,000"},
  };
  for (const auto& w : written) {
    EXPECT_EQ(subRipTime(w.us), QString::fromLatin1(w.srt));
    // The two formats differ in the mark before the milliseconds alone, so one table serves both.
    EXPECT_EQ(webVttTime(w.us), QString::fromLatin1(w.srt).replace(u',', u'.'));
  }
  const struct {
    const char* text;
    // The value -1 stands for a text that is no time. Two parts are minutes and seconds, three add
    // hours, and one or four are refused. Minutes and seconds must stay below 60 and hours below
    // 10000. A fraction is read by place, so .5 is 500 ms, and digits after the third are cut, not
    // rounded: 1,2345 gives 1234 ms.
    qint64 us;
  } read[] = {
      {"01:02.5", 62500000},           {"1:2:3,45", 3723450000},    {"00:00:01,2345", 1234000},
      {"00:60:00,000", -1},            {"1:2:3:4", -1},             {"9999:59:59.999", 35999999999000},
      {"10000:00:00,000", -1},         {"00:00:60,000", -1},        {" 00:01 ", 1000000},
      {"00:01.", 1000000},             {"00:01.5.7", 1500000},      {"00:01.5x", -1},
      {"00:-1", -1},                   {"", -1},                    {"12", -1},
      {"+1:00", -1},
  };
  // After the fraction a second dot ends the reading, so 00:01.5.7 is 1.5 s, but a letter there
  // makes the whole text invalid.
  for (const auto& r : read) EXPECT_EQ(parseSubtitleTime(QString::fromLatin1(r.text)), r.us) << r.text;
}

TEST(SubtitleFile, WritesBothFormats) {
  // At 30 frames per second frame 45 is 1.5 s, frame 60 is 2 s and frame 90 is 3 s.
  const FrameRate rate{30, 1};
  // The second text has an empty line and one of spaces inside it. Either would end the cue when
  // the file is read again, so the writer must drop both.
  const std::vector<SubtitleItem> items{item(45, 60, "A & <b>"), item(60, 90, "one\n\n  \ntwo")};
  EXPECT_EQ(subRipText(items, rate), QStringLiteral("1\n00:00:01,500 --> 00:00:02,000\nA & <b>\n\n"
                                                    "2\n00:00:02,000 --> 00:00:03,000\none\ntwo\n\n"));
  // WebVTT takes "&" and "<" as markup, so they are escaped here, while SubRip gets the text
  // unchanged. The WebVTT cues also carry no numbers.
  EXPECT_EQ(webVttText(items, rate), QStringLiteral("WEBVTT\n\n00:00:01.500 --> 00:00:02.000\nA &amp; &lt;b&gt;\n\n"
                                                    "00:00:02.000 --> 00:00:03.000\none\ntwo\n\n"));
  EXPECT_TRUE(subRipText({}, rate).isEmpty());
  // Without items SubRip is an empty text, but WebVTT still needs its header, since the reader
  // refuses a .vtt file without one.
  EXPECT_EQ(webVttText({}, rate), QStringLiteral("WEBVTT\n\n"));
  // Lines of white space alone are removed, at the ends as well as between others. The lines that
  // stay keep their own spaces, and no line break is left at the end.
  EXPECT_EQ(subtitleCueText(QStringLiteral("\n a \n\t\nb ")), QStringLiteral(" a \nb "));

  // The suffix chooses the format, in any case; the file is UTF-8 without a mark.
  const QString dir = test::scratchDir();
  QString error;
  const std::vector<SubtitleItem> accented{item(0, 30, "Café")};
  ASSERT_TRUE(writeSubtitleFile(dir + QStringLiteral("/upper.VTT"), accented, rate, &error)) << error.toStdString();
  // A suffix that names neither format falls back to SubRip, as the number and the comma in the
  // check below show.
  ASSERT_TRUE(writeSubtitleFile(dir + QStringLiteral("/plain.txt"), accented, rate, &error));
  QFile vtt(dir + QStringLiteral("/upper.VTT"));
  ASSERT_TRUE(vtt.open(QIODevice::ReadOnly));
  EXPECT_EQ(vtt.readAll(), QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nCaf\xC3\xA9\n\n"));
  QFile txt(dir + QStringLiteral("/plain.txt"));
  ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
  EXPECT_TRUE(txt.readAll().startsWith("1\n00:00:00,000 --> "));

  // A failed write says why and leaves nothing behind.
  const QString missing = dir + QStringLiteral("/no/such/folder/out.srt");
  EXPECT_FALSE(writeSubtitleFile(missing, accented, rate, &error));
  // Just the start of the message is compared; the reason that follows it is not fixed by this
  // test.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Kadrelino could not write ") + QDir::toNativeSeparators(missing)));
  EXPECT_FALSE(QFileInfo::exists(missing));
  // A frame rate of 0/0 cannot turn frames into time, so the write is refused even though the
  // folder exists. The null error pointer shows that a caller may go without the message.
  EXPECT_FALSE(writeSubtitleFile(dir + QStringLiteral("/x.srt"), accented, FrameRate{0, 0}, nullptr));

  // What is written reads back.
  const SubtitleFileResult back = readSubtitleFile(dir + QStringLiteral("/upper.VTT"), rate);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(cuesOf(back.items), (std::vector<Cue>{{0, 30, QStringLiteral("Café")}}));
}

TEST(SubtitleFile, ReadsTheFixtures) {
  const SubtitleFileResult srt = readSubtitleFile(writeScratch("quirks.srt", test::quirksSrt()), kRate25);
  ASSERT_TRUE(srt.ok) << srt.error.toStdString();
  EXPECT_EQ(cuesOf(srt.items), test::quirksSrtCues());
  EXPECT_TRUE(srt.notes.isEmpty()) << srt.notes.join(u'|').toStdString();
  for (const SubtitleItem& i : srt.items) {
    // 36 characters is the length of a UUID with hyphens and without braces. The ids are made
    // while reading, as the file holds nothing but cue numbers.
    EXPECT_EQ(i.id.size(), 36);
    EXPECT_FALSE(i.hasOwnStyle);
    // A subtitle file has no word times or key words to offer, so these lists must stay empty
    // rather than be filled with guesses.
    EXPECT_TRUE(i.words.empty() && i.unsure.empty() && i.key.isEmpty() && i.madeBy.isEmpty());
  }
  EXPECT_NE(srt.items[0].id, srt.items[1].id);

  const SubtitleFileResult vtt = readSubtitleFile(writeScratch("rich.vtt", test::richVtt()), kRate25);
  ASSERT_TRUE(vtt.ok) << vtt.error.toStdString();
  EXPECT_EQ(cuesOf(vtt.items), test::richVttCues());
  EXPECT_TRUE(vtt.notes.isEmpty()) << vtt.notes.join(u'|').toStdString();

  // STYLE and REGION blocks are skipped silently as well; a keyword followed by a tab too.
  const SubtitleFileResult styled = parseWebVtt(
      QStringLiteral("WEBVTT\n\nSTYLE\n::cue { color: red }\n\nREGION\nid:r1\n\nNOTE\tx\n\n"
                     "STYLE-intro\n00:01.000 --> 00:02.000\nstyled\n\n"
                     "REGIONAL news\n00:03.000 --> 00:04.000\nnews\n\n"
                     "NOTE\n00:05.000 --> 00:06.000\nid NOTE\n"),
      kRate25);
  ASSERT_TRUE(styled.ok);
  // A keyword counts only as a whole word, so STYLE-intro and REGIONAL news are cue ids. Even a
  // bare NOTE is an id when a timing line follows directly below it.
  EXPECT_EQ(cuesOf(styled.items),
            (std::vector<Cue>{{25, 50, QStringLiteral("styled")}, {75, 100, QStringLiteral("news")},
                              {125, 150, QStringLiteral("id NOTE")}}));
  EXPECT_TRUE(styled.notes.isEmpty()) << styled.notes.join(u'|').toStdString();
}

TEST(SubtitleFile, BlocksAndNotes) {
  // Times go to the nearest frame, so 3.5 s is 87.5 frames and gives 88. A valid range never
  // shrinks to nothing: 10 ms still gives {25, 26}.
  const struct {
    const char* name;
    bool webVtt;
    // A timing line starts a new cue even without a blank line before it, and a number right above
    // it goes with it. So the 2 after First disappears, while the 42 after Second has no timing
    // line below it and stays text.
    const char* text;
    // Cues are expected in order of their start. Those that start on the same frame become one
    // with the latest end: 1.000 s and 1.010 s both fall on frame 25, so A, B and C give {25, 75}.
    std::vector<Cue> cues;
    // Notes must match word for word and in this order. Block numbers follow the file, not the
    // sorted cues, so A and A2 are still named as blocks 2 and 5.
    QStringList notes;
  } cases[] = {
      {"a cue number, a timing line with coordinates", false,
       "1\n00:00:01,000 --> 00:00:02,000 X1:10 X2:20\nHi\n", {{25, 50, "Hi"}}, {}},
      {"the timing line on the third line", false, "a\nb\n00:00:01,000 --> 00:00:02,000\nHi\n\n",
       {{25, 50, "Hi"}}, {"Skipped block 1: no timing line."}},
      {"an end equal to the start", false, "1\n00:00:01,000 --> 00:00:01,000\nHi\n",
       {}, {"Skipped block 1: invalid time range \"00:00:01,000 --> 00:00:01,000\".", "No subtitle cues were found."}},
      {"an unreadable time", false, "1\n00:00:01,000 --> 00:61:00,000\nHi\n\n2\n00:02,000 --> 00:03,000\nok",
       {{50, 75, "ok"}}, {"Skipped block 1: invalid time range \"00:00:01,000 --> 00:61:00,000\"."}},
      {"10 ms at 25 fps is one frame", false, "00:00:01,000 --> 00:00:01,010\nshort", {{25, 26, "short"}}, {}},
      {"a cue without text", false, "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nx",
       {{25, 50, ""}, {75, 100, "x"}}, {}},
      {"NOTE in SubRip is a block without timing", false, "NOTE x\n\n00:01,000 --> 00:02,000\ny",
       {{25, 50, "y"}}, {"Skipped block 1: no timing line."}},
      {"NOTE in WebVTT is skipped; the header is block 1", true,
       "WEBVTT\n\nNOTE x\n\n00:01.000 --> 00:00.500\ny\n", {},
       {"Skipped block 3: invalid time range \"00:01.000 --> 00:00.500\".", "No subtitle cues were found."}},
      {"tags, timestamps, overrides and references", false,
       "00:01,000 --> 00:02,000\n<i>Hello</i> <c.yellow>you</c>\n\n00:03,000 --> 00:04,000\n<00:00:01.000>word\n\n"
       "00:05,000 --> 00:06,000\n{\\an8}Top\n\n00:07,000 --> 00:08,000\na < b &nbsp;&amp;lt; c&gt;\n",
       {{25, 50, "Hello you"}, {75, 100, "word"}, {125, 150, "Top"}, {175, 200, "a < b  &lt; c>"}}, {}},
      {"markup after decoding stays text; control characters go", false,
       "00:01,000 --> 00:02,000\n&lt;img src=x&gt; a\x01" "b\x1b" "c\td\x7f\n", {{25, 50, "<img src=x> abc\td\x7f"}}, {}},
      {"lone CR reads like LF", false, "1\r00:00:01,000 --> 00:00:02,000\rHi\rthere\r\r2\r00:03,000 --> 00:04,000\rok",
       {{25, 50, "Hi\nthere"}, {75, 100, "ok"}}, {}},
      {"blank lines of spaces and tabs separate blocks", false, "00:01,000 --> 00:02,000\na\n \t \n00:03,000 --> 00:04,000\nb",
       {{25, 50, "a"}, {75, 100, "b"}}, {}},
      {"no blank line between two cues", false,
       "1\n00:00:01,000 --> 00:00:02,000\nFirst\n2\n00:00:03,000 --> 00:00:04,000\nSecond\n42\n\n"
       "3\n00:00:05,000 --> 00:00:06,000\nThird\n00:00:07,000 --> 00:00:08,000\nFourth\n",
       {{25, 50, "First"}, {75, 100, "Second\n42"}, {125, 150, "Third"}, {175, 200, "Fourth"}}, {}},
      {"cues with the same start are joined", false,
       "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:01,010 --> 00:00:03,000\nB\n\n3\n00:00:01,000 --> 00:00:01,500\nC\n",
       {{25, 75, "A\nB\nC"}},
       {"Blocks 1 and 2 start together; their texts were joined.",
        "Blocks 1 and 3 start together; their texts were joined."}},
      {"overlaps are noted and kept", false,
       "00:00:03,000 --> 00:00:04,000\nlater\n\n00:00:01,000 --> 00:00:03,500\nfirst\n\n00:00:05,000 --> 00:00:06,000\nlast",
       {{25, 88, "first"}, {75, 100, "later"}, {125, 150, "last"}},
       {"Block 2 overlaps the next cue and ends where it starts."}},
      {"cues out of order are put in order with their block numbers", false,
       "00:05,000 --> 00:06,000\nE\n\n00:01,000 --> 00:02,000\nA\n\n00:04,000 --> 00:05,000\nD\n\n"
       "00:02,000 --> 00:03,000\nB\n\n00:01,000 --> 00:01,500\nA2\n\n00:03,000 --> 00:04,000\nC\n",
       {{25, 50, "A\nA2"}, {50, 75, "B"}, {75, 100, "C"}, {100, 125, "D"}, {125, 150, "E"}},
       {"Blocks 2 and 5 start together; their texts were joined."}},
      {"lines of white space before a block's first line", false, "\v\n\f\n1\n00:00:01,000 --> 00:00:02,000\nHi\n\v\n",
       {{25, 50, "Hi"}}, {}},
      {"empty text", false, "", {}, {}},
      {"text without cues", false, "just some words\n\nand more", {},
       {"Skipped block 1: no timing line.", "Skipped block 2: no timing line.", "No subtitle cues were found."}},
      {"a WebVTT header alone", true, "WEBVTT\n\n", {}, {"No subtitle cues were found."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromUtf8(c.text);
    const SubtitleFileResult r = c.webVtt ? parseWebVtt(text, kRate25) : parseSubRip(text, kRate25);
    // Damaged input is not a failure: the result stays ok without a single cue, and the notes tell
    // what was left out.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(cuesOf(r.items), c.cues);
    EXPECT_EQ(r.notes, c.notes);
  }

  // Overlaps stay as read; a track made from them cuts each at the next start.
  SubtitleTrack track;
  // Index 14 is the row about overlaps. A row added or removed above it shifts the index, and this
  // check would then run on another text.
  track.setItems(parseSubRip(QString::fromUtf8(cases[14].text), kRate25).items);
  // The first cue was read as {25, 88}; the next starts at 75, so the track ends it there.
  EXPECT_EQ(cuesOf(track.items), (std::vector<Cue>{{25, 75, "first"}, {75, 100, "later"}, {125, 150, "last"}}));
}

TEST(SubtitleFile, FormatChoiceAndMissingHeader) {
  const char* noHeader = "00:00:01.000 --> 00:00:02.000\nHi\n";
  const SubtitleFileResult vtt = readSubtitleFile(writeScratch("plain.vtt", noHeader), kRate25);
  EXPECT_FALSE(vtt.ok);
  EXPECT_TRUE(vtt.items.empty());
  EXPECT_EQ(vtt.error, QStringLiteral("This is not a WebVTT file: it must start with \"WEBVTT\"."));
  // Lower case is what fails here, as white space before the keyword is accepted in the .srt case
  // below.
  EXPECT_FALSE(parseWebVtt(QStringLiteral("  webvtt\n"), kRate25).ok);

  // An .srt whose text starts with "WEBVTT" is read as WebVTT: its NOTE is skipped without a note.
  const SubtitleFileResult named =
      readSubtitleFile(writeScratch("really-vtt.srt", "\n WEBVTT\n\nNOTE hi\n\n00:01.000 --> 00:02.000\nx\n"), kRate25);
  ASSERT_TRUE(named.ok);
  EXPECT_EQ(cuesOf(named.items), (std::vector<Cue>{{25, 50, "x"}}));
  EXPECT_TRUE(named.notes.isEmpty());

  const SubtitleFileResult empty = readSubtitleFile(writeScratch("empty.srt", ""), kRate25);
  // An empty file is ok and gives no note, unlike a text with words but no cues, which is told
  // that none were found.
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.notes.isEmpty());

  const QString missing = test::scratchDir() + QStringLiteral("/missing.srt");
  const SubtitleFileResult gone = readSubtitleFile(missing, kRate25);
  EXPECT_FALSE(gone.ok);
  EXPECT_TRUE(gone.error.startsWith(QStringLiteral("Kadrelino could not open ") + QDir::toNativeSeparators(missing)));
  // Without a usable frame rate the times cannot become frames, so even a well-formed cue is
  // refused.
  EXPECT_FALSE(parseSubRip(QStringLiteral("00:01,000 --> 00:02,000\nx"), FrameRate{0, 0}).ok);
}

TEST(SubtitleFile, Encodings) {
  // The euro sign takes three bytes in UTF-8 and the emoji a surrogate pair in UTF-16, so a wrong
  // choice of encoding or byte order shows in the text.
  const QString text = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nCafé € \U0001F600\r\n");
  const std::vector<Cue> expected{{25, 50, QStringLiteral("Café € \U0001F600")}};
  const struct {
    const char* name;
    QStringConverter::Encoding encoding;
    const char* mark;
    // The length is given because the UTF-32 marks contain zero bytes, where a plain C string
    // would end. The UTF-32LE mark also begins with the two bytes of the UTF-16LE mark, so the
    // decoder has to tell the longer one apart.
    int markSize;
  } marked[] = {
      {"utf8", QStringConverter::Utf8, "\xEF\xBB\xBF", 3},
      {"utf16le", QStringConverter::Utf16LE, "\xFF\xFE", 2},
      {"utf16be", QStringConverter::Utf16BE, "\xFE\xFF", 2},
      {"utf32le", QStringConverter::Utf32LE, "\xFF\xFE\x00\x00", 4},
      {"utf32be", QStringConverter::Utf32BE, "\x00\x00\xFE\xFF", 4},
  };
  for (const auto& m : marked) {
    SCOPED_TRACE(m.name);
    QStringEncoder encoder(m.encoding, QStringConverter::Flag::Stateless);
    // The encoder is not asked for a mark, so it is put in front by hand.
    const QByteArray bytes = QByteArray(m.mark, m.markSize) + QByteArray(encoder(text));
    const SubtitleFileResult r = readSubtitleFile(writeScratch(QString::fromLatin1(m.name) + ".srt", bytes), kRate25);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(cuesOf(r.items), expected);
    EXPECT_TRUE(r.notes.isEmpty());
  }

  // UTF-8 without a mark and one bad byte: the whole file is Windows-1252, unassigned bytes kept.
  EXPECT_EQ(decodeSubtitleBytes("Caf\xE9 \xE2\x82\xAC\x81"), QStringLiteral("Café â‚¬") + QChar(0x81));
  // Windows-1252 gives 80 and 9F characters of their own, U+20AC and U+0178. The bytes 8D, 8F, 90
  // and 9D are unassigned and keep their value as the code point, as do A0 and FF.
  EXPECT_EQ(decodeSubtitleBytes("\x80\x8D\x8F\x90\x9D\x9F\xA0\xFF"),
            QString(QChar(0x20AC)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + QChar(0x178) +
                QChar(0xA0) + QChar(0xFF));
  EXPECT_EQ(decodeSubtitleBytes("Caf\xC3\xA9"), QStringLiteral("Café"));
  // With a UTF-8 mark a bad byte stays one replacement character.
  EXPECT_EQ(decodeSubtitleBytes("\xEF\xBB\xBF" "Caf\xC3\xA9 \xE9!"), QStringLiteral("Café \uFFFD!"));

  // A marked file with a bad surrogate keeps its text; only the bad unit is replaced.
  QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
  const QByteArray before = utf16(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nCafé "));
  const QByteArray after = utf16(QStringLiteral("€\n"));
  // The bytes 00 D8 are the unit D800 in little-endian order, a high surrogate. The euro sign
  // follows instead of a low one, so the pair is broken. The size 2 is needed because the first
  // byte is zero.
  const QByteArray broken = QByteArray("\xFF\xFE", 2) + before + QByteArray("\x00\xD8", 2) + after;
  const SubtitleFileResult r = readSubtitleFile(writeScratch("broken16.srt", broken), kRate25);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_TRUE(r.items[0].text.startsWith(QStringLiteral("Café "))) << r.items[0].text.toStdString();
  EXPECT_TRUE(r.items[0].text.endsWith(QStringLiteral("€")));
  // Seven units are the five of "Café " with its space, one for the broken surrogate and the euro
  // sign. A decoder that also swallowed the unit after the bad one would come out shorter.
  EXPECT_EQ(r.items[0].text.size(), 7);
}

}  // namespace
}  // namespace kd
