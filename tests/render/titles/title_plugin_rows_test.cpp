/*
 * Hands two plugin entries to setPluginEntries and then reads the title catalogue, which must show
 * the loaded plugin's titles after the built-in rows and leave out the disabled one's. It also
 * holds how the JSON of a title becomes a template: what missing or ill-typed fields fall back to,
 * and where a position is limited.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "plugins/plugin_entries.h"
#include "render/titles/title_catalogue.h"

namespace kd {
namespace {

TEST(TitlePluginRowsTest, LoadedPluginsAddTheirTitles) {
  PluginEntry loaded;
  loaded.id = QStringLiteral("acme");
  loaded.status = PluginEntry::Loaded;
  loaded.titles.append({QStringLiteral("plugin.acme.low"), QStringLiteral("Acme Low"),
                           QStringLiteral("Acme"), QStringLiteral("d"),
                           QJsonObject{{"text", QJsonObject{}}, {"positionY", 0.3}, {"fadeIn", false}}});
  loaded.titles.append({QStringLiteral("plugin.acme.far"), QStringLiteral("Far"), QStringLiteral("Titles"),
                           QString(), QJsonObject{{"text", "not an object"}, {"positionX", -1e9}}});
  PluginEntry disabled;
  disabled.id = QStringLiteral("off");
  disabled.status = PluginEntry::Disabled;
  disabled.titles.append({QStringLiteral("plugin.off.x"), QStringLiteral("X"), QStringLiteral("Titles"),
                             QString(), QJsonObject{}});
  setPluginEntries({loaded, disabled});

  const auto& rows = titleCatalogue();
  // 103 built-in rows and the loaded plugin's two, which follow at indexes 103 and 104 in the
  // order they were appended.
  ASSERT_EQ(rows.size(), 105u);
  const TitleTemplate& low = rows[103];
  EXPECT_EQ(low.id, QStringLiteral("plugin.acme.low"));
  EXPECT_EQ(low.pluginId, QStringLiteral("acme"));
  EXPECT_EQ(low.category, QStringLiteral("Acme"));
  EXPECT_DOUBLE_EQ(low.positionY, 0.3);
  EXPECT_FALSE(low.fadeIn);
  EXPECT_TRUE(low.fadeOut);
  EXPECT_EQ(low.style.text, QStringLiteral("Title"));
  EXPECT_EQ(low.style.fontSize, 96);
  EXPECT_EQ(low.style.weight, 700);
  EXPECT_FALSE(low.typeOn || low.popIn || low.slideIn);
  // -1e9 is held to the limit of -10.
  EXPECT_EQ(rows[104].positionX, -10.0);
  // A text that is no object is passed over and the row keeps a default style.
  EXPECT_EQ(rows[104].style, TextStyle());
  EXPECT_EQ(findTitleStyle(QStringLiteral("plugin.off.x")), nullptr);
  EXPECT_EQ(findTitleStyle(QStringLiteral("plugin.acme.far")), &rows[104]);
}

}  // namespace
}  // namespace kd
