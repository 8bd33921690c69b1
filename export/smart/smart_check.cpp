#include "export/smart/smart_check.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/core/log.h"
#include "export/export_hooks.h"
#include "export/export_producer.h"
#include "export/export_rules.h"
#include "export/smart/smart_plan.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"
#include "model/project.h"

namespace kd {

namespace {

constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kPrime = 0x100000001b3ull;

struct HashState {
  uint64_t h = kSeed;
  void feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w;
      std::memcpy(&w, data + i, 8);  // little-endian machines
      h ^= w;
      h *= kPrime;
      h ^= h >> 29;
    }
    for (; i < size; ++i) {
      h ^= data[i];
      h *= kPrime;
    }
  }
};

// Cell bounds of the 32 x 18 thumbnail grid.
int cellStart(int index, int cells, int size) { return int(qint64(index) * size / cells); }
int cellEnd(int index, int cells, int size) {
  return std::max(int(qint64(index + 1) * size / cells), cellStart(index, cells, size) + 1);
}

bool inSegment(const SmartPlan& plan, qint64 frame) {
  for (const SmartSegment& segment : plan.segments)
    if (segment.frame <= frame && frame < segment.frame + segment.length()) return true;
  return false;
}

}  // namespace

uint64_t contentHash(const QByteArray& data) {
  HashState state;
  state.feed(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
  return uint64_t(data.size()) ^ state.h;
}

QByteArray imageThumbnail(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  QByteArray out(576, 0);
  const int w = image.width(), h = image.height();
  if (w < 1 || h < 1) return out;
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 32; ++c) {
      const int x0 = cellStart(c, 32, w), x1 = std::min(cellEnd(c, 32, w), w);
      const int y0 = cellStart(r, 18, h), y1 = std::min(cellEnd(r, 18, h), h);
      double sum = 0;
      int count = 0;
      for (int y = y0; y < y1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x, ++count)
          sum += 0.2126 * qRed(row[x]) + 0.7152 * qGreen(row[x]) + 0.0722 * qBlue(row[x]);
      }
      out[r * 32 + c] = char(std::clamp<long>(std::lround(count ? sum / count : 0), 0, 255));
    }
  return out;
}

namespace {

// Luma of rows [y0, y1) added up per column into sums[0, w), in runs of at most 257 rows so that
// 16-bit column sums cannot overflow (257 x 255 = 65535); the cells' sums then come from the columns.
// Whole numbers, so the totals are those of adding pixel by pixel.
void addCellRow(const uint8_t* luma, qint64 stride, int w, int y0, int y1, const int* cellX, uint64_t* cellSums,
                std::vector<uint16_t>& columns) {
  constexpr int kRun = 257;
  columns.resize(size_t(w));
  for (int a = y0; a < y1; a += kRun) {
    const int b = std::min(y1, a + kRun);
    std::fill(columns.begin(), columns.end(), uint16_t(0));
    uint16_t* sums = columns.data();
    for (int y = a; y < b; ++y) {
      const uint8_t* row = luma + qint64(y) * stride;
      int x = 0;
#ifdef __SSE2__
      const __m128i zero = _mm_setzero_si128();
      for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        __m128i* out = reinterpret_cast<__m128i*>(sums + x);
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(v, zero)));
      }
#endif
      for (; x < w; ++x) sums[x] = uint16_t(sums[x] + row[x]);
    }
    for (int c = 0; c < 32; ++c) {
      uint64_t sum = 0;
      for (int x = cellX[2 * c]; x < cellX[2 * c + 1]; ++x) sum += sums[x];
      cellSums[c] += sum;
    }
  }
}

uint64_t lumaHash(const uint8_t* luma, qint64 stride, int w, int h) {
  HashState state;
  for (int y = 0; y < h; ++y) state.feed(luma + y * stride, size_t(w));
  return state.h;
}

}  // namespace

PictureFingerprint pictureFingerprint(const AVFrame* picture, bool withHash) {
  PictureFingerprint fingerprint;
  const int w = picture->width, h = picture->height;
  const uint8_t* luma = picture->data[0];
  const qint64 stride = picture->linesize[0];
  if (withHash) fingerprint.hash = lumaHash(luma, stride, w, h);
  const bool limited = picture->color_range != AVCOL_RANGE_JPEG && picture->format != AV_PIX_FMT_YUVJ420P;
  fingerprint.thumbnail = QByteArray(576, 0);
  int cellX[64];
  for (int c = 0; c < 32; ++c) {
    cellX[2 * c] = cellStart(c, 32, w);
    cellX[2 * c + 1] = std::max(cellX[2 * c], std::min(cellEnd(c, 32, w), w));
  }
  std::vector<uint16_t> columns;
  for (int r = 0; r < 18; ++r) {
    const int y0 = cellStart(r, 18, h), y1 = std::min(cellEnd(r, 18, h), h);
    uint64_t sums[32] = {};
    if (w > 0) addCellRow(luma, stride, w, y0, y1, cellX, sums, columns);
    for (int c = 0; c < 32; ++c) {
      // Whole numbers: the sum is exact, so the mean below is the one a sum of doubles gives.
      const int64_t count = int64_t(cellX[2 * c + 1] - cellX[2 * c]) * std::max(0, y1 - y0);
      double mean = count ? double(sums[c]) / double(count) : 0;
      if (limited) mean = (mean - 16) * 255 / 219;
      fingerprint.thumbnail[r * 32 + c] = char(std::clamp<long>(std::lround(mean), 0, 255));
    }
  }
  return fingerprint;
}

double thumbnailMeanDifference(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return 255;
  double sum = 0;
  for (qsizetype i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / double(a.size());
}

int thumbnailMaxDifference(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return 255;
  int most = 0;
  for (qsizetype i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
  return most;
}

bool shouldSampleEncodedFrame(const SmartPlan& plan, qint64 a, qint64 b, qint64 c) {
  if (inSegment(plan, a)) return false;
  if (a + 1 == b) return true;
  if (inSegment(plan, a + 1)) return true;
  if (a == 0 || inSegment(plan, a - 1)) return true;
  if (c <= 1) return true;
  return a % c == 0;
}

bool graphicsDecoderAvailable() {
  AVBufferRef* device = nullptr;
  const int created = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_D3D11VA, nullptr, nullptr, 0);
  av_buffer_unref(&device);
  return created >= 0;
}

namespace {

// Fingerprints pictures on a pool of their own while the decoder goes on. Pictures are handed over in
// batches: one batch is fingerprinted while the next one fills, so at most two batches of decoded
// pictures are held at a time, and the results come out in the order the pictures went in.
class FingerprintPipeline {
 public:
  FingerprintPipeline(std::vector<PictureFingerprint>* out, bool hashes) : out_(out), hashes_(hashes) {
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    pool_.setMaxThreadCount(threads);
    batchSize_ = size_t(threads) * 2;
  }
  ~FingerprintPipeline() {
    finish();
    pool_.waitForDone();
  }

  void add(const AVFrame* picture) {
    AVFrame* held = av_frame_clone(picture);
    if (!held) {
      // Without memory for a reference the picture is fingerprinted here, after those before it.
      finish();
      out_->push_back(pictureFingerprint(picture, hashes_));
      return;
    }
    filling_.push_back(held);
    if (filling_.size() >= batchSize_) launch();
  }

  // Every picture handed over is fingerprinted and in the list.
  void finish() {
    launch();
    collect();
  }

 private:
  void launch() {
    collect();
    if (filling_.empty()) return;
    running_.swap(filling_);
    results_.assign(running_.size(), PictureFingerprint());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      remaining_ = running_.size();
    }
    for (size_t i = 0; i < running_.size(); ++i) {
      pool_.start([this, i] {
        results_[i] = pictureFingerprint(running_[i], hashes_);
        av_frame_free(&running_[i]);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--remaining_ == 0) done_.notify_all();
      });
    }
  }

  // Waits for the running batch and appends its results.
  void collect() {
    if (running_.empty()) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return remaining_ == 0; });
    }
    for (PictureFingerprint& fingerprint : results_) out_->push_back(std::move(fingerprint));
    running_.clear();
    results_.clear();
  }

  std::vector<PictureFingerprint>* out_;
  const bool hashes_;
  QThreadPool pool_;
  size_t batchSize_ = 2;
  std::vector<AVFrame*> filling_;
  std::vector<AVFrame*> running_;
  std::vector<PictureFingerprint> results_;
  std::mutex mutex_;
  std::condition_variable done_;
  size_t remaining_ = 0;
};

// What decodeCheck holds open while it decodes.
struct CheckDecoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;

  void release() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
};

// Opens the file's best video stream with a decoder that reports every bitstream error; gives
// the reason when it cannot (everything released then), an empty text when it can.
QString openCheckDecoding(const QString& path, CheckDecoding& d) {
  QString openError;
  d.format = openMediaInput(path, &openError);
  if (!d.format) return openError.isEmpty() ? QStringLiteral("no video") : openError;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d.stream < 0) {
    d.release();
    return QStringLiteral("no video");
  }
  const AVCodec* codec = avcodec_find_decoder(d.format->streams[d.stream]->codecpar->codec_id);
  d.decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!d.decoder || avcodec_parameters_to_context(d.decoder, d.format->streams[d.stream]->codecpar) < 0) {
    d.release();
    return QStringLiteral("no decoder");
  }
  d.decoder->err_recognition = AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  d.decoder->thread_count = 0;
  if (avcodec_open2(d.decoder, codec, nullptr) < 0) {
    d.release();
    return QStringLiteral("the decoder did not open");
  }
  return QString();
}

// Takes every picture the decoder has ready, fingerprinting each. False, with the problem, when
// one decodes with errors or comes out of time order: rising dts and an even set of pts still let
// two pictures swap their times; in output order the pictures' own times must rise.
bool receiveCheckPictures(CheckDecoding& d, qint64& previousTime, qint64& received, FingerprintPipeline& pictures,
                          QString& problem) {
  for (;;) {
    const int got = avcodec_receive_frame(d.decoder, d.frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) {
      problem = ffmpegErrorText(got);
      return false;
    }
    if (d.frame->decode_error_flags != 0 || (d.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
      problem = QStringLiteral("a picture decoded with errors");
      return false;
    }
    const qint64 time = d.frame->best_effort_timestamp;
    if (time != AV_NOPTS_VALUE && previousTime != AV_NOPTS_VALUE && time <= previousTime) {
      problem = QStringLiteral("picture %1 comes out before the one before it").arg(received);
      return false;
    }
    if (time != AV_NOPTS_VALUE) previousTime = time;
    pictures.add(d.frame);
    ++received;
    av_frame_unref(d.frame);
  }
}

}  // namespace

bool decodeCheck(const QString& path, std::vector<PictureFingerprint>* pictures, QString* error,
                 const std::atomic<bool>* cancelled, bool hashes) {
  pictures->clear();
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  CheckDecoding d;
  const QString openProblem = openCheckDecoding(path, d);
  if (!openProblem.isEmpty()) return fail(openProblem);
  QString problem;
  qint64 previousTime = AV_NOPTS_VALUE;
  qint64 received = 0;
  FingerprintPipeline fingerprints(pictures, hashes);
  bool ok = true;
  while (ok && av_read_frame(d.format, d.packet) >= 0) {
    if (d.packet->stream_index == d.stream) {
      const int sent = avcodec_send_packet(d.decoder, d.packet);
      if (sent < 0 && sent != AVERROR_EOF) {
        problem = ffmpegErrorText(sent);
        ok = false;
      } else {
        ok = receiveCheckPictures(d, previousTime, received, fingerprints, problem);
      }
    }
    av_packet_unref(d.packet);
    if (ok && cancelled && cancelled->load()) {
      problem = QStringLiteral("cancelled");
      ok = false;
    }
  }
  if (ok) {
    avcodec_send_packet(d.decoder, nullptr);
    ok = receiveCheckPictures(d, previousTime, received, fingerprints, problem);
  }
  fingerprints.finish();
  d.release();
  if (!ok) return fail(problem);
  return true;
}

bool readPacketFacts(const QString& path, std::vector<PacketFacts>* packets, QString* error) {
  packets->clear();
  QString openError;
  AVFormatContext* format = openMediaInput(path, &openError);
  if (!format) {
    if (error) *error = openError.isEmpty() ? QStringLiteral("no video") : openError;
    return false;
  }
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    avformat_close_input(&format);
    if (error) *error = QStringLiteral("no video");
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream)
      packets->push_back(PacketFacts{contentHash(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size)),
                                     packet->pts, packet->dts});
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return true;
}

namespace {

// Decodes the file on the processor and, where there is one, on the graphics card beside it; the
// pictures must decode cleanly, be `frameCount` and match between the two. Gives the problem, or
// an empty text.
QString smartDecodeProblem(const QString& path, qint64 frameCount, const std::atomic<bool>* cancelled,
                           const ExportHooks* hooks, std::vector<PictureFingerprint>& pictures) {
  // The graphics card's decode runs beside the processor's. It needs a Direct3D 11 device, which Linux
  // never has; where a probe says there is one, a second processor decode takes its place.
  const bool available = hooks && hooks->graphicsDecoderProbe ? hooks->graphicsDecoderProbe() : graphicsDecoderAvailable();
  std::vector<PictureFingerprint> cardPictures;
  QString cardError;
  std::future<bool> card = std::async(std::launch::async, [&]() {
    return available ? decodeCheck(path, &cardPictures, &cardError, cancelled) : true;
  });
  QString error;
  // The hashes are there to compare the two decodes; alone, the thumbnails are all that is compared.
  const bool decoded = decodeCheck(path, &pictures, &error, cancelled, available);
  const bool cardDecoded = card.get();
  if (!decoded) return QStringLiteral("the file does not decode cleanly: %1").arg(error);
  if (qint64(pictures.size()) != frameCount)
    return QStringLiteral("it has %1 pictures instead of %2").arg(pictures.size()).arg(frameCount);
  if (available) {
    if (!cardDecoded) return QStringLiteral("the graphics card does not decode it cleanly: %1").arg(cardError);
    if (cardPictures.size() != pictures.size())
      return QStringLiteral("the graphics card decodes %1 pictures instead of %2").arg(cardPictures.size()).arg(pictures.size());
    for (size_t k = 0; k < pictures.size(); ++k)
      if (cardPictures[k].hash != pictures[k].hash)
        return QStringLiteral("the graphics card decodes picture %1 differently").arg(k);
  }
  return QString();
}

// The written packets: the copied ones must be the camera's, byte for byte, and the times must
// rise one frame at a time. Gives the problem, or an empty text.
QString smartPacketProblem(const QString& path, const SmartPlan& plan, qint64 frameCount) {
  QString error;
  std::vector<PacketFacts> packets;
  if (!readPacketFacts(path, &packets, &error) || qint64(packets.size()) != frameCount)
    return QStringLiteral("its packets could not be read back");
  for (const SmartSegment& segment : plan.segments) {
    std::vector<QByteArray> copied;
    if (!plan.sources.at(segment.sourcePath)->readPackets(segment.group.firstPacket, segment.group.endPacket, &copied, &error))
      return QStringLiteral("a camera stretch could not be read again: %1").arg(error);
    for (size_t i = 0; i < copied.size(); ++i)
      if (packets[size_t(segment.frame) + i].hash != contentHash(copied[i]))
        return QStringLiteral("copied packet %1 is not the camera's").arg(segment.frame + qint64(i));
  }
  for (size_t k = 0; k < packets.size(); ++k)
    if (packets[k].pts < packets[k].dts || (k > 0 && packets[k].dts <= packets[k - 1].dts))
      return QStringLiteral("packet %1 has times out of order").arg(k);
  std::vector<qint64> pts;
  for (const PacketFacts& p : packets) pts.push_back(p.pts);
  std::sort(pts.begin(), pts.end());
  for (size_t j = 2; j < pts.size(); ++j)
    if (pts[j] - pts[j - 1] != pts[1] - pts[0]) return QStringLiteral("picture %1 is not one frame after the one before it").arg(j);
  return QString();
}

using RenderedSample = SmartSampleRendering::Sample;

// Every copied segment's first and last frame, and one every three seconds between, rendered from the
// timeline, in the order they are compared. Rendering stops at the first frame that fails, or when
// `stop` is set: the decode they are compared with failed.
std::vector<RenderedSample> renderSmartSamples(const Project& project, const ExportSettings& settings,
                                               const SmartPlan& plan, const ExportHooks* hooks,
                                               const std::atomic<bool>& stop) {
  const qint64 start = exportRange(project, settings).first;
  const QSize size = QSize(settings.width, settings.height).scaled(480, 480, Qt::KeepAspectRatio);
  const qint64 step = std::max<qint64>(1, qint64(double(settings.frameRate.num) / settings.frameRate.den * 3.0));
  std::unique_ptr<ExportFrameRenderer> renderer =
      hooks && hooks->makeRenderer ? hooks->makeRenderer() : makeCompositorRenderer();
  // The export's own render options, so that a sample differs only when copying went wrong.
  const RenderOptions options = exportRenderOptions(settings);
  std::vector<RenderedSample> samples;
  for (const SmartSegment& segment : plan.segments) {
    const qint64 n = segment.length();
    std::vector<qint64> frames = {segment.frame, segment.frame + n - 1};
    for (qint64 f = segment.frame + step; f < segment.frame + n - 1; f += step) frames.push_back(f);
    for (const qint64 f : frames) {
      if (stop.load()) return samples;
      QStringList problems;
      const QImage image = renderer->render(project, start + f, size, options, &problems);
      const bool rendered = !image.isNull() && problems.isEmpty();
      samples.push_back(RenderedSample{f, rendered ? imageThumbnail(image) : QByteArray()});
      if (!rendered) return samples;
    }
  }
  return samples;
}

// The rendered samples against the decoded pictures. Gives the problem, or an empty text.
QString smartRenderedSampleProblem(const std::vector<RenderedSample>& samples,
                                   const std::vector<PictureFingerprint>& pictures) {
  for (const RenderedSample& sample : samples) {
    const qint64 f = sample.frame;
    if (sample.thumbnail.isEmpty()) return QStringLiteral("frame %1 could not be rendered for the check").arg(f);
    const double mean = thumbnailMeanDifference(sample.thumbnail, pictures[size_t(f)].thumbnail);
    const int most = thumbnailMaxDifference(sample.thumbnail, pictures[size_t(f)].thumbnail);
    if (mean > 3.0 || most > 16)
      return QStringLiteral("copied frame %1 does not look as the timeline does (%2, %3)")
          .arg(f)
          .arg(QString::number(mean, 'f', 1))
          .arg(most);
  }
  return QString();
}

QString checkFile(const QString& path, const Project& project, const ExportSettings& settings, SmartPlan& plan,
                  const std::vector<EncodedSample>& samples, qint64 frameCount, const std::atomic<bool>* cancelled,
                  const ExportHooks* hooks, SmartSampleRendering* early) {
  QElapsedTimer timer;
  timer.start();
  auto phase = [&timer](const char* text) {
    Log::dev(nullptr, 0, QString::fromLatin1(text).arg(timer.restart()));
  };
  // The samples are rendered while the file decodes, or from the start of the export when it began
  // them: neither needs the other until they are compared.
  std::optional<SmartSampleRendering> own;
  SmartSampleRendering& rendering = early ? *early : own.emplace(project, settings, plan, hooks);
  // Whatever ends the check, the rendering thread is stopped and waited for before it returns.
  struct Stopper {
    SmartSampleRendering& rendering;
    ~Stopper() { rendering.stop(); }
  } stopper{rendering};
  std::vector<PictureFingerprint> pictures;
  if (QString problem = smartDecodeProblem(path, frameCount, cancelled, hooks, pictures); !problem.isEmpty())
    return problem;
  phase("smart check: decoded the file twice in %1 ms");
  if (QString problem = smartPacketProblem(path, plan, frameCount); !problem.isEmpty()) return problem;
  phase("smart check: copied packets and times compared in %1 ms");
  qint64 renderMs = 0;
  const std::vector<RenderedSample> rendered = rendering.take(&renderMs);
  // The rendering's own time: it ran beside the decode.
  Log::dev(nullptr, 0, QStringLiteral("smart check: rendered samples in %1 ms").arg(renderMs));
  timer.restart();
  if (QString problem = smartRenderedSampleProblem(rendered, pictures); !problem.isEmpty()) return problem;
  for (const EncodedSample& sample : samples) {
    const double mean = thumbnailMeanDifference(sample.thumbnail, pictures[size_t(sample.frame)].thumbnail);
    if (mean > 5.0)
      return QStringLiteral("encoded frame %1 does not look as it was rendered (%2)").arg(sample.frame).arg(QString::number(mean, 'f', 1));
  }
  phase("smart check: encoded samples compared in %1 ms");
  return QString();
}

}  // namespace

SmartSampleRendering::SmartSampleRendering(const Project& project, const ExportSettings& settings,
                                           const SmartPlan& plan, const ExportHooks* hooks) {
  QElapsedTimer timer;
  timer.start();
  rendering_ = std::async(std::launch::async, [this, &project, &settings, &plan, hooks, timer] {
    std::vector<Sample> rendered = renderSmartSamples(project, settings, plan, hooks, stop_);
    ms_ = timer.elapsed();
    return rendered;
  });
}

SmartSampleRendering::~SmartSampleRendering() { stop(); }

void SmartSampleRendering::stop() {
  stop_ = true;
  if (rendering_.valid()) rendering_.wait();
}

std::vector<SmartSampleRendering::Sample> SmartSampleRendering::take(qint64* ms) {
  std::vector<Sample> rendered = rendering_.get();
  if (ms) *ms = ms_;
  return rendered;
}

bool smartCheck(const QString& path, const Project& project, const ExportSettings& settings, SmartPlan& plan,
                const std::vector<EncodedSample>& samples, qint64 frameCount, const std::atomic<bool>* cancelled,
                const ExportHooks* hooks, QString* reason, SmartSampleRendering* rendering) {
  QString failure;
  try {
    failure = checkFile(path, project, settings, plan, samples, frameCount, cancelled, hooks, rendering);
  } catch (const std::exception& e) {
    failure = QStringLiteral("the check failed: %1").arg(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    failure = QStringLiteral("the check failed");
  }
  if (failure.isEmpty()) return true;
  if (reason) *reason = failure;
  return false;
}

}  // namespace kd
