#pragma once

// The edit tools: each changes the live project through the context's applyEdit as one undo step named
// "AI: ...", after the dispatch has refused what the AI must not change right now.

#include <QJsonObject>
#include <QStringList>
#include <utility>
#include <vector>

#include "ai/tools/tool_context.h"
#include "model/easing.h"

namespace kd {
struct ElementDefinition;
struct EffectDefinition;
struct EffectInstance;
struct Sequence;
struct Track;
}

namespace kd::ai {

ToolResult undoLastChange(const ToolContext& context);
// True for a step name made by undoName: one the AI made.
bool isAiStep(const QString& stepName);
ToolResult splitClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult trimClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult moveClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult deleteClip(const QJsonObject& arguments, const ToolContext& context);

// The two edit groups' dispatch (keep_only ... animate_clip; transcribe ... remove_background). Tools
// of later batches answer that Kadrelino cannot do that right now.
ToolResult runEditToolGroup1(const QString& name, const QJsonObject& arguments, const ToolContext& context);
ToolResult runEditToolGroup2(const QString& name, const QJsonObject& arguments, const ToolContext& context);

// cut_out and keep_only, and the removal they share: [from, to) cleared on every unlocked track, the
// markers in it deleted, the subtitle items of unlocked subtitle tracks cut, and with closeGap what
// follows moved up by its length.
ToolResult cutOut(const QJsonObject& arguments, const ToolContext& context);
ToolResult keepOnly(const QJsonObject& arguments, const ToolContext& context);
void removeTimelineRange(Sequence& sequence, qint64 from, qint64 to, bool closeGap);
// Names of the locked tracks that hold clips (video, then audio), then of the locked subtitle tracks
// that hold items: what the timeline cannot close up over.
QStringList lockedTracksWithClips(const Sequence& sequence);

ToolResult setSpeed(const QJsonObject& arguments, const ToolContext& context);
ToolResult freezeFrame(const QJsonObject& arguments, const ToolContext& context);
ToolResult addMedia(const QJsonObject& arguments, const ToolContext& context);
ToolResult setPicture(const QJsonObject& arguments, const ToolContext& context);
ToolResult animateClip(const QJsonObject& arguments, const ToolContext& context);
// The animate_clip names in table order.
QStringList animationPresetNames();
ToolResult setVolume(const QJsonObject& arguments, const ToolContext& context);
// Volume percent / 100 and the fades in frames on the clip; true when the clip changed.
bool setClipSound(Sequence& sequence, const QString& clipId, double percent, qint64 fadeIn, qint64 fadeOut);

// add_effect (that name), remove_effect (that name) or set_effect (any other name).
ToolResult runEffectTool(const QString& name, const QJsonObject& arguments, const ToolContext& context);
// Writes the settings (keys are labels or ids, values in shown units) into the instance's numbers,
// key by key in sorted order. False with the first refusal in *result; the instance may then hold
// some of the values.
bool applyEffectSettings(const EffectDefinition& definition, const QJsonObject& settings, EffectInstance& instance,
                         ToolResult* result);
// add_transition (that name) or remove_transition (any other name).
ToolResult editTransition(const QString& name, const QJsonObject& arguments, const ToolContext& context);
// The start frames of the track's clips whose left neighbour ends exactly there, in track order.
std::vector<qint64> cutsOnTrack(const Track& track);

// Texts an outside program writes onto the picture (titles, sticker words) are capped at this length.
constexpr int kMaxToolTextCharacters = 2000;

// add_title: a plain title here, a styled one through the host tool "add_title".
ToolResult addTitle(const QJsonObject& arguments, const ToolContext& context);
// Index of "top", "middle", "bottom" (exactly); -1 for anything else.
int titlePositionIndex(const QString& word);
// The title's positionY for a position index: -0.34, 0 or +0.34 of the picture height.
double titlePositionY(int index, int pictureHeight);
// The refusal of a missing, blank or too long "text"; empty when the text is good.
QString titleTextRefusal(const QJsonObject& arguments, int maxCharacters);

ToolResult addSticker(const QJsonObject& arguments, const ToolContext& context);
ToolResult fillPlaceholder(const QJsonObject& arguments, const ToolContext& context);
// The sticker clip on the first free unlocked video track from V2 on; the words are the element's
// own (translated) when text is empty, color a "#rrggbb" or empty. Its id, empty with *error set.
QString placeSticker(Sequence& sequence, const ElementDefinition& element, qint64 start, qint64 end,
                     const QString& text, const QString& color, QString* error);

// One row of set_keyframes' settings: the name the model writes, the keyframe tracks it drives, the
// factor from the given value to the stored one, the accepted range of given values.
struct KeyframeSetting {
  QString name;
  QStringList parameterIds;
  double factor = 1;
  double minimum = 0;
  double maximum = 0;
  bool soundOnly = false;
};
// x, y, scale_percent, rotation, opacity_percent, volume_percent.
const std::vector<KeyframeSetting>& keyframeSettings();
ToolResult setKeyframes(const QJsonObject& arguments, const ToolContext& context);
// Removes the setting's tracks from the clip; true when one was there.
bool clearKeyframeSetting(Sequence& sequence, const QString& clipId, const KeyframeSetting& setting);
// Sets each (frame from the clip's start, stored value) on every track of the setting, keeping other
// keys; true when the clip's keyframes changed.
bool writeKeyframeSetting(Sequence& sequence, const QString& clipId, const KeyframeSetting& setting,
                          const std::vector<std::pair<qint64, double>>& keys, Easing easing);

}  // namespace kd::ai
