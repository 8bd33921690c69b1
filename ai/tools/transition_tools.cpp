// add_transition and remove_transition: a transition of a named kind over the cut nearest a time (within
// half a second), on every unlocked video track with that cut or on one named track.

#include <QStringList>
#include <algorithm>
#include <cmath>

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

ToolResult editTransition(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  const bool adding = name == QLatin1String("add_transition");
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;

  bool valid = true;
  const double atSeconds = numberArg(arguments, "at_seconds", &valid, -1);
  if (!valid || atSeconds < 0) {
    return ToolResult::error(
        QStringLiteral("at_seconds is needed: the time of the cut, where one clip ends and the next begins."));
  }

  QString kindId;
  if (adding) {
    const QString text = textArg(arguments, "transition");
    kindId = text.isEmpty() ? QString() : findKind(text);
    if (kindId.isEmpty()) {
      return ToolResult::error(
          text.isEmpty() ? QStringLiteral("transition is missing: a name from list_transitions, for example Crossfade.")
                         : QStringLiteral("There is no transition \"%1\". Call list_transitions for the names.").arg(text));
    }
  }

  TrackKind kind = TrackKind::Video;
  QString namedTrackId;
  const QString trackName = textArg(arguments, "track");
  if (!trackName.isEmpty()) {
    const Track* named = findTrackByName(snapshot, trackName);
    if (!named) {
      return ToolResult::error(QStringLiteral("There is no track \"%1\". The tracks are: %2.")
                                   .arg(trackName, trackNameList(snapshot)));
    }
    kind = named->kind;
    namedTrackId = named->id;
  }

  double durationSeconds = 0.5;
  if (adding) {
    valid = true;
    durationSeconds = numberArg(arguments, "duration_seconds", &valid, 0.5);
    if (!valid || !(durationSeconds > 0)) {
      return ToolResult::error(QStringLiteral("duration_seconds is how long the transition lasts, above 0."));
    }
  }

  // The nearest cut within half a second; on equal distance the one met first.
  const qint64 target = secondsToFrames(atSeconds, rate);
  const qint64 tolerance = secondsToFrames(0.5, rate);
  bool chosen = false;
  qint64 cut = 0;
  QStringList allCuts;
  for (const Track& track : tracksOfKind(snapshot, kind)) {
    for (const qint64 frame : cutsOnTrack(track)) {
      allCuts << QStringLiteral("%1 s (%2)").arg(numberText(frameSeconds(frame, rate)), track.name);
      if (!namedTrackId.isEmpty() && track.id != namedTrackId) continue;
      const qint64 distance = std::abs(frame - target);
      if (distance <= tolerance && (!chosen || distance < std::abs(cut - target))) {
        chosen = true;
        cut = frame;
      }
    }
  }
  if (!chosen) {
    return ToolResult::error(
        QStringLiteral("No two clips touch at %1 s. %2")
            .arg(numberText(atSeconds),
                 allCuts.isEmpty() ? QStringLiteral("There is no cut where two clips touch yet.")
                                   : QStringLiteral("The cuts are at: %1.").arg(allCuts.join(QStringLiteral(", ")))));
  }
  const QString cutText = numberText(frameSeconds(cut, rate));

  const QString kindName = adding ? transitionDisplayName(kindId) : QString();
  const qint64 frames = transitionFrames(durationSeconds, rate);
  int count = 0;
  qint64 lastDuration = 0;
  QString lastId;
  QString operationError;
  const QString label = adding ? tr("Add %1").arg(kindName) : tr("Remove Transition");
  context.applyEdit(undoName(label), [&](Sequence& sequence) {
    count = 0;
    operationError.clear();
    std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (!namedTrackId.isEmpty() && tracks[i].id != namedTrackId) continue;
      if (tracks[i].locked) continue;
      const std::vector<qint64> cuts = cutsOnTrack(tracks[i]);
      if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) continue;
      if (adding) {
        QString error;
        const QString trackId = tracks[i].id;
        const QString id = ops::addTransitionAtCut(sequence, trackId, cut, kindId, frames, &error);
        if (id.isEmpty()) {
          if (!error.isEmpty()) operationError = error;
          continue;
        }
        if (const Transition* added = findTransition(sequence, id)) lastDuration = added->duration;
        lastId = id;
        ++count;
      } else {
        Track& track = tracks[i];
        QString toId;
        for (const Clip& clip : track.clips) {
          if (clip.start == cut) toId = clip.id;
        }
        const auto before = track.transitions.size();
        std::erase_if(track.transitions, [&](const Transition& t) { return !toId.isEmpty() && t.to == toId; });
        count += static_cast<int>(before - track.transitions.size());
      }
    }
    return count > 0;
  });

  if (count > 0) {
    if (!adding) {
      return ToolResult::fromJson(
          QJsonObject{{QStringLiteral("done"), QStringLiteral("Removed the transition on the cut at %1 s.").arg(cutText)}});
    }
    // The document's transition repair may still share the duration out after the edit: report what
    // is stored.
    if (context.liveProject) {
      const std::shared_ptr<const Project> live = context.liveProject();
      if (const Transition* stored = live ? findTransition(live->sequence, lastId) : nullptr) {
        lastDuration = stored->duration;
      }
    }
    const double seconds = frameSeconds(lastDuration, rate);
    const bool shortened = lastDuration < secondsToFrames(durationSeconds, rate);
    return ToolResult::fromJson(QJsonObject{
        {QStringLiteral("done"), QStringLiteral("%1 now lies over the cut at %2 s and lasts %3 s%4.")
                                     .arg(kindName, cutText, numberText(seconds),
                                          shortened ? QStringLiteral(" (as long as the two clips allow)") : QString())},
        {QStringLiteral("cut"), frameSeconds(cut, rate)},
        {QStringLiteral("duration"), seconds}});
  }
  if (!adding) return ToolResult::error(QStringLiteral("There is no transition on the cut at %1 s.").arg(cutText));
  if (!operationError.isEmpty()) return ToolResult::error(operationError);
  return ToolResult::error(QStringLiteral("The transition could not be added at %1 s.").arg(cutText));
}

}  // namespace kd::ai
