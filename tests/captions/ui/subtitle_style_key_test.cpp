// The subtitle page's structure key and its key-word parsing.

#include <gtest/gtest.h>

#include "captions/caption_looks.h"
#include "captions/ui/subtitle_inspector.h"
#include "model/sequence.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

Sequence sequenceWithOneSubtitle() {
  Sequence sequence;
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.style = defaultCaptionStyle(false, 1080);
  track.style.bold = true;  // fields outside the key change nothing
  track.style.glow = true;
  SubtitleItem item;
  item.id = QStringLiteral("s1");
  item.start = 10;
  item.end = 40;
  // These two values are set while hasOwnStyle is still off, so they must stay out of the key
  // until the test turns it on.
  item.style.fontSize = 90;
  item.style.animation = QStringLiteral("pop");
  track.items.push_back(item);
  sequence.subtitleTracks.push_back(track);
  return sequence;
}

TEST(SubtitleStyleKey, HoldsTheEightFieldsOfTheStyleInForce) {
  Sequence sequence = sequenceWithOneSubtitle();
  // The fields run: own style flag, animation, two colours, uppercase flag, font size, another
  // colour, position. With no own style, the track's size 48.6 shows and not the item's 90.
  EXPECT_EQ(subtitleStyleKey(sequence, QStringLiteral("s1")), QStringLiteral("0||#ffd400|#ffd400|0|48.6|#ffffff|0"));
  // An unknown item gives an empty key, not the key of the track's style.
  EXPECT_EQ(subtitleStyleKey(sequence, QStringLiteral("nobody")), QString());

  SubtitleItem& item = sequence.subtitleTracks.front().items.front();
  item.hasOwnStyle = true;
  EXPECT_EQ(subtitleStyleKey(sequence, QStringLiteral("s1")), QStringLiteral("1|pop|#ffd400|#ffd400|0|90|#ffffff|0"));
  // A value that looks like a placeholder is taken as it is.
  item.style.animation = QStringLiteral("%2");
  item.style.uppercase = true;
  item.style.position = CaptionPosition::Middle;
  // Uppercase turns the fifth field to 1, and the middle position is written as 2.
  EXPECT_EQ(subtitleStyleKey(sequence, QStringLiteral("s1")), QStringLiteral("1|%2|#ffd400|#ffd400|1|90|#ffffff|2"));
}

TEST(SubtitleKeyWords, SplitAtCommasTrimmedWithEmptyPartsDropped) {
  // Only the ends of a part are trimmed, so "two words" stays one entry. Repeats and differences
  // in case are kept.
  const struct {
    const char* text;
    QStringList words;
  } cases[] = {
      {" , a ,, b , ", {"a", "b"}},
      {"", {}},
      {" ,  , ", {}},
      {"Word, word, word", {"Word", "word", "word"}},
      {"two words, three", {"two words", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseKeyWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

}  // namespace
}  // namespace kd
