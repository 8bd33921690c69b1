#pragma once

// The favourites of the library pages, one process-wide list per settings key. Pages that share a key
// (the transitions page and the slideshow's transition picker) read and change the same list: a toggle
// reads the stored list, changes it and writes it back, sorted case-sensitively, and every page on that
// key hears `changed` and updates its stars.
//
// Thread: GUI thread.

#include <QObject>
#include <QSet>
#include <QString>

namespace kd {

class LibraryFavourites : public QObject {
  Q_OBJECT
 public:
  // The one list of that key, made on first use and kept for the run.
  static LibraryFavourites* forKey(const QString& settingsKey);

  QSet<QString> ids() const;
  bool contains(const QString& id) const;
  // Adds the id when absent, removes it when present; emits changed.
  void toggle(const QString& id);
  QString settingsKey() const { return key_; }

 Q_SIGNALS:
  void changed();

 private:
  explicit LibraryFavourites(QString settingsKey);

  QString key_;
};

}  // namespace kd
