// The quick ways of drawing titles held to the plain ones, byte for byte: the same pictures from any
// thread, on titles of every kind of look at several frames and sizes.

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <thread>
#include <vector>

#include "model/text_style.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

struct TitleCase {
  const char* row;
  double time;  // seconds, negative: static
  double scale;
  double reveal = 1;
};

// Glow, shadow, outline, gradient, depth, split, clipped, blurred and typed-on letters, at sizes
// whose pictures come out odd and even.
const std::vector<TitleCase>& titleCases() {
  static const std::vector<TitleCase> cases = {
      {"letters_neon", 0.4, 1},         {"letters_neon", 1.1, 0.73},     {"letters_neon_flicker", 0.8, 1},
      {"game_loot", 0.6, 0.5},          {"retro_70s", 0.6, 1},           {"tech_glitch", 0.4, 0.61},
      {"letters_shake", 0.3, 1},        {"game_stat_slam", 0.4, 1},      {"social_hook_stack", 0.4, 0.5},
      {"retro_chrome", 0.7, 1},         {"game_versus", 0.45, 0.87},     {"retro_camcorder", 0.25, 1},
      {"letters_wave", 0.5, 1.13},      {"fun_comic", -1, 1},            {"social_sale", 0.45, 1},
      {"letters_split", 0.2, 1},        {"letters_orbit", 0.9, 0.5},     {"title_gold_block", -1, 0.77},
      {"retro_synthwave", -1, 1, 0.6},  {"letters_rise", 0.3, 1, 0.5},   {"letters_pop", 0.2, 1.5},
  };
  return cases;
}

TitleImage drawCase(const TitleCase& c, bool here) {
  const TextStyle& style = findTitleStyle(QString::fromLatin1(c.row))->style;
  return here ? renderTitleHere(style, c.reveal, c.scale, style.fontSize, c.time, 5)
              : renderTitle(style, c.reveal, c.scale, style.fontSize, c.time, 5);
}

void expectSame(const TitleImage& a, const TitleImage& b, const TitleCase& c) {
  EXPECT_EQ(a.rect, b.rect) << c.row << " at " << c.time;
  EXPECT_TRUE(a.image == b.image) << c.row << " at " << c.time << ", scale " << c.scale;
}

// renderTitle draws on a thread of Qt's global pool; drawn here on the test's own thread, and on a
// thread of no pool, Qt splits the fills over that pool instead.
TEST(TitleFastPathsTest, AnyThreadDrawsTheSameBytes) {
  ASSERT_FALSE(QThreadPool::globalInstance()->contains(QThread::currentThread()));
  for (const TitleCase& c : titleCases()) {
    ASSERT_NE(findTitleStyle(QString::fromLatin1(c.row)), nullptr) << c.row;
    const TitleImage pooled = drawCase(c, false);
    expectSame(pooled, drawCase(c, true), c);
    TitleImage plainThread;
    std::thread([&] { plainThread = drawCase(c, true); }).join();
    expectSame(pooled, plainThread, c);
  }
}

}  // namespace
}  // namespace kd
