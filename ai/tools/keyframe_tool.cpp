// set_keyframes: one of six clip settings changing over time, written as keyframes (or cleared).

#include <QJsonArray>
#include <QStringList>
#include <utility>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/keyframes.h"
#include "model/project.h"

namespace kd::ai {

namespace {

// The most keyframes one call may give; the refusal message quotes the same number.
constexpr int kMaxKeys = 60;

// printf's %g: up to 6 significant digits, no trailing zeros, exponent for extremes.
QString gText(double value) { return QString::asprintf("%g", value); }

}  // namespace

// Each row holds the name, the clip parameters it writes, the factor from the caller's unit to the
// stored one, the limits in the caller's unit, and whether it belongs to sound clips. The table is
// static, so pointers to its rows stay valid after the call.
const std::vector<KeyframeSetting>& keyframeSettings() {
  static const std::vector<KeyframeSetting> rows{
      {QStringLiteral("x"), {param::PositionX}, 1, -100000, 100000, false},
      {QStringLiteral("y"), {param::PositionY}, 1, -100000, 100000, false},
      {QStringLiteral("scale_percent"), {param::ScaleX, param::ScaleY}, 0.01, 1, 1000, false},
      {QStringLiteral("rotation"), {param::Rotation}, 1, -36000, 36000, false},
      {QStringLiteral("opacity_percent"), {param::Opacity}, 0.01, 0, 100, false},
      {QStringLiteral("volume_percent"), {param::AudioVolume}, 0.01, 0, 200, true},
  };
  return rows;
}

bool clearKeyframeSetting(Sequence& sequence, const QString& clipId, const KeyframeSetting& setting) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  bool removed = false;
  // erase stands left of the || so that it runs for every id. The other way round, a removed
  // ScaleX track would keep ScaleY from being erased.
  for (const QString& id : setting.parameterIds) removed = clip->keyframes.erase(id) > 0 || removed;
  return removed;
}

// Writes the same keys to each parameter of the setting, so scale_percent keeps width and height
// alike. Tracks are not emptied first: the new keys join those already there.
bool writeKeyframeSetting(Sequence& sequence, const QString& clipId, const KeyframeSetting& setting,
                          const std::vector<std::pair<qint64, double>>& keys, Easing easing) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  // The copy lets the function report a change only when the keyframes really differ, so writing
  // the same keys again returns false.
  const KeyframeMap before = clip->keyframes;
  for (const QString& id : setting.parameterIds) {
    KeyframeTrack& track = clip->keyframes[id];
    for (const auto& [frame, value] : keys) track.setKey(frame, value, easing);
  }
  return clip->keyframes != before;
}

// Everything is checked against the snapshot before the edit starts, so one bad time or value
// means that no key is written.
ToolResult setKeyframes(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  const QString name = textArg(arguments, "setting");
  const KeyframeSetting* setting = nullptr;
  for (const KeyframeSetting& row : keyframeSettings()) {
    // The name must match exactly, including its case.
    if (row.name == name) {
      setting = &row;
      break;
    }
  }
  if (!setting) {
    return ToolResult::error(QStringLiteral("setting is one of: x, y (pixels from the middle), scale_percent, rotation "
                                            "(degrees), opacity_percent, volume_percent."));
  }
  const bool audio = track->kind == TrackKind::Audio;
  // Both ways are refused: volume on a picture clip, and a picture setting on a sound clip.
  if (setting->soundOnly != audio) {
    return ToolResult::error(setting->soundOnly
                                 ? QStringLiteral("volume_percent is a setting of a sound clip: name the clip on the audio track.")
                                 : QStringLiteral("That clip is sound: it has no picture. Its setting is volume_percent."));
  }
  if (track->locked) return ToolResult::error(QStringLiteral("Track %1 is locked.").arg(track->name));

  const QString clipId = clip->id;
  const QString label = undoName(tr("Keyframes of %1").arg(clip->name));
  const QJsonValue clearValue = arguments.value(QStringLiteral("clear"));
  // Only a real true clears. This comes before the lists are read, so at_seconds and values are
  // ignored when clearing.
  if (clearValue.isBool() && clearValue.toBool()) {
    const bool changed = context.applyEdit(
        label, [&](Sequence& sequence) { return clearKeyframeSetting(sequence, clipId, *setting); });
    if (!changed) return ToolResult::error(QStringLiteral("That setting has no keyframes."));
    return ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("The setting no longer changes over time.")}});
  }

  const QJsonValue timesValue = arguments.value(QStringLiteral("at_seconds"));
  const QJsonValue valuesValue = arguments.value(QStringLiteral("values"));
  const QJsonArray times = timesValue.isArray() ? timesValue.toArray() : QJsonArray();
  const QJsonArray values = valuesValue.isArray() ? valuesValue.toArray() : QJsonArray();
  if (times.isEmpty() || times.size() != values.size() || times.size() > kMaxKeys) {
    return ToolResult::error(QStringLiteral("at_seconds and values are two lists of the same length (1 to %1): each "
                                            "time on the timeline with the value the setting has then.")
                                 .arg(kMaxKeys));
  }
  std::vector<std::pair<qint64, double>> keys;
  for (qsizetype i = 0; i < times.size(); ++i) {
    if (!times.at(i).isDouble() || !values.at(i).isDouble()) {
      return ToolResult::error(QStringLiteral("at_seconds and values hold numbers only."));
    }
    const double seconds = times.at(i).toDouble();
    const double value = values.at(i).toDouble();
    const qint64 frame = secondsToFrames(seconds, rate);
    // The frame just past the clip's end is allowed, so a change can run to the very end: a clip
    // at frame 100 lasting 50 frames takes keys from 100 to 150.
    if (frame < clip->start || frame > clip->start + clip->duration) {
      return ToolResult::error(QStringLiteral("%1 s is not inside the clip, which runs from %2 s to %3 s.")
                                   .arg(gText(seconds), gText(frameSeconds(clip->start, rate)),
                                        gText(frameSeconds(clip->start + clip->duration, rate))));
    }
    // Checked in the caller's unit, before the factor is applied. The negated comparison also
    // refuses a value that is not a number.
    if (!(value >= setting->minimum) || value > setting->maximum) {
      return ToolResult::error(QStringLiteral("%1 goes from %2 to %3.")
                                   .arg(setting->name, gText(setting->minimum), gText(setting->maximum)));
    }
    // Keys are stored relative to the clip's start and in stored units: timeline frame 120 with
    // opacity 60 on a clip starting at 100 becomes frame 20 with 0.6.
    keys.emplace_back(frame - clip->start, value * setting->factor);
  }
  const QJsonValue smoothValue = arguments.value(QStringLiteral("smooth"));
  // Easing is smooth unless smooth is an explicit false; a missing value or one of another type
  // counts as true.
  const Easing easing = !smoothValue.isBool() || smoothValue.toBool() ? Easing::EaseInOut : Easing::Linear;
  const bool changed = context.applyEdit(
      label, [&](Sequence& sequence) { return writeKeyframeSetting(sequence, clipId, *setting, keys, easing); });
  if (!changed) return ToolResult::error(QStringLiteral("The setting already has these keyframes."));
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("Set %1 keyframes. Check the picture with get_frames at those times.")
                                   .arg(static_cast<int>(keys.size()))}});
}

}  // namespace kd::ai
