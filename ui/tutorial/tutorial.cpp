/*
 * Runs the guided tour as a small state machine: an offer card, eight steps with a spotlight and a
 * bubble, a before and after comparison, and an end card. Document and playback signals, the step
 * timer and the bubble all lead to checkStep, which compares the project with the baseline
 * showStep took and moves on. While a step or card is up, a repeating timer recomputes the
 * spotlight and positions from the live layout. Handlers test the state first, so signals arriving
 * outside their step do nothing.
 */
#include "ui/tutorial/tutorial.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QToolButton>
#include <memory>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_panel.h"
#include "ui/timeline/timeline_view.h"
#include "ui/tutorial/tour_geometry.h"
#include "ui/tutorial/tutorial_bubble.h"
#include "ui/tutorial/tutorial_overlay.h"

namespace kd {
namespace {

constexpr int kSteps = 8;
// The first of these is how often spotlight and card positions are recomputed, the second how long
// the video plays before the watch step counts as done. kDragReach is how many pixels right of the
// lane's start a drag line ends.
constexpr int kFollowMs = 200;
constexpr int kWatchMs = 2500;
constexpr int kDragReach = 56;

// page is the id of the library page to open and keys the object name of the action whose shortcut
// is shown; either is null where the step has none.
struct StepText {
  const char* title;
  const char* text;
  const char* page;
  const char* keys;
};

// The step texts; translated where they are shown.
const StepText kStepTexts[kSteps] = {
    {QT_TRANSLATE_NOOP("kd", "Bring in your footage"),
     QT_TRANSLATE_NOOP("kd", "Click Import. A sample clip is ready for this tour, and you can just as well take a "
                             "video of your own."),
     "media", nullptr},
    {QT_TRANSLATE_NOOP("kd", "Put it on the timeline"),
     QT_TRANSLATE_NOOP("kd", "Drag the clip down onto the track. The timeline is where your video is put together."),
     "media", nullptr},
    {QT_TRANSLATE_NOOP("kd", "Watch it"),
     QT_TRANSLATE_NOOP("kd", "Press the play button. The tour stops the video after a moment, so that you can cut it "
                             "there."),
     nullptr, "play.toggle"},
    {QT_TRANSLATE_NOOP("kd", "Make a cut"),
     QT_TRANSLATE_NOOP("kd", "The playhead stands in the middle of your clip. Click the lit button, or the scissors on "
                             "the playhead, to divide the clip there."),
     nullptr, "timeline.split"},
    {QT_TRANSLATE_NOOP("kd", "Add a title"), QT_TRANSLATE_NOOP("kd", "Drag this title onto the track above your clip."),
     "titles", nullptr},
    {QT_TRANSLATE_NOOP("kd", "What should it say?"),
     QT_TRANSLATE_NOOP("kd", "Type your own words. The title in the picture changes while you type. Later you change "
                             "them on the right, in the inspector."),
     nullptr, nullptr},
    {QT_TRANSLATE_NOOP("kd", "Add an effect"),
     QT_TRANSLATE_NOOP("kd", "Drag the effect \"%1\" onto your clip. The picture breaks up in digital bursts."),
     "effects", nullptr},
    {QT_TRANSLATE_NOOP("kd", "Export your video"),
     QT_TRANSLATE_NOOP("kd", "Export turns the timeline into a video file that you can share."), nullptr, nullptr},
};

// Keeps the end of a drag line visibly inside the timeline. With a rectangle from 100 to 899
// across, x 50 becomes 120 and x 895 becomes 879; the bottom margin is 12 instead of 20.
QPoint clampInto(QPoint p, const QRect& r) {
  const int x = p.x() < r.left() + 20 ? r.left() + 20 : std::min(p.x(), r.right() - 20);
  const int y = p.y() < r.top() + 20 ? r.top() + 20 : std::min(p.y(), r.bottom() - 12);
  return {x, y};
}

// The timeline's Split button when one is shown; null otherwise.
QToolButton* shownSplitButton(QWidget* window) {
  for (QToolButton* button : window->findChildren<QToolButton*>()) {
    // The button is recognised by its action's object name, and one that is hidden or clipped away
    // is passed over.
    if (button->defaultAction() && button->defaultAction()->objectName() == QLatin1String("timeline.split") &&
        !tourWidgetRect(button, window, 2).isNull())
      return button;
  }
  return nullptr;
}

// The Glitch card on the effects page to drag from, else the page's first card.
QRect glitchCardRect(QWidget* page, QWidget* window) {
  QRect source;
  if (auto* browser = qobject_cast<EffectsBrowser*>(page)) {
    const QModelIndex glitch = browser->indexOfEffect(QStringLiteral("glitch"));
    for (auto* view : browser->findChildren<QAbstractItemView*>()) {
      // An index is meaningful only to views on its own model, so the other lists on the page are
      // skipped.
      if (glitch.isValid() && view->model() == glitch.model()) source = tourItemRect(view, glitch, window);
    }
  }
  if (!source.isValid()) source = tourFirstCardRect(page, window);
  return source;
}

// Where the effect goes: the middle of the clip's lane when enough of it shows (the lane then the
// spec's drop zone), else the middle of the timeline.
QPoint effectDropPoint(TimelineView* timeline, const Clip* clip, const QRect& timelineRect, QWidget* window,
                       SpotlightSpec& spec) {
  QPoint point((timelineRect.left() + timelineRect.right()) / 2, (timelineRect.top() + timelineRect.bottom()) / 2);
  if (clip && timeline) {
    QWidget* port = timeline->viewport();
    const QPoint startEdge = port->mapTo(window, timeline->clipEdgePoint(clip->id, true)) - QPoint(2, 0);
    const QPoint endEdge = port->mapTo(window, timeline->clipEdgePoint(clip->id, false)) + QPoint(2, 0);
    // The edge points are taken as the lane's vertical middle, and the zone reaches half a track
    // height less 3 pixels to either side. It is then cut to the visible timeline, and under 9
    // pixels of width it is not used.
    const int half = timeline->trackHeight() / 2 - 3;
    const QRect lane =
        QRect(QPoint(startEdge.x(), startEdge.y() - half), QPoint(endEdge.x(), endEdge.y() + half)) & timelineRect;
    if (lane.isValid() && lane.width() >= 9) {
      spec.dropZone = lane;
      point = QPoint((lane.left() + lane.right()) / 2, (lane.top() + lane.bottom()) / 2);
    }
  }
  return point;
}

}  // namespace

// One name per step, in step order, so the list must change together with kSteps and kStepTexts.
QStringList tourChapterNames() {
  return {kd::tr("Bring in"), kd::tr("Arrange"), kd::tr("Watch"), kd::tr("Cut"),
          kd::tr("Title"),    kd::tr("Words"),   kd::tr("Effect"), kd::tr("Share")};
}

Tutorial::Tutorial(const TutorialContext& context, QObject* parent) : QObject(parent), context_(context) {
  followTimer_.setInterval(kFollowMs);
  stepTimer_.setSingleShot(true);
  stepTimer_.setInterval(kWatchMs);
  // Overlay, bubble and card are children of the main window, so they share the coordinates that
  // the geometry functions return.
  overlay_ = new TutorialOverlay(context_.window);
  bubble_ = new TutorialBubble(context_.window);
  card_ = new TutorialCard(context_.window);

  connect(bubble_, &TutorialBubble::endRequested, this, &Tutorial::stop);
  connect(bubble_, &TutorialBubble::skipStepRequested, this, &Tutorial::skipStep);
  connect(card_, &TutorialCard::primaryClicked, this, &Tutorial::onPrimary);
  connect(card_, &TutorialCard::secondaryClicked, this, &Tutorial::onSecondary);
  connect(context_.document, &ProjectDocument::sequenceChanged, this, &Tutorial::checkStep);
  connect(context_.document, &ProjectDocument::mediaChanged, this, &Tutorial::checkStep);
  connect(context_.document, &ProjectDocument::projectReset, this, &Tutorial::checkStep);
  connect(context_.playback, &PlaybackController::playingChanged, this, &Tutorial::onPlaying);
  connect(&stepTimer_, &QTimer::timeout, this, &Tutorial::onStepTimer);
  connect(bubble_, &TutorialBubble::wordsChanged, this, &Tutorial::onWordsChanged);
  connect(bubble_, &TutorialBubble::wordsConfirmed, this, &Tutorial::onWordsConfirmed);
  // The context may come without an export action; step 7 can then be left only by skipping it or
  // ending the tour.
  if (context_.exportAction) {
    connect(context_.exportAction, &QAction::triggered, this, [this] {
      // Exports started outside a step are not recorded, and showStep clears the flag, so the
      // export must happen after a step is shown.
      if (state_ != TutorialState::Step) return;
      exportTriggered_ = true;
      checkStep();
    });
  }
  // Polling covers resizing, scrolling and panel changes alike without a connection to each widget
  // involved.
  connect(&followTimer_, &QTimer::timeout, this, [this] {
    if (state_ == TutorialState::Step) {
      updateSpotlight();
    } else {
      placeCard();
    }
  });
}

void Tutorial::offer() {
  state_ = TutorialState::Offer;
  bubble_->hide();
  // The tour can be offered again while the comparison is playing, so its preview is ended first.
  endPreview();
  card_->setContent(kd::tr("Your first video, step by step"),
                    kd::tr("This tour takes you through Kadrelino in eight steps, about two minutes. You do every "
                           "step yourself in the real program, and a sample clip is ready for it."),
                    kd::tr("Start the tour"), kd::tr("Not now"), tourChapterNames(), 0);
  showCard();
}

void Tutorial::showCard() {
  overlay_->show();
  card_->show();
  placeCard();
  // The overlay goes up before the card; the other way round it would cover the card's buttons.
  overlay_->raise();
  card_->raise();
  followTimer_.start();
}

void Tutorial::start() {
  endPreview();
  state_ = TutorialState::Step;
  card_->hide();
  // Work already in the project is not asked for again: with media but no clip the tour begins at
  // step 1, with a clip on the timeline at step 2.
  showStep(tourTally(context_.document->project()).firstStep());
  overlay_->show();
  bubble_->show();
  overlay_->raise();
  bubble_->raise();
  followTimer_.start();
}

// Prepares the program for step n and resets what completion is measured against. step_ is set
// before playback is touched, so a playingChanged caused by the pauses below no longer counts for
// the watch step.
void Tutorial::showStep(int n) {
  const Sequence& sequence = context_.document->sequence();
  const Clip* title = n == 5 ? latestTitleClip(sequence) : nullptr;
  if (n == 5 && !title) n = 6;  // nothing to give words to
  step_ = n;
  // Taken afresh for each step, so what earlier steps added does not complete this one.
  baseline_ = tourTally(context_.document->project());
  played_ = exportTriggered_ = wordsConfirmed_ = false;
  stepTimer_.stop();
  bubble_->hideWords();

  PlaybackController* playback = context_.playback;
  const StepText& texts = kStepTexts[n];
  if (texts.page && context_.library) context_.library->showPage(QString::fromLatin1(texts.page));
  if (n == 3) {
    if (playback->playing) playback->pause();
    // The cut is made at the playhead, so it is put inside a media clip first. No seek happens
    // when it already stands well or when there is no media clip, which tourCutFrame reports as
    // -1.
    const qint64 cut = tourCutFrame(context_.document->sequence(), playback->currentFrame);
    if (cut >= 0 && cut != playback->currentFrame) playback->seek(cut);
    if (context_.timeline) context_.timeline->ensurePlayheadVisible();
  } else if (n == 5) {
    // The title is selected and the playhead put at its middle, so the frame shown lies within the
    // title while its words are being typed.
    context_.document->setSelection({title->id});
    if (playback->playing) playback->pause();
    playback->seek(title->start + title->duration / 2);
  } else if (n == 6 && context_.library) {
    if (auto* browser = qobject_cast<EffectsBrowser*>(context_.library->pageById(QStringLiteral("effects")))) {
      // A search left in the field would hide the card this step points at.
      browser->searchField()->clear();
      browser->selectCategory(QStringLiteral("Glitch"));
      // Looked up after the search and category are set, because those decide what the page lists.
      const QModelIndex glitch = browser->indexOfEffect(QStringLiteral("glitch"));
      if (glitch.isValid()) {
        for (auto* view : browser->findChildren<QAbstractItemView*>()) {
          if (view->model() == glitch.model()) view->scrollTo(glitch, QAbstractItemView::EnsureVisible);
        }
      }
    }
  }

  QStringList keys;
  if (texts.keys) {
    if (auto* action = context_.window->findChild<QAction*>(QString::fromLatin1(texts.keys))) {
      if (!action->shortcut().isEmpty()) {
        // Read from the action, so the hint follows the shortcut it has now; a text such as Ctrl+B
        // becomes the two keys Ctrl and B.
        keys = action->shortcut().toString(QKeySequence::NativeText).split(QLatin1Char('+'), Qt::SkipEmptyParts);
      }
    }
  }
  QString text = kd::tr(texts.text);
  if (n == 6) text = text.arg(kd::tr("Glitch"));
  bubble_->setStep(kd::tr(texts.title), text, n + 1, kSteps, keys);
  if (n == 5) bubble_->showWords(title->text.text, kd::tr("Your text"), kd::tr("Use this text"));
  // Lets the next spotlight animate once; the timer's later updates of the same step pass false.
  freshStep_ = true;
  updateSpotlight();
}

// Moves on when the current step's condition holds. It is called for each document change and
// flag, so it must be cheap to call in vain and must not run inside itself.
void Tutorial::checkStep() {
  if (state_ != TutorialState::Step || busy_) return;
  const TourTally now = tourTally(context_.document->project());
  if (!tourStepDone(step_, baseline_, now, played_, exportTriggered_, wordsConfirmed_)) return;
  if (step_ == 4) {
    if (const Clip* title = latestTitleClip(context_.document->sequence())) {
      // Placing the title edits the document, whose change signal is connected to this method.
      // Without the flag the nested call would find step 4 still done and advance a second time.
      busy_ = true;
      // The id is copied because the edit changes the list the clip pointer refers to.
      const QString id = title->id;
      // Changing nothing is fine: the title may already sit over the footage.
      (void)context_.document->edit(kd::tr("Place Title"), [id](Sequence& s) { return placeTourTitle(s, id); });
      busy_ = false;
    }
  }
  // The edit's signals may have ended the tour, and then no further step may be shown.
  if (state_ != TutorialState::Step) return;
  if (step_ == 7) {
    showEndCard();
  } else if (step_ == 6) {
    afterStep6();
  } else {
    showStep(step_ + 1);
  }
}

// Without a media clip there is nothing to compare, so the tour goes straight to the export step.
void Tutorial::afterStep6() {
  if (hasMediaClip()) {
    goToCompare();
  } else {
    showStep(7);
  }
}

bool Tutorial::hasMediaClip() const { return tourTally(context_.document->project()).mediaClipCount > 0; }

void Tutorial::goToCompare() {
  state_ = TutorialState::Compare;
  bubble_->hide();
  overlay_->show();
  card_->show();
  // Marks the preview active and places the card, so the follow timer started below keeps it under
  // the viewer.
  showCompare(false);
  overlay_->raise();
  card_->raise();
  followTimer_.start();
}

// Follows the same path as a completed step but makes no edit: skipping step 4 leaves a title
// where it is, and with no title at all showStep passes over step 5 as well.
void Tutorial::skipStep() {
  if (state_ != TutorialState::Step) return;
  if (step_ == 7) {
    showEndCard();
  } else if (step_ == 6) {
    afterStep6();
  } else {
    showStep(step_ + 1);
  }
}

void Tutorial::stop() {
  if (state_ == TutorialState::Idle) return;
  // Set before anything is torn down, so signals from the pause below are ignored by the handlers
  // and a second call returns at once. finished is emitted last, when all is hidden and the timers
  // stand still.
  state_ = TutorialState::Idle;
  endPreview();
  followTimer_.stop();
  stepTimer_.stop();
  bubble_->hideWords();
  overlay_->hide();
  bubble_->hide();
  card_->hide();
  Q_EMIT finished();
}

void Tutorial::endPreview() {
  if (!previewActive_) return;
  // Cleared first, which makes repeated calls harmless. The viewer goes back to the document's own
  // project, paused at frame 0.
  previewActive_ = showingBefore_ = false;
  context_.playback->pause();
  context_.playback->clearPreviewProject();
  context_.playback->seek(0);
  context_.playback->refresh();
}

void Tutorial::showEndCard() {
  state_ = TutorialState::End;
  bubble_->hide();
  card_->setContent(kd::tr("That was the whole round"),
                    kd::tr("You brought in a clip, cut it, gave it a title with your own words and an effect, and "
                           "found the export. You can start this tour again any time under Help."),
                    kd::tr("Done"), QString(), tourChapterNames(), kSteps);
  showCard();
}

void Tutorial::showCompare(bool before) {
  // True for both views, although only the earlier one sets a preview project: it also tells
  // placeCard to sit under the viewer and endPreview to stop the playback.
  previewActive_ = true;
  showingBefore_ = before;
  if (before) {
    card_->setContent(kd::tr("This is how it began"),
                      kd::tr("The clip as you brought it in, with your cut only. Switch back to see what the title "
                             "and the effect made of it."),
                      kd::tr("On to the export"), kd::tr("Show after"), tourChapterNames(), 7);
  } else {
    card_->setContent(kd::tr("This is your video now"),
                      kd::tr("It plays above with your cut, your title and your effect. Have a look, then the last "
                             "step makes a video file of it."),
                      kd::tr("On to the export"), kd::tr("Show before"), tourChapterNames(), 7);
  }
  PlaybackController* playback = context_.playback;
  playback->pause();
  if (before) {
    // The stripped project is a separate copy handed to the player, so the document itself is not
    // edited for the comparison.
    playback->setPreviewProject(std::make_shared<const Project>(tourBeforeProject(context_.document->project())));
  } else {
    playback->clearPreviewProject();
  }
  // Both views start at frame 0, so switching compares the same stretch of video.
  playback->seek(0);
  playback->play();
  placeCard();
}

void Tutorial::onPlaying(bool playing) {
  if (state_ != TutorialState::Step || step_ != 2) return;
  if (playing) {
    // Playback has to last 2.5 seconds, or be stopped by the user before that; either way the step
    // counts as watched.
    stepTimer_.start();
  } else if (stepTimer_.isActive()) {
    stepTimer_.stop();
    played_ = true;
    checkStep();
  }
}

void Tutorial::onStepTimer() {
  if (state_ != TutorialState::Step || step_ != 2) return;
  stepTimer_.stop();
  // Completing the step leads to showStep(3), which pauses the video and sets the playhead for the
  // cut.
  played_ = true;
  checkStep();
}

void Tutorial::onWordsChanged(const QString& words) {
  if (state_ != TutorialState::Step || step_ != 5) return;
  const Clip* title = latestTitleClip(context_.document->sequence());
  // Unchanged words make no edit, which also lets onWordsConfirmed pass its text through here
  // without adding one.
  if (!title || title->text.text == words) return;
  // Only the id goes into the edit, which finds the clip again by it. The change signal reaches
  // checkStep, but the step stays open until the words are confirmed.
  const QString id = title->id;
  (void)context_.document->edit(
      kd::tr("Content"), [id, words](Sequence& s) { return setTitleText(s, id, words); }, QStringLiteral("text:") + id);
}

void Tutorial::onWordsConfirmed(const QString& words) {
  if (state_ != TutorialState::Step || step_ != 5) return;
  // The final words are written before the check, because step 5 is done only when the title texts
  // differ from the baseline. Confirming the old text leaves the step open.
  onWordsChanged(words);
  wordsConfirmed_ = true;
  checkStep();
}

void Tutorial::onPrimary() {
  switch (state_) {
    case TutorialState::Offer:
      start();
      break;
    case TutorialState::Compare:
      // The preview ends before the export step is shown, so the viewer has the full project back
      // by then.
      endPreview();
      state_ = TutorialState::Step;
      card_->hide();
      showStep(7);
      bubble_->show();
      bubble_->raise();
      break;
    case TutorialState::End:
      stop();
      break;
    default:
      break;
  }
}

void Tutorial::onSecondary() {
  if (state_ == TutorialState::Offer) {
    stop();
  } else if (state_ == TutorialState::Compare) {
    // Switches between the two views; each switch starts playback over from the beginning.
    showCompare(!showingBefore_);
  }
}

QRect Tutorial::rectOf(const QWidget* widget) const { return tourWidgetRect(widget, context_.window, 0); }

// Builds the whole spotlight anew from the current layout, on showing a step and on each timer
// tick. A target that cannot be found gives a null rectangle or no ring, so the step still works
// with the rest.
void Tutorial::updateSpotlight() {
  if (state_ != TutorialState::Step) return;
  QWidget* window = context_.window;
  const QRect timelineRect = rectOf(context_.timeline);
  const QRect libraryRect = rectOf(context_.library);
  const Sequence& sequence = context_.document->sequence();
  const QString clipId = tourClipAt(sequence, context_.playback->currentFrame);
  const Clip* clip = clipId.isEmpty() ? nullptr : sequence.findClip(clipId);
  auto named = [window](const char* name) { return window->findChild<QWidget*>(QString::fromLatin1(name)); };
  auto lanePoint = [this, window](int index, qint64 frame) -> QPoint {
    if (!context_.timeline) return {};
    const QPoint p = context_.timeline->lanePoint(0, index, frame);
    // Null stands for no such lane. Once a caller has added its offset the point is no longer
    // null, so that test has to come before the addition; clampInto then brings it into the
    // timeline.
    if (p.isNull()) return {};
    return context_.timeline->viewport()->mapTo(window, p);
  };

  SpotlightSpec spec;
  auto dragRule = [&](const QRect& source, QPoint point, int kind) {
    spec.holes.append(libraryRect);
    spec.holes.append(timelineRect);
    spec.dragKind = kind;
    // The line is drawn only when both ends show; the two holes are added regardless.
    if (source.isValid() && timelineRect.isValid()) {
      spec.outline = source;
      spec.drag = QLine((source.left() + source.right()) / 2, (source.top() + source.bottom()) / 2,
                        clampInto(point, timelineRect).x(), clampInto(point, timelineRect).y());
    }
  };
  auto ringOn = [&](QWidget* target) {
    const QRect ring = tourWidgetRect(target, window, 2);
    if (ring.isNull()) return;
    // The ring lies 2 pixels outside the target and the hole 6 further out, so the ring is drawn
    // within the lit area.
    spec.holes.append(ring.adjusted(-6, -6, 6, 6));
    spec.ring = ring;
  };
  QWidget* viewer = window->findChild<ViewerCanvas*>();
  QWidget* page = nullptr;
  switch (step_) {
    case 0:
      spec.holes.append(libraryRect);
      if (QRect ring = tourWidgetRect(named("mediaImport"), window, 2); !ring.isNull()) spec.ring = ring;
      break;
    case 1:
      page = context_.library ? context_.library->pageById(QStringLiteral("media")) : nullptr;
      dragRule(tourFirstCardRect(page, window), lanePoint(0, 0) + QPoint(kDragReach, 0), 0);
      break;
    case 2:
      spec.holes.append(rectOf(viewer));
      ringOn(named("viewerPlay"));
      break;
    case 3:
      spec.holes.append(timelineRect);
      if (QToolButton* split = shownSplitButton(window)) ringOn(split);
      break;
    case 4: {
      page = context_.library ? context_.library->pageById(QStringLiteral("titles")) : nullptr;
      // Aims at lane 1, above the footage, at the start of the clip under the playhead; with no
      // such lane it falls back to lane 0.
      QPoint point = lanePoint(1, clip ? clip->start : 0);
      if (point.isNull()) point = lanePoint(0, clip ? clip->start : 0);
      dragRule(tourFirstCardRect(page, window), point + QPoint(kDragReach, 0), 1);
      break;
    }
    case 5:
      // The viewer must come first: in this step the bubble is centred on the first hole.
      spec.holes.append(rectOf(viewer));
      spec.holes.append(tourWidgetRect(named("titleTextEdit"), window, 5));
      break;
    case 6: {
      page = context_.library ? context_.library->pageById(QStringLiteral("effects")) : nullptr;
      const QRect source = glitchCardRect(page, window);
      // Called before dragRule because it may also set the drop zone in the spec.
      const QPoint point = effectDropPoint(context_.timeline, clip, timelineRect, window, spec);
      dragRule(source, point, 2);
      break;
    }
    case 7:
      ringOn(named("exportButton"));
      break;
    default:
      break;
  }
  showStepSpotlight(spec);
}

void Tutorial::showStepSpotlight(SpotlightSpec& spec) {
  // A null rectangle has area 0 and would sort to the front in placeTourBubble, pulling the bubble
  // to the window's corner.
  spec.holes.removeIf([](const QRect& r) { return r.isNull(); });
  overlay_->setSpotlight(spec, freshStep_);
  freshStep_ = false;
  overlay_->raise();

  std::optional<QPoint> anchor;
  // The ring is the more exact target and wins over the drag source; without either, the bubble
  // aims at the centre of the hole it sits by.
  if (spec.ring) {
    anchor = spec.ring->center();
  } else if (spec.outline) {
    anchor = spec.outline->center();
  }
  // The text differs from step to step, so the size is brought up to date before it is used for
  // placing.
  bubble_->adjustSize();
  const BubblePlace place =
      placeTourBubble(spec.holes, anchor, spec.drag, bubble_->size(), context_.window->rect(), step_ == 5);
  bubble_->move(place.position);
  bubble_->setPointer(place.side, place.pointer);
  bubble_->raise();
}

void Tutorial::placeCard() {
  if (state_ != TutorialState::Offer && state_ != TutorialState::Compare && state_ != TutorialState::End) return;
  SpotlightSpec spec;
  // No step is being done while a card is up, so the spec is marked blocking; during the
  // comparison the viewer is its one hole.
  spec.blocking = true;
  QRect viewer;
  if (previewActive_) {
    viewer = rectOf(context_.window->findChild<ViewerCanvas*>());
    if (viewer.isValid()) spec.holes = {viewer};
  }
  card_->adjustSize();
  // Animates only when the hole appears or goes away. The timer calls this every 200 ms, and other
  // calls just follow the layout.
  const bool animate = overlay_->spotlight().holes.isEmpty() != spec.holes.isEmpty();
  overlay_->setSpotlight(spec, animate);
  card_->move(placeTourCard(card_->size(), context_.window->rect(), viewer));
}

}  // namespace kd

#include "moc_tutorial.cpp"
