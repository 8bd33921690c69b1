// The inspector panel's page choice, rebuild versus refresh, the sequence page and the clip page frame.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include "inspector_fixture.h"
#include "model/new_id.h"
#include "model/ops/frame_rate_change.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_panel.h"

namespace kd {
namespace {

using test::Fixture;
using Kind = InspectorPanel::PageKind;

// Puts a real inspector panel over the fixture's document and playback, changes the selection or
// the sequence through the document, and reads back what the panel shows. The selection picks the
// kind of page. For a clip page, the page key decides what an edit does: a changed key means a new
// ClipInspector, an equal key means the same page shows new values. The tests therefore ask for
// clipPage() again after an edit that may rebuild. The fixture is declared before the panel
// because the panel is built from its pointers and has to be destroyed first.
struct InspectorHost {
  Fixture f;
  InspectorPanel panel;
  InspectorHost() : panel(f.document.get(), f.playback.get()) {
    panel.resize(380, 700);
    panel.show();
    QApplication::setActiveWindow(&panel);
  }
  // The ids pass through a QSet, so the order in which a test lists them has no meaning for the
  // document.
  void select(const QStringList& ids) { f.doc().setSelection(QSet<QString>(ids.begin(), ids.end())); }
  ClipInspector* clipPage() { return panel.clipPage(); }
};

TEST(InspectorPanelTest, PageChoiceFollowsTheSelection) {
  InspectorHost h;
  Fixture& f = h.f;
  // A transition between two touching clips of V1, and a subtitle item.
  QString transitionId = newId(), subtitleId = newId(), thirdId = newId();
  (void)f.doc().edit(QStringLiteral("setup"), [&](Sequence& s) {
    Clip& still = s.videoTracks[0].clips[0];
    still.duration = 100;  // touches the video clip at 100
    Transition t;
    t.id = transitionId;
    t.type = QStringLiteral("crossfade");
    t.from = still.id;
    t.to = s.videoTracks[0].clips[1].id;
    t.duration = 10;
    s.videoTracks[0].transitions = {t};
    SubtitleTrack track = SubtitleTrack::makeNew();
    SubtitleItem item;
    item.id = subtitleId;
    item.start = 0;
    item.end = 30;
    item.text = QStringLiteral("hi");
    track.items = {item};
    s.subtitleTracks = {track};
    // The copy needs an id of its own because the selection names clips by id; with the copied id
    // the two clips could not be told apart.
    Clip third = s.videoTracks[1].clips[0];
    third.id = thirdId;
    third.start = 200;
    s.videoTracks[1].clips.push_back(third);
    return true;
  });
  // For a clip page, first is the picture clip and second the audio clip; an empty string means
  // that half is absent.
  struct Case {
    const char* name;
    QStringList selection;
    Kind kind;
    QString first, second;
  };
  const test::Ids& ids = f.ids;
  // A linked pair is one clip page with the picture first, however it was selected. A stale id is
  // ignored beside a live clip, but a selection of stale ids alone is still not empty, so it gives
  // Several and not the Sequence page.
  const Case cases[] = {
      {"empty", {}, Kind::Sequence, {}, {}},
      {"transition", {transitionId}, Kind::Transition, transitionId, {}},
      {"subtitle", {subtitleId}, Kind::Subtitle, subtitleId, {}},
      {"one clip", {ids.still}, Kind::Clip, ids.still, {}},
      {"pair", {ids.video, ids.audio}, Kind::Clip, ids.video, ids.audio},
      {"pair reversed", {ids.audio, ids.video}, Kind::Clip, ids.video, ids.audio},
      {"lone audio", {ids.audio}, Kind::Clip, {}, ids.audio},
      {"two unlinked", {ids.still, ids.title}, Kind::Several, {}, {}},
      {"pair and a third", {ids.video, ids.audio, thirdId}, Kind::Several, {}, {}},
      {"a clip and a stale id", {ids.still, QStringLiteral("gone")}, Kind::Clip, ids.still, {}},
      {"stale only", {QStringLiteral("gone")}, Kind::Several, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.select(c.selection);
    // Fresh strings for each case, so an id left by the case before cannot satisfy a comparison.
    QString first, second;
    // selectionKind() works the kind out from the selection and pageKind() tells what is on show;
    // the two have to agree after every selection change.
    EXPECT_EQ(h.panel.selectionKind(&first, &second), c.kind);
    EXPECT_EQ(h.panel.pageKind(), c.kind);
    if (c.kind == Kind::Clip) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(second, c.second);
      // An assertion, because the next lines go through the pointer; a failure ends the whole test
      // and not just this case.
      ASSERT_NE(h.clipPage(), nullptr);
      EXPECT_EQ(h.clipPage()->clipId(), c.first);
      EXPECT_EQ(h.clipPage()->audioClipId(), c.second);
    }
    if (c.kind == Kind::Transition || c.kind == Kind::Subtitle) {
      EXPECT_EQ(first, c.first);
    }
  }
  // The message counts selected ids: the linked pair and the third clip make 3, although the pair
  // alone would share one page.
  h.select({ids.video, ids.audio, thirdId});
  auto* several = qobject_cast<QLabel*>(h.panel.page());
  ASSERT_NE(several, nullptr);
  EXPECT_TRUE(several->text().startsWith(QStringLiteral("3 items selected.")));
}

TEST(InspectorPanelTest, ValueEditsRefreshInPlaceAndStructureEditsRebuild) {
  InspectorHost h;
  Fixture& f = h.f;
  h.select({f.ids.still});
  // A QPointer turns null when its page is deleted. A raw pointer could by chance equal the
  // address of a new page and hide a rebuild.
  QPointer<ClipInspector> page = h.clipPage();
  // Masks is not the first tab, so a rebuild that fell back to the first tab would be noticed
  // below.
  page->showTab(QStringLiteral("masks"));
  f.outsideEdit(f.ids.still, [](Clip& c) { c.keyframes[param::Opacity].setKey(3, 0.5); });
  // Gives work posted to the event loop its turn before the test claims that the page is still the
  // same object.
  QCoreApplication::processEvents();
  EXPECT_EQ(h.clipPage(), page.data());
  EXPECT_EQ(page->currentTabKey(), QStringLiteral("masks"));

  struct Change {
    const char* name;
    std::function<void(Clip&)> edit;
  };
  // The edits build on each other and need this order: the switch and the string change
  // effects[0], which the first entry adds, and the mask entries change masks[0], which "mask
  // added" creates.
  const Change changes[] = {
      {"effect added", [](Clip& c) { c.addEffect(QStringLiteral("blur"), {}); }},
      {"effect switched", [](Clip& c) { c.effects[0].enabled = false; }},
      {"effect string", [](Clip& c) { c.effects[0].strings[QStringLiteral("file")] = QStringLiteral("x"); }},
      {"mask added", [](Clip& c) { c.addMask(MaskShape::Rectangle); }},
      {"mask inverted", [](Clip& c) { c.masks[0].invert = true; }},
      {"mask disabled", [](Clip& c) { c.masks[0].enabled = false; }},
      {"freeze", [](Clip& c) { c.speed = 0; }},
      {"ducking", [](Clip& c) { c.audio.duckDb = -14; }},
      {"following", [](Clip& c) { c.followsObject = true; }},
      {"cut-out", [](Clip& c) { c.cutout.enabled = true; }},
      {"cut-out background", [](Clip& c) { c.cutout.background = CutoutBackground::Blurred; }},
      {"cut-out subject", [](Clip& c) { c.cutout.subject = CutoutSubject::Object; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const QString before = h.panel.pageKey();
    f.outsideEdit(f.ids.still, change.edit);
    EXPECT_NE(h.panel.pageKey(), before);
    EXPECT_NE(h.clipPage(), page.data());
    // The next round has to compare with the page that is current now, not with the one just
    // replaced.
    page = h.clipPage();
    // A rebuild without force keeps the tab.
    EXPECT_EQ(page->currentTabKey(), QStringLiteral("masks"));
  }
  // Title looks.
  h.select({f.ids.title});
  // These settings are part of the page key, so each edit must change it. An edit that set a value
  // the title already had would leave the key alone and fail here.
  for (auto edit : std::vector<std::function<void(Clip&)>>{
           [](Clip& c) { c.text.shadow = true; }, [](Clip& c) { c.text.background = true; },
           [](Clip& c) { c.text.italic = true; }, [](Clip& c) { c.text.gradient = true; },
           [](Clip& c) { c.text.alignment = TextAlignment::Right; }}) {
    const QString before = h.panel.pageKey();
    f.outsideEdit(f.ids.title, edit);
    EXPECT_NE(h.panel.pageKey(), before);
  }
  // Position and wording are plain values: the key stays equal, so the page can refresh without
  // being rebuilt.
  const QString before = h.panel.pageKey();
  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.transform.positionX = 40;
    c.text.text = QStringLiteral("changed");
  });
  EXPECT_EQ(h.panel.pageKey(), before);
}

TEST(InspectorPanelTest, SequencePageShowsTheSummaryAndEditsTheSequence) {
  InspectorHost h;
  Fixture& f = h.f;
  (void)f.doc().edit(QStringLiteral("setup"), [](Sequence& s) {
    s.width = 3840;
    s.height = 2160;
    // 30000 / 1001 is about 29.97, the rate expected in the summary and in the rate box.
    s.frameRate = {30000, 1001};
    s.sampleRate = 48000;
    Clip extra = s.videoTracks[1].clips[0];
    extra.id = newId();
    // The sequence ends with this clip at 200 + 100 = 300. The expected duration 00:00:10:00
    // counts 30 frames to a timecode second, although 300 frames last about 10.01 real seconds at
    // this rate.
    extra.start = 200;
    extra.duration = 100;  // ends at 300
    s.videoTracks[1].clips.push_back(extra);
    SubtitleTrack track = SubtitleTrack::makeNew();
    SubtitleItem item;
    item.id = newId();
    item.end = 10;
    track.items = {item};
    s.subtitleTracks = {track};
    return true;
  });
  h.select({});
  ASSERT_EQ(h.panel.pageKind(), Kind::Sequence);
  EXPECT_EQ(h.panel.summaryLabel()->text(),
            QStringLiteral("3840 x 2160  ·  29.97 fps  ·  48000 Hz\n5 clips  ·  1 subtitle  ·  duration 00:00:10:00"));
  EXPECT_EQ(h.panel.resolutionBox()->currentText(), QStringLiteral("3840 x 2160 (4K UHD)"));

  (void)f.doc().edit(QStringLiteral("odd size"), [](Sequence& s) {
    // 1000 x 2160 matches no entry of the resolution box, which then shows no choice (index -1)
    // instead of a wrong one.
    s.width = 1000;
    return true;
  });
  EXPECT_EQ(h.panel.resolutionBox()->currentIndex(), -1);
  const int start = f.steps();
  // The current rate and an empty name change nothing.
  Q_EMIT h.panel.frameRateBox()->activated(h.panel.frameRateBox()->findText(QStringLiteral("29.97 fps")));
  // A name of nothing but spaces counts as empty: no undo step is made, and the box goes back to
  // the sequence's own name.
  h.panel.nameEdit()->setText(QStringLiteral("   "));
  Q_EMIT h.panel.nameEdit()->editingFinished();
  EXPECT_EQ(f.steps(), start);
  EXPECT_EQ(h.panel.nameEdit()->text(), f.doc().sequence().name);

  // The braces hold, in order, the undo step's name, how to read the control, how to use it, an
  // outside edit of the clip, the text expected after the outside edit, a user action that picks
  // that same value, and an outside edit of the sequence. Unused places stay empty.
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Rename Sequence"), [&] { return h.panel.nameEdit()->text(); },
                          [&] {
                            // setText() does not emit editingFinished, so the signal is sent by
                            // hand, as activated is for the combo boxes.
                            h.panel.nameEdit()->setText(QStringLiteral("Trip"));
                            Q_EMIT h.panel.nameEdit()->editingFinished();
                          },
                          {}, QStringLiteral("Other"), {},
                          [](Sequence& s) { s.name = QStringLiteral("Other"); }});
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Change Sequence Resolution"),
                          [&] { return h.panel.resolutionBox()->currentText(); },
                          [&] { Q_EMIT h.panel.resolutionBox()->activated(4); }, {},
                          QStringLiteral("1280 x 720 (720p)"), [&] { Q_EMIT h.panel.resolutionBox()->activated(0); },
                          [](Sequence& s) {
                            s.width = 1280;
                            s.height = 720;
                          }});
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Change Frame Rate"), [&] { return h.panel.frameRateBox()->currentText(); },
                          [&] { Q_EMIT h.panel.frameRateBox()->activated(8); }, {}, QStringLiteral("25 fps"),
                          [&] { Q_EMIT h.panel.frameRateBox()->activated(2); },
                          [](Sequence& s) { changeFrameRate(s, FrameRate{25, 1}); }});
  // An outside edit of the sequence itself shows at once.
  (void)f.doc().edit(QStringLiteral("AI: rename"), [](Sequence& s) {
    // No processEvents() follows, so the name box has to be up to date by the time edit() returns.
    s.name = QStringLiteral("From outside");
    return true;
  });
  EXPECT_EQ(h.panel.nameEdit()->text(), QStringLiteral("From outside"));
}

TEST(InspectorPanelTest, LinkedPairTabsLockingAndTheHeaderSwitch) {
  InspectorHost h;
  Fixture& f = h.f;
  // The remembered tab is static and outlives a panel, so one chosen by an earlier test in the
  // same process would carry over to this one.
  ClipInspector::lastTabKey().clear();
  h.select({f.ids.video, f.ids.audio});
  ClipInspector* page = h.clipPage();
  EXPECT_EQ(page->tabKeys(), (QStringList{QStringLiteral("video"), QStringLiteral("effects"), QStringLiteral("masks"),
                                          QStringLiteral("animation"), QStringLiteral("audio")}));
  (void)f.doc().edit(QStringLiteral("lock A1"), [](Sequence& s) {
    // Only the sound half is locked. The audio tab's content is disabled and the other tabs stay
    // usable, but the header switch is disabled too because it acts on both halves.
    s.audioTracks[0].locked = true;
    return true;
  });
  page = h.clipPage();
  auto* locked = page->findChild<QLabel*>(QStringLiteral("inspectorLocked"));
  // isVisibleTo() asks whether the label would show if the page did, so the answer does not depend
  // on the window really being on screen.
  EXPECT_TRUE(locked->isVisibleTo(page));
  EXPECT_EQ(locked->text(), QStringLiteral("Track A1 is locked. Unlock it on the timeline to change this clip."));
  auto* header = page->findChild<QWidget*>(QStringLiteral("inspectorHeader"));
  auto* enabled = header->findChild<ToggleSwitch*>();
  EXPECT_FALSE(enabled->isEnabled());
  int disabledPages = 0;
  for (QWidget* content : page->findChildren<QWidget*>(QStringLiteral("inspectorPage")))
    disabledPages += !content->isEnabled();
  EXPECT_EQ(disabledPages, 1);
  (void)f.doc().edit(QStringLiteral("unlock"), [](Sequence& s) {
    s.audioTracks[0].locked = false;
    return true;
  });
  page = h.clipPage();
  // The switch is looked up on the current page, as the earlier pointer may belong to a page that
  // is gone. The lambdas below keep using this one, which works because enabling a clip does not
  // rebuild the page.
  enabled = page->findChild<QWidget*>(QStringLiteral("inspectorHeader"))->findChild<ToggleSwitch*>();
  test::checkRefreshRule(f, f.ids.video,
                         {QStringLiteral("Disable Clip"), [&] { return QString::number(enabled->isChecked()); },
                          [&] { enabled->click(); }, [](Clip& c) { c.enabled = true; }, QStringLiteral("1"), {}});
  // The switch set both halves of the pair; the outside edit only the picture.
  EXPECT_FALSE(f.clip(f.ids.audio).enabled);
}

TEST(InspectorPanelTest, EffectClipAndLoneAudioPages) {
  InspectorHost h;
  Fixture& f = h.f;
  // The title clip is turned into an adjustment clip before it is selected. Its stored opacity of
  // 0.4 appears as the Mix row, 0.4 x 100 = 40 %.
  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.kind = ClipKind::Adjustment;
    c.transform.opacity = 0.4;
  });
  h.select({f.ids.title});
  ClipInspector* page = h.clipPage();
  EXPECT_EQ(page->tabKeys(), QStringList{QStringLiteral("effects")});
  // With a single tab there is nothing to choose, so the tab bar is hidden.
  EXPECT_FALSE(page->tabBar()->isVisibleTo(page));
  ASSERT_FALSE(page->paramRows().empty());
  EXPECT_EQ(page->paramRows()[0]->spec().label, QStringLiteral("Mix"));
  EXPECT_EQ(page->paramRows()[0]->spinBox()->text(), QStringLiteral("40 %"));
  h.select({f.ids.audio});
  EXPECT_EQ(h.clipPage()->tabKeys(), QStringList{QStringLiteral("audio")});
  EXPECT_FALSE(h.clipPage()->tabBar()->isVisibleTo(h.clipPage()));
}

TEST(InspectorPanelTest, LastTabIsKeptAcrossFramesAndWidthNeverShrinks) {
  InspectorHost h;
  Fixture& f = h.f;
  h.select({f.ids.still});
  h.clipPage()->showTab(QStringLiteral("animation"));
  // The pair has an animation tab as well, so the choice made on the still clip carries over to a
  // different clip's page.
  h.select({f.ids.video, f.ids.audio});
  EXPECT_EQ(h.clipPage()->currentTabKey(), QStringLiteral("animation"));
  h.clipPage()->showTab(QStringLiteral("audio"));
  h.select({f.ids.title});  // no audio tab: its own first tab
  EXPECT_EQ(h.clipPage()->currentTabKey(), QStringLiteral("text"));
  // The first tab's need is the floor: visiting the other tabs may raise the width but must not
  // take it below this.
  const int need = h.clipPage()->widthNeed();
  for (const QString& key : h.clipPage()->tabKeys()) {
    h.clipPage()->showTab(key);
    EXPECT_GE(h.clipPage()->widthNeed(), need);
  }
  // A minimum set on the panel has to reach the scroll area, whose own minimum width is what gets
  // checked.
  h.panel.setMinimumPanelWidth(900);
  EXPECT_GE(h.panel.scrollArea()->minimumWidth(), 900);
}

TEST(InspectorPanelTest, SearchableParamsSkipSingleLettersAndOpenTheRow) {
  InspectorHost h;
  Fixture& f = h.f;
  h.select({f.ids.still});
  ClipInspector* page = h.clipPage();
  // The search covers tabs that are not on show, and open() then has a tab to switch away from.
  page->showTab(QStringLiteral("masks"));
  const auto params = page->searchableParams();
  QStringList labels;
  for (const auto& p : params) labels << p.label;
  EXPECT_TRUE(labels.contains(QStringLiteral("Scale")));
  EXPECT_TRUE(labels.contains(QStringLiteral("Opacity")));
  for (const QString& label : labels) EXPECT_GE(label.size(), 2) << label.toStdString();
  for (const auto& p : params) {
    // The check for "Opacity" above makes sure that this loop does not skip every entry and pass
    // without testing anything.
    if (p.label != QLatin1String("Opacity")) continue;
    EXPECT_EQ(p.tabTitle, QStringLiteral("Video"));
    p.open();
    EXPECT_EQ(page->currentTabKey(), QStringLiteral("video"));
    // focusWidget() is null unless the window is active, which is why InspectorHost activates the
    // panel.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(qobject_cast<QDoubleSpinBox*>(focused), nullptr);
  }
}

}  // namespace
}  // namespace kd
