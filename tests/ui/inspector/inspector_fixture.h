#pragma once

// Shared pieces of the inspector tests: a fixture effect catalogue, small projects, widget look-ups,
// scripted prompt answers, and the refresh rule every control of the inspector obeys.

#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>
#include <functional>
#include <memory>

#include "model/document/project_document.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/inspector/playback_access.h"

namespace kd::test {

// Installs the fixture catalogue (once, before the catalogue is first read): "blur" (amount: step 0.01,
// displayScale 100; radius), "lut" (a file parameter and a number), "mode_fx" (a three-way choice),
// "flat_fx" (a parameter with min = max), "hidden_fx" (hidden), "chroma_key", "color_correction",
// "curves", "color_wheels", and the audio effects "audio.compressor", "audio.voice", "audio.denoise".
void installFixtureCatalogue();

// Ids of the fixture project's parts.
struct Ids {
  QString stillMedia;   // a 1440 x 1080 still picture
  QString videoMedia;   // a 1920 x 1080 video with sound, 10 s
  QString still;        // on V1 at 0..90, the still
  QString title;        // on V2 at 0..90, a title
  QString video;        // on V1 at 100..190, linked to audio
  QString audio;        // on A1 at 100..190, linked to video
  QString v1, v2, a1;   // track ids
};

// A document holding the fixture project (1920 x 1080 at 30 fps), clean history.
struct Fixture {
  std::unique_ptr<ProjectDocument> document;
  std::unique_ptr<PlaybackController> playback;
  Ids ids;

  Fixture();
  ~Fixture();
  ProjectDocument& doc() { return *document; }
  const Clip& clip(const QString& id) const;
  // The label of the last undo step, and the number of steps.
  QString lastStep() const;
  int steps() const;
  // An outside edit, the way an AI tool makes one.
  bool outsideEdit(const QString& clipId, const std::function<void(Clip&)>& change);
  void seek(qint64 frame);
};

// The first child of the type with the object name (any when empty), or null.
template <typename T>
T* find(QWidget* root, const QString& name = QString()) {
  return name.isEmpty() ? root->findChild<T*>() : root->findChild<T*>(name);
}

// Scripted answers for the prompt seam while it lives.
// A widget's tooltip as the person reads it (tooltips of outside text are rich text that shows it as is).
inline QString shownToolTipText(const QWidget* widget) {
  return QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText();
}

class InspectorPrompts {
 public:
  InspectorPrompts();
  ~InspectorPrompts();
  InspectorPromptResponder responder;
  QStringList menuTitles;  // texts of the menus' actions, per menu shown
};

// The refresh rule of one control: change it (one step with the label); undo shows the old value,
// redo the new one; an outside edit shows at once; setting the value already shown pushes nothing.
struct RefreshRule {
  QString label;                               // expected undo label
  std::function<QString()> shown;              // what the control shows now (looked up afresh)
  std::function<void()> change;                // the user's change
  std::function<void(Clip&)> outside;          // an outside edit of the control's clip
  QString outsideShown;                        // what the control then shows
  std::function<void()> repeat;                // sets the value already shown (may be empty)
  std::function<void(Sequence&)> outsideSequence;  // instead of `outside`: an outside edit of the sequence
};
void checkRefreshRule(Fixture& f, const QString& clipId, const RefreshRule& rule);

}  // namespace kd::test
