// Times one trim through ProjectDocument::edit on a large timeline (20 tracks of 2,000 clips), undo and
// redo, and what the undo history of those trims holds, on up to 8 processors and on 2 (processors 0
// and 1), side by side: the program runs itself once for each.
//
// Usage: bench_document [trims]   (default 500, the history's limit). Goals: a median trim below 5 ms on
// both, undo and redo below 1 ms, and 500 trims held in less than 100 MB.

#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "model/document/project_document.h"
#include "model/document/sequence_edit_command.h"
#include "model/new_id.h"
#include "bench/support/bench_timing.h"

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
  for (const TrackChange& change : step.changes()) {
    n += textBytes(change.trackId) + (change.before.capacity() + change.after.capacity()) * sizeof(Clip);
    for (const auto* clips : {&change.before, &change.after})
      for (const Clip& c : *clips) n += clipBytes(c) - sizeof(Clip);
  }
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

// Resident memory of the process in bytes.
std::size_t residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
  return fields.size() < 2 ? 0 : static_cast<std::size_t>(fields[1].toULongLong()) * sysconf(_SC_PAGESIZE);
}

// One run on the processors this process may use; prints "key value" lines for the parent.
int runTrims(int trims) {
  // The log's development lines would time the terminal, not the edits.
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  ProjectDocument doc;
  doc.replaceProject(bigProject(), QString());
  const Sequence& seq = doc.sequence();
  const std::size_t residentBefore = residentBytes();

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
    if (!done) std::fprintf(stderr, "trim %d changed nothing\n", i);
  }
  const std::size_t residentAfter = residentBytes();
  std::size_t historyBytes = 0;
  for (int i = 0; i < doc.history().count(); ++i) {
    if (const auto* step = dynamic_cast<const SequenceEditCommand*>(doc.history().command(i)))
      historyBytes += stepBytes(*step);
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
  std::printf("clips %d\n", seq.clipCount());
  std::printf("trims %d\n", trims);
  std::printf("cpus %d\n", QThread::idealThreadCount());
  std::printf("trim_median_ms %.3f\n", kd::bench::median(editMs));
  std::printf("trim_p90_ms %.3f\n", kd::bench::percentile(editMs, 0.9));
  std::printf("trim_fn_median_ms %.3f\n", kd::bench::median(fnMs));
  std::printf("undo_median_ms %.3f\n", kd::bench::median(undoMs));
  std::printf("redo_median_ms %.3f\n", kd::bench::median(redoMs));
  std::printf("history_steps %d\n", doc.history().count());
  std::printf("history_step_mb %.2f\n", static_cast<double>(historyBytes) / 1048576.0);
  std::printf(
      "resident_growth_mb %.2f\n",
      static_cast<double>(residentAfter > residentBefore ? residentAfter - residentBefore : 0) / 1048576.0);
  std::printf("sequence_mb %.2f\n", static_cast<double>(sequenceBytes(doc.sequence())) / 1048576.0);
  return 0;
}

// Runs this program again on the given processors and returns its "key value" lines.
QMap<QString, QString> runOn(const QString& cpus, int trims) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), cpus, QString::number(trims)});
  child.waitForFinished(-1);
  QMap<QString, QString> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 2) figures.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
  }
  return figures;
}

// "0-7" or "0,1": the processors the child keeps.
bool restrictTo(const char* cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QByteArray& part : QByteArray(cpus).split(',')) {
    const QList<QByteArray> range = part.split('-');
    const int first = range[0].toInt();
    const int last = range.size() > 1 ? range[1].toInt() : first;
    for (int c = first; c <= last; ++c) CPU_SET(c, &set);
  }
  return sched_setaffinity(0, sizeof(set), &set) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
    // Before any thread starts, so that every thread (and the pools' sizes) follow the restriction.
    if (!restrictTo(argv[2])) std::fprintf(stderr, "could not keep to processors %s\n", argv[2]);
    QCoreApplication app(argc, argv);
    return runTrims(std::max(1, atoi(argv[3])));
  }
  QCoreApplication app(argc, argv);
  const int trims = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  const QString allCpus = QStringLiteral("0-%1").arg(std::max(0, std::min(all, 8) - 1));
  const QMap<QString, QString> wide = runOn(allCpus, trims);
  const QMap<QString, QString> narrow = runOn(QStringLiteral("0,1"), trims);
  std::printf("One trim through ProjectDocument::edit on %s clips (%d tracks x %d), %d trims\n",
              qPrintable(wide.value(QStringLiteral("clips"))), kTracks, kClipsPerTrack, trims);
  std::printf("%-44s %12s %12s   %s\n", "", qPrintable(QStringLiteral("%1 cores").arg(wide.value("cpus"))),
              qPrintable(QStringLiteral("%1 cores").arg(narrow.value("cpus"))), "goal");
  const struct {
    const char* key;
    const char* label;
    const char* goal;
  } rows[] = {
      {"trim_median_ms", "trim, median (ms)", "< 5"},
      {"trim_p90_ms", "trim, 90th percentile (ms)", ""},
      {"trim_fn_median_ms", "  the trim function itself, median (ms)", ""},
      {"undo_median_ms", "undo, median (ms)", "< 1"},
      {"redo_median_ms", "redo, median (ms)", "< 1"},
      {"history_steps", "steps held", ""},
      {"history_step_mb", "bytes the steps hold (MB)", "< 100"},
      {"resident_growth_mb", "resident memory growth over the trims (MB)", "< 100"},
      {"sequence_mb", "the whole sequence (MB)", ""},
  };
  for (const auto& row : rows)
    std::printf("%-44s %12s %12s   %s\n", row.label, qPrintable(wide.value(row.key)),
                qPrintable(narrow.value(row.key)), row.goal);
  return 0;
}
