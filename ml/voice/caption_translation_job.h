#pragma once

// The work of Translate Captions without widgets: the job that translates a copy of one subtitle
// track, and the edit that puts the translated copy right after the chosen track and hides that one.
//
// Thread: the job runs on a pool thread; it shares with the command only the run state, whose cancel
// flag the command sets and whose progress it reads while waiting; the rest is read after the job
// finished. The edit runs on the GUI thread inside ProjectDocument::edit.

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "ml/voice/subtitle_translation.h"
#include "ml/voice/translation_models.h"
#include "model/sequence.h"

namespace kd {

struct CaptionTranslationRun {
  TranslationDirection direction;
  SubtitleTrack track;  // a copy of the chosen track
  FrameRate rate;
  std::atomic<bool> cancel{false};
  std::atomic<double> progress{0.0};
  QString error;
  std::vector<SubtitleItem> items;
  SubtitleTranslationReport report;
};

// True when every group was translated; false with the reason in run.error (empty after a cancel).
bool runCaptionTranslation(CaptionTranslationRun& run);
// The progress weight of a group's text: 1 up to 5 spaces, else spaces / 3.
int translationTextWeight(const QString& text);

// The edit: the track with trackId (found by id when the edit runs) is hidden, and its copy (new id,
// "<name> (<language>)", language `to`, visible, the items madeBy "translation") is put right after
// it. False, changing nothing, when the track is gone.
std::function<bool(Sequence&)> addTranslatedTrack(const QString& trackId, const QString& languageName,
                                                  const TranslationDirection& direction,
                                                  const std::vector<SubtitleItem>& items);

}  // namespace kd
