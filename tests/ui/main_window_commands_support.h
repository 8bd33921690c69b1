#pragma once

// Helpers of the timeline-command tests: media items and clips made by hand, a sequence put in place
// without leaving an undo step, and what the status bar shows with its display time.

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd::test {

// The File menu's entry of that object name, or null.
inline QAction* fileMenuEntry(MainWindow& window, const QString& id) {
  for (QMenuBar* bar : window.findChildren<QMenuBar*>())
    for (QAction* top : bar->actions()) {
      if (!top->menu() || top->text().remove('&') != "File") continue;
      for (QAction* entry : top->menu()->actions())
        if (entry->objectName() == id) return entry;
    }
  return nullptr;
}

// A video file with sound: w x h, `seconds` long, 30 fps.
inline MediaItem videoItem(const QString& id, int width = 1920, int height = 1080, double seconds = 20) {
  MediaItem item;
  item.id = id;
  item.name = id + QStringLiteral(".mp4");
  item.path = QStringLiteral("/media/") + item.name;
  item.info.type = MediaType::Video;
  item.info.durationUs = qint64(seconds * 1e6);
  item.info.hasVideo = true;
  item.info.hasAudio = true;
  item.info.width = width;
  item.info.height = height;
  item.info.frameRate = FrameRate{30, 1};
  return item;
}

// A media item of a real file, probed as the import does.
inline MediaItem probed(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  item.info = probeMedia(path).info;
  return item;
}

inline Clip mediaClip(const QString& mediaId, qint64 start, qint64 duration, const QString& linkId = {}) {
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Media;
  clip.mediaId = mediaId;
  clip.name = mediaId;
  clip.linkId = linkId;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// Puts the clips on the tracks (creating tracks up to the index) as one step, then forgets the
// history, so that the test sees only the steps of the command under test.
struct Placed {
  int kind;  // 0 video, 1 audio
  int track;
  Clip clip;
};
inline void placeClips(ProjectDocument* document, const std::vector<Placed>& clips,
                       const std::vector<MediaItem>& media = {}) {
  Project project = document->project();
  for (const MediaItem& item : media) project.media.push_back(item);
  for (const Placed& placed : clips) {
    std::vector<Track>& tracks = placed.kind == 0 ? project.sequence.videoTracks : project.sequence.audioTracks;
    while (int(tracks.size()) <= placed.track) project.sequence.addTrack(placed.kind);
    tracks[size_t(placed.track)].clips.push_back(placed.clip);
  }
  document->replaceProject(project, QString());
}

inline QString statusText(MainWindow& window) {
  return window.statusBar()->currentMessage();
}

// The display time of the shown status message in ms; 0 when it stays until replaced.
inline int statusTimeMs(MainWindow& window) {
  for (QTimer* timer : window.statusBar()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
    if (timer->isActive()) return timer->interval();
  return 0;
}

inline int steps(MainWindow& window) {
  return window.document()->history().index();
}

}  // namespace kd::test
