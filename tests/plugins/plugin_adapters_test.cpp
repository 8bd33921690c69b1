/*
 * Runs the plugin adapters on hand-made C records whose callbacks live here, so no plugin library
 * has to be loaded. A test fills a record, passes it to an adapter or to the registry, then checks
 * the pixels, the clamped values, the looked-up items or the log lines that come out. Some
 * callbacks store what they were given in thread-local variables, which a test must read on the
 * thread that made the call. Log checks take the line count first and then look only at lines
 * written after it. Registered items are found again through lookups shared by the whole process,
 * so their ids must not clash between tests.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <limits>

#include "app/core/log.h"
#include "model/transition.h"
#include "plugins/plugin_adapters.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_transition_renderers.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/titles/letter_animations.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Inverts premultiplied pixels. A colour channel there never exceeds alpha, so the inverse is
// alpha minus the channel, which keeps the result valid for translucent pixels as well. For
// 0xFF102030: 0xFF - 0x10 = 0xEF, 0xFF - 0x20 = 0xDF and 0xFF - 0x30 = 0xCF, giving 0xFFEFDFCF.
int invertPixels(KadrelinoPluginImage* image, const double*, int, double) {
  for (int y = 0; y < image->height; ++y) {
    // Rows are reached through bytesPerLine, as a row can be longer in memory than width * 4. The
    // offset is in bytes, so it has to be added before the cast.
    auto* row = reinterpret_cast<quint32*>(image->bits + y * image->bytesPerLine);
    for (int x = 0; x < image->width; ++x) {
      const quint32 a = row[x] >> 24;
      row[x] = (a << 24) | ((a - ((row[x] >> 16) & 255)) << 16) | ((a - ((row[x] >> 8) & 255)) << 8) |
               (a - (row[x] & 255));
    }
  }
  return 0;
}

// Thread-local, so a test sees these values only if the adapter calls the callback directly on the
// caller's thread.
thread_local KadrelinoPluginTime gLastTime{};
thread_local double gLastValues[2] = {};
// Leaves the pixels alone and returns 0 for success. At most two values are kept, so a longer list
// cannot write past gLastValues.
int recordTime(KadrelinoPluginImage*, const double* values, int count, const KadrelinoPluginTime* time) {
  gLastTime = *time;
  for (int i = 0; i < count && i < 2; ++i) gLastValues[i] = values[i];
  return 0;
}

// A non-zero return marks the call as failed, and the -5 has to turn up again in the logged
// message.
int failMinusFive(KadrelinoPluginImage* image, const double*, int, double) {
  image->bits[0] = 0x7f;  // scribbles on its copy, which must be thrown away
  return -5;
}

// Returns the message part of each "[user]" line from index start on. It looks for "[tid", then
// for the first "] " after it, and keeps what follows: "[tid 7] Saved" becomes "Saved". A log that
// cannot be opened gives an empty list.
QStringList userLinesSince(qsizetype start) {
  QFile log(Log::filePath());
  if (!log.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  const QList<QByteArray> all = log.readAll().split('\n');
  for (qsizetype i = start; i < all.size(); ++i)
    if (all[i].contains("[user]")) lines << QString::fromUtf8(all[i].mid(all[i].indexOf("] ", all[i].indexOf("[tid")) + 2));
  return lines;
}

// Text that ends in a newline splits into one extra, empty piece, hence the - 1: "a\nb\n" gives
// three pieces and a count of 2. That count is also the index of the next line to be written,
// which is what userLinesSince expects.
qsizetype logLineCount() {
  QFile log(Log::filePath());
  return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n').size() - 1 : 0;
}

class PluginAdapters : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The log has to be installed by then because the
  // helpers above read the file at Log::filePath().
  static void SetUpTestSuite() { Log::install(test::scratchDir() + QStringLiteral("/adapter-logs")); }
};

TEST_F(PluginAdapters, EffectSeesPremultipliedPixelsTimeAndValues) {
  KadrelinoPluginEffect record{};
  record.id = "invert";
  record.name = "Invert";
  record.process = invertPixels;
  const EffectDefinition definition = pluginEffectDefinition(QStringLiteral("test.fx"), QStringLiteral("Test FX"), record);
  EXPECT_EQ(definition.id, QStringLiteral("plugin.test.fx.invert"));
  EXPECT_EQ(definition.category, QStringLiteral("Plugins"));
  EXPECT_EQ(definition.origin, QStringLiteral("test.fx"));
  // Starts in the non-premultiplied format on purpose: apply has to convert the image in place
  // before the callback sees it. The colour is opaque, so the conversion leaves the channels as
  // they are and the expected pixel is the plain inverse. Pixel (3, 2) is the last one, so the
  // whole image was covered.
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(0xFF102030u);
  definition.apply(image, EffectValues{}, EffectContext{});
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(image.pixel(3, 2), 0xFFEFDFCFu);

  KadrelinoPluginParam params[2] = {{"gain", "", 0, 4, 1, 0.1, ""}, {"bias", "Bias", -1, 1, 0, 0.1, "%"}};
  KadrelinoPluginEffect timed{};
  timed.id = "gain";
  timed.name = "Gain";
  timed.params = params;
  timed.paramCount = 2;
  timed.process = invertPixels;  // processEx wins when both are there
  timed.processEx = recordTime;
  timed.flags = KADRELINO_EFFECT_ANIMATED;
  const EffectDefinition gain = pluginEffectDefinition(QStringLiteral("test.fx"), QStringLiteral("Test FX"), timed);
  EXPECT_TRUE(gain.animatedPreview);
  ASSERT_EQ(gain.parameters.size(), 2u);
  EXPECT_EQ(gain.parameters[0].label, QStringLiteral("gain"));
  EXPECT_EQ(gain.parameters[1].unit, QStringLiteral("%"));
  EffectValues values;
  // Values are stored under the parameter's key and reach the callback in the order of the
  // record's params, so gain arrives at index 0 and bias at index 1.
  values.numbers[QStringLiteral("gain")] = 2.5;
  EffectContext context;
  context.scale = 0.5;
  context.time = 45;
  // A rate of 0/0 cannot be divided by, so 30 frames per second is used. The context's time counts
  // frames: 45 / 30 = 1.5 seconds.
  context.frameRate = FrameRate{0, 0};
  QImage frame(2, 2, QImage::Format_ARGB32_Premultiplied);
  frame.fill(0xFF808080u);
  gain.apply(frame, values, context);
  // An unchanged pixel shows that process was not called: invertPixels would have turned 0x80 into
  // 0xFF - 0x80 = 0x7F.
  EXPECT_EQ(frame.pixel(0, 0), 0xFF808080u);
  EXPECT_DOUBLE_EQ(gLastTime.scale, 0.5);
  EXPECT_DOUBLE_EQ(gLastTime.seconds, 1.5);
  EXPECT_DOUBLE_EQ(gLastTime.frame, 45);
  EXPECT_DOUBLE_EQ(gLastTime.fps, 30);
  EXPECT_DOUBLE_EQ(gLastValues[0], 2.5);
  EXPECT_DOUBLE_EQ(gLastValues[1], 0.0);  // missing key
  // A negative rate falls back to 30 like the zero one. The valid rate of 50 further down gives 45
  // / 50 = 0.9 seconds.
  context.frameRate = FrameRate{-25, 1};
  gain.apply(frame, values, context);
  EXPECT_DOUBLE_EQ(gLastTime.fps, 30);
  context.frameRate = FrameRate{50, 1};
  gain.apply(frame, values, context);
  EXPECT_DOUBLE_EQ(gLastTime.seconds, 0.9);
}

// All the runs share one definition, so whatever remembers that the failure was logged has to be
// shared between threads too. A flag kept per image or per thread would log more than one line.
TEST_F(PluginAdapters, FailingEffectLeavesTheImageAndLogsOnceAcrossThreads) {
  KadrelinoPluginEffect record{};
  record.id = "invert";
  record.name = "Invert";
  record.process = failMinusFive;
  const EffectDefinition definition = pluginEffectDefinition(QStringLiteral("test.fx"), QStringLiteral("Test FX"), record);
  const qsizetype start = logLineCount();
  QList<int> runs(100);
  QThreadPool pool;
  pool.setMaxThreadCount(8);
  // Incremented on the pool's threads, hence atomic. It is read only after blockingMap has
  // returned, when no run is left.
  std::atomic<int> unchanged{0};
  QtConcurrent::blockingMap(&pool, runs, [&](int&) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF204060u);
    definition.apply(image, EffectValues{}, EffectContext{});
    // Pixel (0, 0) holds the byte that failMinusFive overwrites, so a change there would mean that
    // the callback's copy had leaked into the image.
    if (image.pixel(0, 0) == 0xFF204060u && image.pixel(15, 15) == 0xFF204060u) ++unchanged;
  });
  EXPECT_EQ(unchanged.load(), 100);
  EXPECT_EQ(userLinesSince(start),
            QStringList{QStringLiteral("Plugin effect Invert (Test FX) failed (code -5); the image was left unchanged.")});
}

// What the last call of recordTransition on this thread was given.
struct TransitionCall {
  KadrelinoPluginTransitionInfo info{};
  double values[2] = {};
  int count = 0;
};
thread_local TransitionCall gTransition;
// The code recordTransition returns: 0 for success, anything else makes the adapter show its
// crossfade. It outlives a call, so a test that sets it must put it back to 0.
thread_local int gTransitionResult = 0;
// Records the call, then copies the outgoing image to the output, stepping through each image by
// its own bytesPerLine. It relies on from being at least as large as out.
int recordTransition(const KadrelinoPluginImage* from, const KadrelinoPluginImage*, KadrelinoPluginImage* out,
                     const double* values, int count, const KadrelinoPluginTransitionInfo* info) {
  gTransition.info = *info;
  gTransition.count = count;
  for (int i = 0; i < count && i < 2; ++i) gTransition.values[i] = values[i];
  for (int y = 0; y < out->height; ++y)
    std::memcpy(out->bits + y * out->bytesPerLine, from->bits + y * from->bytesPerLine, size_t(out->width) * 4);
  return gTransitionResult;
}

TEST_F(PluginAdapters, TransitionValuesDirectionColourAndCrossfade) {
  KadrelinoPluginParam params[2] = {{"softness", "", 0, 1, 0.25, 0.01, ""}, {"angle", "", -90, 90, 10, 1, ""}};
  // The 3 after the parameter count is the flags, with both the direction and the colour bit set.
  // The kind's colour text leaves out the top byte: 0xAA336699 becomes "#336699".
  KadrelinoPluginTransition record{"wipe", "Wipe", "", "", params, 2, 3, 0xAA336699u, 0, recordTransition};
  const PluginTransitionKind kind = pluginTransitionKind(QStringLiteral("test.fx"), record);
  EXPECT_EQ(kind.id, QStringLiteral("plugin.test.fx.wipe"));
  EXPECT_EQ(kind.category, QStringLiteral("Basic"));
  EXPECT_TRUE(kind.usesDirection);
  EXPECT_TRUE(kind.usesColor);
  EXPECT_EQ(kind.color, QStringLiteral("#336699"));
  record.flags = 0;
  EXPECT_FALSE(pluginTransitionKind(QStringLiteral("test.fx"), record).usesDirection);
  EXPECT_FALSE(pluginTransitionKind(QStringLiteral("test.fx"), record).usesColor);

  PluginTransitionAdapter adapter;
  // The record has no flags by now, yet the calls below still expect a direction and a colour in
  // the info. The flags describe the kind; they do not hold these values back from the callback.
  adapter.record = record;
  adapter.params = kind.params;
  adapter.displayName = QStringLiteral("Wipe (Test FX)");
  QImage red(8, 4, QImage::Format_ARGB32_Premultiplied);
  red.fill(QColor(255, 0, 0));
  QImage blue(8, 4, QImage::Format_ARGB32_Premultiplied);
  blue.fill(QColor(0, 0, 255));

  Transition placed;
  placed.params[QStringLiteral("softness")] = 7;  // above max
  placed.color = QStringLiteral("not a colour");
  // The direction is rounded to the nearest whole number and kept within 0 to 3: 2.6 gives 3, 0.5
  // gives 1, -1 gives 0 and 7 gives 3. NaN has to be caught before the conversion, because turning
  // it into an int is undefined in C++.
  const struct {
    double direction;
    int expected;
  } directions[] = {{2.6, 3}, {-1, 0}, {7, 3}, {0.5, 1}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& d : directions) {
    placed.params[QStringLiteral("direction")] = d.direction;
    adapter(red, blue, placed, 0.5);
    EXPECT_EQ(gTransition.info.direction, d.expected) << d.direction;
  }
  EXPECT_EQ(gTransition.count, 2);
  EXPECT_DOUBLE_EQ(gTransition.values[0], 1.0);   // clamped to max
  EXPECT_DOUBLE_EQ(gTransition.values[1], 10.0);  // missing: the default
  EXPECT_EQ(gTransition.info.colour, 0xAA336699u);  // invalid text: the record's value, top byte included
  placed.color = QStringLiteral("#102030");
  adapter(red, blue, placed, 0.5);
  EXPECT_EQ(gTransition.info.colour, 0xFF102030u);
  EXPECT_DOUBLE_EQ(gTransition.info.progress, 0.5);

  const qsizetype start = logLineCount();
  gTransitionResult = 1;
  // A quarter of the way through, the crossfade holds 255 * 0.75 = 191.25 red and 255 * 0.25 =
  // 63.75 blue, so the checks allow a difference of 1 for rounding.
  const QImage mixed = adapter(red, blue, placed, 0.25);
  // Fails a second time with the same adapter; the log must still hold one line.
  adapter(red, blue, placed, 0.5);
  gTransitionResult = 0;
  const QColor pixel = mixed.pixelColor(3, 2);
  EXPECT_NEAR(pixel.red(), 191, 1);
  EXPECT_EQ(pixel.green(), 0);
  EXPECT_NEAR(pixel.blue(), 64, 1);
  EXPECT_EQ(userLinesSince(start),
            QStringList{QStringLiteral("Plugin transition Wipe (Test FX) failed; a crossfade was shown instead.")});
}

// Fails for letter 1. For other letters it fills the pose with values that are out of range or not
// numbers, and leaves stretch as it was given.
int wildPose(int index, int, KadrelinoPluginLetterPose* pose, double, double) {
  if (index == 1) return 1;
  pose->scale = 1e9;
  pose->opacity = std::numeric_limits<double>::quiet_NaN();
  pose->character = 0xD800;
  pose->offsetX = -80;
  pose->turn = 45;
  pose->glow = -3;
  pose->blur = 9;
  pose->clip = 7;
  return 0;
}

TEST_F(PluginAdapters, PosesAreClampedAndFailuresRest) {
  const PluginPoseAdapter adapter{wildPose};
  // Finite values go to the nearest limit, such as scale 1e9 to 20, offsetX -80 to -50 and blur 9
  // to 2, while a NaN opacity becomes 1. The callback's turn arrives as tilt. Stretch comes back
  // as 1 although the callback never set it, so the pose must hold its resting values before the
  // call.
  const LetterPose pose = adapter(0, 3, 0.5, 1.0);
  EXPECT_EQ(pose.scale, 20);
  EXPECT_EQ(pose.opacity, 1);
  EXPECT_EQ(pose.glyph, 0u);
  EXPECT_EQ(pose.offsetX, -50);
  EXPECT_EQ(pose.tilt, 45);
  EXPECT_EQ(pose.glow, 0);
  EXPECT_EQ(pose.blur, 2);
  EXPECT_TRUE(pose.clipToLine);
  EXPECT_EQ(pose.stretch, 1);
  // A non-zero return gives the resting pose.
  const LetterPose resting = adapter(1, 3, 0.5, 1.0);
  EXPECT_EQ(resting.scale, 1);
  EXPECT_EQ(resting.offsetX, 0);
  EXPECT_FALSE(resting.clipToLine);
  KadrelinoPluginLetterPose replaced{};
  replaced.scale = 1;
  replaced.opacity = 1;
  // None of these is a character that can be drawn: 10 is a line feed, 0x110000 lies one past the
  // last Unicode code point and 0xDFFF is a surrogate. They all end as glyph 0.
  for (const int character : {10, 0x110000, 0xDFFF}) {
    replaced.character = character;
    EXPECT_EQ(clampedPluginPose(replaced).glyph, 0u) << character;
  }
  // Lies beyond 16 bits, so the glyph has to be carried as a whole char32_t.
  replaced.character = 0x1F600;
  EXPECT_EQ(clampedPluginPose(replaced).glyph, char32_t(0x1F600));
}

// Does nothing and reports success, like anyTransition below; registering needs the pointers, not
// their work.
int anyPose(int, int, KadrelinoPluginLetterPose*, double, double) {
  return 0;
}
int anyTransition(const KadrelinoPluginImage*, const KadrelinoPluginImage*, KadrelinoPluginImage*, const double*, int,
                  const KadrelinoPluginTransitionInfo*) {
  return 0;
}

TEST_F(PluginAdapters, RegisteredItemsAndTitleReferences) {
  KadrelinoPluginTransition transitions[1] = {{"swipe", "Swipe", "Moves", "", nullptr, 0, 0, 0, 0, anyTransition}};
  KadrelinoPluginLetterAnimation letters[1] = {{"sparkle", "Sparkle", "Shines.", 1, 0, anyPose}};
  // One title for each kind of reference: "sparkle" is the plugin's own animation and gets the
  // full id, "wave" is not in its list and stays as written, and "plugin.x.sparkle" is a full id
  // already and must not be prefixed again.
  KadrelinoPluginTitle titles[3] = {
      {"hi", "Hi", "", "", "{\"text\":{\"text\":\"Hi\",\"letterAnim\":\"sparkle\"}}"},
      {"wave", "Wave", "Lower thirds", "", "{\"text\":{\"letterAnim\":\"wave\"}}"},
      {"other", "Other", "", "", "{\"text\":{\"letterAnim\":\"plugin.x.sparkle\"}}"}};
  KadrelinoPluginInfo info{};
  info.apiVersion = 3;
  info.id = "adapters.test";
  info.name = "Adapters";
  info.transitions = transitions;
  info.transitionCount = 1;
  info.letterAnimations = letters;
  info.letterAnimationCount = 1;
  info.titles = titles;
  info.titleCount = 3;
  PluginEntry entry;
  entry.id = QStringLiteral("adapters.test");
  entry.name = QStringLiteral("Adapters");
  PluginRegistry::registerItems(info, entry);
  ASSERT_EQ(entry.titles.size(), 3);
  EXPECT_EQ(entry.titles[0].id, QStringLiteral("plugin.adapters.test.hi"));
  EXPECT_EQ(entry.titles[0].category, QStringLiteral("Titles"));
  // A missing key gives an empty string here rather than an error, so a look that lost its text
  // shows up as a failed comparison.
  const auto letterAnim = [&](int i) {
    return entry.titles[i].look.value(QStringLiteral("text")).toObject().value(QStringLiteral("letterAnim")).toString();
  };
  EXPECT_EQ(letterAnim(0), QStringLiteral("plugin.adapters.test.sparkle"));
  EXPECT_EQ(letterAnim(1), QStringLiteral("wave"));
  EXPECT_EQ(letterAnim(2), QStringLiteral("plugin.x.sparkle"));
  const LetterAnimation* sparkle = findLetterAnimation(QStringLiteral("plugin.adapters.test.sparkle"));
  ASSERT_NE(sparkle, nullptr);
  EXPECT_TRUE(sparkle->keepsMoving);
  EXPECT_NE(findLetterPoseFunction(QStringLiteral("plugin.adapters.test.sparkle")), nullptr);
  EXPECT_NE(findPluginTransitionRenderer(QStringLiteral("plugin.adapters.test.swipe")), nullptr);
  const PluginTransitionKind* kind = findPluginTransitionKind(QStringLiteral("plugin.adapters.test.swipe"));
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->color, QStringLiteral("#000000"));
  EXPECT_FALSE(kind->usesColor);

  // Without letter animations of its own a plugin's looks stay as written.
  info.letterAnimationCount = 0;
  info.letterAnimations = nullptr;
  PluginEntry plain;
  plain.id = QStringLiteral("adapters.plain");
  PluginRegistry::registerItems(info, plain);
  EXPECT_EQ(plain.titles[0].look.value(QStringLiteral("text")).toObject().value(QStringLiteral("letterAnim")).toString(),
            QStringLiteral("sparkle"));

  // A second renderer for an id wins.
  registerPluginTransitionRenderer(QStringLiteral("plugin.adapters.test.swipe"),
                                   [](const QImage&, const QImage& to, const Transition&, double) { return to; });
  QImage a(2, 2, QImage::Format_ARGB32_Premultiplied);
  a.fill(Qt::red);
  QImage b(2, 2, QImage::Format_ARGB32_Premultiplied);
  b.fill(Qt::blue);
  // At progress 0.1 a crossfade would still be mostly red, so a blue pixel can only come from the
  // lambda registered last.
  EXPECT_EQ((*findPluginTransitionRenderer(QStringLiteral("plugin.adapters.test.swipe")))(a, b, Transition{}, 0.1).pixel(0, 0),
            b.pixel(0, 0));
}

}  // namespace
}  // namespace kd
