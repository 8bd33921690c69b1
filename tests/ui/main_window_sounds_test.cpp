// The Sounds and Music pages in the real window with the sound library's recordings and music: the
// cards and their badges, a click that plays a recording into a PulseAudio null sink and a second click
// that stops it, a double-click that puts a track on a free audio track, the add_sound tool on a
// recording, and a template whose recorded cues now make their clips.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include "../playback/null_sink.h"
#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "render/effects/built_in_effects.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_panel.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

class SoundsWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { installBuiltInEffectParts(); }
  void SetUp() override {
    test::WindowTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::English));
    applyTheme(qApp);
    window = std::make_unique<MainWindow>();
    window->resize(1280, 780);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override { window.reset(); }
  SoundsBrowser* page(const char* lane) {
    window->showLibraryPage(QString::fromLatin1(lane));
    auto* browser =
        qobject_cast<SoundsBrowser*>(window->findChild<LibraryPanel*>()->pageById(QString::fromLatin1(lane)));
    EXPECT_NE(browser, nullptr);
    if (browser) {
      EXPECT_TRUE(
          waitFor([browser] { return browser->isVisible() && browser->grid()->width() > 100; }, 3000));
    }
    return browser;
  }
  QPoint cardCentre(SoundsBrowser* browser, const char* id) {
    const QModelIndex index = browser->indexOfId(QString::fromLatin1(id));
    QAbstractItemView* grid = browser->grid();
    // The grid lays its cards out later, and the scroll can wait for that: the card's place counts
    // only once it is inside the viewport.
    waitFor([&] {
      grid->scrollTo(index);
      QApplication::processEvents();
      return grid->viewport()->rect().contains(grid->visualRect(index).center());
    }, 5000);
    return grid->visualRect(index).center();
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(SoundsWindow, ThePagesListEveryRecordingComputedSoundAndTrack) {
  auto* panel = window->findChild<LibraryPanel*>();
  SoundsBrowser* sounds = page("sounds");
  SoundsBrowser* music = page("music");
  ASSERT_TRUE(sounds && music);
  EXPECT_EQ(sounds->cardModel()->rowCount(), 80);
  EXPECT_EQ(music->cardModel()->rowCount(), 24);
  EXPECT_EQ(panel->laneBadge(QStringLiteral("sounds")), 80);
  EXPECT_EQ(panel->laneBadge(QStringLiteral("music")), 24);
  const auto groups = [](SoundsBrowser* browser) {
    QStringList seen;
    for (int row = 0; row < browser->cardModel()->rowCount(); ++row) {
      const QString group = browser->cardModel()->index(row, 0).data(Qt::UserRole + 20).toString();
      if (!seen.contains(group)) seen << group;
    }
    return seen;
  };
  EXPECT_EQ(groups(sounds), soundGroups().mid(0, 10));
  EXPECT_EQ(groups(music), (QStringList{"Calm", "Upbeat", "Energy", "Film"}));
  const auto tag = [](SoundsBrowser* browser, const char* id) {
    return browser->indexOfId(QString::fromLatin1(id)).data(Qt::UserRole + 2).toString();
  };
  EXPECT_EQ(tag(music, "lofi-chill-1"), QStringLiteral("1:37"));
  EXPECT_EQ(tag(sounds, "applause_big"), QStringLiteral("22.5 s"));
  EXPECT_EQ(tag(sounds, "kiss"), QStringLiteral("0.3 s"));
  // Nothing in the library was recorded, and the pages say so.
  const auto hint = [](SoundsBrowser* browser) {
    for (const QLabel* label : browser->findChildren<QLabel*>())
      if (label->text().startsWith(QLatin1String("Click a "))) return label->text();
    return QString();
  };
  EXPECT_TRUE(hint(sounds).endsWith(QLatin1String("Sounds Kadrelino makes itself: free to use anywhere.")))
      << hint(sounds).toStdString();
  EXPECT_TRUE(hint(music).contains(QLatin1String("Kadrelino made this music itself"))) << hint(music).toStdString();
}

TEST_F(SoundsWindow, ADoubleClickedTrackLandsOnAFreeAudioTrack) {
  SoundsBrowser* music = page("music");
  ASSERT_NE(music, nullptr);
  const int steps = window->document()->history().index();
  test::doubleClick(music->grid()->viewport(), cardCentre(music, "lofi-chill-1"));
  ASSERT_TRUE(waitFor([&] { return window->document()->history().index() == steps + 1; }, 20000));
  const Project& project = window->document()->project();
  ASSERT_EQ(project.media.size(), 1u);
  EXPECT_EQ(QFileInfo(project.media[0].path).fileName(), QStringLiteral("Lo-Fi Chill 1 (Kadrelino v3).wav"));
  const Sequence& sequence = window->document()->sequence();
  const Clip* clip = nullptr;
  for (const Track& track : sequence.audioTracks)
    for (const Clip& c : track.clips)
      if (c.mediaId == project.media[0].id) clip = &c;
  ASSERT_NE(clip, nullptr);
  const double fps = double(sequence.frameRate.num) / sequence.frameRate.den;
  EXPECT_NEAR(double(clip->duration), 97.02 * fps, 1.0);  // the whole track

  // The assistant adds a recording by its name.
  QJsonObject arguments{{QStringLiteral("sound"), QStringLiteral("Rain")}, {QStringLiteral("at_seconds"), 1}};
  const ai::ToolResult result = window->runAiTool(QStringLiteral("add_sound"), arguments);
  ASSERT_FALSE(result.isError) << result.text.toStdString();
  EXPECT_TRUE(QJsonDocument::fromJson(result.text.toUtf8()).object().contains(QStringLiteral("done")));
  EXPECT_TRUE(QFileInfo::exists(QDir(soundsFolder()).filePath(QStringLiteral("Rain (Kadrelino v3).wav"))));
}

TEST_F(SoundsWindow, ATemplatesRecordedCuesMakeTheirClips) {
  // "Happy Birthday" cheers after its ta-da: the cheer is a recording.
  const QStringList added = window->addTemplate(QStringLiteral("birthday"), 0);
  bool cheer = false;
  for (const MediaItem& media : window->document()->project().media)
    cheer = cheer || QFileInfo(media.path).fileName() == QStringLiteral("Crowd Cheer (Kadrelino v3).wav");
  EXPECT_TRUE(cheer) << added.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SoundsWindow, AClickPlaysARecordingAndASecondClickStopsIt) {
  test::NullSink sink;
  QString why;
  if (!sink.start(&why)) GTEST_SKIP() << why.toStdString();
  SoundsBrowser* sounds = page("sounds");
  ASSERT_NE(sounds, nullptr);
  ASSERT_TRUE(sink.startRecording());
  const QPoint rain = cardCentre(sounds, "rain");
  QTest::mouseClick(sounds->grid()->viewport(), Qt::LeftButton, {}, rain);
  // The file is made off the GUI thread, then played.
  ASSERT_TRUE(waitFor([&] { return sounds->lastStarted() == QLatin1String("rain") && sounds->isPlaying(); }, 10000));
  // Output starts a second or two late: wait for recorded sound, not for a time.
  std::vector<float> heard;
  ASSERT_TRUE(waitFor(
      [&] {
        if (sink.recordedFrames() < 48000) return false;
        heard = sink.stopRecording();
        const bool loud = test::firstSoundFrame(heard, 0.01f) >= 0;
        if (!loud) sink.startRecording();
        return loud;
      },
      15000));
  QTest::mouseClick(sounds->grid()->viewport(), Qt::LeftButton, {}, rain);
  EXPECT_TRUE(waitFor([&] { return !sounds->isPlaying(); }, 3000));
}

}  // namespace
}  // namespace kd
