#pragma once

// The narrow column of categories at the left of the effects page and of every library card page: one
// row per category with its label and, when it has cards, their number in a small pill. Clicking a row
// reports the category's id; the pages refill the column and select rows themselves without feedback.
// The column is 142 to 216 px wide, as its longest row needs.
//
// Thread: GUI thread.

#include <QList>
#include <QListWidget>
#include <QString>

namespace kd {

struct CategoryEntry {
  QString id;     // "all", "favorites", "new", a catalogue category, "plugin:<id>"
  QString label;  // untranslated; shown through kd::translate
  int count = 0;  // 0 or less: no pill
  QString toolTip;
};

// The name a loaded plugin gives itself (untranslated), or empty when no loaded plugin has that id
// (exact, case-sensitive) or it gave none.
QString pluginName(const QString& pluginId);
// The translated name of a loaded plugin, or the id when it has none.
QString pluginDisplayName(const QString& pluginId);
// A plugin category's label: the name without a leading "Kadrelino " when more follows.
QString shortPluginLabel(const QString& name);

class CategoryList : public QListWidget {
  Q_OBJECT
 public:
  explicit CategoryList(QWidget* parent = nullptr);

  // Refills the column; the row of currentId becomes current. Emits nothing.
  void setCategories(const QList<CategoryEntry>& entries, const QString& currentId);
  // Makes the row of that id current without emitting anything; no match leaves the current row.
  void selectCategory(const QString& id);

 Q_SIGNALS:
  // The user made another row current.
  void categorySelected(const QString& key);
};

}  // namespace kd
