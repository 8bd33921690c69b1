/*
 * Builds transcripts and projects in memory and shows a real Transcript panel on them. wordsOf()
 * turns seconds into stored words, speechItem() puts them into a media item, and speechProject()
 * lays that item under two linked clips. PanelHarness::open() loads the project and selects a
 * clip, which is what makes the panel follow its recording. The harness finds the panel's widgets
 * by object name and reads step counts and lengths from the document.
 */
#pragma once

// A document and playback controller around one Transcript panel, and projects whose media carry
// stored transcripts: media "m" ("interview.wav") under clip "c" on A1, linked to its picture "v" on V1.

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <memory>
#include <vector>

#include "ml/ui/transcript_panel.h"
#include "model/document/project_document.h"
#include "model/project.h"
#include "model/time_base.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"

namespace kd::test {

struct SpokenWord {
  const char* text;
  double start, end;  // seconds
};

inline std::vector<TranscriptWord> wordsOf(const std::vector<SpokenWord>& spoken) {
  std::vector<TranscriptWord> words;
  for (const SpokenWord& w : spoken) {
    // Times are stored in microseconds, so 0.4 s becomes 400000. Rounding keeps a product that
    // lands just below a whole number from losing a microsecond.
    words.push_back({QString::fromUtf8(w.text), std::llround(w.start * 1e6), std::llround(w.end * 1e6), 0.9});
  }
  return words;
}

inline MediaItem speechItem(const QString& id, const QString& name, std::vector<TranscriptWord> words) {
  MediaItem item;
  item.id = id;
  item.name = name;
  // There is no file at this path. A test that reads the sound has to set a real one, as
  // twoItems() does.
  item.path = QStringLiteral("/nowhere/") + name;
  item.info.type = MediaType::Audio;
  item.info.hasAudio = true;
  item.info.durationUs = 60000000;
  item.language = QStringLiteral("en");
  item.words = std::move(words);
  return item;
}

// A project at the rate with media "m" under clip "c" [0, frames) on A1 and its linked picture "v" on V1.
inline Project speechProject(std::vector<TranscriptWord> words, FrameRate rate = {30, 1}, qint64 frames = 1800) {
  Project project;
  project.sequence.frameRate = rate;
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Audio);
  project.media.push_back(speechItem(QStringLiteral("m"), QStringLiteral("interview.wav"), std::move(words)));
  Clip sound;
  sound.id = QStringLiteral("c");
  sound.mediaId = QStringLiteral("m");
  sound.linkId = QStringLiteral("L");
  sound.duration = frames;
  // Copied after the link and the duration are set, so sound and picture share both and edits
  // treat them as a pair.
  Clip picture = sound;
  picture.id = QStringLiteral("v");
  project.sequence.audioTracks[0].clips.push_back(sound);
  project.sequence.videoTracks[0].clips.push_back(picture);
  return project;
}

class PanelHarness {
 public:
  PanelHarness() {
    // Set before the playback controller is built, and taken back after it is gone.
    setAudioBackend(makeStandInAudioBackend({}));
    document = std::make_unique<ProjectDocument>();
    playback = std::make_unique<PlaybackController>(document.get());
    panel = std::make_unique<TranscriptPanel>(document.get(), playback.get());
    panel->resize(700, 500);
    panel->show();
  }
  // The panel holds plain pointers to the document and the controller, and the controller one to
  // the document, so they go in that order. A test may already have reset the panel, which is
  // harmless here.
  ~PanelHarness() {
    panel.reset();
    playback.reset();
    document.reset();
    setAudioBackend(nullptr);
  }

  void open(Project project, const QString& selectedClip = QStringLiteral("c")) {
    document->replaceProject(std::move(project), QString());
    // The selection names a clip of the new project, so it comes after the project is replaced.
    document->setSelection({selectedClip});
  }
  QPushButton* button(const char* name) const { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); }
  QLabel* label(const char* name) const { return panel->findChild<QLabel*>(QString::fromLatin1(name)); }
  QTextEdit* text() const { return panel->findChild<QTextEdit*>(QStringLiteral("transcriptText")); }
  int steps() const { return document->history().index(); }
  QString lastStep() const { return document->history().undoText(); }
  // The total length of the clips on A1 in frames. It shrinks by just what a cut removes, wherever
  // the clips are split.
  qint64 played() const {
    qint64 total = 0;
    for (const Clip& c : document->sequence().audioTracks[0].clips) total += c.duration;
    return total;
  }

  std::unique_ptr<ProjectDocument> document;
  std::unique_ptr<PlaybackController> playback;
  std::unique_ptr<TranscriptPanel> panel;
};

}  // namespace kd::test
