// The media bin of the real window: it speaks the program's language (chips, menu entries, summary),
// and "Show in File Manager" hands the desktop the folder that holds the file, never the file.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/core/translation.h"
#include "main_window_commands_support.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/library/media_bin_panel.h"

namespace kd {
namespace {

using namespace kd::test;
using MediaBinWindow = WindowTest;

// English again when the test ends, however it ends.
struct EnglishAfterwards {
  ~EnglishAfterwards() { (void)setLanguageTable(QStringLiteral("en"), "{}"); }
};

// Right-clicks the first row of the bin; the entry with that text is chosen. Returns the menu's texts.
QStringList rightClickFirstRow(MediaBinPanel* bin, const QString& pick) {
  auto* view = bin->findChild<QListView*>();
  EXPECT_TRUE(waitFor([&] { return view->model()->rowCount() > 0; }, 2000));
  const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QStringList texts;
  InspectorPromptResponder responder;
  responder.menu = [&](QMenu* menu) -> QAction* {
    for (QAction* a : menu->actions()) {
      texts.append(a->text());
      if (a->text() == pick) a->trigger();  // as the real menu does on a click
    }
    return nullptr;
  };
  setInspectorPromptResponder(&responder);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  setInspectorPromptResponder(nullptr);
  return texts;
}

TEST_F(MediaBinWindow, ChipsAndMenuComeFromTheLanguageTableAndRevealShowsTheFolder) {
  ASSERT_TRUE(setLanguageTable(QStringLiteral("de"), R"({"All": "Alle", "Video": "Videos",
      "Show in File Manager": "Im Dateimanager zeigen", "Add to Timeline at Playhead": "An der Abspielposition einfügen"})"));
  const EnglishAfterwards english;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("clip.mp4"));
  QFile(file).open(QIODevice::WriteOnly);
  {
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    MediaItem item = videoItem(QStringLiteral("m1"));
    item.path = file;
    placeClips(window.document(), {}, {item});
    MediaBinPanel* bin = window.mediaBin();
    ASSERT_NE(bin, nullptr);
    QStringList chips;
    for (QToolButton* chip : bin->findChildren<QToolButton*>())
      if (chip->property("role").toString() == QStringLiteral("filterChip")) chips.append(chip->text());
    EXPECT_EQ(chips.mid(0, 2), (QStringList{"Alle", "Videos"}));

    QList<QUrl> shown;
    setDesktopRecorder([&](const QUrl& url) { shown.append(url); });
    const QStringList menu = rightClickFirstRow(bin, QStringLiteral("Im Dateimanager zeigen"));
    setDesktopRecorder({});
    EXPECT_EQ(menu.value(0), QStringLiteral("An der Abspielposition einfügen"));
    EXPECT_TRUE(menu.contains(QStringLiteral("Im Dateimanager zeigen")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), QUrl::fromLocalFile(QDir(dir.path()).absolutePath()));
  }
}

}  // namespace
}  // namespace kd
