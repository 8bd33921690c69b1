#pragma once

// Creating clips that have no media file behind them: titles, effect (adjustment) clips and stickers
// (animated elements). Run on an edit's working copy of a sequence on the GUI thread. On failure the
// sequence is unchanged, the result is empty and, when `error` is given, it receives the translated
// message.

#include <QString>
#include <map>

#include "model/sequence.h"

namespace kd::ops {

// On video track `trackIndex` (0 = V1), overwriting what lies in the range. Fails when there is no
// such track or it is locked. start < 0 counts as 0, a duration <= 0 as 1.
QString addTextClip(Sequence& sequence, int trackIndex, qint64 start, qint64 duration, const TextStyle& style,
                    QString* error = nullptr);
// On the first unlocked video track from the preferred one with room (a new track when none has);
// fails for a duration <= 0 or an empty type.
QString addEffectClip(Sequence& sequence, int preferredTrack, qint64 start, qint64 duration,
                      const QString& type, const QString& name, const std::map<QString, double>& params,
                      QString* error = nullptr);
// As addEffectClip, with an element; fails for a duration <= 0 or an empty element id.
QString addStickerClip(Sequence& sequence, int preferredTrack, qint64 start, qint64 duration,
                       const QString& elementId, const QString& name, const QString& text,
                       QString* error = nullptr);

}  // namespace kd::ops
