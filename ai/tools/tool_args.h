#pragma once

// The small functions every tool uses to read its JSON arguments, find the clip or track they name,
// describe clips and effect settings in its answer and name its undo step. They make all tools behave
// alike towards the model: how numbers are accepted, how clip ids may be shortened, how times are
// rounded. They read the snapshot only and never change the project.

#include <QJsonObject>
#include <QString>
#include <vector>

#include "ai/tools/tool_result.h"
#include "model/frame_rate.h"

namespace kd {
struct Clip;
struct EffectDefinition;
struct EffectInstance;
struct Sequence;
struct Track;
}  // namespace kd

namespace kd::ai {

// Half away from zero to 3 decimals: round(x * 1000) / 1000.
double round3(double x);
double framesPerSecond(const FrameRate& rate);
// Rounded seconds of a timeline frame.
double frameSeconds(qint64 frame, const FrameRate& rate);
// Nearest frame for a time in seconds, clamped to +-1e15; NaN gives -1e15.
qint64 secondsToFrames(double seconds, const FrameRate& rate);
// The frame showing at a time: floor(fps * seconds + 1e-6), clamped the same way.
qint64 frameShowingAt(double seconds, const FrameRate& rate);
// Frames of a length in seconds: half away from zero, at least `least` (also for NaN), at most 10^15.
qint64 lengthFrames(double seconds, const FrameRate& rate, qint64 least);
// A number for a sentence: 'g' form, at most 6 significant digits.
QString numberText(double value);
// The string under key, trimmed; empty when absent or not a string.
QString textArg(const QJsonObject& arguments, const char* key);

// The number under key or the fallback. Absent or null keeps *valid; a number of magnitude at most
// 1000000 is taken; anything else clears *valid (never sets it).
double numberArg(const QJsonObject& arguments, const char* key, bool* valid, double fallback);

// The clip the "clip" argument names in the sequence: an exact id, or a unique prefix of at least 8
// characters. Null with *errorOut set when there is none; trackOut (when given) gets its track.
const Clip* findClipArg(const Sequence& sequence, const QJsonObject& arguments, const Track** trackOut,
                        ToolResult* errorOut);
Clip* findClipArg(Sequence& sequence, const QJsonObject& arguments, Track** trackOut, ToolResult* errorOut);

// "AI: %1", translated.
QString undoName(const QString& what);
// The shortest prefix of at least 8 characters no other clip id begins with; the whole id otherwise.
QString shortClipId(const Sequence& sequence, const QString& clipId);
// shortClipId for every clip of a sequence at once, for answers that list many clips: the ids sorted
// once, each answer from its neighbours' common beginnings instead of a scan of all clips.
class ShortClipIds {
 public:
  explicit ShortClipIds(const Sequence& sequence);
  QString of(const QString& clipId) const;

 private:
  std::vector<QString> sorted_;  // unique ids, ascending by UTF-16 code units
};

// {"id", "track", "start", "end"} of a clip.
QJsonObject clipRefJson(const Sequence& sequence, const Clip& clip, const Track& track);
QJsonObject clipRefJsonById(const Sequence& sequence, const QString& clipId);
// The instance's settings keyed by the parameters' labels, as the inspector shows them.
QJsonObject effectSettingsJson(const EffectDefinition& definition, const EffectInstance& instance);
// The first track (video tracks, then audio tracks) whose name equals the text ignoring case.
Track* findTrackByName(Sequence& sequence, const QString& name);
const Track* findTrackByName(const Sequence& sequence, const QString& name);
// "V2, V1, A1, A2": video tracks from the top down, then audio tracks.
QString trackNameList(const Sequence& sequence);

}  // namespace kd::ai
