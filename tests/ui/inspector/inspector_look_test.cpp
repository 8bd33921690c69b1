// Pictures of the inspector as a user sees it, kept as test artefacts for the developers to look at:
// the Video and Effects tabs of a media clip, the Masks tab, the Text tab of a styled title, the Audio
// tab of a linked pair, the Animation tab and the Sticker tab. The checks make sure the pages are not empty.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScrollArea>
#include <QTabBar>

#include "inspector_fixture.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using test::Fixture;

QString artefactFolder() {
  const QString base = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  const QString folder = base + QStringLiteral("/inspector-screenshots");
  QDir().mkpath(folder);
  return folder;
}

// Distinct colours in the picture: an empty page is one or two flat colours.
int colourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

struct Window {
  Fixture f;
  QMainWindow window;
  InspectorPanel* panel;
  Window() {
    static bool themed = [] {
      applyTheme(qApp);
      return true;
    }();
    (void)themed;
    panel = new InspectorPanel(f.document.get(), f.playback.get(), &window);
    window.setCentralWidget(panel);
    window.resize(400, 860);
    window.show();
    QCoreApplication::processEvents();
  }
  void shoot(const QString& name) {
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    ASSERT_TRUE(picture.save(artefactFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
    EXPECT_GT(colourCount(picture), 12) << name.toStdString();
  }
};

TEST(InspectorLookTest, ClipPagesOfAMediaClipATitleAndAPair) {
  Window w;
  Fixture& f = w.f;
  f.outsideEdit(f.ids.video, [](Clip& c) {
    c.addEffect(QStringLiteral("blur"), {{QStringLiteral("amount"), 0.3}, {QStringLiteral("radius"), 6}});
    c.addEffect(QStringLiteral("mode_fx"), {{QStringLiteral("mode"), 2}});
    c.addMask(MaskShape::Rectangle);
    c.addMask(MaskShape::Polygon);
    c.transform.positionX = 120;
    c.transform.scaleX = c.transform.scaleY = 0.8;
    c.keyframes[param::Opacity].setKey(0, 0.0);
    c.keyframes[param::Opacity].setKey(30, 1.0);
  });
  f.seek(100);
  f.doc().setSelection({f.ids.video, f.ids.audio});
  ClipInspector* page = w.panel->clipPage();
  ASSERT_NE(page, nullptr);
  for (const char* key : {"video", "effects", "masks", "animation", "audio"}) {
    page->showTab(QString::fromLatin1(key));
    w.shoot(QStringLiteral("pair-") + QString::fromLatin1(key));
  }
  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.text.text = QStringLiteral("Summer trip");
    c.text.shadow = true;
    c.text.background = true;
    c.text.color = QStringLiteral("#ffd400");
  });
  f.doc().setSelection({f.ids.title});
  w.panel->clipPage()->showTab(QStringLiteral("text"));
  w.shoot(QStringLiteral("title-text"));
  w.panel->clipPage()->showTab(QStringLiteral("animation"));
  w.shoot(QStringLiteral("title-animation"));
  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.kind = ClipKind::Element;
    c.element.id = QStringLiteral("bubble");
    c.element.text = QStringLiteral("Hello!");
  });
  f.doc().setSelection({});
  f.doc().setSelection({f.ids.title});
  ASSERT_EQ(w.panel->clipPage()->tabKeys().first(), QStringLiteral("sticker"));
  w.panel->clipPage()->showTab(QStringLiteral("sticker"));
  w.shoot(QStringLiteral("sticker"));
  f.doc().setSelection({});
  w.shoot(QStringLiteral("sequence"));
}

}  // namespace
}  // namespace kd
