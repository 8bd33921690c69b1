#pragma once

// Small timelines for the editor widget tests: one document with a video track of media clips, a
// playback controller, and helpers for undo labels, outside edits and test pictures.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "playback/playback_controller.h"

namespace kd::test {

struct EditorsFixture {
  std::unique_ptr<ProjectDocument> document;
  std::unique_ptr<PlaybackController> playback;
  QString media;               // a 60 s video with a frame rate
  QStringList clips;           // on V1, in order
  QString videoTrack, audioTrack;

  // Clips of the given lengths on V1 from frame 0, touching unless gaps says where one starts later
  // (gaps[i]: frames of space before clip i).
  explicit EditorsFixture(std::vector<qint64> lengths, FrameRate rate = {30, 1}, std::vector<qint64> gaps = {});
  ~EditorsFixture();

  ProjectDocument& doc() { return *document; }
  const Clip& clip(const QString& id) const;
  const Clip& clip(int index) const { return clip(clips[index]); }
  // Changes a clip as an outside edit (an AI tool) would: its own undo step.
  void change(const QString& id, const std::function<void(Clip&)>& fn);
  void setLocked(bool locked);
  QString lastStep() const { return document->history().undoText(); }
  int steps() const { return document->history().index(); }
  void undo() { document->undo(); }
  void redo() { document->redo(); }
};

// Saves a grab of the widget under the test binary folder; the path.
QString saveArtefact(QWidget* widget, const QString& name);

// A track with those (frame, value) keys.
inline KeyframeTrack trackOf(std::vector<std::pair<qint64, double>> keys) {
  KeyframeTrack t;
  for (auto [f, v] : keys) t.setKey(f, v);
  return t;
}

}  // namespace kd::test
