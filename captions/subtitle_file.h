#pragma once

// SubRip (.srt) and WebVTT (.vtt) files: the one reader and writer of subtitle files, for the import
// and export commands and the subtitle file beside an exported video. Items are timed in frames of the
// given rate; the files in milliseconds. Reentrant, any thread.
//
// Reading never throws and never drops a cue without a word: every block that is skipped, merged or
// cut leaves a translated line in `notes`. Outside files are capped before they are read (regular
// files only, at most kMaxSubtitleFileBytes) and while they are parsed (kMaxSubtitleCues cues,
// kMaxSubtitleCueChars characters per cue); the import command relies on these caps.

#include <QString>
#include <QStringList>

#include <vector>

#include "model/frame_rate.h"
#include "model/subtitle_track.h"

namespace kd {

inline constexpr qint64 kMaxSubtitleFileBytes = 16LL * 1024 * 1024;
inline constexpr int kMaxSubtitleCues = 200000;
inline constexpr int kMaxSubtitleCueChars = 10000;

// What reading a subtitle file gives.
struct SubtitleFileResult {
  bool ok = false;                  // the text was parsed; also true when it held no cue
  std::vector<SubtitleItem> items;  // default items with new ids, stably sorted by start
  QStringList notes;                // one translated line per skipped, merged, overlapping or cut block
  QString error;                    // why nothing could be read; set only when ok is false
};

// Writes WebVTT when the path's suffix is "vtt" (any case), else SubRip, as UTF-8 through a save file,
// items timed in frames of `rate` from the file's start. False with "Kadrelino could not write %1: %2";
// an existing file is then left as it was.
bool writeSubtitleFile(const QString& path, const std::vector<SubtitleItem>& items, const FrameRate& rate,
                       QString* error);

// The whole file text of each format, items in the order given; "\n" line ends, a blank line after
// every cue. SubRip of no items is empty; WebVTT starts with "WEBVTT\n\n".
QString subRipText(const std::vector<SubtitleItem>& items, const FrameRate& rate);
QString webVttText(const std::vector<SubtitleItem>& items, const FrameRate& rate);

// "HH:MM:SS,mmm" and "HH:MM:SS.mmm": rounded to the nearest millisecond (halves up), negative as 0,
// hours not limited (100:00:00,000).
QString subRipTime(qint64 microseconds);
QString webVttTime(qint64 microseconds);

// The item text as it may stand in a cue: lines that are empty or blank are dropped, since a blank
// line would end the cue.
QString subtitleCueText(const QString& text);

// Reads a file of either format (WebVTT when the text starts with "WEBVTT", or the suffix is "vtt").
SubtitleFileResult readSubtitleFile(const QString& path, const FrameRate& rate);

// The file's bytes as text: the encoding of a byte-order mark (UTF-8, UTF-16 or UTF-32 in either
// order, the mark dropped), else UTF-8, and Windows-1252 when UTF-8 without a mark does not decode.
QString decodeSubtitleBytes(const QByteArray& bytes);

// Parse text already read. parseWebVtt fails with "This is not a WebVTT file: it must start with
// \"WEBVTT\"." without the header; both go through parseSubtitleCues, whose flag only switches on the
// skipping of the WebVTT header and of NOTE, STYLE and REGION blocks.
SubtitleFileResult parseWebVtt(const QString& text, const FrameRate& rate);
SubtitleFileResult parseSubRip(const QString& text, const FrameRate& rate);
SubtitleFileResult parseSubtitleCues(const QString& text, const FrameRate& rate, bool webVtt);

// Microseconds of "[HH:]MM:SS[.,mmm]" (hours 0 to 9999, minutes and seconds 0 to 59, at most three
// digits of milliseconds used); -1 for any other text.
qint64 parseSubtitleTime(const QString& text);

}  // namespace kd
