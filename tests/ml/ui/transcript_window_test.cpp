// The Transcript dock of the real main window, used as a person would: a clip clicked on the
// timeline shows its text, two selected words and Delete cut them, Ctrl+Z brings them back. Under
// an X server (xvfb-run) a picture of the dock after a cut is kept next to the test binary.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include "ml/ui/transcript_panel.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "transcript_panel_fixtures.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

QString artefactPath(const QString& name) {
  return QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath())).filePath(name);
}

class TranscriptInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    setAudioBackend(makeStandInAudioBackend({}));
    tone = test::scratchDir() + QStringLiteral("/window-tone.wav");
    if (!QFile::exists(tone)) {
      ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000", "-t", "60", tone}));
    }
  }
  void TearDown() override { setAudioBackend(nullptr); }
  QString tone;
};

TEST_F(TranscriptInTheWindow, SelectTwoWordsDeleteAndUndo) {
  const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (onScreen) applyTheme(qApp);
  Project project = test::speechProject(test::wordsOf({{"So", 0.2, 0.4},       {"um,", 0.5, 0.7},    {"today", 0.8, 1.1},
                                                       {"we", 1.2, 1.3},       {"look", 1.4, 1.6},   {"at", 1.7, 1.8},
                                                       {"editing", 1.9, 2.4},  {"by", 2.5, 2.6},     {"text.", 2.7, 3.1},
                                                       {"It", 4.5, 4.6},       {"is", 4.7, 4.8},     {"quick.", 4.9, 5.4},
                                                       {"Really", 7.4, 7.8},   {"quick.", 7.9, 8.4}}));
  project.media[0].path = tone;
  MainWindow window;
  window.resize(1600, 960);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window's shortcuts answer only in the active window.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.document()->replaceProject(project, QString());

  auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock.transcript"));
  ASSERT_NE(dock, nullptr);
  auto* panel = qobject_cast<TranscriptPanel*>(dock->widget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->objectName(), QStringLiteral("transcriptPanel"));
  dock->raise();

  TimelineView* view = window.timelineView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->clipCenter(QStringLiteral("c")));
  QApplication::processEvents();
  ASSERT_EQ(panel->followedMediaId(), QStringLiteral("m"));
  auto* text = panel->findChild<QTextEdit*>(QStringLiteral("transcriptText"));
  EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("So um, today we look")));

  const qint64 length = window.document()->sequence().duration();
  const int steps = window.document()->history().index();
  panel->selectWords(3, 4);  // "we look"
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Delete);
  EXPECT_EQ(window.document()->history().index(), steps + 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Cut Words"));
  EXPECT_LT(window.document()->sequence().duration(), length);
  EXPECT_EQ(window.document()->sequence().videoTracks[0].clips.back().end(), window.document()->sequence().duration());

  if (onScreen) {
    window.playback()->seek(60);  // the current word: "text."
    test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(dock->grab().save(artefactPath(QStringLiteral("transcript_dock_after_cut.png"))));
  }

  QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window.document()->history().index(), steps);
  EXPECT_EQ(window.document()->sequence().duration(), length);

  // Without a selection in the text, Delete is the window's: the selected clips go.
  text->setTextCursor(QTextCursor(text->document()));
  QTest::keyClick(text, Qt::Key_Delete);
  EXPECT_EQ(window.document()->history().index(), steps + 1);
  EXPECT_NE(window.document()->history().undoText(), QStringLiteral("Cut Words"));
  EXPECT_EQ(window.document()->sequence().audioTracks[0].clips.size(), 0u);
}

}  // namespace
}  // namespace kd
