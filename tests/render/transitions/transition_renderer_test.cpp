// The transition renderer's entry: normalising the pictures, progress handling, the order in which
// the drawers claim a kind, plugin transitions, and the invariants of the 25 kinds drawn so far.

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/transition.h"
#include "plugins/plugin_transition_renderers.h"
#include "render/transitions/motion_blur_transitions.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"

namespace kd {
namespace {

using test::samePixels;
using test::texturedPicture;

Transition kind(const QString& type) {
  Transition t;
  t.type = type;
  return t;
}

// The pixel is written as it stands, so it has to be premultiplied already: no colour channel
// above the alpha.
QImage uniform(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

// Reads the stored premultiplied value without conversion. The picture must have 32-bit pixels and
// (x, y) must lie inside it, as nothing is checked here.
quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

// What "crossfade" draws: F, then T over it at the linear progress.
QImage crossfade(const QImage& from, const QImage& to, double p) {
  QImage canvas(from.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined bytes, so the canvas is cleared before the painter blends onto
  // it.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPointF(0, 0), from);
  // The opacity applies to T alone. F stays at full strength underneath, so where T is transparent
  // F shows unchanged at any p.
  painter.setOpacity(p);
  painter.drawImage(QPointF(0, 0), to);
  // The painter has to let go of the canvas before the picture is returned.
  painter.end();
  return canvas;
}

TEST(TransitionRenderer, NormalisesPicturesAndProgress) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // NaN and infinity both count as the end of the transition, so the result is T and not an empty
  // or half-mixed frame.
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("crossfade"), 0, nan), to));
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("crossfade"), 0, std::numeric_limits<double>::infinity()), to));
  // Without F there is no size to draw at, so the result is null, both for the crossfade and for a
  // motion-blur kind on its fast path.
  EXPECT_TRUE(renderTransition(QImage(), to, kind("crossfade"), 0, 0.5).isNull());
  EXPECT_TRUE(renderTransition(QImage(), to, kind("zoom_in_blur"), 1, 0.5).isNull());
  // A built-in kind clamps: -0.3 draws as 0.
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("push"), 0, -0.3), from));

  // A missing "to" counts as transparent: the crossfade shows "from" alone.
  EXPECT_TRUE(samePixels(renderTransition(from, QImage(), kind("crossfade"), 0, 0.5), from));

  // A "to" of another size is scaled smoothly to the size of "from" before any kind sees it.
  const QImage big = texturedPicture(128, 50, 1);
  // The reference repeats the scaling with the same mode and then converts, because samePixels
  // expects pictures of equal size and format.
  const QImage scaled = big.scaled(from.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // At p = 1 the opaque T covers F completely, so what is compared here is the scaling alone.
  const QImage out = renderTransition(from, big, kind("crossfade"), 0, 1.0);
  EXPECT_EQ(out.size(), from.size());
  EXPECT_TRUE(samePixels(out, scaled));

  // Other formats come in converted.
  const QImage rgb = from.convertToFormat(QImage::Format_RGB888);
  EXPECT_EQ(renderTransition(rgb, to, kind("wipe"), 0, 0.5).format(), QImage::Format_ARGB32_Premultiplied);
}

// Counting drawers that forward to the program's own, so each id shows which drawers it passed.
struct CountingDrawers {
  // Names of the drawers in the order they were asked, the one that claimed the kind last.
  QStringList calls;
  TransitionDrawers drawers;
  // Each lambda copies the real drawers but holds a pointer to this object, so the object must
  // stay in place while its drawers are used: a copy would go on writing into the calls of the
  // first one.
  CountingDrawers() {
    const TransitionDrawers& real = builtInTransitionDrawers();
    drawers.motionBlur = [this, real](const QImage& f, const QImage& t, const Transition& tr, int fast, double p) {
      calls << "motionBlur";
      return real.motionBlur(f, t, tr, fast, p);
    };
    drawers.plugin = [this, real](const QString& id) {
      calls << "plugin";
      return real.plugin(id);
    };
    drawers.impact = [this, real](const QImage& f, const QImage& t, const Transition& tr, double p) {
      calls << "impact";
      // Stands in for a pack that claims its kind: nothing after it may be asked.
      if (tr.type == "flash_stack") return uniform(f.size(), 0xff00ff00u);
      return real.impact(f, t, tr, p);
    };
    drawers.pattern = [this, real](const QImage& f, const QImage& t, const Transition& tr, double p) {
      calls << "pattern";
      return real.pattern(f, t, tr, p);
    };
    // Takes a painter and its canvas besides F and T, unlike the drawers above. The result is
    // passed back unchanged, since the renderer goes by it.
    drawers.classic = [this, real](QPainter& painter, QImage& canvas, const QImage& f, const QImage& t,
                                   const Transition& tr, double p) {
      calls << "classic";
      return real.classic(painter, canvas, f, t, tr, p);
    };
  }
};

TEST(TransitionRenderer, CrossfadeRunsOnTheLinearProgressAndCatchesUnknownKinds) {
  const QImage red = uniform(QSize(8, 4), 0xffff0000u);
  const QImage blue = uniform(QSize(8, 4), 0xff0000ffu);
  // A quarter of 255 is 63.75, kept as 63 (0x3f) for blue, and red keeps 255 - 63 = 192 (0xc0).
  // The two add up to 255, as a mix of opaque pictures should.
  EXPECT_EQ(at(renderTransition(red, blue, kind("crossfade"), 0, 0.25), 3, 2), 0xffc0003fu);

  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  const QImage expected = crossfade(from, to, 0.3);
  // Ids are matched exactly, so "Wipe" is not "wipe", and a plugin id that nobody registered is no
  // error: each of them falls back to the same crossfade bytes.
  for (const char* id : {"crossfade", "no_such_kind", "Wipe", "plugin.x.y", ""})
    EXPECT_TRUE(samePixels(renderTransition(from, to, kind(id), 0, 0.3), expected)) << id;

  // Byte for byte what the painter draws, translucent pictures and odd sizes included, at the
  // opacities where its rounding turns (1/256 steps, 255/256 and the plain draw at 1).
  const QSize sizes[] = {{64, 36}, {61, 37}, {1, 1}, {97, 3}};
  // Odd widths and a single pixel leave a remainder at the end of a row when pixels are handled in
  // groups, which is where a faster blend could differ from the painter.
  for (const QSize size : sizes) {
    const std::pair<QImage, QImage> pairs[] = {
        {texturedPicture(size.width(), size.height(), 0), texturedPicture(size.width(), size.height(), 1)},
        {test::patchyPicture(size.width(), size.height(), 0), test::patchyPicture(size.width(), size.height(), 1)},
        {texturedPicture(size.width(), size.height(), 0), test::patchyPicture(size.width(), size.height(), 1)},
    };
    // The three pairs cover opaque on opaque, translucent on translucent, and translucent over
    // opaque, where F must show through even at p = 1.
    for (const auto& [f, t] : pairs)
      for (double p : {0.0, 0.001, 1.0 / 256, 0.1, 0.3, 0.5, 0.77, 0.9, 255.0 / 256, 0.999, 1.0}) {
        EXPECT_TRUE(samePixels(renderTransition(f, t, kind("crossfade"), 0, p), crossfade(f, t, p)))
            << size.width() << "x" << size.height() << " p " << p;
        // The second route uses an unregistered plugin id and wrapped drawers. It passes through
        // all of them and must still end in the same bytes as the direct crossfade.
        CountingDrawers counting;
        EXPECT_TRUE(samePixels(renderTransitionWith(counting.drawers, f, t, kind("plugin.x.y"), 0, p), crossfade(f, t, p)))
            << size.width() << "x" << size.height() << " p " << p;
      }
  }
}

TEST(TransitionRenderer, PluginKindsGetTheUnclampedProgressAndTheirPictureBack) {
  // Static, so the registered lambda can write to it without a capture and never refers to a local
  // that is gone, even when a failed ASSERT leaves the test early.
  static double received = -1.0;
  static QSize receivedSize;
  // A size unlike F's shows whether the renderer scales or crops what the plugin returns.
  const QImage stubPicture = uniform(QSize(7, 3), 0xff123456u);
  registerPluginTransitionRenderer("plugin.test.swap",
                                   [stubPicture](const QImage& from, const QImage& to, const Transition&, double p) {
                                     received = p;
                                     receivedSize = to.size();
                                     EXPECT_EQ(from.format(), QImage::Format_ARGB32_Premultiplied);
                                     return stubPicture;
                                   });
  ASSERT_NE(findPluginTransitionRenderer("plugin.test.swap"), nullptr);
  // The lookup is case-sensitive and gives null for an id that is not registered.
  EXPECT_EQ(findPluginTransitionRenderer("plugin.test.Swap"), nullptr);
  EXPECT_EQ(findPluginTransitionRenderer("plugin.x.y"), nullptr);

  const QImage from = texturedPicture(64, 36, 0);
  // Smaller than F on purpose: the plugin has to receive it already scaled to 64x36, which
  // receivedSize confirms.
  const QImage to = texturedPicture(32, 20, 1);
  const QImage out = renderTransition(from, to, kind("plugin.test.swap"), 1, 0.3);
  EXPECT_DOUBLE_EQ(received, 0.3);
  EXPECT_EQ(receivedSize, from.size());
  EXPECT_EQ(out.size(), QSize(7, 3));  // returned as the plugin made it
  EXPECT_TRUE(samePixels(out, stubPicture));

  // Here -1.0 means "not called". The draws at -0.3, 0, 1 and NaN must all leave it so: at and
  // beyond the ends the renderer hands out F or the scaled T itself, and the plugin is asked only
  // in between.
  received = -1.0;
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("plugin.test.swap"), 0, -0.3), from));
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("plugin.test.swap"), 0, 0.0), from));
  const QImage scaledTo = to.scaled(from.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("plugin.test.swap"), 0, 1.0), scaledTo));
  EXPECT_TRUE(samePixels(
      renderTransition(from, to, kind("plugin.test.swap"), 0, std::numeric_limits<double>::quiet_NaN()), scaledTo));
  EXPECT_DOUBLE_EQ(received, -1.0);  // never called outside 0..1

  // Registering the id again keeps the second callable.
  registerPluginTransitionRenderer("plugin.test.swap",
                                   [](const QImage& f, const QImage&, const Transition&, double) { return f; });
  EXPECT_TRUE(samePixels(renderTransition(from, to, kind("plugin.test.swap"), 0, 0.5), from));
  // The registry is shared by all tests of the process, so the id is taken out again. Left in, it
  // would claim its kind in whatever runs later.
  pluginTransitionRenderers().remove("plugin.test.swap");
}


TEST(TransitionRenderer, DrawersClaimKindsInOrder) {
  registerPluginTransitionRenderer("plugin.test.swap",
                                   [](const QImage& f, const QImage&, const Transition&, double) { return f; });
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  // Each list is the path of one id up to the drawer that claims it. The motion-blur drawer is
  // asked only for its own kinds, so the other lists start with "plugin". "cube" passes plugin,
  // impact and pattern before classic draws it, while a registered plugin id stops at the first
  // step. Moving a kind to another pack changes its list here.
  const struct {
    const char* id;
    QStringList calls;
  } cases[] = {
      {"zoom_in_blur", {"motionBlur"}},
      {"plugin.test.swap", {"plugin"}},
      {"wipe", {"plugin"}},
      {"glitch", {"plugin"}},
      {"flash_stack", {"plugin", "impact"}},
      {"lens_bulge", {"plugin", "impact"}},
      {"hex_reveal", {"plugin", "impact"}},
      {"noise_dissolve", {"plugin", "impact", "pattern"}},
      {"pixelate", {"plugin", "impact", "pattern"}},
      {"dip", {"plugin", "impact", "pattern"}},
      {"burn", {"plugin", "impact", "pattern"}},
      {"cube", {"plugin", "impact", "pattern", "classic"}},
      {"crossfade", {"plugin", "impact", "pattern", "classic"}},
      {"plugin.x.y", {"plugin", "impact", "pattern", "classic"}},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so calls starts empty and holds this id's path alone.
    CountingDrawers counting;
    const QImage out = renderTransitionWith(counting.drawers, from, to, kind(c.id), 0, 0.4);
    EXPECT_EQ(counting.calls, c.calls) << c.id;
    EXPECT_EQ(out.size(), from.size()) << c.id;
  }
  CountingDrawers counting;
  EXPECT_EQ(at(renderTransitionWith(counting.drawers, from, to, kind("flash_stack"), 0, 0.4), 0, 0), 0xff00ff00u);
  pluginTransitionRenderers().remove("plugin.test.swap");
}

TEST(TransitionRenderer, MotionBlurKindsAndCellHash) {
  for (const char* id : {"zoom_in_blur", "zoom_out_blur", "spin_blur", "swipe_blur", "bounce_zoom"})
    EXPECT_TRUE(isMotionBlurTransition(id)) << id;
  // Only the exact id counts: a capital letter, a trailing space or a shortened name is not a
  // motion-blur kind.
  for (const char* id : {"Spin_blur", "zoom", "crossfade", "", "zoom_in_blur "}) EXPECT_FALSE(isMotionBlurTransition(id)) << id;

  // Fixed values for three cells, since a change of the hash would alter the frames drawn from it.
  // The last check wants exact equality: the same cell must give the same number on every call.
  EXPECT_NEAR(cellHash(512, 512), 0.188723, 1e-6);
  EXPECT_NEAR(cellHash(20, 51), 0.5697, 1e-4);
  EXPECT_NEAR(cellHash(24, 51), 0.1194, 1e-4);
  EXPECT_EQ(cellHash(7, 3), cellHash(7, 3));
}

TEST(TransitionRenderer, LaneBlendSmoothStepAndFractionMix) {
  // The weight runs from 0 to 256, not 255, so both ends return their pixel exactly.
  EXPECT_EQ(laneBlend(0xff000000u, 0xffffffffu, 0), 0xff000000u);
  EXPECT_EQ(laneBlend(0xff000000u, 0xffffffffu, 256), 0xffffffffu);
  // At weight 128 each channel is halved and rounded down: 0xff becomes 0x7f, 0x20 becomes 0x10,
  // 0x40 becomes 0x20 and 0x80 becomes 0x40. Alpha is blended like the colours, which keeps the
  // pixel premultiplied.
  EXPECT_EQ(laneBlend(0xff204080u, 0x00000000u, 128), 0x7f102040u);
  // Values outside 0..1 are held at the ends, so callers may pass a quotient such as (p - start) /
  // length without clamping it first.
  EXPECT_EQ(smoothStep(-1.0), 0.0);
  EXPECT_EQ(smoothStep(0.5), 0.5);
  EXPECT_EQ(smoothStep(2.0), 1.0);
  EXPECT_EQ(fractionMix(1u, 2u, 0.0), 1u);
  EXPECT_EQ(fractionMix(1u, 2u, 1.0), 2u);
  // Halfway between 0 and 255 is 127.5, cut to 127 (0x7f). The alpha is 255 on both sides and
  // stays whole.
  EXPECT_EQ(fractionMix(0xff000000u, 0xffffffffu, 0.5), 0xff7f7f7fu);

  // The bilinear mix is the three lane blends, for every pair of weights, extreme channels included.
  const quint32 quads[][4] = {{0xffffffffu, 0x00000000u, 0xff000000u, 0x00ffffffu},
                              {0x80402010u, 0xff00ff10u, 0x7f7f7f7fu, 0x01020304u},
                              {0xfffefdfcu, 0xfbfaf9f8u, 0x00010203u, 0xfeff00ffu}};
  // Counts the differences instead of expecting each one: 3 x 257 x 257 = 198147 comparisons would
  // otherwise flood the log on a failure.
  int mismatches = 0;
  for (const auto& q : quads)
    for (int fx = 0; fx <= 256; ++fx)
      for (int fy = 0; fy <= 256; ++fy)
        mismatches += bilinearBlend(q[0], q[1], q[2], q[3], fx, fy) !=
                      laneBlend(laneBlend(q[0], q[1], fx), laneBlend(q[2], q[3], fx), fy);
  EXPECT_EQ(mismatches, 0);

  // The row blend is the lane blend of each pixel with its own weight, over rows of any length.
  std::vector<quint32> a(23), b(23), out(23);
  std::vector<int> weights(23);
  // Lengths of zero, below four, exact multiples of four and multiples with a rest, so both a
  // grouped loop and its leftover pixels are reached.
  for (int n : {0, 1, 3, 4, 5, 8, 23}) {
    for (int i = 0; i < 23; ++i) {
      // XOR with i in every byte makes neighbouring pixels differ, so a value taken from the wrong
      // place shows. The largest factor, 22, gives 0x16161616 and still fits an int.
      a[i] = quads[i % 3][i % 4] ^ quint32(i * 0x01010101);
      b[i] = quads[(i + 1) % 3][(i + 2) % 4];
      // The remainder by 257 keeps the weights in 0..256, both ends possible. For n = 0 and i = 7
      // it is 259 % 257 = 2.
      weights[i] = (i * 37 + n) % 257;
    }
    weights[0] = 0;
    weights[std::min(n, 22)] = 256;
    laneBlendRow(a.data(), b.data(), weights.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], laneBlend(a[i], b[i], weights[i])) << n << " " << i;
  }
}

// FNV-1a over the rows of every frame of the kind on opaque and translucent pairs at the sizes and
// progress values below: one number that changes with any byte.
quint64 framesDigest(const char* id, int fast, const std::vector<QSize>& sizes) {
  quint64 h = 14695981039346656037ull;
  const auto eat = [&h](const uchar* bytes, std::size_t count) {
    // Relies on unsigned arithmetic wrapping at 64 bits. Each step builds on the one before, so
    // the order of sizes, pairs and progress values is part of the digest: reordering a list
    // changes every recorded number.
    for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  for (const QSize size : sizes)
    for (int pair = 0; pair < 2; ++pair) {
      const int w = size.width(), ht = size.height();
      const QImage f = pair == 0 ? texturedPicture(w, ht, 0) : test::patchyPicture(w, ht, 0);
      const QImage t = pair == 0 ? texturedPicture(w, ht, 1) : test::patchyPicture(w, ht, 1);
      for (double p : {0.1, 0.3, 0.47, 0.5, 0.7, 0.9}) {
        const QImage frame = renderTransition(f, t, kind(id), fast, p);
        // The size goes in ahead of the pixels, so frames with the same bytes in another shape
        // give another digest. The ints and pixels are read in memory order, which ties the digest
        // to the byte order of the machine.
        const int header[2] = {frame.width(), frame.height()};
        eat(reinterpret_cast<const uchar*>(header), sizeof header);
        // Takes four bytes per pixel, so the frame must have a 32-bit format.
        for (int y = 0; y < frame.height(); ++y) eat(frame.constScanLine(y), std::size_t(frame.width()) * 4);
      }
    }
  return h;
}

// The frames of the kinds whose drawing was made faster, as the plain code drew them: a faster
// path must not change a byte.
TEST(TransitionRenderer, FramesKeepTheirRecordedBytes) {
  const std::vector<QSize> small = {{64, 36}, {61, 37}, {250, 141}};
  const std::vector<QSize> preview = {{480, 270}, {483, 271}};  // the motion-blur fast path's sizes
  const std::vector<QSize> blocks = {{61, 37}, {821, 811}};      // noise blocks of 1 and 2 pixels
  // The table holds references to the size lists above, so these have to outlive it. A kind over
  // the three small sizes hashes 3 x 2 x 6 = 36 frames, over the other lists 24.
  const struct {
    const char* id;
    int fast;
    const std::vector<QSize>& sizes;
    quint64 digest;
  } cases[] = {
      {"zoom_in_blur", 1, preview, 0x20b38ee1fdf35133ull},
      {"zoom_out_blur", 1, preview, 0x23ec3a6043fa4ffdull},
      {"spin_blur", 1, preview, 0x7dc9d85d7cd72bb8ull},
      {"swipe_blur", 1, preview, 0x963f8a6446401d32ull},
      {"bounce_zoom", 1, preview, 0x77f2cf1834772bacull},
      {"zoom_in_blur", 0, small, 0x54ea2e216a44447cull},
      {"spin_blur", 0, small, 0xd62e6aef1a34891dull},
      {"puzzle_fall", 0, small, 0x949eb74df133ccceull},
      {"neon_trace", 0, small, 0x71b53d8255dc6efeull},
      {"kaleido_spin", 0, small, 0x2d275c1d171a86abull},
      {"planet_wrap", 0, small, 0xbc706af3d33514f5ull},
      {"glass_blob", 0, small, 0xac3cb03570d18ce1ull},
      {"comic_slam", 0, small, 0x773bae175f20fffcull},
      {"flash_stack", 0, small, 0x19ebc887f513aed8ull},
      {"domino", 0, small, 0x9df48a3611ab171dull},
      {"noise_dissolve", 0, blocks, 0xc83978174e72198full},
  };
  for (const auto& c : cases)
    EXPECT_EQ(framesDigest(c.id, c.fast, c.sizes), c.digest) << c.id << " fast " << c.fast;
}

// Every kind drawn so far through the entry, with what its drawing promises at the ends.
TEST(TransitionRenderer, KindsKeepTheInvariants) {
  // Empty braces keep both defaults, F at 0 and T at 1. For iris and burn F at p = 0 is not
  // promised, so that check is switched off, while T at 1 still holds.
  const struct {
    const char* id;
    test::TransitionPromises promises;
  } kinds[] = {
      {"wipe", {}},        {"iris", {false, true}},   {"blur", {}},      {"glitch", {}},    {"pixelate", {}},
      {"burn", {false, true}}, {"dip", {}},            {"slide", {}},     {"push", {}},      {"clock", {}},
      {"flash", {}},       {"split", {}},             {"zoom", {}},      {"spin", {}},      {"whip", {}},
      {"zoom_through", {}}, {"zoom_in_blur", {}},     {"zoom_out_blur", {}}, {"spin_blur", {}}, {"swipe_blur", {}},
      {"bounce_zoom", {}}, {"cube", {}},              {"doors", {}},     {"flip", {}},      {"fold", {}},
  };
  for (const auto& k : kinds) {
    // Captured by reference in the draw function below, so it must live until the checks have
    // returned.
    const Transition transition = kind(k.id);
    test::expectTransitionInvariants(
        k.id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); },
        k.promises);
  }
}

}  // namespace
}  // namespace kd
