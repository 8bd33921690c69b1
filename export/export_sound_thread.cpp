/*
 * Mixes and encodes the export's sound on its own thread, ahead of the thread that collects the
 * packets. The worker queues one entry per export frame and pauses when the queue is full; take
 * hands entries out in order, and takeEnd delivers what the encoder still held. One mutex guards
 * the queue and end state, and one condition variable wakes both sides.
 */
#include "export/export_sound_thread.h"

#include <algorithm>

#include "export/export_sound.h"

namespace kd {

// At least one frame of room is needed, or the worker would wait forever on an empty queue. The
// thread starts during construction, so the members it uses must be initialised before it.
ExportSoundThread::ExportSoundThread(ExportSound& sound, std::unique_ptr<Encoder>& encoder, qint64 frameCount,
                                     qint64 aheadFrames, const std::atomic<bool>& cancelled)
    : sound_(sound), encoder_(encoder), frameCount_(frameCount), aheadFrames_(size_t(std::max<qint64>(1, aheadFrames))),
      cancelled_(cancelled), thread_([this] { run(); }) {}

ExportSoundThread::~ExportSoundThread() { stop(); }

void ExportSoundThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The joinable check lets the destructor call this again after an explicit stop.
  if (thread_.joinable()) thread_.join();
}

void ExportSoundThread::run() {
  for (qint64 i = 0; i < frameCount_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || spans_.size() < aheadFrames_; });
      if (stopping_) break;
    }
    if (cancelled_.load()) break;
    Span span;
    int spanFrames = 0;
    const std::vector<float>& samples = sound_.frameSpan(i, &spanFrames);
    if (spanFrames > 0) span.ok = Encoder::encodeAudioApart(encoder_, samples.data(), spanFrames, &span.packets, &span.error);
    // Copied now because the span is moved into the queue before the result is tested.
    const bool ok = span.ok;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spans_.push_back(std::move(span));
    }
    changed_.notify_all();
    if (!ok) break;
    if (i + 1 == frameCount_) {
      AudioPackets rest, flushed;
      QString error;
      const bool ended = Encoder::endAudioApart(encoder_, &rest, &flushed, &error);
      std::lock_guard<std::mutex> lock(mutex_);
      endOk_ = ended;
      endError_ = error;
      rest_ = std::move(rest);
      flushed_ = std::move(flushed);
    }
  }
  {
    // Set on every way out of the loop, so a waiting take or takeEnd wakes up after a cancellation
    // or failure too.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

bool ExportSoundThread::take(AudioPackets* packets, QString* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Entries queued before the worker ended are still handed out first. False with an empty error
  // means there are no more entries, as after a cancellation.
  changed_.wait(lock, [this] { return !spans_.empty() || ended_; });
  if (spans_.empty()) {
    if (error) error->clear();
    return false;
  }
  Span span = std::move(spans_.front());
  spans_.pop_front();
  lock.unlock();
  changed_.notify_all();
  if (!span.ok) {
    if (error) *error = span.error;
    return false;
  }
  *packets = std::move(span.packets);
  return true;
}

bool ExportSoundThread::takeEnd(AudioPackets* rest, AudioPackets* flushed, QString* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Take all spans before calling this: a full queue would keep the worker from ever ending.
  changed_.wait(lock, [this] { return ended_; });
  if (!endOk_) {
    if (error) *error = endError_;
    return false;
  }
  *rest = std::move(rest_);
  *flushed = std::move(flushed_);
  return true;
}

}  // namespace kd
