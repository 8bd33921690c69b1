// add_transition and remove_transition: a transition of a named kind over the cut nearest a time (within
// half a second), on every unlocked video track with that cut or on one named track.

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "model/project.h"

namespace kd::ai {

namespace {

const std::vector<Track>& tracksOfKind(const Sequence& sequence, TrackKind kind) {
  return kind == TrackKind::Video ? sequence.videoTracks : sequence.audioTracks;
}
std::vector<Track>& tracksOfKind(Sequence& sequence, TrackKind kind) {
  return kind == TrackKind::Video ? sequence.videoTracks : sequence.audioTracks;
}

// The first kind whose id, or else whose display name, equals the text ignoring letter case.
QString findKind(const QString& text) {
  const QStringList ids = transitionKindIds();
  for (const QString& id : ids) {
    if (id.compare(text, Qt::CaseInsensitive) == 0 ||
        transitionDisplayName(id).compare(text, Qt::CaseInsensitive) == 0) {
      return id;
    }
  }
  return QString();
}

// Frames of a requested duration: half away from zero, at least 2, at most 10^15.
qint64 transitionFrames(double seconds, const FrameRate& rate) {
  const double frames = std::round(seconds * rate.num / rate.den);
  if (!(frames >= static_cast<double>(kMinTransitionFrames))) return kMinTransitionFrames;
  if (frames > 1e15) return static_cast<qint64>(1e15);
  return static_cast<qint64>(frames);
}

}  // namespace

std::vector<qint64> cutsOnTrack(const Track& track) {
  std::vector<qint64> cuts;
  for (size_t i = 1; i < track.clips.size(); ++i) {
    const Clip& before = track.clips[i - 1];
    if (before.start + before.duration == track.clips[i].start) cuts.push_back(track.clips[i].start);
  }
  return cuts;
}

namespace {

// What add_transition or remove_transition asks for, read from its arguments.
struct TransitionRequest {
  bool adding = false;
  double atSeconds = 0;
  QString kindId;  // adding only
  TrackKind kind = TrackKind::Video;
  QString namedTrackId;  // empty: every track of the kind
  double durationSeconds = 0.5;
};

// Reads the arguments into *request; the message for the AI when one is wrong, empty otherwise.
QString readTransitionRequest(const QJsonObject& arguments, const Sequence& snapshot,
                              TransitionRequest* request) {
  bool valid = true;
  request->atSeconds = numberArg(arguments, "at_seconds", &valid, -1);
  if (!valid || request->atSeconds < 0)
    return QStringLiteral(
        "at_seconds is needed: the time of the cut, where one clip ends and the next begins.");
  if (request->adding) {
    const QString text = textArg(arguments, "transition");
    request->kindId = text.isEmpty() ? QString() : findKind(text);
    if (request->kindId.isEmpty()) {
      return text.isEmpty()
                 ? QStringLiteral(
                       "transition is missing: a name from list_transitions, for example Crossfade.")
                 : QStringLiteral("There is no transition \"%1\". Call list_transitions for the names.")
                       .arg(text);
    }
  }
  const QString trackName = textArg(arguments, "track");
  if (!trackName.isEmpty()) {
    const Track* named = findTrackByName(snapshot, trackName);
    if (!named) {
      return QStringLiteral("There is no track \"%1\". The tracks are: %2.")
          .arg(trackName, trackNameList(snapshot));
    }
    request->kind = named->kind;
    request->namedTrackId = named->id;
  }
  if (request->adding) {
    valid = true;
    request->durationSeconds = numberArg(arguments, "duration_seconds", &valid, 0.5);
    if (!valid || !(request->durationSeconds > 0))
      return QStringLiteral("duration_seconds is how long the transition lasts, above 0.");
  }
  return QString();
}

// The nearest cut within half a second; on equal distance the one met first. Sets *error (the cuts
// there are) when there is none.
std::optional<qint64> nearestCut(const Sequence& snapshot, const TransitionRequest& request, QString* error) {
  const FrameRate rate = snapshot.frameRate;
  const qint64 target = secondsToFrames(request.atSeconds, rate);
  const qint64 tolerance = secondsToFrames(0.5, rate);
  std::optional<qint64> cut;
  QStringList allCuts;
  for (const Track& track : tracksOfKind(snapshot, request.kind)) {
    for (const qint64 frame : cutsOnTrack(track)) {
      allCuts << QStringLiteral("%1 s (%2)").arg(numberText(frameSeconds(frame, rate)), track.name);
      if (!request.namedTrackId.isEmpty() && track.id != request.namedTrackId) continue;
      const qint64 distance = std::abs(frame - target);
      if (distance <= tolerance && (!cut || distance < std::abs(*cut - target))) cut = frame;
    }
  }
  if (!cut) {
    *error = QStringLiteral("No two clips touch at %1 s. %2")
                 .arg(numberText(request.atSeconds),
                      allCuts.isEmpty()
                          ? QStringLiteral("There is no cut where two clips touch yet.")
                          : QStringLiteral("The cuts are at: %1.").arg(allCuts.join(QStringLiteral(", "))));
  }
  return cut;
}

// What the edit did: the transitions added or removed, and the last one added.
struct TransitionEdit {
  int count = 0;
  qint64 lastDuration = 0;
  QString lastId;
  QString operationError;
};

// Adds or removes the transition on the cut of every track the request covers; false when nothing changed.
bool editTransitionsAtCut(Sequence& sequence, const TransitionRequest& request, qint64 cut, qint64 frames,
                          TransitionEdit* edit) {
  edit->count = 0;
  edit->operationError.clear();
  std::vector<Track>& tracks = tracksOfKind(sequence, request.kind);
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!request.namedTrackId.isEmpty() && tracks[i].id != request.namedTrackId) continue;
    if (tracks[i].locked) continue;
    const std::vector<qint64> cuts = cutsOnTrack(tracks[i]);
    if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) continue;
    if (request.adding) {
      QString error;
      const QString trackId = tracks[i].id;
      const QString id = ops::addTransitionAtCut(sequence, trackId, cut, request.kindId, frames, &error);
      if (id.isEmpty()) {
        if (!error.isEmpty()) edit->operationError = error;
        continue;
      }
      if (const Transition* added = findTransition(sequence, id)) edit->lastDuration = added->duration;
      edit->lastId = id;
      ++edit->count;
    } else {
      Track& track = tracks[i];
      QString toId;
      for (const Clip& clip : track.clips) {
        if (clip.start == cut) toId = clip.id;
      }
      const auto before = track.transitions.size();
      std::erase_if(track.transitions, [&](const Transition& t) { return !toId.isEmpty() && t.to == toId; });
      edit->count += static_cast<int>(before - track.transitions.size());
    }
  }
  return edit->count > 0;
}

// The answer to the AI once the edit ran.
ToolResult transitionAnswer(const TransitionRequest& request, qint64 cut, const FrameRate& rate, TransitionEdit edit,
                            const ToolContext& context) {
  const QString cutText = numberText(frameSeconds(cut, rate));
  if (edit.count == 0) {
    if (!request.adding)
      return ToolResult::error(QStringLiteral("There is no transition on the cut at %1 s.").arg(cutText));
    if (!edit.operationError.isEmpty()) return ToolResult::error(edit.operationError);
    return ToolResult::error(QStringLiteral("The transition could not be added at %1 s.").arg(cutText));
  }
  if (!request.adding) {
    return ToolResult::fromJson(QJsonObject{
        {QStringLiteral("done"), QStringLiteral("Removed the transition on the cut at %1 s.").arg(cutText)}});
  }
  // The document's transition repair may still share the duration out after the edit: report what
  // is stored.
  if (context.liveProject) {
    const std::shared_ptr<const Project> live = context.liveProject();
    if (const Transition* stored = live ? findTransition(live->sequence, edit.lastId) : nullptr) {
      edit.lastDuration = stored->duration;
    }
  }
  const double seconds = frameSeconds(edit.lastDuration, rate);
  const bool shortened = edit.lastDuration < secondsToFrames(request.durationSeconds, rate);
  return ToolResult::fromJson(
      QJsonObject{{QStringLiteral("done"),
                   QStringLiteral("%1 now lies over the cut at %2 s and lasts %3 s%4.")
                       .arg(transitionDisplayName(request.kindId), cutText, numberText(seconds),
                            shortened ? QStringLiteral(" (as long as the two clips allow)") : QString())},
                  {QStringLiteral("cut"), frameSeconds(cut, rate)},
                  {QStringLiteral("duration"), seconds}});
}

}  // namespace

ToolResult editTransition(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  TransitionRequest request;
  request.adding = name == QLatin1String("add_transition");
  const QString wrong = readTransitionRequest(arguments, snapshot, &request);
  if (!wrong.isEmpty()) return ToolResult::error(wrong);
  QString noCut;
  const std::optional<qint64> cut = nearestCut(snapshot, request, &noCut);
  if (!cut) return ToolResult::error(noCut);

  const qint64 frames = transitionFrames(request.durationSeconds, snapshot.frameRate);
  const QString label =
      request.adding ? tr("Add %1").arg(transitionDisplayName(request.kindId)) : tr("Remove Transition");
  TransitionEdit edit;
  context.applyEdit(undoName(label), [&](Sequence& sequence) {
    return editTransitionsAtCut(sequence, request, *cut, frames, &edit);
  });
  return transitionAnswer(request, *cut, snapshot.frameRate, edit, context);
}

}  // namespace kd::ai
