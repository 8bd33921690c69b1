/*
 * Puts a project with a known length and known markers into a document, and makes small media
 * files with ffmpeg in the scratch folder. The media functions reuse a file that is already there
 * and return an empty path if there is none after the run.
 */
#include "publish/ui/publish_ui_fixtures.h"

#include <QDir>
#include <QFileInfo>

#include "model/document/project_document.h"
#include "model/project.h"
#include "support/test_support.h"

namespace kd::test {

void setUpChapterProject(ProjectDocument& document, const std::vector<std::pair<qint64, QString>>& markers,
                         qint64 inPoint, bool useInOut) {
  Project project = makeNewProject();
  // Gives the sequence its length, 3000 / 30 = 100 s, without a media file behind it.
  Clip placeholder;
  placeholder.id = QStringLiteral("v");
  placeholder.duration = 3000;
  project.sequence.videoTracks.at(0).clips.push_back(placeholder);
  int n = 0;
  for (const auto& [frame, name] : markers) {
    Marker marker;
    // The ids count up from m0, so markers with the same name or frame stay distinct.
    marker.id = QStringLiteral("m%1").arg(n++);
    marker.frame = frame;
    marker.name = name;
    project.sequence.markers.push_back(marker);
  }
  project.sequence.inPoint = inPoint;
  project.exportSettings.useInOutRange = useInOut;
  document.replaceProject(project, QString());
}

std::vector<std::pair<qint64, QString>> threeMarkers() {
  return {{900, QStringLiteral("A")}, {1350, QStringLiteral("B")}, {2250, QStringLiteral("C")}};
}

QString videoClip(const QString& name, int width, int height, double seconds, int rate) {
  const QString out = QDir(scratchDir()).filePath(name);
  QDir().mkpath(QFileInfo(out).absolutePath());
  // Only the name is compared: another size or length under a name already used returns the first
  // file, so each variant needs its own name.
  if (!QFileInfo::exists(out))
    runFfmpeg({"-f", "lavfi", "-i",
               QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(rate).arg(seconds),
               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", out});
  return QFileInfo::exists(out) ? out : QString();
}

QString audioOnlyClip() {
  const QString out = QDir(scratchDir()).filePath(QStringLiteral("tone-only.mp4"));
  if (!QFileInfo::exists(out))
    runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-c:a", "aac", out});
  return QFileInfo::exists(out) ? out : QString();
}

}  // namespace kd::test
