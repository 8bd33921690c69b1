#pragma once

// Translating a subtitle track's items while keeping its timing: items are gathered into sentence
// groups (ended by a sentence mark, a pause of more than 0.75 s or more than 29 words), each group is
// translated in one call, and the translated words are spread back over the group's items by their
// share of the source words. Works on a copy of a track; the live project is never touched.
//
// Thread: any (the translation job's worker).

#include <QString>
#include <functional>
#include <vector>

#include "ml/voice/translation_models.h"
#include "model/subtitle_track.h"
#include "model/frame_rate.h"

namespace kd {

// Translates one group's source text into *translation; false stops everything.
using GroupTranslator = std::function<bool(const QString& source, QString* translation)>;

// What a run left behind besides the items.
struct SubtitleTranslationReport {
  int emptyGroups = 0;  // groups that had words but whose translation had none (their time has no captions)
};

// The translated items into *output (emptied first): new ids, the source items' times and looks, no word
// times, unsure words or key words. False when the callback refused (the items of earlier groups stay).
bool translateSubtitleItems(const SubtitleTrack& track, const FrameRate& rate, const GroupTranslator& translate,
                            std::vector<SubtitleItem>* output, const TranslationDirection& direction,
                            SubtitleTranslationReport* report = nullptr);

}  // namespace kd
