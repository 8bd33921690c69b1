/*
 * Checks the sentence that describes a planned slideshow and the conversion of seconds to frames.
 * Both work on plain numbers, so no project or media is needed.
 */
#include "smart/slideshow_summary.h"

#include <gtest/gtest.h>

#include "support/qstring_printer.h"

namespace kd {
namespace {

TEST(SlideshowSummary, SentencesForTheChoices) {
  struct Case {
    SlideshowSummaryInput input;
    const char* text;
  };
  // A song length of 0 stands for no song: the flag after it is derived from song > 0.
  const auto in = [](int photos, double each, double song, bool fitting, int mode, int chosen, int per) {
    return SlideshowSummaryInput{photos, each, song, song > 0, fitting, mode, chosen, per};
  };
  // Fitting divides the song by the photos: 50 / 12 gives 4.2 s, while 60 / 200 = 0.3 s is below
  // half a second and is refused.
  const Case cases[] = {
      {in(12, 5, 50, false, 1, 1, 1), "12 photos, 5.0 s each: 1:00 in all. The song (0:50) ends before the photos do."},
      {in(12, 5, 50, true, 1, 1, 1), "12 photos, 4.2 s each: 0:50 in all."},
      {in(200, 5, 60, true, 1, 1, 1), "The song is too short for 200 photos: each would show for less than half a second."},
      {in(900, 5, 0, false, 0, 0, 1), "900 photos, 5.0 s each: 75:00 in all."},
      {in(4, 5, 0, false, 1, 0, 1),
       "4 photos, 5.0 s each: 0:20 in all. No transition is chosen: the photos follow each other with plain cuts."},
      {in(4, 5, 0, false, 2, 3, 1), "4 photos, 5.0 s each: 0:20 in all. 3 transitions take turns, a new one at every photo."},
      {in(4, 5, 0, false, 2, 3, 5), "4 photos, 5.0 s each: 0:20 in all. 3 transitions take turns, a new one every 5 photos."},
      {in(4, 5, 0, false, 2, 1, 5), "4 photos, 5.0 s each: 0:20 in all."},
      {in(0, 5, 0, false, 1, 1, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(slideshowSummary(c.input), QString::fromUtf8(c.text));

  // At 29.97 fps, 5 s are 149.85 frames, rounded to 150. Zero seconds still give one frame.
  const FrameRate ntsc{30000, 1001};
  EXPECT_EQ(slideshowFrames(5.0, ntsc), 150);
  EXPECT_EQ(slideshowFrames(1.0, ntsc), 30);
  EXPECT_EQ(slideshowFrames(2.0, ntsc), 60);
  EXPECT_EQ(slideshowFrames(0.0, ntsc), 1);
}

}  // namespace
}  // namespace kd
