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

#include <algorithm>

#include "app/core/translation.h"
#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {
namespace {

// The families to look at: the categories of parts 1 and 2 (the hidden placeholder on its own),
// then the painter families of parts 4 and 5.
std::vector<std::pair<QString, QStringList>> families() {
  std::vector<ElementDefinition> first;
  addShapeAndEmojiElements(first);
  addCalloutElements(first);
  std::vector<std::pair<QString, QStringList>> out;
  for (const ElementDefinition& row : first) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& f) { return f.first == row.category; });
    if (it == out.end()) it = out.insert(out.end(), {row.category, {}});
    it->second << row.id;
  }
  const auto ids = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
  out.push_back({QStringLiteral("Gaming HUD"), ids("damage minimap ammo objective loot_beam rank")});
  out.push_back({QStringLiteral("Gaming pickups"), ids("button lockon coins bomb trophy")});
  out.push_back({QStringLiteral("Input prompts"), ids("cursor swipe_up keys")});
  out.push_back({QStringLiteral("Social overlays"), ids("chat follower poll")});
  out.push_back({QStringLiteral("Callouts 2"), ids("censor day time_skip")});
  out.push_back({QStringLiteral("Neon doodles"), ids("anger halo horns heart_pop")});
  out.push_back({QStringLiteral("VS Split"), ids("vs")});
  return out;
}

TEST(ElementScreenshots, OneWindowPerFamily) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  const QString folder =
      qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  for (const auto& [family, members] : families()) {
    QWidget window;
    window.setWindowTitle(family);
    window.setStyleSheet(QStringLiteral("background: #3a3d44; color: white;"));
    auto* grid = new QGridLayout(&window);
    int line = 0;
    for (const QString& id : members) {
      const ElementDefinition* row = findElement(id);
      ASSERT_NE(row, nullptr) << id.toStdString();
      grid->addWidget(new QLabel(translate(row->name)), line, 0);
      int column = 1;
      for (const double t : {0.3, 1.0, 1.8}) {
        const QImage picture =
            test::renderRow(*row, test::elementCanvas(1280, 720), t, 6, row->fullFrame ? 0.25 : 0.5);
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
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/family_%1.png").arg(name)));
  }
}

}  // namespace
}  // namespace kd
