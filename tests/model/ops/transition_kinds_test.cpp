/*
 * Checks the look-ups for transition kinds: the fixed built-in table, what an unknown id falls
 * back to, and kinds that plugins register at run time. Registered kinds are shared state and
 * nothing here takes them out again, so the last test compares with ids and counts read before it
 * registers its own. Built-in ids come first in the id list, and a plugin cannot replace them.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "model/ops/transition_kinds.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

TEST(TransitionKinds, BuiltInTableIsCompleteAndGroupedByCategory) {
  const std::vector<TransitionKind>& table = transitionTable();
  // The loop below indexes the table by row, so a wrong size has to stop the test here.
  ASSERT_EQ(table.size(), 70u);
  const QStringList builtInCategories = {"Basic", "Slide & Wipe", "Shape",   "Zoom & Spin", "Motion Blur",
                                         "3D",    "Warp",         "Digital", "Light"};
  // The counts add up to 70, the table size. The row runs on from one category to the next, so a
  // kind placed among another category's rows fails.
  const std::vector<int> rowsPerCategory = {9, 9, 16, 5, 5, 7, 7, 6, 6};
  const QRegularExpression idForm(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
  QSet<QString> ids;
  std::size_t row = 0;
  for (std::size_t c = 0; c < rowsPerCategory.size(); ++c) {
    for (int i = 0; i < rowsPerCategory[c]; ++i, ++row) {
      const TransitionKind& kind = table[row];
      SCOPED_TRACE(kind.id);
      EXPECT_EQ(QString::fromLatin1(kind.category), builtInCategories[static_cast<int>(c)]);
      EXPECT_TRUE(idForm.match(QString::fromLatin1(kind.id)).hasMatch());
      EXPECT_FALSE(ids.contains(QString::fromLatin1(kind.id)));
      ids.insert(QString::fromLatin1(kind.id));
      EXPECT_GT(qstrlen(kind.name), 0u);
      EXPECT_TRUE(QString::fromLatin1(kind.description).endsWith(QLatin1Char('.')));
    }
  }
  EXPECT_EQ(table.front().id, QByteArray("crossfade"));
  EXPECT_EQ(table.back().id, QByteArray("lightning"));
  EXPECT_EQ(transitionDisplayName("tv"), "TV Off / On");
  EXPECT_EQ(transitionDisplayName("dip"), "Dip to Color");
  EXPECT_EQ(transitionCategory("swipe_blur"), "Motion Blur");
  EXPECT_EQ(transitionDescription("flare_hit"),
            "A long blue lens flare streaks across, and the cut happens at its brightest.");
}

TEST(TransitionKinds, UnknownAndMissingPluginIds) {
  struct Case {
    const char* id;
    const char* name;
    bool missing;
  };
  // An unknown id is shown as it is, with category Basic and no description. The prefix "plugin."
  // makes it count as a missing plugin, and its case matters: Plugin.gone.wipe does not count.
  for (const Case& c : std::vector<Case>{{"sparkle", "sparkle", false},
                                         {"plugin.gone.wipe", "Plugin transition (plugin missing)", true},
                                         {"Plugin.gone.wipe", "Plugin.gone.wipe", false},
                                         {"Crossfade", "Crossfade", false}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(transitionDisplayName(c.id), c.name);
    EXPECT_EQ(transitionCategory(c.id), "Basic");
    EXPECT_TRUE(transitionDescription(c.id).isEmpty());
    EXPECT_EQ(isMissingPluginTransition(c.id), c.missing);
  }
  EXPECT_TRUE(isCrossfade("crossfade"));
  EXPECT_FALSE(isCrossfade("Crossfade"));
}

TEST(TransitionKinds, PluginKindsAddCategoriesAndIdsInRegistrationOrder) {
  const QStringList builtInIds = transitionKindIds().mid(0, 70);
  const int categoriesBefore = static_cast<int>(transitionCategories().size());

  PluginTransitionKind a;
  a.id = "plugin.acme.glow";
  a.pluginId = "acme";
  a.name = "Glow";
  a.category = "Light";
  a.description = "Glows.";
  PluginTransitionKind b = a;
  b.id = "plugin.acme.melt";
  b.name = "Melt";
  // Category names are compared with case, so light is not Light. b and c share it, and the two
  // kinds together add one category.
  b.category = "light";
  PluginTransitionKind c = a;
  c.id = "plugin.acme.drip";
  c.category = "light";
  PluginTransitionKind shadow = a;
  shadow.id = "crossfade";  // a plugin cannot change what a built-in id means
  shadow.name = "Not the crossfade";
  for (const auto& kind : {a, b, c, shadow}) registerPluginTransitionKind(kind);

  QStringList categories = transitionCategories();
  ASSERT_EQ(categories.size(), categoriesBefore + 1);
  EXPECT_EQ(categories.last(), "light");
  EXPECT_EQ(categories.indexOf("light"), categories.indexOf("Light") + 1);
  EXPECT_EQ(transitionDisplayName("plugin.acme.glow"), "Glow");
  EXPECT_EQ(transitionDescription("plugin.acme.glow"), "Glows.");
  EXPECT_FALSE(isMissingPluginTransition("plugin.acme.glow"));
  EXPECT_EQ(transitionDisplayName("crossfade"), "Crossfade");

  PluginTransitionKind newer = a;
  newer.name = "Glow 2";
  // The same id again replaces the entry and moves it to the end: glow was registered before melt
  // and drip, yet is last afterwards and still counted once.
  registerPluginTransitionKind(newer);
  const QStringList ids = transitionKindIds();
  EXPECT_EQ(ids.mid(0, 70), builtInIds);
  EXPECT_EQ(ids.count("plugin.acme.glow"), 1);
  EXPECT_EQ(ids.last(), "plugin.acme.glow");
  EXPECT_EQ(transitionDisplayName("plugin.acme.glow"), "Glow 2");
  // The next line dereferences the result, so a null has to stop the test.
  ASSERT_NE(findPluginTransitionKind("plugin.acme.glow"), nullptr);
  EXPECT_EQ(findPluginTransitionKind("plugin.acme.glow")->pluginId, "acme");
  EXPECT_EQ(ids.size(), 70 + static_cast<int>(pluginTransitionKinds().size()));
}

}  // namespace
}  // namespace kd
