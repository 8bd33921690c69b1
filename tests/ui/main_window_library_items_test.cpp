// The built-in library's items on the real window's timeline: sounds (made into files once and
// imported once), stickers, and the add_sound tool the AI connection hands to the window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QStatusBar>

#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "model/invariants.h"
#include "render/titles/element_catalogue.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using MainWindowLibraryItems = test::WindowTest;

QJsonObject answerOf(const ai::ToolResult& result) {
  EXPECT_FALSE(result.isError) << result.text.toStdString();
  return QJsonDocument::fromJson(result.text.toUtf8()).object();
}

QJsonObject args(const QJsonValue& sound, const QJsonValue& at) {
  QJsonObject object;
  if (!sound.isUndefined()) object.insert(QStringLiteral("sound"), sound);
  if (!at.isUndefined()) object.insert(QStringLiteral("at_seconds"), at);
  return object;
}

// A sequence at 30 fps with a clip of `frames` on A1 from 0 (an effect clip stands in for any clip).
void prepare(MainWindow& window, int audioTracks, qint64 busyA1Frames) {
  // An edit that changes nothing (the new project already fits) pushes no step and answers false.
  (void)window.document()->edit(QStringLiteral("prepare"), [&](Sequence& sequence) {
    sequence.frameRate = FrameRate{30, 1};
    while (int(sequence.audioTracks.size()) < audioTracks) sequence.addTrack(TrackKind::Audio);
    if (busyA1Frames > 0) {
      Clip clip;
      clip.start = 0;
      clip.duration = busyA1Frames;
      sequence.audioTracks[0].clips.push_back(clip);
    }
    return true;
  });
  const Sequence& sequence = window.document()->sequence();
  ASSERT_EQ(sequence.frameRate.num, 30);
  ASSERT_EQ(sequence.frameRate.den, 1);
  ASSERT_EQ(int(sequence.audioTracks.size()), audioTracks);
}

int stepsNamed(const ProjectDocument& document, const QString& name) {
  return int(document.history().texts().count(name));
}

TEST_F(MainWindowLibraryItems, TheSoundToolPutsASoundOnTheFirstFreeAudioTrack) {
  MainWindow window;
  prepare(window, 2, 0);
  const int before = window.document()->history().index();
  // Named in any case.
  const QJsonObject answer =
      answerOf(window.runAiTool(QStringLiteral("add_sound"), args(QStringLiteral("RISER"), 1)));
  EXPECT_EQ(answer.value(QStringLiteral("done")).toString(),
            QStringLiteral("Put the sound Riser on a free track under the film."));
  EXPECT_EQ(answer.value(QStringLiteral("start")).toDouble(), 1.0);
  EXPECT_EQ(answer.value(QStringLiteral("end")).toDouble(), 3.5);
  EXPECT_EQ(answer.value(QStringLiteral("track")).toString(), QStringLiteral("A1"));
  const Sequence& sequence = window.document()->sequence();
  ASSERT_EQ(sequence.audioTracks[0].clips.size(), 1u);
  const Clip& clip = sequence.audioTracks[0].clips[0];
  EXPECT_EQ(clip.start, 30);
  EXPECT_EQ(clip.duration, 75);
  EXPECT_TRUE(answer.value(QStringLiteral("id")).toString().size() >= 8);
  EXPECT_TRUE(clip.id.startsWith(answer.value(QStringLiteral("id")).toString()));
  EXPECT_EQ(window.document()->selection(), QSet<QString>{clip.id});
  EXPECT_EQ(checkSequenceInvariants(window.document()->sequence()), QString());

  // One step under the AI's name; undo takes the clip back and keeps the imported file.
  EXPECT_EQ(window.document()->history().index(), before + 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("AI: Add Sound"));
  ASSERT_EQ(window.document()->project().media.size(), 1u);
  EXPECT_EQ(QFileInfo(window.document()->project().media[0].path),
            QFileInfo(QDir(soundsFolder()).filePath(QStringLiteral("Riser (Kadrelino v3).wav"))));
  window.document()->undo();
  EXPECT_TRUE(window.document()->sequence().audioTracks[0].clips.empty());
  EXPECT_EQ(window.document()->project().media.size(), 1u);

  // By name as well as by id, the last row of that name winning.
  const QJsonObject byName =
      answerOf(window.runAiTool(QStringLiteral("add_sound"), args(QStringLiteral("deep whoosh"), 0)));
  EXPECT_EQ(byName.value(QStringLiteral("done")).toString(),
            QStringLiteral("Put the sound Deep Whoosh on a free track under the film."));
  EXPECT_EQ(byName.value(QStringLiteral("start")).toDouble(), 0.0);
}

TEST_F(MainWindowLibraryItems, TheSoundToolRefusesInWordsAndChangesNothing) {
  MainWindow window;
  prepare(window, 1, 0);
  const QString atNeeded = QStringLiteral("at_seconds is needed: when the sound begins.");
  const QString soundMissing = QStringLiteral("sound is missing: a name from list_sounds, for example Whoosh.");
  struct Case {
    QJsonObject arguments;
    QString text;
  };
  const QJsonValue none(QJsonValue::Undefined);
  const std::vector<Case> cases{
      {args(QStringLiteral("riser"), QStringLiteral("1")), atNeeded},
      {args(QStringLiteral("riser"), -1), atNeeded},
      {args(QStringLiteral("riser"), none), atNeeded},
      {args(QStringLiteral("riser"), QJsonValue::Null), atNeeded},
      {args(QStringLiteral("riser"), 1000000.5), atNeeded},
      {args(none, 1), soundMissing},
      {args(QStringLiteral("  "), 1), soundMissing},
      {args(7, 1), soundMissing},
      {args(QStringLiteral(" whooosh "), 1),
       QStringLiteral("There is no sound \"whooosh\". Call list_sounds for the names; a search word narrows the list.")},
  };
  for (const Case& c : cases) {
    const ai::ToolResult result = window.runAiTool(QStringLiteral("add_sound"), c.arguments);
    EXPECT_TRUE(result.isError) << QJsonDocument(c.arguments).toJson().toStdString();
    EXPECT_EQ(result.text, c.text) << QJsonDocument(c.arguments).toJson().toStdString();
  }
  EXPECT_EQ(stepsNamed(*window.document(), QStringLiteral("AI: Add Sound")), 0);
  EXPECT_TRUE(window.document()->project().media.empty());
  EXPECT_TRUE(window.document()->sequence().audioTracks[0].clips.empty());
}

TEST_F(MainWindowLibraryItems, TheToolReachesTheWindowThroughTheDispatcher) {
  MainWindow window;
  prepare(window, 1, 0);
  ai::ToolHost host;
  host.document = window.document();
  host.runHostTool = [&window](const QString& name, const QJsonObject& arguments) {
    return window.runAiTool(name, arguments);
  };
  const ai::ToolResult done = ai::runTool(QStringLiteral("add_sound"), args(QStringLiteral("pop"), 2),
                                          ai::makeToolContext(host));
  EXPECT_EQ(answerOf(done).value(QStringLiteral("done")).toString(),
            QStringLiteral("Put the sound Pop on a free track under the film."));
  // undo_last_change takes the sound's step back like any AI step.
  const ai::ToolResult undone = ai::runTool(QStringLiteral("undo_last_change"), {}, ai::makeToolContext(host));
  EXPECT_FALSE(undone.isError) << undone.text.toStdString();
  EXPECT_TRUE(window.document()->sequence().audioTracks[0].clips.empty());
}

TEST_F(MainWindowLibraryItems, AddSoundChoosesAFreeUnlockedTrackAndImportsTheFileOnce) {
  MainWindow window;
  prepare(window, 3, 300);
  ASSERT_TRUE(window.document()->edit(QStringLiteral("lock"), [](Sequence& sequence) {
    sequence.audioTracks[1].locked = true;
    return true;
  }));
  // A1 is taken, A2 is locked: A3.
  const QString first = window.addSound(QStringLiteral("thud"), 10, -1);
  ASSERT_FALSE(first.isEmpty());
  const Track* track = nullptr;
  ASSERT_NE(window.document()->sequence().findClip(first, &track), nullptr);
  EXPECT_EQ(track->name, QStringLiteral("A3"));
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Add Sound"));
  EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(QStringLiteral("Added the sound \"")))
      << window.statusBar()->currentMessage().toStdString();
  // The same span again: every track is taken now, so a new one is added; the file is not imported again.
  const QString second = window.addSound(QStringLiteral("thud"), 10, 0);
  ASSERT_FALSE(second.isEmpty());
  ASSERT_NE(window.document()->sequence().findClip(second, &track), nullptr);
  EXPECT_EQ(track->name, QStringLiteral("A4"));
  EXPECT_EQ(window.document()->project().media.size(), 1u);
  EXPECT_EQ(window.document()->sequence().findClip(second)->mediaId,
            window.document()->sequence().findClip(first)->mediaId);
  // A requested track that is free over the span is taken.
  const QString third = window.addSound(QStringLiteral("thud"), 200, 2);
  ASSERT_NE(window.document()->sequence().findClip(third, &track), nullptr);
  EXPECT_EQ(track->name, QStringLiteral("A3"));
  // A negative frame counts as 0, where every track is taken again.
  const QString fourth = window.addSound(QStringLiteral("thud"), -40, -1);
  ASSERT_NE(window.document()->sequence().findClip(fourth, &track), nullptr);
  EXPECT_EQ(track->name, QStringLiteral("A5"));
  EXPECT_EQ(window.document()->sequence().findClip(fourth)->start, 0);
  EXPECT_EQ(stepsNamed(*window.document(), QStringLiteral("Add Sound")), 4);
  EXPECT_EQ(checkSequenceInvariants(window.document()->sequence()), QString());

  // An unknown sound says so in the status bar and changes nothing.
  const int steps = window.document()->history().count();
  EXPECT_TRUE(window.addSound(QStringLiteral("Whoosh"), 0, -1).isEmpty());  // a name, not an id
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Unknown sound \"Whoosh\"."));
  EXPECT_EQ(window.document()->history().count(), steps);
}

TEST_F(MainWindowLibraryItems, AStickerLastsFourOrSixSecondsAboveTheFilmAndThePlayheadFollows) {
  const auto square = [](QPainter& painter, const ElementContext& context) {
    painter.fillRect(QRectF(QPointF(0, 0), context.size), context.color);
  };
  setTestElements({ElementDefinition("test_badge", "Test Badge", "Tests", "A square", "#ffffff", 200, 200, square),
                   ElementDefinition("test_frame", "Test Frame", "Tests", "A frame", "#ffffff", 1920, 1080, square,
                                     nullptr, true)});
  MainWindow window;
  prepare(window, 1, 0);
  const QString badge = window.addSticker(QStringLiteral("test_badge"), 60, -1);
  ASSERT_FALSE(badge.isEmpty());
  const Track* track = nullptr;
  const Clip* clip = window.document()->sequence().findClip(badge, &track);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->duration, 120);
  EXPECT_EQ(track->name, QStringLiteral("V2"));  // never V1 from a browser
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Add Sticker"));
  EXPECT_EQ(window.playheadFrame(), 75);  // half a second in

  // A drop beyond the last video track starts the search at the last one.
  const QString frame = window.addSticker(QStringLiteral("test_frame"), 60, 9);
  clip = window.document()->sequence().findClip(frame, &track);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->duration, 180);
  EXPECT_NE(track->name, QStringLiteral("V1"));
  EXPECT_EQ(window.playheadFrame(), 75);  // already inside: left where it is
  EXPECT_TRUE(window.addSticker(QStringLiteral("no_such_sticker"), 0, -1).isEmpty());
  setTestElements({});
}

}  // namespace
}  // namespace kd
