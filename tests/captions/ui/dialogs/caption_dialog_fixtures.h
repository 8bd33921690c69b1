#pragma once

// Projects and models for the caption dialog tests: a sequence of a size with silent clips, a
// verified test model installed in the models folder, and finding the dialog's widgets by name.

#include <QByteArray>
#include <QString>

#include "model/project.h"

namespace kd::test {

// An audio clip without media (silent) at [start, start + duration) on A1.
Clip silentClip(const QString& id, qint64 start, qint64 duration);
// A project of that picture size at 30 fps with one audio track holding the given clips.
Project captionProject(int width, int height, std::vector<Clip> clips = {});

// Makes a 1 KiB test model row the only one and writes its file to the models folder; removes it
// again with the object.
class InstalledTestModel {
 public:
  InstalledTestModel();
  ~InstalledTestModel();
  QString path;
  QByteArray body;
};

// A one-row table ("test", 1 MB) with that address, digest and size, and no file installed.
void useDownloadableModel(const QString& address, const QByteArray& sha256, qint64 bytes);
void restoreModels();

}  // namespace kd::test
