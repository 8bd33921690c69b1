#pragma once

// The user's saved title templates: a title clip's look (its text style, its position as a fraction
// of the picture, its fades and whether it types on) saved as a ".kdtitle" JSON file in the templates
// folder, listed after the built-in titles under "Saved".
//
// The files are outside input (they may be shared or downloaded): only regular files named
// "*.kdtitle" (exact suffix) of at most 1 MiB are read, at most 1000 of them; positions are clamped
// to -10..10 and the words cut to 10,000 characters. Files are removed and overwritten by the path
// they were loaded from, never by a path rebuilt from a name.
//
// Records keep their addresses while the store lives: a reload retires the old records instead of
// freeing them, so a pointer from find() or kd::findTitleStyle stays readable after `changed`.
//
// Thread: GUI thread. Failures are reported by an empty id or false, with a translated text.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "render/titles/title_catalogue.h"

namespace kd {

struct Clip;

class TitleTemplateStore : public QObject {
  Q_OBJECT
 public:
  // folder: where the ".kdtitle" files live (created on the first save). Loads the folder (without
  // emitting `changed`) and becomes the process-wide instance.
  explicit TitleTemplateStore(const QString& folder, QObject* parent = nullptr);
  ~TitleTemplateStore() override;

  // The registered store while it exists, else null.
  static TitleTemplateStore* instance();
  // Makes the store the process-wide instance (null clears it).
  static void setInstance(TitleTemplateStore* store);
  // The default folder: "presets/titles" in the application data folder.
  static QString defaultFolder();
  const QString& folder() const { return folder_; }

  // The saved templates in load order (file name order).
  const std::vector<const TitleTemplate*>& templates() const { return list_; }
  // The first template with exactly that id; null when none.
  const TitleTemplate* find(const QString& id) const;
  // The file a loaded template came from; empty for an id that is not loaded.
  QString loadedPath(const QString& id) const;
  // The folder joined with id + ".kdtitle".
  QString templatePath(const QString& id) const;

  // Reads the folder again; does not emit `changed`.
  void reload();
  // Deletes the saved template's file (ids "user-" followed by [a-z0-9-] only) and reloads; false
  // when the id is not such an id, is not loaded or the file cannot be deleted.
  bool remove(const QString& id);

  // Saves the clip's look under the trimmed name; the id ("user-" + slug, with "-2", "-3"... when a
  // template of another name or a file that did not load holds it), or empty with the reason:
  // "Give the template a name.", "Only title clips can be saved as title templates.",
  // "Could not save the template to %1.". width and height: the sequence's picture in pixels.
  QString saveFromClip(const QString& name, const Clip& clip, int width, int height, QString* error);

  // "user-" + the name in lower case with every run of characters outside a-z and 0-9 made one "-",
  // the slug cut to 60 characters (it may begin or end with "-").
  static QString templateId(const QString& name);

 Q_SIGNALS:
  void changed();

 private:
  struct Loaded {
    const TitleTemplate* record = nullptr;
    QString path;
  };

  QString folder_;
  std::vector<Loaded> loaded_;
  std::vector<const TitleTemplate*> list_;
  // Every record made while the store lives; never shrinks, and an unchanged file keeps its record.
  std::vector<std::unique_ptr<TitleTemplate>> records_;
};

}  // namespace kd
