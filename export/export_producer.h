#pragma once

// The frames of a video export rendered ahead on a thread of their own: the producer walks the export
// frames in order, renders every frame smart rendering does not copy and hands the results through a
// queue of at most four. A frame with render problems becomes an error entry and ends the stream.
//
// Threads: the producer thread and the pass thread share only the queue (under its mutex); everything
// else handed in is read-only for the export's length. The pass starts the producer right before its
// frame loop and stops and joins it on every path (the destructor does so).

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "model/export_settings.h"
#include "render/render_options.h"

struct AVFrame;

namespace kd {

class ExportFrameRenderer;
struct ExportHooks;
struct Project;

struct ExportFrame {
  QImage picture;                     // RGB32 or ARGB32 premultiplied
  QImage secondPicture;               // HDR gain picture; null otherwise
  std::shared_ptr<AVFrame> sourceFrame;  // a decoded source frame handed over instead of a picture
  QString error;                      // non-empty: the frame could not be rendered; ends the stream
};

struct ExportProducerInput {
  std::shared_ptr<const Project> project;
  ExportSettings settings;
  qint64 frameCount = 0;
  const std::vector<char>* copied = nullptr;  // one byte per export frame, 1 = copied; may be null
  qint64 rangeStart = 0;                      // first sequence frame of the export
  QSize size;
  bool secondPicture = false;  // render the HDR gain picture too
  bool directDecoding = false;  // hand over decoded source frames where one unaltered clip shows
  const ExportHooks* hooks = nullptr;
};

class ExportProducer {
 public:
  explicit ExportProducer(ExportProducerInput input);
  // Stops the thread and joins it.
  ~ExportProducer();
  ExportProducer(const ExportProducer&) = delete;
  ExportProducer& operator=(const ExportProducer&) = delete;

  void start();
  // The next entry, waiting while the queue is empty. After the stream ended it returns an entry with
  // the error "Internal error: the frame producer stopped early." (never reached by a correct pass).
  ExportFrame take();
  // Asks the thread to stop and joins it.
  void stop();
  // Frames rendered so far (for tests).
  qint64 renderedCount() const;

 private:
  void run(std::stop_token stop);

  ExportProducerInput input_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<ExportFrame> queue_;  // guarded by mutex_
  bool finished_ = false;          // guarded by mutex_: the producer pushed its last entry
  qint64 rendered_ = 0;            // guarded by mutex_
  std::jthread thread_;
};

// The render options of every export picture.
RenderOptions exportRenderOptions(const ExportSettings& settings);

}  // namespace kd
