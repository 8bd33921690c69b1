// The crop row's routine against the image primitive it replaced on the render path: the same
// bytes on noisy pictures, opaque and translucent, hard and soft edges, edges that meet or cross,
// tiny and odd sizes, in one band or several.

#include <gtest/gtest.h>

#include <limits>

#include "image_fixtures.h"
#include "render/effects/crop_edges.h"
#include "render/image_geometry.h"

namespace kd {
namespace {

// Both routines work in place, so each gets its own deep copy of one picture, and the whole images
// must be equal, with no tolerance.
TEST(CropEdges, SameBytesAsTheFeatheredCrop) {
  struct Case {
    int w, h;
    double left, right, top, bottom, feather;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Left and right of 0.5 meet, since they add to 1, while 0.7 and 0.6 add to 1.3 and cross. The
  // feather of 300 is wider than its 33 x 130 picture, and the case with -1, 2 and NaN holds both
  // routines to the same answer for input out of range.
  const Case cases[] = {{97, 70, 0.1, 0.1, 0.1, 0.1, 0},     {96, 54, 0.1, 0.1, 0.1, 0.1, 0},
                        {97, 70, 0.1, 0.2, 0.15, 0.05, 6},   {64, 96, 0.5, 0.5, 0.0, 0.0, 0},
                        {64, 96, 0.45, 0.45, 0.4, 0.4, 20},  {33, 130, 0.0, 0.0, 0.3, 0.0, 2.5},
                        {33, 130, 0.02, 0.0, 0.0, 0.7, 300}, {1, 80, 0.3, 0.3, 0.1, 0.1, 1},
                        {120, 2, 0.25, 0.0, 0.0, 0.0, 0},    {50, 40, 0.0, 0.0, 0.0, 0.0, 0},
                        {50, 40, 0.0, 0.0, 0.0, 0.0, 3},     {50, 40, 0.7, 0.6, 0.0, 0.0, 0},
                        {50, 40, -1, 2, 0.2, 0.3, nan},      {51, 41, 0.0, 0.0, 0.25, 0.25, 0},
                        {51, 41, 0.25, 0.0, 0.0, 0.0, 0.5},  {200, 3, 0.013, 0.017, 0.0, 0.34, 0}};
  for (int processors : test::kBandProcessorCounts) {
    // The limit lives for one pass of this loop, so it has to be a named object declared ahead of
    // the cases.
    const test::ProcessorLimit limit(processors);
    for (const Case& c : cases) {
      for (bool opaque : {true, false}) {
        // The seed comes from the size alone, 97 x 70 giving 1719, so a failing case meets the
        // same pixels under every processor count.
        const QImage source = test::randomPremultiplied(c.w, c.h, unsigned(c.w * 17 + c.h), opaque);
        QImage fast = source.copy(), plain = source.copy();
        cropEdges(fast, c.left, c.right, c.top, c.bottom, c.feather);
        cropFeathered(plain, c.left, c.right, c.top, c.bottom, c.feather);
        EXPECT_EQ(fast, plain) << c.w << "x" << c.h << " left " << c.left << " top " << c.top << " feather "
                               << c.feather << " processors " << processors << (opaque ? " opaque" : "");
      }
    }
  }
}

// The expected picture is converted first and cropped second. A crop run on the straight colours
// would differ: red 200 at alpha 128 is about 100 once premultiplied.
TEST(CropEdges, ConvertsToPremultipliedAndLeavesNullAlone) {
  QImage straight(8, 4, QImage::Format_ARGB32);
  straight.fill(QColor(200, 100, 50, 128));
  QImage expected = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  cropFeathered(expected, 0.5, 0, 0, 0, 0);
  cropEdges(straight, 0.5, 0, 0, 0, 0);
  EXPECT_EQ(straight.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(straight, expected);
  QImage none;
  cropEdges(none, 0.1, 0.1, 0.1, 0.1, 2);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace kd
