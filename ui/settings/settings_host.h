#pragma once

// What the opener of the settings dialog hands to it: the hooks through which settings owned by the
// window change (so the owner can react), the caches and folders to show, and two status texts. Every
// hook may be empty; the dialog tests each before use and copies the whole record at construction.
//
// Thread: GUI thread.

#include <QList>
#include <QString>
#include <functional>

class QAction;

namespace kd {

// One cache on the Storage page.
struct CacheKind {
  QString folder;       // the row's id ("thumbnails", "render", ...)
  QString title;        // shown in bold
  QString description;  // the note under the row
  std::function<qint64()> size;  // bytes now; may be empty ("empty")
  std::function<void()> clear;   // deletes the cache's files now; may be empty (no "Empty")
};

// One of the program's own folders, shown read-only on the Folders page.
struct StorageFolder {
  QString title;
  QString description;
  QString path;
};

struct SettingsHost {
  std::function<QAction*(const QString& id)> findAction;  // the window's action registry
  std::function<void(int minutes)> setAutosaveMinutes;    // on OK when the interval changed
  std::function<void(const QString& code)> setLanguage;   // on OK when the language changed
  std::function<void()> offerTour;                        // the General page's tour button
  std::function<void()> openDiagnostics;                  // the Performance page's button
  std::function<void()> applied;                          // after OK wrote everything
  QList<CacheKind> cacheKinds;
  QList<StorageFolder> folders;
  QString previewStatus;  // "Right now" on the Performance page; left out when empty
  QString aiStatus;       // under the AI connection switch; left out when empty
};

}  // namespace kd
