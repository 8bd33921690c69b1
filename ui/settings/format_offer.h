#pragma once

// The banner above the viewer that offers the first video's format to a new project: when the first
// video put on the timeline of a 1920 x 1080, 30 fps sequence has another aspect or frame rate, it
// says so and offers "Make the Project %1" (one undo step "Change Project Format") or "Keep %1". It
// shows at most once for a first video: removing every video clip and adding another arms it again.
// Inside a compound clip it does nothing.
//
// suggestProjectFormat is the widget-free rule behind the offer. Thread: GUI thread only.

#include <QFrame>
#include <QSize>
#include <QString>

#include "model/frame_rate.h"

class QLabel;
class QPushButton;

namespace kd {

class ProjectDocument;
struct MediaInfo;
struct Sequence;

// A picture size in pixels and a frame rate.
struct ProjectFormat {
  QSize size;
  FrameRate rate;
};

// The format proposed for a video: its aspect (a preset's exact size where one is within 0.01) at a
// short side no larger than the video's or the sequence's, and its rate snapped to a standard rate
// within 2 % when it is more than 5 % off the sequence's. What does not differ stays the sequence's,
// as does everything for a video without a picture size.
ProjectFormat suggestProjectFormat(const MediaInfo& video, const Sequence& sequence);

class FormatOffer : public QFrame {
  Q_OBJECT
 public:
  // document: not owned, outlives the banner. Starts hidden.
  FormatOffer(ProjectDocument* document, QWidget* parent = nullptr);
  ~FormatOffer() override;

  // "9:16 at 60 fps" with both flags, the aspect name with showAspect alone, else the rate's text.
  static QString formatText(QSize size, const FrameRate& rate, bool showAspect, bool showRate);

  // Takes the offer (what "Make the Project %1" does): hides the banner and changes the format.
  void accept();

 Q_SIGNALS:
  // The offer was taken and the sequence changed.
  void formatChanged();

 private:
  void refresh();
  // Hides the banner and sets the flag from the sequence (a new project, back at the top level).
  void rearm();

  ProjectDocument* document_;
  QLabel* message_ = nullptr;
  QPushButton* offerButton_ = nullptr;
  QPushButton* keepButton_ = nullptr;
  bool firstVideoSeen_ = false;
  ProjectFormat shownFormat_{QSize(-1, -1), FrameRate{30, 1}};
  ProjectFormat proposed_{QSize(-1, -1), FrameRate{30, 1}};
};

}  // namespace kd
