#include "model/document/sequence_copy.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <memory>
#include <numeric>
#include <vector>

#include "model/document/sequence_edit_command.h"

namespace kd {

namespace {

// Below this many clips a serial copy is as fast as handing work out.
constexpr int kParallelClips = 4000;

// Created on first use and kept for the life of the process, so that a discard still running at exit
// has a pool to finish on; idle threads expire.
QThreadPool& documentPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    p->setExpiryTimeout(30000);
    p->setObjectName(QStringLiteral("Kadrelino Document"));
    return p;
  }();
  return *pool;
}

}  // namespace

void forEachInParallel(std::size_t count, bool parallel, const std::function<void(std::size_t)>& job) {
  if (!parallel || count < 2) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  std::vector<std::size_t> indexes(count);
  std::iota(indexes.begin(), indexes.end(), std::size_t(0));
  QtConcurrent::blockingMap(&documentPool(), indexes, [&job](std::size_t i) { job(i); });
}

bool worthParallel(const Sequence& a) {
  return a.clipCount() >= kParallelClips;
}

Sequence copySequence(const Sequence& sequence) {
  Sequence copy = strippedSequence(sequence);
  std::vector<std::pair<const Track*, Track*>> tracks;
  for (const auto list : {&Sequence::videoTracks, &Sequence::audioTracks}) {
    for (std::size_t i = 0; i < (sequence.*list).size(); ++i)
      tracks.emplace_back(&(sequence.*list)[i], &(copy.*list)[i]);
  }
  forEachInParallel(tracks.size(), worthParallel(sequence),
                    [&tracks](std::size_t i) { tracks[i].second->clips = tracks[i].first->clips; });
  return copy;
}

Project copyProject(const Project& project) {
  // Every field; keep in step with kd::Project (the tests check its size).
  Project copy;
  copy.name = project.name;
  copy.media = project.media;
  copy.sequence = copySequence(project.sequence);
  copy.exportSettings = project.exportSettings;
  return copy;
}

void discardInBackground(Sequence&& sequence) {
  if (!worthParallel(sequence)) {
    Sequence gone = std::move(sequence);
    return;
  }
  auto held = std::make_shared<Sequence>(std::move(sequence));
  documentPool().start([held = std::move(held)]() mutable { held.reset(); });
}

void discardInBackground(std::vector<std::unique_ptr<UndoCommand>>&& steps) {
  if (steps.empty()) return;
  auto held = std::make_shared<std::vector<std::unique_ptr<UndoCommand>>>(std::move(steps));
  documentPool().start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace kd
