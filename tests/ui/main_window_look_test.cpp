// The window as a person first sees it, in a real window on an X server (run under xvfb-run): the
// default layout after the first show, kept as a picture next to the test binary.

#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include "model/document/project_document.h"
#include "ui/kit/theme.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/media_card_delegate.h"
#include "ui/settings/format_offer.h"
#include "ui/settings/project_settings_dialog.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;
using MainWindowLook = test::WindowTest;

using test::artefactPath;

TEST_F(MainWindowLook, DefaultLayoutAfterTheFirstShow) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  MainWindow window;
  window.show();
  ASSERT_TRUE(waitFor([&]() { return window.dockSizes()[2] > 0; }, 3000));
  waitFor([] { return false; }, 200);
  const QImage picture = window.grab().toImage();
  const QSize screen = window.screen()->availableGeometry().size();
  ASSERT_TRUE(picture.save(artefactPath(QStringLiteral("main_window_default_%1x%2.png").arg(screen.width()).arg(screen.height()))));

  // The built-in size, or the whole free screen where that is smaller: every panel stays in reach.
  EXPECT_EQ(window.size(), QSize(1600, 960).boundedTo(screen));
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry())) << "the window reaches off the screen";
  auto* library = window.findChild<QDockWidget*>(QStringLiteral("dock.library"));
  auto* inspector = window.findChild<QDockWidget*>(QStringLiteral("dock.inspector"));
  auto* timeline = window.findChild<QDockWidget*>(QStringLiteral("dock.timeline"));
  // A short window (a laptop's 800 lines) gives the timeline less so that the library still shows a
  // whole row of cards, never less than 3/10 of the window; a tall one gives it its 400.
  if (window.height() >= 960) {
    EXPECT_NEAR(timeline->height(), 400, 2);
  }
  EXPECT_GE(timeline->height(), window.height() * 3 / 10 - 2);
  auto* cards = window.findChild<MediaBinPanel*>()->findChild<QListView*>();
  const auto* cardDelegate = qobject_cast<const MediaCardDelegate*>(cards->itemDelegate());
  ASSERT_NE(cardDelegate, nullptr);
  EXPECT_GE(cards->viewport()->height(), cardDelegate->cardSize().height()) << "the library's cards are cut off";
  EXPECT_GE(library->width(), 300);
  EXPECT_GE(inspector->width(), 380);
  // The timeline spans the whole width under the side docks.
  EXPECT_LE(timeline->x(), 8);  // inside the frameless window's thin border
  EXPECT_GE(timeline->geometry().right(), window.width() - 9);
  EXPECT_LT(library->geometry().bottom(), timeline->y());
  EXPECT_LT(library->x(), inspector->x());

  // The Export button is drawn in the accent colour.
  auto* exportButton = window.findChild<QPushButton*>(QStringLiteral("exportButton"));
  const QRect area(exportButton->mapTo(&window, QPoint(0, 0)) * picture.devicePixelRatio(),
                   exportButton->size() * picture.devicePixelRatio());
  const QColor accent = theme()[AccentColor];
  int accentPixels = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor drawn = picture.pixelColor(x, y);
      if (std::abs(drawn.red() - accent.red()) + std::abs(drawn.green() - accent.green()) +
              std::abs(drawn.blue() - accent.blue()) <=
          30)
        ++accentPixels;
    }
  EXPECT_GT(accentPixels, 40);
}

// The banner that offers a phone video's format, above the viewer, and the format dialog.
TEST_F(MainWindowLook, TheFormatOfferAndTheFormatDialog) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  MainWindow window;
  window.show();
  ProjectDocument* document = window.document();
  MediaItem phone;
  phone.id = QStringLiteral("phone");
  phone.name = QStringLiteral("phone.mp4");
  phone.path = QDir::temp().filePath(QStringLiteral("no-such-phone.mp4"));
  phone.info.type = MediaType::Video;
  phone.info.hasVideo = true;
  phone.info.width = 1080;
  phone.info.height = 1920;
  phone.info.frameRate = {30, 1};
  phone.info.durationUs = 5'000'000;
  document->addMedia(phone);
  ASSERT_TRUE(document->edit(QStringLiteral("Place"), [](Sequence& sequence) {
    Clip clip;
    clip.id = QStringLiteral("c1");
    clip.mediaId = QStringLiteral("phone");
    clip.duration = 150;
    sequence.videoTracks.front().clips.push_back(clip);
    return true;
  }));
  auto* offer = window.findChild<FormatOffer*>(QStringLiteral("formatOffer"));
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(waitFor([&]() { return offer->isVisible() && window.dockSizes()[2] > 0; }, 3000));
  waitFor([] { return false; }, 200);
  ASSERT_TRUE(window.grab().save(artefactPath(QStringLiteral("main_window_format_offer.png"))));

  ProjectSettingsDialog dialog(document, &window);
  dialog.show();
  waitFor([] { return false; }, 200);
  ASSERT_TRUE(dialog.grab().save(artefactPath(QStringLiteral("project_settings_dialog.png"))));
}

}  // namespace
}  // namespace kd
