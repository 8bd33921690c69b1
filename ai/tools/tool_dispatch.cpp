/*
 * Takes a tool name and its JSON arguments to the function that does the work. runTool checks the
 * name and the open project, then sends edit tools through runEditTool, host tools to the main
 * window's callback and the rest to runReadTool. The name lists decide this route as well as which
 * calls need approval, so a new tool needs both a list entry and a branch. runToolWithFollowUp
 * wraps runTool for work in two stages and asks for a new context for the second.
 */
#include "ai/tools/tool_dispatch.h"

#include <QStringList>

#include "ai/tool_catalogue.h"
#include "ai/tools/edit_tools.h"
#include "ai/tools/engine_tools.h"
#include "ai/tools/read_tools.h"

namespace kd::ai {
namespace {

// Edit tools outside the two groups. Being listed brings a tool the approval rule and the compound
// clip check; add_sound is here for that reason although the main window carries it out.
const QStringList& basicEditTools() {
  static const QStringList names{
      QStringLiteral("cut_out"),      QStringLiteral("split_clip"),        QStringLiteral("trim_clip"),
      QStringLiteral("move_clip"),    QStringLiteral("delete_clip"),       QStringLiteral("add_effect"),
      QStringLiteral("set_effect"),   QStringLiteral("remove_effect"),     QStringLiteral("add_title"),
      QStringLiteral("shorten_pauses"), QStringLiteral("remove_filler_words"),
      QStringLiteral("undo_last_change"), QStringLiteral("add_sound")};
  return names;
}

// A name added here needs its own branch in runEditToolGroup1, whose last line takes whatever is
// left as animate_clip.
const QStringList& editGroup1() {
  static const QStringList names{
      QStringLiteral("keep_only"),   QStringLiteral("add_transition"), QStringLiteral("remove_transition"),
      QStringLiteral("set_speed"),   QStringLiteral("freeze_frame"),   QStringLiteral("set_volume"),
      QStringLiteral("add_media"),   QStringLiteral("set_picture"),    QStringLiteral("animate_clip")};
  return names;
}

// transcribe and detect_beats count as edit tools too, so they need approval and are refused
// inside a compound clip.
const QStringList& editGroup2() {
  static const QStringList names{
      QStringLiteral("transcribe"),    QStringLiteral("add_captions"),   QStringLiteral("add_sticker"),
      QStringLiteral("set_keyframes"), QStringLiteral("detect_beats"),   QStringLiteral("cut_to_beats"),
      QStringLiteral("pulse_on_beats"), QStringLiteral("fill_placeholder"), QStringLiteral("reframe"),
      QStringLiteral("remove_background")};
  return names;
}

// These go straight to the main window without the compound clip check of the edit tools.
const QStringList& hostTools() {
  static const QStringList names{QStringLiteral("import_file"), QStringLiteral("save_project"),
                                 QStringLiteral("export_video"), QStringLiteral("export_status"),
                                 QStringLiteral("list_title_styles")};
  return names;
}

// This list has no part in routing; it only answers runsInBackground. It cuts across the other
// lists: transcribe, detect_beats and reframe are edit tools, the other five are read tools.
const QStringList& backgroundTools() {
  static const QStringList names{
      QStringLiteral("find_highlights"), QStringLiteral("find_in_clip"), QStringLiteral("get_frame"),
      QStringLiteral("get_frames"),      QStringLiteral("look_through"), QStringLiteral("transcribe"),
      QStringLiteral("detect_beats"),    QStringLiteral("reframe")};
  return names;
}

ToolResult cannotNow() { return ToolResult::error(QStringLiteral("Kadrelino cannot do that right now.")); }

// Also the last stop for a catalogue name that is in none of the edit or host lists; without a
// branch here it gets the general refusal.
ToolResult runReadTool(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  if (name == QLatin1String("get_project")) return getProject(context);
  if (name == QLatin1String("list_clips")) return listClips(context, arguments);
  if (name == QLatin1String("list_media")) return listMedia(context);
  if (name == QLatin1String("get_clip")) return getClip(arguments, context);
  if (name == QLatin1String("get_frame")) return getFrame(arguments, context);
  if (name == QLatin1String("get_frames")) return getFrames(arguments, context);
  if (name == QLatin1String("look_through")) return lookThrough(arguments, context);
  if (name == QLatin1String("list_effects")) return listEffects(arguments);
  if (name == QLatin1String("list_transitions")) return listTransitions();
  if (name == QLatin1String("list_sounds")) return listSounds(arguments);
  if (name == QLatin1String("list_export_targets")) return listExportTargets();
  if (name == QLatin1String("list_stickers")) return listStickers(arguments);
  if (name == QLatin1String("get_transcript")) return getTranscript(context, arguments);
  if (name == QLatin1String("find_in_clip")) return findInClip(arguments, context);
  if (name == QLatin1String("find_highlights")) return findHighlights(arguments, context);
  return cannotNow();
}

}  // namespace

// Shared by runEditTool and runToolWithFollowUp, so both stages of a tool refuse in the same
// words.
QString compoundRefusal() {
  return QStringLiteral(
      "The user is working inside a compound clip right now. Changes are made on the project's own timeline: "
      "ask the user to go back to it (the path above the timeline).");
}

bool isEditToolGroup1(const QString& name) { return editGroup1().contains(name); }
bool isEditToolGroup2(const QString& name) { return editGroup2().contains(name); }
bool isEditTool(const QString& name) {
  return basicEditTools().contains(name) || isEditToolGroup1(name) || isEditToolGroup2(name);
}
bool isHostTool(const QString& name) { return hostTools().contains(name); }
bool runsInBackground(const QString& name) { return backgroundTools().contains(name); }
// Every edit tool needs approval, undo_last_change included. Of the host tools, export_status and
// list_title_styles do not.
bool needsApproval(const QString& name) {
  return isEditTool(name) || name == QLatin1String("import_file") || name == QLatin1String("save_project") ||
         name == QLatin1String("export_video");
}

// Call this only with a name for which isEditToolGroup1 is true, because any other name would end
// in animateClip.
ToolResult runEditToolGroup1(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  if (name == QLatin1String("keep_only")) return keepOnly(arguments, context);
  if (name == QLatin1String("set_speed")) return setSpeed(arguments, context);
  if (name == QLatin1String("freeze_frame")) return freezeFrame(arguments, context);
  if (name == QLatin1String("add_media")) return addMedia(arguments, context);
  if (name == QLatin1String("set_picture")) return setPicture(arguments, context);
  // Both names share one function, which gets the name to tell adding from removing.
  if (name == QLatin1String("add_transition") || name == QLatin1String("remove_transition")) {
    return editTransition(name, arguments, context);
  }
  if (name == QLatin1String("set_volume")) return setVolume(arguments, context);
  return animateClip(arguments, context);
}

ToolResult runEditToolGroup2(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  if (name == QLatin1String("set_keyframes")) return setKeyframes(arguments, context);
  if (name == QLatin1String("add_sticker")) return addSticker(arguments, context);
  if (name == QLatin1String("fill_placeholder")) return fillPlaceholder(arguments, context);
  if (name == QLatin1String("remove_background")) return removeBackground(arguments, context);
  if (name == QLatin1String("detect_beats")) return detectBeats(arguments, context);
  if (name == QLatin1String("cut_to_beats")) return cutToBeats(arguments, context);
  if (name == QLatin1String("pulse_on_beats")) return pulseOnBeats(arguments, context);
  if (name == QLatin1String("add_captions")) return addCaptions(arguments, context);
  if (name == QLatin1String("transcribe")) return transcribe(arguments, context);
  if (name == QLatin1String("reframe")) return reframe(arguments, context);
  return cannotNow();
}

// The checks come before any routing, so no edit tool runs without the edit and undo callbacks or
// while a compound clip is open. That holds for undo_last_change and for calls passed to the main
// window as well.
ToolResult runEditTool(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  if (!context.applyEdit || !context.undoLast) {
    return ToolResult::error(QStringLiteral("Kadrelino cannot change the project right now."));
  }
  if (context.insideCompound) return ToolResult::error(compoundRefusal());
  if (name == QLatin1String("undo_last_change")) return undoLastChange(context);
  if (isEditToolGroup1(name)) return runEditToolGroup1(name, arguments, context);
  if (isEditToolGroup2(name)) return runEditToolGroup2(name, arguments, context);
  if (name == QLatin1String("add_sound")) {
    if (!context.runHostTool) return ToolResult::error(QStringLiteral("Kadrelino cannot add a sound right now."));
    return context.runHostTool(name, arguments);
  }
  if (name == QLatin1String("cut_out")) return cutOut(arguments, context);
  if (name == QLatin1String("split_clip")) return splitClip(arguments, context);
  if (name == QLatin1String("trim_clip")) return trimClip(arguments, context);
  if (name == QLatin1String("move_clip")) return moveClip(arguments, context);
  if (name == QLatin1String("delete_clip")) return deleteClip(arguments, context);
  if (name == QLatin1String("add_title")) return addTitle(arguments, context);
  if (name == QLatin1String("shorten_pauses") || name == QLatin1String("remove_filler_words")) {
    return cutByTranscript(name, arguments, context);
  }
  // Of the basic names, add_effect, set_effect and remove_effect are left here. A new basic tool
  // without a branch above would reach this call too.
  return runEffectTool(name, arguments, context);
}

// The order of the checks sets the answer: an unknown name is reported even when no project is
// open. The project check covers every tool, even plain lists such as list_effects, and lets tools
// like addTitle use context.project without a test of their own.
ToolResult runTool(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  if (!findTool(name)) return ToolResult::error(QStringLiteral("Kadrelino has no tool \"%1\".").arg(name));
  if (!context.project) return ToolResult::error(QStringLiteral("No project is open in Kadrelino."));
  if (isEditTool(name)) return runEditTool(name, arguments, context);
  if (isHostTool(name)) return context.runHostTool ? context.runHostTool(name, arguments) : cannotNow();
  return runReadTool(name, arguments, context);
}

// Runs a tool and, if its result carries a follow-up, runs that as a second stage and returns the
// second result in place of the first.
ToolResult runToolWithFollowUp(const QString& name, const QJsonObject& arguments,
                               const ToolContextProvider& contextProvider) {
  ToolResult result;
  {
    // The inner block ends the first context, and with it its hold on the old snapshot, before the
    // second one is requested.
    const ToolContext context = contextProvider();
    result = runTool(name, arguments, context);
  }
  if (!result.followUp) return result;
  const auto followUp = std::move(result.followUp);
  // The project may have changed since the first stage, so the follow-up works on a new snapshot
  // and new callbacks.
  const ToolContext fresh = contextProvider();
  // A follow-up made while the user opened a compound clip would land inside the nested sequence.
  if (fresh.insideCompound) {
    return ToolResult::error(compoundRefusal());
  }
  ToolResult second = followUp(fresh);
  // One follow-up is the limit: any further one is dropped, so the caller never receives a result
  // with work still pending from this stage.
  second.followUp = nullptr;
  return second;
}

}  // namespace kd::ai
