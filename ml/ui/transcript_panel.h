#pragma once

// The Transcript dock: the word-timed text of the recording under the selected clip, read as a
// document. Words whose sound no longer plays are struck through, long pauses carry their length,
// the word under the playhead is highlighted and a click on a word seeks there. Delete cuts the
// selected words; filler words, abandoned retakes and long pauses go with one button each; each edit
// is one undo step. The panel follows one media item on one track: all its clips there together
// decide which words still play.
//
// Thread: GUI thread. Transcribing runs as one job on the global thread pool on a copy of the media
// item; its result is stored into that item, found again by id, whatever the panel follows by then.

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "ml/speech/filler_words.h"
#include "ml/speech/media_transcript.h"
#include "ml/speech/transcript_placement.h"

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace kd {

class PlaybackController;
class ProjectDocument;
struct MediaItem;

class TranscriptPanel : public QWidget {
  Q_OBJECT
 public:
  // document and playback: not owned, outlive the panel (playback may be null).
  TranscriptPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  // Cancels a running job and waits for it before anything goes away.
  ~TranscriptPanel() override;

  void refresh();
  void updateButtons();
  void updateHighlights();
  void followSelection();
  void onPositionChanged(qint64 frame);

  // Indices of the words the text selection touches, each whole; ascending.
  QList<int> selectedWords() const;
  void setPreviewWords(const QList<int>& words);
  const MediaItem* currentMedia() const;
  QString statusText() const;
  int wordIndexAt(int position) const;
  // Selects from the start of word first to the end of word last; nothing for a bad pair.
  void selectWords(int first, int last);
  double pauseLength() const;
  void setPauseLength(double seconds);
  int currentWordIndex() const { return currentWord; }
  const QString& followedMediaId() const { return mediaId; }

  // --- Commands ---
  bool transcribe();
  void cancelTranscription();
  // Runs the event loop until no job runs or the time is up; true when none runs.
  bool waitForTranscription(int milliseconds);
  int cutWords(const QList<int>& words);
  int cutSelectedWords();
  int shortenPauses();
  int removeRetakes();
  int removeFillerWords();
  QList<int> fillerWordsOnTimeline() const;
  std::vector<Retake> retakes() const;
  QList<int> retakeWords() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Transcribe, Cancel, Cut Selected Words and the filler words' button.
  void addCommandRow(QVBoxLayout* layout);
  // The pause length with the pauses' and retakes' buttons.
  void addPauseRow(QVBoxLayout* layout);
  void connectControls();
  void writeWords(const std::vector<TranscriptWord>& words, const std::vector<WordPlacement>& placements,
                  const std::vector<qint64>& pauseAfter, double fps);
  void onTranscriptionFinished();
  void setStatus(const QString& text);
  // A note on the step just made ("Ctrl+Z brings the words back."): it goes once the history moves on.
  void setStepNote(const QString& text);
  bool jobRunning() const;

  ProjectDocument* document = nullptr;
  PlaybackController* playback = nullptr;
  QString mediaId;
  QString trackId;
  QString shownMediaId;
  int noteStep = -1;  // the history's index the step note speaks of, -1 with no such note
  std::vector<int> wordStarts;
  std::vector<int> wordEnds;
  std::vector<bool> wordOnTimeline;
  std::vector<qint64> wordTimelineStarts;
  int currentWord = -1;
  QList<int> previewWords;
  QLabel* titleLabel = nullptr;
  QLabel* statusLabel = nullptr;
  QPushButton* transcribeButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* cutButton = nullptr;
  QPushButton* fillersButton = nullptr;
  QPushButton* retakesButton = nullptr;
  QLabel* pauseLabel = nullptr;
  QDoubleSpinBox* pauseLengthBox = nullptr;
  QPushButton* pausesButton = nullptr;
  int pauseCount = 0;
  QProgressBar* progressBar = nullptr;
  QTextEdit* textView = nullptr;
  QFutureWatcher<Transcript> watcher;
  std::shared_ptr<std::atomic<bool>> cancelFlag;
};

}  // namespace kd
