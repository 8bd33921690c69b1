// Times one trim through ProjectDocument::edit on a large timeline (20 tracks of 2,000 clips) and
// reports how many bytes the undo step of such a trim holds, next to the size of the whole sequence.
//
// Usage: bench_document [trims]   (default 200). Prints its figures; the goal is a median below 5 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/document/project_document.h"
#include "model/document/sequence_edit_command.h"
#include "model/new_id.h"

namespace {

using namespace kd;

constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 2000;

std::size_t textBytes(const QString& s) {
  return s.isNull() ? 0 : static_cast<std::size_t>(s.size()) * 2 + 16;
}

// What a value holds: its own size plus what it owns on the heap. Texts shared with the live project
// are counted as if the step owned them, so the figure is an upper bound.
std::size_t clipBytes(const Clip& c) {
  return sizeof(Clip) + textBytes(c.id) + textBytes(c.mediaId) + textBytes(c.linkId) + textBytes(c.name) +
         c.effects.capacity() * sizeof(EffectInstance) + c.masks.capacity() * sizeof(Mask) +
         c.speedRamp.capacity() * sizeof(SpeedRampPoint);
}

std::size_t trackBytes(const Track& t) {
  std::size_t n = sizeof(Track) + textBytes(t.id) + textBytes(t.name) +
                  (t.clips.capacity() - t.clips.size()) * sizeof(Clip) +
                  t.transitions.capacity() * sizeof(Transition);
  for (const Clip& c : t.clips) n += clipBytes(c);
  return n;
}

std::size_t sequenceBytes(const Sequence& s) {
  std::size_t n = sizeof(Sequence) + textBytes(s.id) + textBytes(s.name) +
                  s.markers.capacity() * sizeof(Marker) + s.subtitleTracks.capacity() * sizeof(SubtitleTrack);
  for (const auto* list : {&s.videoTracks, &s.audioTracks}) {
    n += (list->capacity() - list->size()) * sizeof(Track);
    for (const Track& t : *list) n += trackBytes(t);
  }
  for (const Sequence& nested : s.compounds) n += sequenceBytes(nested);
  return n;
}

std::size_t stepBytes(const SequenceEditCommand& step) {
  std::size_t n = sizeof(SequenceEditCommand) + textBytes(step.text()) + textBytes(step.mergeKey());
  n += step.changes().capacity() * sizeof(TrackChange);
  for (const TrackChange& change : step.changes())
    n += textBytes(change.trackId) + trackBytes(change.before) + trackBytes(change.after) - 2 * sizeof(Track);
  n += sequenceBytes(step.before()) + sequenceBytes(step.after()) - 2 * sizeof(Sequence);
  return n;
}

Project bigProject() {
  Project p = makeNewProject();
  Sequence& s = p.sequence;
  s.videoTracks.clear();
  s.audioTracks.clear();
  for (int t = 0; t < kTracks; ++t) {
    const bool video = t < kTracks / 2;
    std::vector<Track>& list = video ? s.videoTracks : s.audioTracks;
    list.emplace_back(video ? TrackKind::Video : TrackKind::Audio, static_cast<int>(list.size()));
    Track& track = list.back();
    track.clips.reserve(kClipsPerTrack);
    const QString mediaId = newId();
    for (int i = 0; i < kClipsPerTrack; ++i) {
      Clip c;
      c.id = newId();
      c.mediaId = mediaId;
      c.name = QStringLiteral("clip %1").arg(i);
      c.start = qint64(i) * 30;
      c.duration = 25;
      c.sourceInUs = qint64(i) * 1000000;
      track.clips.push_back(std::move(c));
    }
  }
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0
                   : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int trims = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

  ProjectDocument doc;
  doc.replaceProject(bigProject(), QString());
  const Sequence& seq = doc.sequence();
  std::printf("timeline: %d tracks x %d clips = %d clips\n", kTracks, kClipsPerTrack, seq.clipCount());

  std::vector<double> editMs;
  std::vector<double> fnMs;  // the trim function's own share (finding the clip by id)
  std::vector<double> undoMs;
  std::vector<double> redoMs;
  editMs.reserve(static_cast<std::size_t>(trims));
  QElapsedTimer timer;
  for (int i = 0; i < trims; ++i) {
    const int trackIndex = i % kTracks;
    const Track& track = trackIndex < kTracks / 2
                             ? seq.videoTracks[static_cast<std::size_t>(trackIndex)]
                             : seq.audioTracks[static_cast<std::size_t>(trackIndex - kTracks / 2)];
    const QString clipId = track.clips[static_cast<std::size_t>((i * 7919) % kClipsPerTrack)].id;
    const qint64 duration = 10 + (i % 10);
    QElapsedTimer inner;
    timer.start();
    const bool done = doc.edit(QStringLiteral("Trim Clip"), [&](Sequence& s) {
      inner.start();
      Clip* c = s.findClip(clipId);
      const bool changed = c && c->duration != duration;
      if (changed) c->duration = duration;
      fnMs.push_back(static_cast<double>(inner.nsecsElapsed()) / 1e6);
      return changed;
    });
    editMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (!done) std::printf("trim %d changed nothing\n", i);
  }
  for (int i = 0; i < 20; ++i) {
    timer.start();
    doc.undo();
    undoMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  for (int i = 0; i < 20; ++i) {
    timer.start();
    doc.redo();
    redoMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

  const auto* step =
      dynamic_cast<const SequenceEditCommand*>(doc.history().command(doc.history().count() - 1));
  std::printf(
      "trim through edit: median %.3f ms, 90th percentile %.3f ms over %d trims (goal: median < 5 ms)\n",
      median(editMs), percentile(editMs, 0.9), trims);
  std::printf("  of which the trim function itself (finding the clip by id): median %.3f ms\n", median(fnMs));
  std::printf("undo: median %.3f ms, redo: median %.3f ms\n", median(undoMs), median(redoMs));
  if (step) {
    std::printf("one trim step holds %zu bytes (%zu changed track(s)); the whole sequence is %zu bytes\n",
                stepBytes(*step), step->changes().size(), sequenceBytes(doc.sequence()));
  }
  std::printf("history: %d steps held\n", doc.history().count());
  return 0;
}
