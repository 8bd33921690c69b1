#pragma once

// The background half of auto captions: mixing the chosen range's sound to 16 kHz mono and
// recognising its speech, on a thread of the global pool. It reads only the project snapshot; the
// cancel flag is the one shared mutable value. Progress goes to the dialog as queued calls that find it
// gone after it was destroyed.

#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "model/project.h"
#include "model/transcript_word.h"

namespace kd {

class AutoCaptionsDialog;

struct AutoCaptionsJobInput {
  std::shared_ptr<const Project> project;
  qint64 rangeStart = 0;  // frames of the sequence, end exclusive
  qint64 rangeEnd = 0;
  QString modelPath;
  QString language = QStringLiteral("auto");
  std::shared_ptr<std::atomic<bool>> cancel;
  QPointer<AutoCaptionsDialog> dialog;  // progress only
};

struct AutoCaptionsResult {
  std::vector<TranscriptWord> words;  // microseconds from the range start
  QString language;
  QString error;
  bool cancelled = false;
};

// Mixes (the first 15 % of the progress), then recognises (the rest). A cancel during mixing never
// starts recognition.
AutoCaptionsResult autoCaptionsJob(const AutoCaptionsJobInput& input);

}  // namespace kd
