#pragma once

// The user's saved title templates: a title clip's look (its text style, its position as a fraction
// of the picture, its fades and whether it types on) saved as a ".kdtitle" file in the templates
// folder. Listing and the Titles library come with the titles subsystem; so far the store saves.
//
// Thread: GUI thread. Failures are reported by an empty id and a translated text.

#include <QObject>
#include <QString>

namespace kd {

struct Clip;

class TitleTemplateStore : public QObject {
  Q_OBJECT
 public:
  // folder: where the ".kdtitle" files live (created when missing). The store becomes the process-wide
  // instance until it is destroyed.
  explicit TitleTemplateStore(const QString& folder, QObject* parent = nullptr);
  ~TitleTemplateStore() override;

  // The process-wide store while one exists, else null.
  static TitleTemplateStore* instance();
  // The default folder: "title-templates" in the application data folder.
  static QString defaultFolder();
  const QString& folder() const { return folder_; }

  // Saves the clip's look under the trimmed name as "user-" + slug; the new id, or empty with the
  // reason: "Give the template a name.", "Only title clips can be saved as title templates.",
  // "Could not save the template to %1.".
  QString saveFromClip(const QString& name, const Clip& clip, int width, int height, QString* error);

  // "user-" + the name in lower case, every run of characters outside a-z and 0-9 made one "-", at
  // most 60 characters, no "-" at either end.
  static QString templateId(const QString& name);

 Q_SIGNALS:
  void changed();

 private:
  QString folder_;
};

}  // namespace kd
