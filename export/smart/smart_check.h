#pragma once

// The proof of a smart-rendered file before it may replace the target: it decodes cleanly with one
// picture per export frame, every copied packet is byte for byte the camera's, packet times are in
// order and evenly spaced, sample frames of every copied segment look as the timeline renders them, and
// sampled encoded frames look as they were rendered. Also the building blocks the export run shares.
//
// Threads: the export's worker thread. Reasons are short untranslated English texts. Nothing throws out
// of smartCheck: anything thrown inside becomes a reason, so the export falls back to a plain one.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "model/export_settings.h"

struct AVFrame;

namespace kd {

struct ExportHooks;
struct Project;
struct SmartPlan;

struct PictureFingerprint {
  uint64_t hash = 0;    // content hash of the luma plane
  QByteArray thumbnail;  // 32 x 18 cells of full-range luma
};

struct PacketFacts {
  uint64_t hash = 0;
  qint64 pts = 0;
  qint64 dts = 0;
};

struct EncodedSample {
  qint64 frame = 0;
  QByteArray thumbnail;
};

uint64_t contentHash(const QByteArray& data);
QByteArray imageThumbnail(const QImage& image);
// withHash false leaves the hash 0, for a decode whose hashes nothing compares.
PictureFingerprint pictureFingerprint(const AVFrame* picture, bool withHash = true);
double thumbnailMeanDifference(const QByteArray& a, const QByteArray& b);
int thumbnailMaxDifference(const QByteArray& a, const QByteArray& b);
bool shouldSampleEncodedFrame(const SmartPlan& plan, qint64 frame, qint64 frameCount, qint64 interval);

// Whether a Direct3D 11 hardware decoding device can be created (never on Linux).
bool graphicsDecoderAvailable();

// Decodes the whole file on the processor: every picture clean, and the pictures' times (best-effort
// timestamps) rising in output order. False with the reason in *error. Without hashes the
// fingerprints have thumbnails only.
bool decodeCheck(const QString& path, std::vector<PictureFingerprint>* pictures, QString* error,
                 const std::atomic<bool>* cancelled, bool hashes = true);
bool readPacketFacts(const QString& path, std::vector<PacketFacts>* packets, QString* error);

// The check's rendered samples (every copied segment's first and last frame, and one every three
// seconds between, as the timeline renders them, in the order they are compared), made on a thread of
// their own from construction on: they need the timeline only, so an export may begin them before its
// file is written. The project, settings, plan and hooks must outlive it. Rendering stops at the first
// frame that fails to render, or at stop().
class SmartSampleRendering {
 public:
  // The thumbnail of export frame `frame`; empty when the frame could not be rendered.
  struct Sample {
    qint64 frame = 0;
    QByteArray thumbnail;
  };

  SmartSampleRendering(const Project& project, const ExportSettings& settings, const SmartPlan& plan,
                       const ExportHooks* hooks);
  ~SmartSampleRendering();
  SmartSampleRendering(const SmartSampleRendering&) = delete;
  SmartSampleRendering& operator=(const SmartSampleRendering&) = delete;

  // Asks the thread to stop and waits for it.
  void stop();
  // Waits for the samples (once); *ms gets the rendering's own time.
  std::vector<Sample> take(qint64* ms);

 private:
  std::atomic<bool> stop_{false};
  qint64 ms_ = 0;
  std::future<std::vector<Sample>> rendering_;
};

// hooks: the renderer seam of the export (may be null). rendering: samples the export began (may be
// null: the check renders them beside its decode).
bool smartCheck(const QString& path, const Project& project, const ExportSettings& settings, SmartPlan& plan,
                const std::vector<EncodedSample>& samples, qint64 frameCount, const std::atomic<bool>* cancelled,
                const ExportHooks* hooks, QString* reason, SmartSampleRendering* rendering = nullptr);

}  // namespace kd
