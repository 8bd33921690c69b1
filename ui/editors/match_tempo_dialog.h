#pragma once

// The Match Tempo dialog: analyses two clips of the same music in the background right after it
// opens, tells what it found (both tempos, the key difference, half- or double-time counting, in how
// many parts the music matches) and lets the user choose which clip keeps its tempo, how the other
// follows and how the pictures are arranged. The command reads the choices after exec.
//
// GUI thread. The analysis job shares only a small state (its inputs, progress and cancel flag) held by
// a shared pointer; closing the dialog sets the flag and returns at once, and the job ends at its next
// check without touching the dialog.

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "audio/tempo_match_types.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kd {

// One selected clip that takes part in Match Tempo.
struct MatchTempoClip {
  QString clipId;
  QString clipName;
  QString mediaPath;        // absolute path of the clip's media
  qint64 sourceStartUs = 0;  // the stretch of the source the clip plays
  qint64 sourceLengthUs = 0;
  qint64 startFrame = 0;  // the clip's start on the timeline
  int trackIndex = 0;     // video tracks 0, 1, …, then the audio tracks
  bool onVideoTrack = false;
};

class MatchTempoDialog : public QDialog {
  Q_OBJECT

 public:
  // first: the clip that starts earlier. The analysis starts at once.
  MatchTempoDialog(const MatchTempoClip& first, const MatchTempoClip& second, QWidget* parent = nullptr);
  ~MatchTempoDialog() override;

  QString keptClipId() const;
  QString otherClipId() const;
  int followMode() const;
  // Empty for "Leave the picture as it is", else the split-screen layout.
  std::optional<int> pictureLayout() const;
  // The result's pairs with firstUs the kept clip's time and secondUs the other's.
  std::vector<TempoMatchPair> beatPairs() const;
  void setPictureChoiceAvailable(bool available);

  // The analysis result once it arrived (tests and the command's log read it).
  const TempoMatchResult& result() const { return result_; }
  bool resultArrived() const { return resultArrived_; }
  // Takes a result as if the analysis had delivered it.
  void takeResult(const TempoMatchResult& result);

  struct Job;

 private:
  void showResult();
  void updateText();
  void updateApplyButton();

  MatchTempoClip first_;
  MatchTempoClip second_;
  QComboBox* keepCombo_ = nullptr;
  QComboBox* followCombo_ = nullptr;
  QComboBox* layoutCombo_ = nullptr;
  QWidget* layoutLabel_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QFutureWatcher<TempoMatchResult> watcher_;
  std::shared_ptr<Job> job_;
  TempoMatchResult result_;
  bool resultArrived_ = false;
};

// The sentence about the key difference of the second clip (named) against the first.
QString keySentence(int semitones, const QString& secondName);
// The second clip's tempo, with a note when it was counted in half or double time of the first.
QString secondTempoText(double firstBpm, double secondBpm);

}  // namespace kd
