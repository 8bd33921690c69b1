/*
 * Holds no list in memory: an object carries only its settings key, and both reads and toggles go
 * to QSettings.
 */
#include "ui/library/library_favourites.h"

#include <QHash>
#include <QSettings>
#include <QStringList>

namespace kd {

LibraryFavourites::LibraryFavourites(QString settingsKey) : key_(std::move(settingsKey)) {}

LibraryFavourites* LibraryFavourites::forKey(const QString& settingsKey) {
  // Never deleted: pages of the whole run hold them, and the list is small.
  static QHash<QString, LibraryFavourites*> lists;
  // A reference into the hash: a new key is inserted as nullptr, and the assignment below fills
  // that slot.
  LibraryFavourites*& list = lists[settingsKey];
  if (!list) list = new LibraryFavourites(settingsKey);
  return list;
}

QSet<QString> LibraryFavourites::ids() const {
  const QStringList stored = QSettings().value(key_).toStringList();
  return QSet<QString>(stored.begin(), stored.end());
}

bool LibraryFavourites::contains(const QString& id) const {
  return QSettings().value(key_).toStringList().contains(id);
}

void LibraryFavourites::toggle(const QString& id) {
  if (id.isEmpty()) return;
  QSettings settings;
  QStringList stored = settings.value(key_).toStringList();
  // removeAll returns how many entries it removed; zero means the id was absent, so it is added.
  if (!stored.removeAll(id)) stored.append(id);
  stored.removeDuplicates();
  stored.sort(Qt::CaseSensitive);
  settings.setValue(key_, stored);
  Q_EMIT changed();
}

}  // namespace kd

#include "moc_library_favourites.cpp"
