#pragma once

// JSON forms of a title's text style, a caption style and a sequence's subtitle tracks. Saved title
// templates and the built-in title catalogue read and write text styles through the same pair, so a
// key a definition leaves out takes the style's default.
//
// Readers start from a default value, take its fields as fallbacks, clamp numbers and never fail;
// subtitle items that cover no time are dropped. Writers leave out keys that hold their default, so a
// style within the readers' ranges reads back equal. Pure functions, any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <vector>

#include "model/caption_style.h"
#include "model/subtitle_track.h"
#include "model/text_style.h"

namespace kd {

QJsonObject writeTextStyleJson(const TextStyle& style);
TextStyle readTextStyleJson(const QJsonObject& object);

QJsonObject writeCaptionStyleJson(const CaptionStyle& style);
CaptionStyle readCaptionStyleJson(const QJsonObject& object);

QJsonArray writeSubtitleTracksJson(const std::vector<SubtitleTrack>& tracks);
// Items are sorted by start, overlapping ends cut and empty items dropped (SubtitleTrack::setItems).
std::vector<SubtitleTrack> readSubtitleTracksJson(const QJsonArray& array);

}  // namespace kd
