/*
 * Builds the media items, projects and read contexts the AI tool tests start from, out of plain
 * metadata: the path under /media is made up, so a test that decodes sound has to put a real one
 * in its place.
 */
#include "tool_fixture.h"

#include "model/ops/place_media.h"

namespace kd::test {

MediaItem interviewItem(const QString& name) {
  MediaItem item;
  item.id = QStringLiteral("media-") + name;
  item.name = name;
  item.path = QStringLiteral("/media/") + name;
  item.info.type = MediaType::Video;
  // Microseconds: 10 s, or 300 frames at 30/1.
  item.info.durationUs = 10'000'000;
  item.info.hasVideo = true;
  item.info.hasAudio = true;
  item.info.width = 1920;
  item.info.height = 1080;
  item.info.frameRate = FrameRate{30, 1};
  return item;
}

Project projectWithClip() {
  Project project = makeNewProject();
  project.media.push_back(interviewItem(QStringLiteral("clip.mp4")));
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  return project;
}

ai::ToolContext readContext(const Project& project) {
  ai::ToolContext context;
  context.project = std::make_shared<const Project>(project);
  return context;
}

}  // namespace kd::test
