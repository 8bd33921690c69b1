// The real window as a person meets it: every action of the catalogue does something one can see,
// every request a panel can make reaches a receiver, the commands whose engines are missing say so
// (and only those), and the panels built for this window are reachable from its docks, keys, menus
// and drops.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QDropEvent>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "../media/media_fixtures.h"
#include "app/built_in_parts.h"
#include "app/startup_checks.h"
#include "media/media_import_queue.h"
#include "media/proxy_manager.h"
#include "ml/cutout/cutout_jobs.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "playback/playback_controller.h"
#include "playback/viewer/render_preview.h"
#include "playback/viewer/scopes_panel.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "render/effect_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_view.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/prompt_seam.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/library/card_model.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/main_window.h"
#include "ui/tutorial/tutorial.h"
#include "ui/timeline/timeline_drops.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"
#include "update/ui/update_flow.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// The text starts with a space because a feature name goes in front: "Follow" becomes "Follow is
// not part of this version yet." The walks below recognise such a message by this ending.
const QString kNotYet = QStringLiteral(" is not part of this version yet.");

// QObject::isSignalConnected is protected; a member pointer named through a subclass reaches it.
struct SignalProbe : QObject {
  // The member pointer is named through SignalProbe but has the type of a QObject member, so it
  // can be called on an object that is no SignalProbe at all. Nothing is cast.
  static bool connected(const QObject* object, const QMetaMethod& signal) {
    return (object->*(&SignalProbe::isSignalConnected))(signal);
  }
};

// The stand-ins this version still has: the feature each names and what will take its place. The
// list only shrinks: a stand-in that is gone fails the test until it is taken off.
struct StandIn {
  const char* feature;  // the %1 of "%1 is not part of this version yet."
  const char* replacedBy;
  bool whereAvailable = false;  // its command exists only on some systems
};
const std::vector<StandIn> kStandIns = {};

// Compares the whole message, not just its ending, so a listed feature does not excuse another
// one.
bool listedStandIn(const QString& message) {
  for (const StandIn& standIn : kStandIns)
    if (message == QString::fromLatin1(standIn.feature) + kNotYet) return true;
  return false;
}

// Two ffmpeg-made clips on V1 (the first keyed, with a colour effect), a title above them, a
// crossfade between them, a subtitle track with one item and a template placeholder on V3.
class Wiring : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    installBuiltInParts();
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    source = update::defaultSource();
    // Never the built-in server: a check asked for in the walk below is refused at once (not https).
    source.manifestUrl = QUrl(QStringLiteral("http://127.0.0.1:1/download/latest.json"));
    // The flow is attached to the window and kept in the fixture, which has to let go of it before
    // the window.
    flow = setUpUpdateFlow(*window, source, update::InstallKind::Other, false);
    // An empty path means there is no test clip to import, and nothing after this could work.
    ASSERT_FALSE(test::media::h264Aac().isEmpty());
    int batches = 0;
    QObject::connect(window->importQueue(), &MediaImportQueue::batchFinished, [&batches] { ++batches; });
    window->importFiles({test::media::h264Aac(), test::media::h264FastStart()}, true, 0, 0, 0);
    // Both files are handed over in one call and count as one batch, so one signal means that both
    // are done.
    ASSERT_TRUE(waitFor([&batches] { return batches == 1; }, 20000));
    ProjectDocument* document = window->document();
    const Track& v1 = document->sequence().videoTracks.at(0);
    ASSERT_EQ(v1.clips.size(), 2u);
    // Tests find the clips again by id, since edits and replaceProject may move or replace the
    // Clip objects themselves.
    clipA = v1.clips[0].id;
    clipB = v1.clips[1].id;
    (void)document->edit(QStringLiteral("Fixture"), [this](Sequence& sequence) {
      Clip* a = sequence.findClip(clipA);
      // The curve tests rely on these two keys: opacity 0.2 at frame 0 and 0.8 at frame 20.
      a->keyframes[QStringLiteral("transform.opacity")].set(Keyframe{0, 0.2});
      a->keyframes[QStringLiteral("transform.opacity")].set(Keyframe{20, 0.8});
      EffectInstance effect;
      effect.id = newId();
      effect.type = QStringLiteral("color_correction");
      a->effects.push_back(effect);
      a->transform.rotation = 15;
      Clip slot;
      // One new id goes to both the clip and the fixture, so the drop test can ask the timeline
      // where the placeholder lies.
      slot.id = placeholderId = newId();
      slot.kind = ClipKind::Element;
      slot.element.id = QStringLiteral("slot");
      slot.name = QStringLiteral("Your clip");
      slot.start = 0;
      slot.duration = 50;
      while (sequence.videoTracks.size() < 3) sequence.addTrack(TrackKind::Video);
      // Index 2 is V3, which the loop above has made sure exists. The placeholder covers frames 0
      // to 49.
      sequence.videoTracks[2].clips.push_back(slot);
      return true;
    });
    window->seek(v1.clips[1].start - 1);
    // The playhead stands one frame before the second clip, so the nearest cut is the one between
    // the two imported clips.
    ASSERT_FALSE(window->addTransitionAtNearestCut(QStringLiteral("crossfade")).isEmpty());
    titleId = window->addTitleAt(QStringLiteral("title"), 10, 1);
    ASSERT_FALSE(titleId.isEmpty());
    (void)document->edit(QStringLiteral("Add Subtitle Track"), &MainWindow::addSubtitleTrackEdit);
    window->seek(10);
    subtitleItem = window->addSubtitleAtPlayhead();
    ASSERT_FALSE(subtitleItem.isEmpty());
    // Taken last, so the copy holds the transition, the title and the subtitle too. restore() puts
    // this copy back.
    fixture = document->project();
  }

  // The flow was built on the window, so it goes first. The desktop recorder is global and a test
  // may have installed one that refers to its own local variables, so it is cleared as well.
  void TearDown() override {
    flow.reset();
    window.reset();
    setDesktopRecorder({});
  }

  // The fixture as it was built, clip A selected, the playhead at frame 10, not playing.
  void restore() {
    // Playback and the tutorial are stopped before the project under them is replaced.
    window->playback()->stop();
    window->tutorial()->stop();
    // The selection and the playhead are set after this call because they refer to the content of
    // the project just put in. Clearing the status bar comes last, so that no message from these
    // steps is taken for the effect of an action.
    window->document()->replaceProject(fixture, QString());
    window->document()->setSelection({clipA});
    window->seek(10);
    window->statusBar()->clearMessage();
  }

  QString status() const { return window->statusBar()->currentMessage(); }

  std::unique_ptr<MainWindow> window;
  update::Source source;
  std::unique_ptr<UpdateFlow> flow;
  Project fixture;
  QString clipA, clipB, titleId, placeholderId, subtitleItem;
};

// Whatever opens modally while it lives is recorded and closed, so a walk over the commands goes on.
struct ModalCloser {
  // Class names in the order the windows were met. The walk only compares the length before and
  // after an action to see whether something modal opened.
  QStringList seen;
  QTimer timer;
  // The handler captures this, so the object has to stay where it was made. The timer is a member,
  // so the connection ends together with it.
  ModalCloser() {
    // A command that opens a modal dialog does not return until the dialog closes. The dialog runs
    // an event loop of its own, and this timer fires inside it every 30 ms, which is what lets the
    // walk go on.
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      // Closes one modal window per tick. If another lies beneath it, or opens afterwards, a later
      // tick takes that one.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen.append(QString::fromLatin1(modal->metaObject()->className()));
        // Rejecting answers the dialog as Cancel would, so the command behind it sees a refusal.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
      }
    });
    timer.start();
  }
};

// What a person can see of the window, to tell whether an action did anything.
struct Seen {
  int historyIndex = 0;
  int historyCount = 0;
  QString undoText;
  QSet<QString> selection;
  qint64 playhead = 0;
  bool playing = false;
  double zoom = 0;
  int trackSize = 0;
  QStringList checked;
  QStringList docks;
  // Class names of the other visible top-level windows. A second window of the same class adds a
  // second entry and so still counts as a change.
  QStringList windows;
  QString library;
  QString status;
  QString title;
  bool tour = false;

  // The defaulted comparison takes in each field, so a new one joins by itself. It must also be
  // filled in look(), or both snapshots hold its default and it never shows a difference.
  bool operator==(const Seen&) const = default;
};

// Reads the window without changing it, so a snapshot before and one after an action differ only
// by what happened in between.
Seen look(MainWindow& window) {
  Seen seen;
  const UndoHistory& history = window.document()->history();
  seen.historyIndex = history.index();
  seen.historyCount = history.count();
  seen.undoText = history.undoText();
  seen.selection = window.document()->selection();
  seen.playhead = window.playheadFrame();
  seen.playing = window.playback()->playing;
  seen.zoom = window.timelineView()->pixelsPerFrame();
  seen.trackSize = window.timelineView()->currentTrackSize();
  // Toggles are recorded by id, so an action that only switches its own check mark counts as
  // having an effect.
  for (const QString& id : window.actionIds())
    if (QAction* action = window.action(id); action->isCheckable() && action->isChecked()) seen.checked.append(id);
  // isVisibleTo asks whether the dock would show if the window did, so the list stays meaningful
  // when an action has closed the window.
  for (QDockWidget* dock : window.docks())
    if (dock->isVisibleTo(&window)) seen.docks.append(dock->objectName());
  // The main window is left out because the walk checks it separately, and menus because they are
  // no lasting result.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != &window && top->isVisible() && !top->inherits("QMenu")) seen.windows.append(top->metaObject()->className());
  seen.library = window.libraryPage();
  seen.status = window.statusBar()->currentMessage();
  seen.title = window.windowTitle();
  seen.tour = window.tutorial()->state() != TutorialState::Idle;
  return seen;
}

TEST_F(Wiring, EveryRequestOfEveryPanelAndOfTheWindowHasAReceiver) {
  // Opened first so that the curve editor is among the children searched below and its signals are
  // checked too.
  window->openCurveEditor(clipA);
  // The list starts with the window, since findChildren returns its descendants but not the window
  // itself.
  QList<QObject*> objects{window.get()};
  for (QObject* child : window->findChildren<QObject*>())
    if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("kd::"))) objects.append(child);
  QStringList unanswered;
  int requests = 0;
  for (const QObject* object : objects) {
    const QMetaObject* meta = object->metaObject();
    // Starts at methodOffset, so only signals declared by the object's own class are looked at,
    // not those it inherits.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      // The check rests on a naming rule: a signal that asks for something ends in "Requested".
      // One with another name is not covered.
      if (method.methodType() != QMetaMethod::Signal || !method.name().endsWith("Requested")) continue;
      ++requests;
      if (!SignalProbe::connected(object, method))
        unanswered.append(QStringLiteral("%1::%2").arg(QString::fromLatin1(meta->className()),
                                                      QString::fromLatin1(method.name())));
    }
  }
  // Guards the test against passing because it found nothing, for example after a change of
  // namespace or of the naming rule.
  EXPECT_GT(requests, 30);
  EXPECT_TRUE(unanswered.isEmpty()) << unanswered.join(QStringLiteral(", ")).toStdString();
}

// For each action: restore the fixture, prepare the state it needs, take a snapshot, trigger, and
// compare. A new action joins the walk by itself; it needs an entry in the table below only if the
// plain fixture gives it nothing to do.
TEST_F(Wiring, EveryCatalogueActionShowsAnEffectFromTheStateItActsOn) {
  ScriptedPrompts prompts;
  int desktopCalls = 0;
  // Actions that hand an address to the desktop leave no trace in the window, so the calls are
  // counted instead.
  setDesktopRecorder([&desktopCalls](const QUrl&) { ++desktopCalls; });
  // Adding a marker serves as a small edit that undo and redo can work on.
  auto edited = [this] { window->action(QStringLiteral("timeline.marker"))->trigger(); };
  // Both clips are selected because the compound is made from the selection. The open, break and
  // close entries share this start.
  auto compoundSelected = [this] {
    window->document()->setSelection({clipA, clipB});
    window->createCompoundFromSelection();
  };
  // The state each action acts on, where the fixture's (clip A selected, playhead at 10) is not it.
  const std::map<QString, std::function<void()>> before = {
      {QStringLiteral("edit.undo"), edited},
      {QStringLiteral("edit.redo"), [this, edited] { edited(); window->document()->undo(); }},
      {QStringLiteral("edit.paste"), [this] { window->copyClips(); }},
      {QStringLiteral("edit.pasteAttributes"),
       [this] {
         // Copied from clip A and then aimed at clip B, since pasting the attributes back onto
         // their source would change nothing.
         window->copyAttributes();
         window->document()->setSelection({clipB});
       }},
      {QStringLiteral("timeline.zoomFit"), [this] { window->timelineView()->zoomIn(); }},
      {QStringLiteral("view.media"), [this] { window->showLibraryPage(QStringLiteral("titles")); }},
      {QStringLiteral("edit.pasteGrade"), [this] { window->copyGrade(); }},
      {QStringLiteral("edit.pasteEffects"), [this] { window->copyEffects(); }},
      {QStringLiteral("timeline.openCompound"), compoundSelected},
      {QStringLiteral("timeline.breakCompound"), compoundSelected},
      {QStringLiteral("timeline.closeCompound"),
       [this, compoundSelected] { compoundSelected(); window->openCompound(window->selectedCompoundClip()); }},
      {QStringLiteral("timeline.clearInOut"), [this] { window->setInOutPoint(true); }},
      // Removes automatic colour only where there is some.
      {QStringLiteral("clip.removeAutoColor"),
       [this] {
         (void)window->document()->edit(QStringLiteral("Auto colour"), [this](Sequence& sequence) {
           (void)sequence.findClip(clipA)->addEffect(QStringLiteral("auto_color"), {});
           // Returning true tells the document that the edit changed something. The clip is then
           // selected again, as the action works on the selection.
           return true;
         });
         window->document()->setSelection({clipA});
       }},
      {QStringLiteral("play.pause"), [this] { window->playback()->togglePlay(); }},
      {QStringLiteral("play.stop"), [this] { window->playback()->togglePlay(); }},
      // Forgets beats only where there are some (a detection started just before may not be done).
      {QStringLiteral("beat.clear"),
       [this] {
         // Beats belong to the media item and not to the clip, so the clip's media id is looked up
         // first and the item is changed through editMedia.
         const Clip* clip = window->document()->sequence().findClip(clipA);
         const QString mediaId = clip ? clip->mediaId : QString();
         (void)window->document()->editMedia(QStringLiteral("Beats"), [&](std::vector<MediaItem>& media) {
           for (MediaItem& item : media)
             if (item.id == mediaId) item.beats.beats = {0, 500000};
           return true;
         });
       }},
      // Removes stabilization only where there is some.
      {QStringLiteral("clip.unstabilize"),
       [this] {
         (void)window->document()->edit(QStringLiteral("Stabilized"), [this](Sequence& sequence) {
           Clip* clip = sequence.findClip(clipA);
           // Returning false reports that nothing was edited when the clip is not there.
           if (!clip) return false;
           (void)clip->addEffect(QStringLiteral("stabilize"), {}, false);
           return true;
         });
         window->document()->setSelection({clipA});
       }},
      // Shown only while the catalogue has a beat effect: one is there while the menu opens.
      {QStringLiteral("beat.effects"),
       [this] {
         EffectDefinition beat;
         beat.id = QStringLiteral("wiring.beat");
         beat.parameters = {numberParameter(QStringLiteral("tempo"), QStringLiteral("Tempo"), {}, 40, 200, 120),
                            numberParameter(QStringLiteral("shift"), QStringLiteral("Shift"), {}, -1000, 1000, 0)};
         registerEffect(mutableEffectCatalogue(), std::move(beat));
         // The menu is told by hand that it is about to open, so its entries are brought up to
         // date without a popup on the screen. The definition is erased again right afterwards, so
         // the actions that follow see the catalogue as it was.
         Q_EMIT window->beatMenu()->aboutToShow();
         erase_if(mutableEffectCatalogue(), [](const EffectDefinition& d) { return d.id == QStringLiteral("wiring.beat"); });
       }},
  };
  // Lives through the whole loop; without it the first modal dialog would hold the walk up for
  // good.
  ModalCloser closer;
  // A reference, so its size grows as the closer records more windows.
  const QStringList& modals = closer.seen;

  QStringList nothing;
  QStringList unlisted;
  for (const QString& id : window->actionIds()) {
    // Each action starts from the same state, so the result does not depend on the order of the
    // ids or on what the action before it did.
    restore();
    if (auto found = before.find(id); found != before.end()) found->second();
    // The dash stands in for an earlier message. An action that writes a text, or only clears the
    // bar, therefore shows up as a change.
    window->statusBar()->showMessage(QStringLiteral("-"));
    // Taken after the preparation and the dash, so neither of them is credited to the action.
    const Seen was = look(*window);
    const int promptsWere = int(prompts.prompts().size());
    const int desktopWas = desktopCalls;
    const int modalsWere = int(modals.size());
    QAction* action = window->action(id);
    // Triggering a disabled action does nothing, so that case is reported here under its own name
    // instead of as an action without effect.
    ASSERT_TRUE(action->isEnabled()) << id.toStdString();
    action->trigger();
    // Gives posted events and short timers a chance to run before the second snapshot.
    QTest::qWait(10);
    const Seen now = look(*window);
    // Seen has no field for the window's own visibility, so an action that closes it is noticed
    // here.
    const bool closed = !window->isVisible();
    // One sign is enough: a changed snapshot, a closed window, a prompt, a call to the desktop or
    // a modal window.
    const bool shown = now != was || closed || int(prompts.prompts().size()) > promptsWere ||
                       desktopCalls > desktopWas || int(modals.size()) > modalsWere;
    if (!shown) nothing.append(id);
    // A "not yet" message does change the status bar and so passes the check above; it is
    // collected separately unless it is on the list.
    if (now.status.endsWith(kNotYet) && !listedStandIn(now.status)) unlisted.append(id + QStringLiteral(": ") + now.status);
    // Back to a window one can walk on.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != window.get() && top->isVisible() && !top->inherits("QMenu")) top->close();
    // restore() does not leave focus mode, so it has to be undone here before the next action.
    if (window->focusMode()) window->setFocusMode(false);
    // A render left running would carry on into the next action and change its status text. The
    // cancel takes effect later, hence the wait.
    if (window->renderPreview()->isRunning()) {
      window->renderPreview()->requestCancel();
      waitFor([this] { return !window->renderPreview()->isRunning(); }, 10000);
    }
    if (closed) window->show();
  }
  // Failures are gathered and reported together, so one run names each action that needs
  // attention.
  EXPECT_TRUE(nothing.isEmpty()) << nothing.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QStringLiteral("; ")).toStdString();
}

TEST_F(Wiring, EveryListedStandInStillShowsItsText) {
  // Every request that reaches a stand-in, from where a person asks for it.
  std::map<QString, std::function<void()>> asks;
  for (const QString& id : window->actionIds())
    asks[id] = [this, id] { window->action(id)->trigger(); };
  InspectorPanel* inspector = window->inspector();
  // These requests normally come from a panel's buttons. Emitting the signal reaches the same
  // receiver without building the page that holds the button.
  asks[QStringLiteral("stabilize")] = [inspector, this] { Q_EMIT inspector->stabilizeRequested(clipA); };
  asks[QStringLiteral("follow")] = [inspector, this] { Q_EMIT inspector->followRequested(clipA); };
  asks[QStringLiteral("pin")] = [inspector, this] { Q_EMIT inspector->pinToSurfaceRequested(clipA); };
  asks[QStringLiteral("removeBackground")] = [inspector, this] { Q_EMIT inspector->removeBackgroundRequested(clipA, true); };
  asks[QStringLiteral("cutOut")] = [inspector, this] { Q_EMIT inspector->chooseObjectRequested(clipA); };
  asks[QStringLiteral("template")] = [this] { Q_EMIT window->timelineView()->templateDropped(QStringLiteral("intro-pop"), 0); };
  auto* effects = window->findChild<EffectsBrowser*>();
  asks[QStringLiteral("effectPreview")] = [effects] { Q_EMIT effects->previewRequested(QStringLiteral("blur")); };

  QSet<QString> seen;
  ScriptedPrompts prompts;
  ModalCloser closer;
  setDesktopRecorder([](const QUrl&) {});
  for (const auto& [name, ask] : asks) {
    // These two are left out of the walk: one ends the program and the other starts a new project.
    if (name == QLatin1String("file.quit") || name == QLatin1String("file.new")) continue;
    restore();
    ask();
    // Read straight after the request, before anything else can replace the message. One that
    // arrives later is not seen here.
    const QString text = status();
    if (text.endsWith(kNotYet)) seen.insert(text);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != window.get() && top->isVisible() && !top->inherits("QMenu")) top->close();
    if (window->focusMode()) window->setFocusMode(false);
  }
  QStringList gone;
  for (const StandIn& standIn : kStandIns) {
    const QString text = QString::fromLatin1(standIn.feature) + kNotYet;
    if (!seen.contains(text) && !standIn.whereAvailable) gone.append(QString::fromLatin1(standIn.feature));
  }
  EXPECT_TRUE(gone.isEmpty()) << "no longer stand-ins, take them off the list: "
                              << gone.join(QStringLiteral(", ")).toStdString();
}

// The inspector's Follow button reaches the real command: on a computer without the object model it
// offers the download first, and Not Now changes nothing.
TEST_F(Wiring, TheInspectorsFollowButtonReachesTheCommand) {
  restore();
  // The test ends by comparing with this index: a refused download must not leave an undo step.
  const int steps = window->document()->history().index();
  // The page is fetched after the title is selected, so the button looked up belongs to that clip.
  window->document()->setSelection({titleId});
  QWidget* page = window->inspector()->page();
  ASSERT_NE(page, nullptr);
  auto* follow = page->findChild<QAbstractButton*>(QStringLiteral("followButton"));
  ASSERT_NE(follow, nullptr);
  window->statusBar()->clearMessage();
  {
    ScriptedPrompts prompts;
    // The answer has to be ready before the click, because the prompt is asked and answered inside
    // it.
    prompts.answer(QStringLiteral("Not Now"));
    follow->click();
    EXPECT_FALSE(status().endsWith(kNotYet)) << status().toStdString();
    ASSERT_EQ(prompts.prompts().size(), 1) << status().toStdString();
    EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("Download the object model?"));
  }
  // Declining also has to leave the viewer out of its drawing mode.
  EXPECT_FALSE(window->viewerPanel()->canvas()->isDrawing());
  EXPECT_EQ(window->document()->history().index(), steps);
}

TEST_F(Wiring, ScopesDockHoldsTheScopesAndAPlayingClipFeedsThem) {
  auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dock.scopes"));
  ASSERT_NE(dock, nullptr);
  auto* scopes = qobject_cast<ScopesPanel*>(dock->widget());
  ASSERT_NE(scopes, nullptr);
  EXPECT_EQ(scopes, window->scopesPanel());
  // Shown and raised, so the dock is in front even if it shares its place with others as a tab.
  dock->show();
  dock->raise();
  restore();
  window->action(QStringLiteral("play.toggle"))->trigger();
  // Waits for both a finished computation and an image, since a count alone would not show that
  // there is something to see.
  EXPECT_TRUE(waitFor([scopes] { return scopes->computations() > 0 && !scopes->scopeImage().isNull(); }, 10000));
  window->playback()->stop();
}

TEST_F(Wiring, CtrlReturnRendersThePreviewAndStopsARunningJob) {
  restore();
  RenderPreview* preview = window->renderPreview();
  ASSERT_NE(preview, nullptr);
  QAction* render = window->action(QStringLiteral("timeline.renderPreview"));
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
  // In and out around the transition: everything inside renders.
  window->seek(0);
  // true sets the in point and false the out point, each at the playhead, so the range runs from
  // frame 0 to 120.
  window->setInOutPoint(true);
  window->seek(120);
  window->setInOutPoint(false);
  QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
  // Checked without waiting: the key press itself has to start the job, or the second press would
  // start one instead of stopping it.
  ASSERT_TRUE(preview->isRunning());
  // Pressed again while it runs, it stops it.
  QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
  // Stopping is only a request. The third press must come after the job has ended, or it would not
  // start a new one.
  ASSERT_TRUE(waitFor([preview] { return !preview->isRunning(); }, 20000));
  QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
  // While it runs the status bar counts and the command offers to stop.
  EXPECT_TRUE(waitFor(
      [this, preview] {
        // A finished job is accepted too, because a fast machine may be done before a progress
        // message can be read.
        return !preview->isRunning() || (status().startsWith(QStringLiteral("Rendering preview... ")) &&
                                         status().endsWith(QStringLiteral(" %  (Ctrl+Return stops)")));
      },
      20000));
  // The action's text is checked only if the job is still running, for the same reason.
  if (preview->isRunning()) {
    EXPECT_EQ(render->text(), QStringLiteral("Stop &Rendering Preview"));
  }
  // The final message tells a completed render from a cancelled one; isRunning() is false after
  // both.
  ASSERT_TRUE(waitFor([this] { return status() == QStringLiteral("Render preview ready: those parts now play smoothly."); },
                      60000))
      << status().toStdString();
  EXPECT_EQ(render->text(), QStringLiteral("&Render Preview"));
  bool ready = false;
  // One ready range is enough, as the number of ranges depends on how the timeline is divided.
  for (const RenderedRange& range : preview->renderedRanges()) ready = ready || range.ready;
  EXPECT_TRUE(ready);
  // Removes the files this test rendered, so they do not stay behind on disk.
  preview->deleteRenderFiles();
}

// Takes three ways to the same editor and hides it in between, so each visibility check proves
// that this way opened it. The last step changes the selection while the editor is open.
TEST_F(Wiring, TheCurveWindowOpensOneWayOrAnotherOnTheClip) {
  restore();
  // The menu's key.
  QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  CurveEditor* editor = window->curveEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->objectName(), QStringLiteral("curveEditor"));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->view()->clipId(), clipA);
  editor->hide();
  // The inspector's button.
  auto* button = window->inspector()->page()->findChild<QPushButton*>(QStringLiteral("openCurveEditor"));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->view()->clipId(), clipA);
  editor->hide();
  // The timeline's key menu names a key, which becomes the current one.
  Q_EMIT window->timelineView()->curveEditorRequested(clipA, 20);
  EXPECT_TRUE(editor->isVisible());
  // The three ways share one editor. If one of them made its own, the pointer kept here would no
  // longer be the window a person sees.
  EXPECT_EQ(window->findChildren<CurveEditor*>().size(), 1);
  const auto [frame, has] = editor->view()->activeKey();
  EXPECT_TRUE(has);
  // Frame 20 holds the fixture's second opacity key, so the request has selected a real key and
  // not just a position.
  EXPECT_EQ(frame, 20);
  // While it shows, the selection decides the clip.
  const QString title = window->addTitleAt(QStringLiteral("title"), 200, -1);
  // A newly added title becomes the selection, and the open editor follows it without being asked
  // again.
  EXPECT_EQ(editor->view()->clipId(), title);
}

TEST_F(Wiring, TheCurveWindowsValueFieldCommitsArrowStepsOnEnterOnly) {
  restore();
  window->openCurveEditor(clipA, 0, true);
  CurveEditor* editor = window->curveEditor();
  auto* value = editor->findChild<QDoubleSpinBox*>(QStringLiteral("curveKeyValue"));
  ASSERT_NE(value, nullptr);
  // The field shows percent while the clip stores a fraction: the key at frame 0 holds 0.2 and
  // reads 20.
  EXPECT_DOUBLE_EQ(value->value(), 20.0);
  const int steps = window->document()->history().index();
  // Focus in and out without a change writes nothing.
  value->setFocus();
  // Emitted by hand, as it would be when the field loses focus.
  Q_EMIT value->editingFinished();
  EXPECT_EQ(window->document()->history().index(), steps);
  // The arrow takes the field from 20 to 21 but does not write to the document yet. Return commits
  // it, so several arrow steps would still be one undo step.
  QTest::keyClick(value, Qt::Key_Up);
  QTest::keyClick(value, Qt::Key_Return);
  EXPECT_EQ(window->document()->history().index(), steps + 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Move Keyframe"));
  const Clip* clip = window->document()->sequence().findClip(clipA);
  // 21 percent is stored as 0.21. The comparison allows a tiny difference because the value has
  // been divided by 100.
  EXPECT_NEAR(clip->keyframes.at(QStringLiteral("transform.opacity")).find(0)->value, 0.21, 1e-9);
  EXPECT_DOUBLE_EQ(clip->keyframes.at(QStringLiteral("transform.opacity")).find(20)->value, 0.8);
  // Leaving the field after Return sends the signal once more. As the value is already written,
  // that must not add a second step.
  Q_EMIT value->editingFinished();
  EXPECT_EQ(window->document()->history().index(), steps + 1);
}

TEST_F(Wiring, SubtitleFilesComeInAndGoOutThroughTheFileMenu) {
  restore();
  const QDir folder(test::media::freshPath(QStringLiteral("subtitles")));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  // The name has two dots to show what becomes the track name: only the last suffix is removed,
  // which leaves "clip.de".
  const QString vtt = folder.filePath(QStringLiteral("clip.de.vtt"));
  {
    QFile file(vtt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHallo\n");
  }
  const FrameRate rate = window->document()->sequence().frameRate;
  const qint64 steps = window->document()->history().index();
  // The fixture already has a subtitle track, so the import is measured against this count and has
  // to add a track of its own.
  const size_t tracks = window->document()->sequence().subtitleTracks.size();
  {
    // Lives only in this block and gives the file dialog its answer in advance. It must exist
    // before the action is triggered.
    test::FileAnswer answer({vtt});
    window->action(QStringLiteral("file.importSubtitles"))->trigger();
  }
  const Sequence& sequence = window->document()->sequence();
  ASSERT_EQ(sequence.subtitleTracks.size(), tracks + 1);
  const SubtitleTrack& track = sequence.subtitleTracks.back();
  EXPECT_EQ(track.name, QStringLiteral("clip.de"));
  // The "de" in the file name is not read as a language; the track is marked as undetermined.
  EXPECT_EQ(track.language, QStringLiteral("und"));
  ASSERT_EQ(track.items.size(), 1u);
  // The cue starts at one second, and the integer division rounds down to whole frames: 25/1 gives
  // 25, while 30000/1001 gives 29.
  EXPECT_EQ(track.items[0].start, rate.num / rate.den);
  // Doubled before dividing, so that rounding happens once: 60000/1001 gives 59, not twice 29.
  EXPECT_EQ(track.items[0].end, 2 * rate.num / rate.den);
  EXPECT_EQ(window->document()->history().index(), steps + 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Import Subtitles"));
  EXPECT_EQ(status(), QStringLiteral("Imported 1 subtitle from clip.de.vtt."));

  // The suffix is in capitals to show that the format is recognised whatever its case.
  const QString out = folder.filePath(QStringLiteral("x.VTT"));
  {
    test::FileAnswer answer({out});
    window->action(QStringLiteral("file.exportSubtitles"))->trigger();
  }
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("WEBVTT"));
}

TEST_F(Wiring, SavedPresetsShowOnTheEffectsPageAtOnce) {
  restore();
  auto* effects = window->findChild<EffectsBrowser*>();
  ASSERT_NE(effects, nullptr);
  // What the page lists, not what the stores hold.
  auto listed = [effects](const char* category) {
    // Counting has the side effect of switching the page to that category.
    effects->selectCategory(QString::fromLatin1(category));
    return effects->cardModel()->rowCount();
  };
  const int grades = listed("presets");
  const int stacks = listed("saved");
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({QStringLiteral("Warm look")});
    // The category is shown before the preset is saved, and the count below is read without
    // selecting it again. The new card can only appear if the open page refreshes itself.
    effects->selectCategory(QStringLiteral("presets"));
    window->action(QStringLiteral("edit.saveGrade"))->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].type, PromptType::Text);
  }
  EXPECT_EQ(effects->cardModel()->rowCount(), grades + 1);
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({QStringLiteral("My stack")});
    effects->selectCategory(QStringLiteral("saved"));
    window->action(QStringLiteral("edit.saveEffects"))->trigger();
  }
  EXPECT_EQ(effects->cardModel()->rowCount(), stacks + 1);
}

TEST_F(Wiring, AFileDroppedOnAPlaceholderFillsItInOneStep) {
  restore();
  const qint64 steps = window->document()->history().index();
  int batches = 0;
  QObject::connect(window->importQueue(), &MediaImportQueue::batchFinished, [&batches] { ++batches; });
  // Dragged from the desktop onto the placeholder's body and dropped there.
  TimelineView* view = window->timelineView();
  // Taken from the view's own layout, so the pointer hits the placeholder whatever the zoom or the
  // track height.
  const QPoint at = view->clipCenter(placeholderId);
  QMimeData data;
  // Neither of the two clips the fixture imported, so the name check at the end cannot be met by
  // media that was there before.
  data.setUrls({QUrl::fromLocalFile(test::media::mpeg4Part2())});
  // Enter, move and drop are sent in the order Qt delivers them, and to the viewport, which is
  // where a scrolling view receives them. The later events count on the state the earlier ones set
  // up.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Nothing is placed before the import queue has checked the file.
  EXPECT_EQ(window->document()->history().index(), steps);
  ASSERT_TRUE(waitFor([&batches] { return batches == 1; }, 20000));
  // Importing the file and filling the placeholder together add a single step, so one undo brings
  // the placeholder back.
  EXPECT_EQ(window->document()->history().index(), steps + 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Replace Placeholder"));
  const Track& v3 = window->document()->sequence().videoTracks.at(2);
  ASSERT_EQ(v3.clips.size(), 1u);
  // The placeholder was an Element clip. V3 still holds one clip and it is now a Media clip, so
  // the file took its place and was not laid beside it.
  EXPECT_EQ(v3.clips[0].kind, ClipKind::Media);
  const MediaItem* media = window->document()->project().findMedia(v3.clips[0].mediaId);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(QFileInfo(media->path).fileName(), QFileInfo(test::media::mpeg4Part2()).fileName());
}

TEST_F(Wiring, ATitleDragNamesItsStyle) {
  const TitleTemplate* style = findTitleStyle(QStringLiteral("title"));
  ASSERT_NE(style, nullptr);
  EXPECT_FALSE(titleOrElementName(QString(), QStringLiteral("title")).isEmpty());
  // With no name given, the style id alone is enough to find the display name. An unknown id gives
  // an empty text, which the last check covers.
  EXPECT_EQ(titleOrElementName(QString(), QStringLiteral("title")), style->name);
  EXPECT_TRUE(titleOrElementName(QString(), QStringLiteral("no-such-style")).isEmpty());
}

// Lists the buttons in the order the panel holds them as children, so the comparison also depends
// on the order in which they are created.
QStringList toolRow(TimelinePanel* panel) {
  QStringList ids;
  for (QToolButton* button : panel->findChildren<QToolButton*>()) {
    // The breadcrumb's back button is not part of the tool row.
    if (button == panel->breadcrumbBackButton()) continue;
    const QString name = button->objectName();
    // These two carry a name of their own; the others are known by the action they stand for. A
    // button with neither is left out of the list.
    if (name == QLatin1String("addTrackButton") || name == QLatin1String("beatSyncButton"))
      ids.append(name);
    else if (button->defaultAction())
      ids.append(button->defaultAction()->objectName());
  }
  return ids;
}

TEST_F(Wiring, ToolRowAndClipMenuHoldTheBuiltEntriesInOrder) {
  auto* panel = window->findChild<TimelinePanel*>();
  ASSERT_NE(panel, nullptr);
  QStringList expected{"edit.undo", "edit.redo", "timeline.split", "edit.delete", "timeline.snap",
                       "timeline.closeGaps", "timeline.marker", "timeline.renderPreview", "addTrackButton"};
  // The window has this action only on some systems, so the expected row is built to match.
  if (window->action(QStringLiteral("file.recordVoice"))) expected.append(QStringLiteral("file.recordVoice"));
  expected << QStringLiteral("timeline.autoCaptions") << QStringLiteral("beatSyncButton")
           << QStringLiteral("timeline.zoomOut") << QStringLiteral("timeline.zoomIn") << QStringLiteral("timeline.zoomFit");
  EXPECT_EQ(toolRow(panel), expected);

  QStringList menu;
  // An entry with a submenu is named by that menu, or by its visible text if the menu has no name;
  // a plain entry is named by its action.
  for (QAction* entry : window->timelineView()->clipMenu())
    menu.append(entry->menu() ? entry->menu()->objectName().isEmpty() ? entry->text() : entry->menu()->objectName()
                              : entry->objectName());
  // The speed and beat menus follow the same naming rule as above, so the list holds whether or
  // not they have an object name.
  const QStringList clipMenu{"edit.duplicate", "edit.copy", "edit.cut", "edit.paste", "edit.delete",
                             "edit.rippleDelete", "timeline.split", "edit.toggleEnabled",
                             window->speedMenu()->objectName().isEmpty() ? window->speedMenu()->title()
                                                                         : window->speedMenu()->objectName(),
                             window->beatMenu()->objectName().isEmpty() ? window->beatMenu()->title()
                                                                        : window->beatMenu()->objectName(),
                             "motionMenu", "colorMenu", "view.effects", "clip.removeBackground", "clip.cutOutObject",
                             "clip.isolateVoice", "edit.copyAttributes", "edit.pasteAttributes",
                             "edit.copyEffects", "edit.pasteEffects", "edit.saveEffects", "edit.link", "edit.unlink",
                             "timeline.makeCompound", "timeline.openCompound", "timeline.breakCompound",
                             "timeline.makeMulticam"};
  EXPECT_EQ(menu, clipMenu);
}

TEST_F(Wiring, ThePreviewLineNamesTheDecodingDeviceAndTheProxiesBeingMade) {
  auto* label = window->findChild<QLabel*>(QStringLiteral("statusPreview"));
  ASSERT_NE(label, nullptr);
  // Only the end is compared, because the line begins with other details of the preview.
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("decoded by the processor")));
  // Sent by hand, so the wording can be tested on a machine without a graphics card. The device
  // name appears in the line exactly as it was given.
  Q_EMIT window->playback()->decodeBackendChanged(QStringLiteral("VA-API (Test GPU 9000)"));
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("  ·  decoded by the graphics card (VA-API (Test GPU 9000))")))
      << label->text().toStdString();
  // A proxy is made only of a picture larger than it.
  int batches = 0;
  QObject::connect(window->importQueue(), &MediaImportQueue::batchFinished, [&batches] { ++batches; });
  window->importFiles({test::media::mpeg2Ntsc()});
  ASSERT_TRUE(waitFor([&batches] { return batches == 1; }, 20000));
  // The import appends to the project's media, so the last item is the file just brought in.
  const QString mediaId = window->document()->project().media.back().id;
  window->createProxies({mediaId}, 360);
  // Checked without waiting, since the line should count the proxy from the moment it is asked for
  // and the job might be finished soon after.
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("  ·  creating 1 proxy")))
      << label->text().toStdString() << " / " << status().toStdString();
  // The proxy itself is not needed; cancelling keeps the job from running on while the window is
  // taken down.
  window->findChild<ProxyManager*>()->cancelAll();
}

}  // namespace
}  // namespace kd
