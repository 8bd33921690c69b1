#pragma once

// The tools that run the editor's own engines for the AI: what is said on the timeline and the cuts
// made through it (speech), and background removal (cut-outs). Each reads the context's snapshot and
// changes the project only through its edit callback, as one undo step "AI: ...".

#include <QJsonObject>
#include <QString>
#include <vector>

#include "ai/tools/tool_context.h"
#include "model/transcript_word.h"

namespace kd {
struct MediaItem;
struct Project;
struct Sequence;
}  // namespace kd

namespace kd::ai {

// A transcribed file on the timeline: the track of the first clip of it met (video tracks from V1,
// then audio tracks from A1) and its media item in the snapshot.
struct TranscribedMedia {
  QString trackId;
  const MediaItem* media = nullptr;
};
std::vector<TranscribedMedia> transcribedMediaOnTimeline(const Project& project);

// get_transcript: sentences (or words) with their timeline seconds.
ToolResult getTranscript(const ToolContext& context, const QJsonObject& arguments);
// shorten_pauses and remove_filler_words: one step over every transcribed file.
ToolResult cutByTranscript(const QString& name, const QJsonObject& arguments, const ToolContext& context);

// remove_background: the cut-out of one video or picture clip on or off.
ToolResult removeBackground(const QJsonObject& arguments, const ToolContext& context);
// The edit: true when the clip's cut-out flag was different.
bool setCutoutEnabled(Sequence& sequence, const QString& clipId, bool on);

}  // namespace kd::ai

namespace kd::ai {

// The media items with sound used on the main sequence (audio tracks first, then video tracks), once.
std::vector<const MediaItem*> timelineMediaWithSound(const Project& project);

// One file's beats between detect_beats' analysis and its follow-up.
struct PendingBeats {
  QString mediaId;
  QString name;
  double bpm = 0.0;
  std::vector<qint64> beats;
  int firstDownbeat = 0;
};
// detect_beats: analyses the timeline's music (or the file named); its follow-up stores the beats.
ToolResult detectBeats(const QJsonObject& arguments, const ToolContext& context);
ToolResult finishDetectBeats(const std::vector<PendingBeats>& pending, const QStringList& problems,
                             const ToolContext& context);
// cut_to_beats and pulse_on_beats on the stored beats.
ToolResult cutToBeats(const QJsonObject& arguments, const ToolContext& context);
ToolResult pulseOnBeats(const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai

namespace kd {
struct SubtitleItem;
}

namespace kd::ai {

// add_captions: the words said on the timeline as caption items on an empty or a new subtitle track.
ToolResult addCaptions(const QJsonObject& arguments, const ToolContext& context);
// The edit: the first empty unlocked subtitle track (its look replaced when one is given) or a new
// one "Captions (<language>)" gets the items; *trackName is the name of the track used.
bool putCaptionsOnTrack(Sequence& sequence, const QString& language, const QString& lookId, int format,
                        const std::vector<SubtitleItem>& items, QString* trackName);

}  // namespace kd::ai

namespace kd::ai {

// One file's words between transcribe's recognition and its follow-up.
struct PendingTranscript {
  QString mediaId;
  QString language;
  std::vector<TranscriptWord> words;
};
// transcribe: recognises the timeline's recordings (or the file named) on this computer; its
// follow-up stores the words on the media items as one step.
ToolResult transcribe(const QJsonObject& arguments, const ToolContext& context);
ToolResult finishTranscribe(const std::vector<PendingTranscript>& pending, const QStringList& problems,
                            const ToolContext& context);

}  // namespace kd::ai

namespace kd::ai {

// find_in_clip: loud sounds, silences or scene changes in the part of the file a clip shows, placed
// where the clip shows them on the timeline (hits the clip does not show are left out).
ToolResult findInClip(const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai

namespace kd::ai {

// find_highlights: every video clip measured, its best moments named with their timeline seconds.
ToolResult findHighlights(const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai

namespace kd::ai {

// reframe: every eligible clip analysed for where its action is; the follow-up gives the video its
// new shape and each clip its path, as one step, and lets the export size follow.
ToolResult reframe(const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai
