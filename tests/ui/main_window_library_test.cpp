// The library dock of the real window: its eight lanes in their order with the media bin first, the
// media count on its lane, the record lane, and a picture of every lane's page (under an X server the
// pictures are of the window as a person sees it).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>

#include "model/document/project_document.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/presets/color_grades.h"
#include "ui/library/card_pictures.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_lane_bar.h"
#include "ui/library/library_panel.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;
using MainWindowLibrary = test::WindowTest;

// The program fills the effect catalogue at start-up; the window here sees the same rows, so the
// effects page and its badge are the ones a person sees.
class LibraryBuiltInEffects : public testing::Environment {
 public:
  void SetUp() override { installBuiltInEffectParts(); }
};
[[maybe_unused]] testing::Environment* const libraryBuiltInEffects = testing::AddGlobalTestEnvironment(new LibraryBuiltInEffects);

using test::artefactPath;

TEST_F(MainWindowLibrary, EightLanesWithTheMediaBinFirst) {
  applyTheme(qApp);
  MainWindow window;
  window.show();
  ASSERT_TRUE(waitFor([&]() { return window.dockSizes()[2] > 0; }, 3000));
  auto* panel = window.findChild<LibraryPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->pageIds(), QStringList({QStringLiteral("media"), QStringLiteral("templates"), QStringLiteral("titles"),
                                           QStringLiteral("elements"), QStringLiteral("effects"),
                                           QStringLiteral("transitions"), QStringLiteral("sounds"),
                                           QStringLiteral("music")}));
  EXPECT_EQ(panel->pageById(QStringLiteral("media")), window.mediaBin());
  EXPECT_EQ(panel->currentPageId(), QStringLiteral("media"));
  EXPECT_EQ(panel->laneBadge(QStringLiteral("media")), 0);
  EXPECT_NE(panel->pageById(QStringLiteral("effects"))->findChild<CardGrid*>(), nullptr);
  // Every lane reads in full: none is cut off at the right, none starts under the group titles.
  for (const QString& id : panel->pageIds()) {
    const QRect lane = panel->laneButton(id)->geometry();
    EXPECT_GE(lane.left(), 64) << id.toStdString();
    EXPECT_LE(lane.right(), panel->laneBar()->width() - 6) << id.toStdString();
  }

  auto* record = window.findChild<QToolButton*>(QStringLiteral("library.record"));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(panel->recordMenu(), nullptr);
  const int recorders = (window.action(QStringLiteral("file.recordScreen")) ? 1 : 0) +
                        (window.action(QStringLiteral("file.recordVoice")) ? 1 : 0);
  EXPECT_EQ(panel->recordMenu()->actions().size(), recorders);

  const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
  const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
  auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock.library"));
  for (const QString& id : panel->pageIds()) {
    window.showLibraryPage(id);
    waitFor([] { return false; }, onScreen ? 600 : 50);  // the page wipe and card pictures settle
    EXPECT_EQ(window.libraryPage(), id);
    if (onScreen) {
      ASSERT_TRUE(dock->grab().save(artefactPath(QStringLiteral("library_%1_%2.png").arg(id, size))));
    }
  }
  window.showLibraryPage(QStringLiteral("media"));
  waitFor([] { return false; }, onScreen ? 600 : 50);
  if (onScreen) {
    ASSERT_TRUE(window.grab().save(artefactPath(QStringLiteral("main_window_library_%1.png").arg(size))));
  }
}

TEST_F(MainWindowLibrary, MediaLaneCountsTheProjectsMedia) {
  MainWindow window;
  auto* panel = window.findChild<LibraryPanel*>();
  ASSERT_NE(panel, nullptr);
  ProjectDocument* document = window.document();
  ASSERT_TRUE(document->editMedia(QStringLiteral("Add"), [](std::vector<MediaItem>& media) {
    MediaItem item;
    item.id = QStringLiteral("m1");
    item.path = QStringLiteral("/nowhere/a.mp4");
    media.push_back(item);
    return true;
  }));
  EXPECT_EQ(panel->laneBadge(QStringLiteral("media")), 1);
  document->newProject();
  EXPECT_EQ(panel->laneBadge(QStringLiteral("media")), 0);
}

// Cards reach the window's commands: a title card adds a title at the playhead, a sticker likewise.
TEST_F(MainWindowLibrary, CardsAddAtThePlayhead) {
  MainWindow window;
  auto* titles = window.findChild<TitlesBrowser*>();
  ASSERT_NE(titles, nullptr);
  ASSERT_FALSE(titleCatalogue().empty());
  const auto clipCount = [&window]() {
    int count = 0;
    for (const Track& track : window.document()->sequence().videoTracks) count += int(track.clips.size());
    return count;
  };
  Q_EMIT titles->addRequested(titleCatalogue().front().id);
  EXPECT_EQ(clipCount(), 1);

  setTestElements({ElementDefinition("test_arrow", "Arrow", "Arrows", "", "#ff3b3b", 200, 100, {})});
  auto* elements = window.findChild<ElementsBrowser*>();
  ASSERT_NE(elements, nullptr);
  Q_EMIT elements->addRequested(QStringLiteral("test_arrow"));
  EXPECT_EQ(clipCount(), 2);
  // A title card dragged onto the timeline carries what the timeline reads.
  auto* timeline = window.findChild<TimelineView*>();
  ASSERT_NE(timeline, nullptr);
  window.show();
  ASSERT_TRUE(waitFor([&]() { return window.dockSizes()[2] > 0; }, 3000));
  QMimeData* drag = titles->cardModel()->mimeData({titles->indexOfId(titleCatalogue().front().id)});
  int dropped = 0;
  QObject::connect(timeline, &TimelineView::titleDropped, [&dropped](const QString&, qint64, int) { ++dropped; });
  QDragEnterEvent enter(QPoint(400, 60), Qt::CopyAction, drag, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(400, 60), Qt::CopyAction, drag, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &drop);
  delete drag;
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(clipCount(), 3);

  EXPECT_TRUE(window.addSticker(QStringLiteral("no-such-element"), 0, 1).isEmpty());
  EXPECT_EQ(clipCount(), 3);
  setTestElements({});
}

// A preset card applies to the selected clip as the window's own preset command does; a grade saved
// from that clip shows up on the page and its Delete removes it again, while a built-in grade stays.
TEST_F(MainWindowLibrary, PresetCardsApplyAndSavedOnesComeAndGo) {
  const QDir presets(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets"));
  QDir(presets).removeRecursively();
  MainWindow window;
  auto* titles = window.findChild<TitlesBrowser*>();
  auto* effects = window.findChild<EffectsBrowser*>();
  ASSERT_NE(titles, nullptr);
  ASSERT_NE(effects, nullptr);
  Q_EMIT titles->addRequested(titleCatalogue().front().id);
  QString clipId;
  for (const Track& track : window.document()->sequence().videoTracks)
    for (const Clip& clip : track.clips) clipId = clip.id;
  ASSERT_FALSE(clipId.isEmpty());
  window.document()->setSelection({clipId});

  const auto cardNamed = [effects](const QString& name) {
    for (int row = 0; row < effects->cardModel()->rowCount(); ++row) {
      const QModelIndex index = effects->cardModel()->index(row, 0);
      if (index.data(Qt::DisplayRole).toString() == name) return index;
    }
    return QModelIndex();
  };
  const QModelIndex warm = cardNamed(QStringLiteral("Warm"));
  ASSERT_TRUE(warm.isValid());
  effects->requestApply(warm);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Apply Warm"));
  const Clip* clip = window.document()->sequence().findClip(clipId);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->effects.size(), 1u);
  EXPECT_EQ(clip->effects.front().type, QStringLiteral("color_correction"));

  const QString saved = window.storeGradePreset(QStringLiteral("Mine"));
  ASSERT_FALSE(saved.isEmpty());
  effects->reloadPresets();
  EXPECT_TRUE(cardNamed(QStringLiteral("Mine")).isValid());
  effects->deletePreset(saved);
  EXPECT_FALSE(cardNamed(QStringLiteral("Mine")).isValid());
  effects->deletePreset(QStringLiteral("builtin.warm"));
  EXPECT_TRUE(cardNamed(QStringLiteral("Warm")).isValid());
  QDir(presets).removeRecursively();
}

// Each built-in grade's card shows that grade: no two cards alike, none the untouched scene.
TEST(LibraryPresetCards, EveryGradeShowsOnItsCard) {
  const QSize size(192, 108);
  QList<QImage> pictures{effectStackCardPicture({}, size)};
  QStringList names{QStringLiteral("(none)")};
  for (const ColorGrade& grade : builtInColorGrades()) {
    const QImage picture = effectStackCardPicture(grade.stack.effects, size);
    for (int i = 0; i < pictures.size(); ++i)
      EXPECT_NE(picture, pictures[i]) << grade.name.toStdString() << " looks like " << names[i].toStdString();
    pictures.append(picture);
    names.append(grade.name);
  }
  QImage sheet(size.width() * 4, size.height() * 2, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  for (int i = 0; i < pictures.size(); ++i)
    painter.drawImage(QPoint(i % 4 * size.width(), i / 4 * size.height()), pictures[i]);
  painter.end();
  sheet.save(artefactPath(QStringLiteral("grade-cards.png")));
}

}  // namespace
}  // namespace kd
