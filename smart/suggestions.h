#pragma once

// The Assistant's offers for one clip: remove a stretch of silence, or split where the scene changes.
// analyzeClipLocally runs the finders over the source stretch a clip plays and converts what they find
// into timeline frames of that clip; it reads only the project value it is given (a snapshot on a
// worker thread). The suggestion list itself lives in the panel, on the GUI thread.

#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "audio/beat_detection.h"
#include "model/project.h"

namespace kd {

enum class SuggestionKind : int { RemoveSilence = 0, SplitAtSceneChange = 1 };

struct Suggestion {
  QString id;
  int kind = 0;  // SuggestionKind
  QString clipId;
  QString trackId;
  QString mediaId;
  qint64 sourceUs = 0;  // source time shown at frame `start` of the clip
  qint64 start = 0;     // timeline frames [start, end); a split has end = start + 1
  qint64 end = 0;
  double confidence = 1.0;
  QString title;
  QString detail;
  QString origin;
};

struct LocalAnalysisOptions {
  int kind = 0;  // 0 silences, anything else scene changes
  double thresholdDb = 0.0;  // 0 when the automatic threshold is chosen
  bool fixedThreshold = false;
  qint64 minSilenceUs = 500000;
  qint64 paddingUs = 120000;
  double sceneSensitivity = 0.5;  // 0..1
};

class AssistProvider {
 public:
  virtual ~AssistProvider() = default;
  virtual QString id() const = 0;
  virtual QString name() const = 0;
  // Whether the analyser sends media elsewhere and whether it needs an account; the local one does
  // neither.
  virtual bool sendsMedia() const = 0;
  virtual bool needsAccount() const = 0;
  virtual QList<int> kinds() const = 0;
  virtual std::vector<Suggestion> analyze(const Project& project, const QString& clipId,
                                          const LocalAnalysisOptions& options, const AnalysisProgress& progress,
                                          QString* error) const = 0;
};

class LocalAssistProvider : public AssistProvider {
 public:
  QString id() const override;
  QString name() const override;
  bool sendsMedia() const override { return false; }
  bool needsAccount() const override { return false; }
  QList<int> kinds() const override { return {0, 1}; }
  std::vector<Suggestion> analyze(const Project& project, const QString& clipId, const LocalAnalysisOptions& options,
                                  const AnalysisProgress& progress, QString* error) const override;
};

// The analysers the panel lists after "Off": one local provider.
std::vector<std::shared_ptr<AssistProvider>> assistProviders();

// Suggestions for one clip in time order; empty with a message when the clip cannot be analysed, empty
// without one when nothing was found.
std::vector<Suggestion> analyzeClipLocally(const Project& project, const QString& clipId,
                                           const LocalAnalysisOptions& options, const AnalysisProgress& progress,
                                           QString* error);

// After a silence was applied on its own (and taken out of the list): later suggestions of the same
// track or media move back by the removed length.
void shiftSuggestionsAfterRemoval(std::vector<Suggestion>& suggestions, const Suggestion& applied);

}  // namespace kd
