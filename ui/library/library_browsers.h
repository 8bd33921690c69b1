#pragma once

// The library's card pages besides the media bin and the effects: Transitions, Titles, Elements
// (animated stickers), Sounds, Music and Templates. Each is a PreviewLibrary that only decides what makes
// it this page: drag type, title, hint, card pictures, categories and cards, and the signal a card's
// activation (double-click or its + button) emits with the card id.
//
// Thread: GUI thread. The catalogues are read-only after start-up.

#include <QPointer>

#include "ui/library/preview_library.h"

class QSoundEffect;

namespace kd {

// The transition categories and one card per kind (built-in in table order, then plugin kinds):
// shared by the transitions page and the transition picker.
void addTransitionCards(PreviewLibrary& page);

class TransitionsBrowser : public PreviewLibrary {
  Q_OBJECT
 public:
  explicit TransitionsBrowser(QWidget* parent);
 Q_SIGNALS:
  void applyRequested(const QString& kindId);
};

class TitlesBrowser : public PreviewLibrary {
  Q_OBJECT
 public:
  explicit TitlesBrowser(QWidget* parent);
  // Lists the built-in title styles again, then the saved templates (tag and category "Saved"); the
  // saved templates' store calls it when they change.
  void reloadTitles();
  // "Add at Playhead" and "Delete Template" (saved "user-" templates only) for the card there.
  void showContextMenu(const QPoint& position);
 Q_SIGNALS:
  void addRequested(const QString& styleId);
};

class ElementsBrowser : public PreviewLibrary {
  Q_OBJECT
 public:
  explicit ElementsBrowser(QWidget* parent);
 Q_SIGNALS:
  void addRequested(const QString& elementId);
};

// mode 1: music; any other value: sound effects.
class SoundsBrowser : public PreviewLibrary {
  Q_OBJECT
 public:
  SoundsBrowser(QWidget* parent, int mode);
  // "2.5 s" under a minute (one decimal, the locale's notation), else "2:05".
  static QString lengthTag(double seconds);
  // Starts the sound, or stops it when it is the one playing (or still being made). The sound's file
  // is made on the thread pool, since a music track takes a moment to decode, and played when ready
  // unless another card was clicked meanwhile. A sound whose file cannot be made is not played and
  // nothing is said.
  void playSound(const QString& id);
  bool isPlaying() const;
  // The sound whose file is being made to be played; empty when none.
  QString pendingSound() const { return pending_; }
  QString lastStarted() const { return lastStarted_; }
  // False until the waveform job has finished.
  bool previewsReady() override;
 Q_SIGNALS:
  void addRequested(const QString& soundId);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void startPlayer(const QString& id, const QString& file);

  QPointer<QSoundEffect> player_;
  QString lastStarted_;
  QString pending_;
};

// A template card's tag: its length in whole seconds, "%1 s".
QString templateLengthTag(double seconds);

class TemplatesBrowser : public PreviewLibrary {
  Q_OBJECT
 public:
  explicit TemplatesBrowser(QWidget* parent);
 Q_SIGNALS:
  void addRequested(const QString& templateId);
};

}  // namespace kd
