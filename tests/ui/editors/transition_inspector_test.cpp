// The transition page: duration, softness, direction and plugin controls with their undo steps and
// refresh, "Apply to all cuts", a locked track, and the looping preview with its frame cache.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <atomic>

#include "../../support/wait_for.h"
#include "editors_fixture.h"
#include "model/ops/transitions.h"
#include "ui/editors/transition_inspector.h"
#include "ui/editors/transition_preview_frame.h"
#include "ui/inspector/editor_parts_install.h"

namespace kd {
namespace {

// Builds a timeline with one 30 frame transition at the cut on frame 100 and opens the inspector
// page for it. The tests work the page's controls or edit the document behind its back, then read
// the transition back by id. The page is not connected to the document here, so a test calls
// refresh after an outside edit or undo before it reads the controls. The preview tests swap in
// their own renderer to count frames or record sizes, and clear it at the end.
struct Page {
  test::EditorsFixture f;
  QString id;
  std::unique_ptr<TransitionInspector> page;
  explicit Page(const QString& type, std::vector<qint64> lengths = {100, 100}, FrameRate rate = {30000, 1001},
                std::vector<qint64> gaps = {}, bool audio = false)
      : f(std::move(lengths), rate, std::move(gaps)) {
    // Installed before the page is created, so that the parts are there when it builds its
    // controls.
    installInspectorEditorParts();
    (void)f.document->edit(QStringLiteral("setup"), [&](Sequence& s) {
      if (audio) {
        // For an audio transition the clips move from V1 to A1, so the cut exists on the audio
        // track alone.
        s.audioTracks[0].clips = s.videoTracks[0].clips;
        s.videoTracks[0].clips.clear();
      }
      const QString track = audio ? f.audioTrack : f.videoTrack;
      id = ops::addTransitionAtCut(s, track, 100, type, 30);
      // Returns false when no transition could be placed at the cut, so a failed setup is not kept
      // as an edit.
      return !id.isEmpty();
    });
    page = std::make_unique<TransitionInspector>(f.document.get(), id);
    page->resize(340, 700);
  }
  // Looks the transition up anew on each call, so the reference belongs to the current sequence.
  // The id must still exist; tests that may have removed or replaced the transition call
  // findTransition themselves and check for null.
  const Transition& t() const { return *findTransition(f.document->sequence(), id); }
  template <typename T>
  T* find(const QString& name) {
    return page->findChild<T*>(name);
  }
  // The document's sequenceChanged reaches the page as the inspector panel passes it on.
  void refresh() { page->refresh(); }
};

TEST(TransitionInspectorTest, DurationFieldAndSliderSteps) {
  Page p(QStringLiteral("wipe"));
  auto* field = p.find<QDoubleSpinBox>("transitionSeconds");
  auto* slider = p.find<QSlider>("transitionDuration");
  ASSERT_TRUE(field && slider);
  const int before = p.f.steps();
  // Old text is selected so that typing replaces it, and Return commits the value.
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "1.5");
  QTest::keyClick(field, Qt::Key_Return);
  // 1.5 s x 29.97 = 44.96 frames, rounded to 45.
  EXPECT_EQ(p.t().duration, 45) << "1.5 s at 29.97 fps";
  EXPECT_EQ(p.f.lastStep(), "Change Transition Duration");
  field->selectAll();
  QTest::keyClicks(field, "1.2");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(p.f.steps(), before + 1) << "two typed values merge";
  // A slider drag ends the chain at its release: a value typed after it is a new step.
  slider->setSliderDown(true);
  slider->setValue(40);
  slider->setSliderDown(false);
  EXPECT_EQ(p.t().duration, 40);
  const int afterDrag = p.f.steps();
  field->selectAll();
  QTest::keyClicks(field, "1");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(p.f.steps(), afterDrag + 1);
  EXPECT_EQ(p.t().duration, 30);

  // The ranges follow the neighbours: a shorter clip lowers the slider's maximum.
  const int oldMax = slider->maximum();
  // The second clip is now shorter than the transition's 30 frames, so the longest transition
  // allowed at this cut drops as well.
  p.f.change(p.f.clips[1], [](Clip& c) { c.duration = 20; });
  p.refresh();
  EXPECT_LT(slider->maximum(), oldMax);
  // The two controls must agree on the limit: the slider's maximum in frames divided by the frame
  // rate is the field's maximum in seconds.
  EXPECT_NEAR(field->maximum(), slider->maximum() / (30000.0 / 1001), 0.01);
}

TEST(TransitionInspectorTest, SoftnessDirectionAndRefresh) {
  Page p(QStringLiteral("wipe"));
  auto* softness = p.find<QSlider>("transitionSoftness");
  auto* value = p.find<QLabel>("transitionSoftnessValue");
  ASSERT_TRUE(softness && value);
  // Softness is stored as a fraction and shown in percent: the default 5 stands for 0.05, and 20
  // below is stored as 0.2.
  EXPECT_EQ(softness->value(), 5);
  EXPECT_EQ(value->text(), "5 %");
  softness->setValue(20);
  EXPECT_DOUBLE_EQ(p.t().params.at("softness"), 0.2);
  EXPECT_EQ(p.f.lastStep(), "Change Wipe Softness");
  p.f.undo();
  p.refresh();
  EXPECT_EQ(softness->value(), 5) << "undo shows the old softness";
  (void)p.f.document->edit(QStringLiteral("AI"), [&](Sequence& s) {
    Transition* t = findTransition(s, p.id);
    t->params["softness"] = 0.5;
    t->params["direction"] = 2;
    return true;
  });
  // Without this call the controls would still show the values from before the outside edit.
  p.refresh();
  EXPECT_EQ(softness->value(), 50);
  EXPECT_TRUE(p.find<QAbstractButton>("transitionDirection2")->isChecked());
  QTest::mouseClick(p.find<QAbstractButton>("transitionDirection1"), Qt::LeftButton);
  EXPECT_EQ(p.t().params.at("direction"), 1);
  EXPECT_EQ(p.f.lastStep(), "Change Transition Direction");
}

TEST(TransitionInspectorTest, ScrollAndSplitDirections) {
  Page scroll(QStringLiteral("feed_scroll"));
  EXPECT_TRUE(scroll.find<QAbstractButton>("transitionDirection0")->isChecked()) << "Up without a setting";
  QTest::mouseClick(scroll.find<QAbstractButton>("transitionDirection1"), Qt::LeftButton);
  // The button number is not the stored value: for this kind button 1 stores 2 and button 0 stores
  // 3.
  EXPECT_EQ(scroll.t().params.at("direction"), 2);
  QTest::mouseClick(scroll.find<QAbstractButton>("transitionDirection0"), Qt::LeftButton);
  EXPECT_EQ(scroll.t().params.at("direction"), 3);
  Page split(QStringLiteral("split"));
  (void)split.f.document->edit(QStringLiteral("AI"), [&](Sequence& s) {
    findTransition(s, split.id)->params["direction"] = 3;
    return true;
  });
  split.refresh();
  // Split offers fewer choices than there are stored directions, so a stored 3 has to light up
  // button 1 instead of leaving none checked.
  EXPECT_TRUE(split.find<QAbstractButton>("transitionDirection1")->isChecked());
}

TEST(TransitionInspectorTest, PluginSliderSteps) {
  PluginTransitionKind kind;
  kind.id = QStringLiteral("plugin.test.steps");
  kind.pluginId = QStringLiteral("test");
  kind.name = QStringLiteral("Steps");
  // The numbers are the minimum, maximum, default and step. A step of 0.3 from 0 to 1 fits three
  // whole times, so that slider ends at position 3, which is 0.9 and not 1.
  kind.params = {{QStringLiteral("a"), QStringLiteral("<b>A</b>"), QString(), 0, 1, 0, 0.3},
                 {QStringLiteral("b"), QStringLiteral("B"), QString(), 0, 1, 0, 0.05},
                 {QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("px"), 0, 10, 0, 2}};
  // The kind has to be registered before the page is built, because the page makes its sliders
  // from the registered parameters.
  registerPluginTransitionKind(kind);
  Page p(kind.id);
  struct Case {
    const char* key;
    int max, position;
    double stored;
    QString shown;
  } cases[] = {{"a", 3, 3, 0.9, "0.9"}, {"b", 20, 20, 1.0, "1.00"}, {"c", 5, 1, 2.0, "2 px"}};
  for (const Case& c : cases) {
    auto* slider = p.find<QSlider>(QStringLiteral("transitionParam_") + c.key);
    ASSERT_NE(slider, nullptr) << c.key;
    EXPECT_EQ(slider->maximum(), c.max) << c.key;
    slider->setValue(c.position);
    EXPECT_NEAR(p.t().params.at(QString::fromLatin1(c.key)), c.stored, 1e-12) << c.key;
    EXPECT_EQ(p.f.lastStep(), "Change Transition Setting");
    bool shown = false;
    // The labels are searched by text, since the test relies on no object name for them.
    for (QLabel* l : p.page->findChildren<QLabel*>()) shown = shown || l->text() == c.shown;
    EXPECT_TRUE(shown) << c.key;
  }
  bool plain = false;
  // A QLabel would by default detect the tags and draw a bold A. Plain text shows the plugin's
  // name exactly as written.
  for (QLabel* l : p.page->findChildren<QLabel*>()) plain = plain || (l->text() == "<b>A</b>" && l->textFormat() == Qt::PlainText);
  EXPECT_TRUE(plain) << "plugin labels are plain text";
}

TEST(TransitionInspectorTest, MissingPluginKind) {
  Page p(QStringLiteral("crossfade"));
  (void)p.f.document->edit(QStringLiteral("AI"), [&](Sequence& s) {
    // The transition is placed as a known kind and then given a type that is not registered, like
    // a project opened without the plugin it used.
    findTransition(s, p.id)->type = QStringLiteral("plugin.gone.swirl");
    return true;
  });
  TransitionInspector page(p.f.document.get(), p.id);
  EXPECT_NE(page.findChild<QLabel*>("transitionPluginMissing"), nullptr);
  auto* type = page.findChild<QComboBox*>();
  // The unknown type stays in the list as the current entry, so opening the page does not turn the
  // transition into another kind.
  EXPECT_EQ(type->itemData(0).toString(), "plugin.gone.swirl");
  EXPECT_EQ(type->currentIndex(), 0);
  EXPECT_EQ(page.findChild<QSlider*>(QStringLiteral("transitionParam_a")), nullptr);
}

TEST(TransitionInspectorTest, AudioCrossfadeApplyToAllAndLockedTrack) {
  Page audio(QStringLiteral("crossfade"), {100, 100}, {30, 1}, {}, true);
  EXPECT_TRUE(audio.find<QLabel>("transitionPreview")->isHidden());
  EXPECT_EQ(audio.find<QSlider>("transitionSoftness"), nullptr);
  EXPECT_EQ(audio.page->findChild<QAbstractButton*>("transitionDirection0"), nullptr);
  audio.page->setPreviewRunning(true);
  // An audio transition has no picture, so asking for the loop has no effect.
  EXPECT_FALSE(audio.page->previewRunning());

  // A-B and B-C touch, C-D does not.
  Page all(QStringLiteral("wipe"), {100, 100, 100, 100}, {30, 1}, {0, 0, 0, 20});
  QTest::mouseClick(all.find<QPushButton>("applyTransitionToAll"), Qt::LeftButton);
  EXPECT_EQ(all.f.lastStep(), "Apply Transition to All Cuts");
  const std::vector<Transition>& placed = all.f.document->sequence().videoTracks[0].transitions;
  // The 20 frame gap before the fourth clip leaves two real cuts, A-B and B-C, and the gap gets no
  // transition.
  ASSERT_EQ(placed.size(), 2u);
  for (const Transition& t : placed) EXPECT_EQ(t.type, "wipe");
  // The command replaces the transition already on its cut, so an id held from before no longer
  // finds anything.
  EXPECT_EQ(findTransition(all.f.document->sequence(), all.id), nullptr) << "the inspected one has a new id";

  Page locked(QStringLiteral("wipe"));
  locked.f.setLocked(true);
  locked.refresh();
  EXPECT_FALSE(locked.find<QWidget>("inspectorPage")->isEnabled());
  const int before = locked.f.steps();
  // setValue works on a disabled slider too, so this reaches the edit itself and shows that it is
  // refused there, not just greyed out.
  locked.find<QSlider>("transitionSoftness")->setValue(30);
  QTest::mouseClick(locked.page->findChild<QPushButton*>("deleteTransition"), Qt::LeftButton);
  EXPECT_EQ(locked.f.steps(), before);
  EXPECT_EQ(locked.page->lastRefusal(), "Track V1 is locked.");
  EXPECT_NE(findTransition(locked.f.document->sequence(), locked.id), nullptr);
}

TEST(TransitionInspectorTest, PreviewLoopRendersEachFrameOnce) {
  // Static so that the renderer can use it without a capture, and atomic because rendering may
  // happen off the main thread.
  static std::atomic<int> renders{0};
  setTransitionPreviewRenderer([](const Transition&, QSize size, double) {
    ++renders;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    return image;
  });
  renders = 0;
  Page p(QStringLiteral("wipe"));
  p.page->setPreviewRunning(false);
  // The first update asks for the frame of this tick, the wait lets a render finish, and the
  // second update puts the finished frame on the page.
  auto tick = [&](int t) {
    p.page->setPreviewTick(t);
    p.page->updatePreview();
    ASSERT_TRUE(test::waitFor([&] { return !p.page->previewBusy(); }, 5000));
    p.page->updatePreview();
  };
  // Building the page already started one render. Waiting here keeps it from overlapping with the
  // first tick.
  ASSERT_TRUE(test::waitFor([&] { return !p.page->previewBusy(); }, 5000));
  for (int t = 0; t < 54; ++t) tick(t);
  // The 54 ticks cover 41 different frames, 0 to 40. The last 13 ticks hold frame 40, as tick 47
  // shows below, so they need no render.
  EXPECT_EQ(renders, 41) << "the first frame was rendered when the page was built";
  tick(47);
  EXPECT_EQ(p.page->shownPreviewFrame(), 40);
  renders = 0;
  for (int t = 0; t < 54; ++t) tick(t);
  EXPECT_EQ(renders, 0) << "a second loop only shows kept frames";
  (void)p.f.document->edit(QStringLiteral("duration"), [&](Sequence& s) {
    findTransition(s, p.id)->duration = 20;
    return true;
  });
  tick(10);
  // A kept frame depends on how far the transition has run, not on its length in frames, so it
  // still fits at 20 frames.
  EXPECT_EQ(renders, 0) << "a duration change keeps the frames";
  p.find<QSlider>("transitionSoftness")->setValue(20);
  tick(10);
  // Softness changes the picture itself, so the kept frames no longer match, and the frame for
  // tick 10 is rendered again.
  EXPECT_EQ(renders, 1) << "a softness change drops them";
  EXPECT_EQ(p.find<QLabel>("transitionPreview")->pixmap().size(), QSize(296, 166));

  // Playback pauses the loop and its end resumes it.
  p.page->setPreviewRunning(true);
  EXPECT_TRUE(p.page->previewRunning());
  p.page->setPreviewRunning(false);
  EXPECT_FALSE(p.page->previewRunning());
  // The renderer is shared by the whole process; clearing it keeps the plain grey frames out of
  // later tests.
  setTransitionPreviewRenderer({});
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// Also run with QT_SCALE_FACTOR=2: the frames are rendered at the page's pixel ratio.
TEST(TransitionPreviewPixelRatioTest, FramesAtThePagesPixelRatio) {
  static std::atomic<int> width{0};
  setTransitionPreviewRenderer([](const Transition&, QSize size, double) {
    // Records the width the page asked for, which shows that the frame was rendered at full size
    // and not scaled up afterwards.
    width = size.width();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    return image;
  });
  Page p(QStringLiteral("wipe"));
  // The page is shown before the preview is checked, so that the pixel ratio is the one of a
  // window on screen.
  p.page->show();
  p.page->setPreviewRunning(false);
  p.page->setPreviewTick(5);
  p.page->updatePreview();
  ASSERT_TRUE(test::waitFor([&] { return p.page->shownPreviewFrame() == 5; }, 5000));
  const double dpr = p.page->devicePixelRatioF();
  const QPixmap shown = p.find<QLabel>("transitionPreview")->pixmap();
  // A pixmap's size counts device pixels, so the 296 x 166 preview grows with the ratio, and the
  // rounding covers ratios that are not whole.
  EXPECT_EQ(shown.size(), QSize(std::lround(296 * dpr), std::lround(166 * dpr)));
  EXPECT_EQ(width, std::lround(296 * dpr));
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
    // Fixed numbers for a ratio of 2: 296 x 2 = 592 and 166 x 2 = 332. Without them, a ratio that
    // stayed at 1 would pass the checks above.
    EXPECT_EQ(shown.size(), QSize(592, 332));
  }
  setTransitionPreviewRenderer({});
}

}  // namespace
}  // namespace kd
