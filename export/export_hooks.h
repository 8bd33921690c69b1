#pragma once

// The seams of an export that tests control: the frame renderer, the sound mixer, the pass that
// runExport repeats, the elapsed-time clock and the file operations that put the finished file in
// place. Every member may be empty; an empty member uses the real thing. Called on the export's threads
// (the renderer on the producer thread, the mixer on the sound thread of a pass with pictures, the rest
// on the pass thread).

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "export/export_run.h"
#include "render/render_options.h"

namespace kd {

class EncoderOpener;
struct Project;

// Renders sequence frames for one export; made once per producer, used on its thread only.
class ExportFrameRenderer {
 public:
  virtual ~ExportFrameRenderer() = default;
  // The frame at the size; problems met are appended (a non-empty list means the frame is not faithful).
  virtual QImage render(const Project& project, qint64 sequenceFrame, QSize size, const RenderOptions& options,
                        QStringList* problems) = 0;
};

// Mixes the timeline's sound for one export pass; used on one thread at a time (the pass thread, or the
// pass's sound thread).
class ExportMixer {
 public:
  virtual ~ExportMixer() = default;
  // Zeroes out (frames x 2 interleaved floats), then mixes [firstSample, firstSample + frames) at the
  // sequence's sample rate into it. Never fails: missing media are silence.
  virtual void mix(const Project& project, qint64 firstSample, int frames, float* out) = 0;
};

struct ExportHooks {
  std::function<std::unique_ptr<ExportFrameRenderer>()> makeRenderer;
  std::function<std::unique_ptr<ExportMixer>()> makeMixer;
  std::function<ExportResult(ExportRun&, const ExportProgressCallback&)> pass;
  std::function<double()> elapsedSeconds;  // since the first call of the pass; real clock when empty
  std::function<bool(const QString& from, const QString& to)> rename;  // replaces `to` atomically
  // Never replaces `to`: 0, or the errno (EEXIST when `to` exists).
  std::function<int(const QString& from, const QString& to)> renameWithoutReplacing;
  std::function<bool(const QString& path)> remove;
  // Whether the smart check's graphics-card decode can run; graphicsDecoderAvailable when empty. With
  // a probe that says yes, a second processor decode stands in for the graphics card's.
  std::function<bool()> graphicsDecoderProbe;
  // The sound mixed and encoded on the pass thread between the pictures, as it once was, in place of
  // its own thread; the file must come out the same either way.
  bool soundOnPassThread = false;
  // Finds and opens the encoders of every pass; FFmpeg itself when null. Not owned.
  const EncoderOpener* encoderOpener = nullptr;
};

// The real renderer (its own decoder pool and render context over the frame compositor) and the real
// mixer of the timeline.
std::unique_ptr<ExportFrameRenderer> makeCompositorRenderer();
std::unique_ptr<ExportMixer> makeTimelineMixer();

}  // namespace kd
