#pragma once

// The first-video tour: eight steps in the real window on the user's own project (bring in a clip,
// put it on the timeline, watch it, cut it, add a title, give it one's own words, add an effect, find
// the export), then a before-and-after compare and an end card. The user does every step; the tour
// points, explains, watches the project and moves on when the project shows the step was done.
//
// Thread: GUI thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "ui/tutorial/tour_model.h"

class QAction;
class QWidget;

namespace kd {

class LibraryPanel;
class PlaybackController;
class ProjectDocument;
class TimelineView;
class TutorialBubble;
class TutorialCard;
class TutorialOverlay;
struct SpotlightSpec;

struct TutorialContext {
  QWidget* window = nullptr;  // parent of overlay, bubble and card; every rectangle is in its coordinates
  ProjectDocument* document = nullptr;
  PlaybackController* playback = nullptr;
  LibraryPanel* library = nullptr;
  TimelineView* timeline = nullptr;
  QAction* exportAction = nullptr;  // "file.export"; null when there is none
};

enum class TutorialState : qint32 { Idle = 0, Offer = 1, Step = 2, Compare = 3, End = 4 };

// The chapter names of the card's progress strip, one per step.
QStringList tourChapterNames();

class Tutorial : public QObject {
  Q_OBJECT
 public:
  Tutorial(const TutorialContext& context, QObject* parent);

  void offer();
  void start();
  void showStep(int n);
  void checkStep();
  void skipStep();
  void stop();
  void endPreview();
  void showEndCard();
  void showCompare(bool before);
  void placeCard();
  void updateSpotlight();
  // The spotlight without its empty holes, and the step's bubble beside what it points at (the ring,
  // else the outline), clear of the holes.
  void showStepSpotlight(SpotlightSpec& spec);

  TutorialState state() const { return state_; }
  int step() const { return step_; }
  TutorialOverlay* overlay() const { return overlay_; }
  TutorialBubble* bubble() const { return bubble_; }
  TutorialCard* card() const { return card_; }

 Q_SIGNALS:
  void finished();

 private:
  void goToCompare();
  void afterStep6();
  void onPlaying(bool playing);
  void onStepTimer();
  void onWordsChanged(const QString& words);
  void onWordsConfirmed(const QString& words);
  void onPrimary();
  void onSecondary();
  void showCard();
  bool hasMediaClip() const;
  QRect rectOf(const QWidget* widget) const;

  TutorialContext context_;
  TutorialOverlay* overlay_ = nullptr;
  TutorialBubble* bubble_ = nullptr;
  TutorialCard* card_ = nullptr;
  QTimer followTimer_;
  QTimer stepTimer_;
  TutorialState state_ = TutorialState::Idle;
  bool freshStep_ = false;
  bool busy_ = false;
  bool previewActive_ = false;
  bool showingBefore_ = false;
  int step_ = 0;
  TourTally baseline_;
  bool played_ = false;
  bool exportTriggered_ = false;
  bool wordsConfirmed_ = false;
};

}  // namespace kd
