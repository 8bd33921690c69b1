// Writes a project folder for the end-to-end tests of the AI connection: the media file given,
// probed, placed linked on V1 and A1 at frame 0 of a 1920x1080 30/1 sequence.
//   fixture_project <project folder> <media file>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "media/file_fingerprint.h"
#include "media/media_probe.h"
#include "model/io/project_file.h"
#include "model/new_id.h"
#include "model/ops/place_media.h"
#include "model/project.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: fixture_project <project folder> <media file>\n");
    return 2;
  }
  const QString media = QFileInfo(arguments.at(2)).absoluteFilePath();
  const kd::ProbeResult probe = kd::probeMedia(media);
  if (!probe.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(probe.error));
    return 1;
  }
  kd::Project project = kd::makeNewProject();
  kd::MediaItem item;
  item.id = kd::newId();
  item.name = QFileInfo(media).fileName();
  item.path = media;
  item.info = probe.info;
  item.fingerprint = kd::fileFingerprint(media);  // as an import sets it: the bin's poster is kept under it
  project.media.push_back(item);
  QString error;
  if (kd::ops::placeMedia(project.sequence, item, 0, 0, 0, &error).isEmpty() ||
      !kd::saveProjectFile(project, kd::projectFilePath(arguments.at(1)), &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
