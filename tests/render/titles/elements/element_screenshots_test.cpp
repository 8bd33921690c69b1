// Under a real X server (Xvfb): one window per element family with a grid of its elements at three
// times, grabbed from the screen and kept as test artefacts for a person to look at. Skipped on any
// other platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "app/core/translation.h"
#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {
namespace {

TEST(ElementScreenshots, OneWindowPerFamily) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  std::vector<ElementDefinition> rows;
  addShapeAndEmojiElements(rows);
  addCalloutElements(rows);
  appendElementsPart4(rows);
  appendElementsPart5(rows);
  QStringList families;
  for (const ElementDefinition& row : rows)
    if (!families.contains(row.category)) families << row.category;
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  for (const QString& family : families) {
    QWidget window;
    window.setWindowTitle(family);
    window.setStyleSheet(QStringLiteral("background: #3a3d44; color: white;"));
    auto* grid = new QGridLayout(&window);
    int line = 0;
    for (const ElementDefinition& row : rows) {
      if (row.category != family) continue;
      grid->addWidget(new QLabel(translate(row.name)), line, 0);
      int column = 1;
      for (const double t : {0.3, 1.0, 1.8}) {
        QImage picture = test::renderRow(row, test::elementCanvas(1280, 720), t, 6, row.fullFrame ? 0.25 : 0.5);
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(picture));
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, line, column++);
      }
      ++line;
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    EXPECT_FALSE(shot.isNull());
    QString name = family.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("_"));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/family_%1.png").arg(name)));
  }
}

}  // namespace
}  // namespace kd
