#pragma once

// The clip inspector's speed pages: the speed page of a moving clip (or the freeze-frame page of a
// clip whose speed is 0 or less) and the speed-ramp page. So far empty pages: their editors come with
// the speed editors; their slow-motion, hold-length, reverse and keep-pitch changes go through the
// edit functions of speed_edits.h.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>

namespace kd {

class PlaybackController;
class ProjectDocument;

class SpeedPanel : public QWidget {
  Q_OBJECT
 public:
  SpeedPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId, QWidget* parent);
  // Shows the clip's speed, direction, pitch and freeze settings again.
  void refresh();

 private:
  ProjectDocument* document_;
  PlaybackController* playback_;
  QString clipId_;
};

class SpeedRampPanel : public QWidget {
  Q_OBJECT
 public:
  SpeedRampPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId, QWidget* parent);
  // Shows the clip's speed curve and preset choice again.
  void refresh();

 private:
  ProjectDocument* document_;
  PlaybackController* playback_;
  QString clipId_;
};

}  // namespace kd
