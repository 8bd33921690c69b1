#include "media/image_scaling.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <vector>

namespace kd {

namespace {

constexpr size_t kScalerCacheSize = 8;

struct CachedScaler {
  QSize source;
  QSize target;
  SwsContext* context = nullptr;  // owned by the cache
};

struct ScalerCache {
  QMutex mutex;
  // Guarded by mutex; insertion order, oldest first.
  std::vector<CachedScaler> entries;
  // At exit, once no thread scales any more.
  ~ScalerCache() {
    for (CachedScaler& entry : entries) sws_freeContext(entry.context);
  }
};

ScalerCache& scalerCache() {
  static ScalerCache cache;
  return cache;
}

void noFree(void*, uint8_t*) {}

// A frame over pixels that stay owned by their image: swscale needs reference-counted buffers, so the
// buffer is borrowed with a free callback that does nothing.
AVFrame* borrowFrame(const uchar* bits, qsizetype bytes, int width, int height, int lineSize,
                     AVPixelFormat format) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(bits), size_t(bytes), noFree, nullptr, 0);
  if (!frame->buf[0]) {
    av_frame_free(&frame);
    return nullptr;
  }
  frame->data[0] = const_cast<uint8_t*>(bits);
  frame->linesize[0] = lineSize;
  frame->width = width;
  frame->height = height;
  frame->format = format;
  return frame;
}

SwsContext* createLanczos(const QSize& source, const QSize& target) {
  SwsContext* context = sws_alloc_context();
  if (!context) return nullptr;
  av_opt_set_int(context, "srcw", source.width(), 0);
  av_opt_set_int(context, "srch", source.height(), 0);
  av_opt_set_int(context, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context, "dstw", target.width(), 0);
  av_opt_set_int(context, "dsth", target.height(), 0);
  av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context, "sws_flags", SWS_LANCZOS | SWS_ACCURATE_RND, 0);
  // An explicit count: left to FFmpeg ("auto") on a machine or affinity of one processor, the threaded
  // set-up that then falls back to one thread leaks what it made on every context.
  av_opt_set_int(context, "threads", std::max(1, QThread::idealThreadCount()), 0);
  if (sws_init_context(context, nullptr, nullptr) < 0) {
    sws_freeContext(context);
    return nullptr;
  }
  return context;
}

}  // namespace

QImage scaleImageSharp(const QImage& image, const QSize& size) {
  if (image.isNull() || size.width() < 1 || size.height() < 1) return {};
  const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (source.size() == size) return source;

  ScalerCache& cache = scalerCache();
  const QMutexLocker lock(&cache.mutex);
  SwsContext* context = nullptr;
  for (const CachedScaler& entry : cache.entries)
    if (entry.source == source.size() && entry.target == size) context = entry.context;
  if (!context) {
    if (cache.entries.size() >= kScalerCacheSize) {
      sws_freeContext(cache.entries.front().context);
      cache.entries.erase(cache.entries.begin());
    }
    context = createLanczos(source.size(), size);
    if (!context) return {};
    cache.entries.push_back({source.size(), size, context});
  }

  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  if (target.isNull()) return {};
  AVFrame* in = borrowFrame(source.constBits(), source.sizeInBytes(), source.width(), source.height(),
                            int(source.bytesPerLine()), AV_PIX_FMT_BGRA);
  AVFrame* out = borrowFrame(target.bits(), target.sizeInBytes(), target.width(), target.height(),
                             int(target.bytesPerLine()), AV_PIX_FMT_BGRA);
  const int result = in && out ? sws_scale_frame(context, out, in) : AVERROR(ENOMEM);
  av_frame_free(&in);
  av_frame_free(&out);
  if (result < 0) return {};

  // Lanczos rings past the source values; premultiplied pixels must not carry more colour than alpha.
  for (int y = 0; y < target.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < target.width(); ++x) {
      const QRgb pixel = row[x];
      const int alpha = qAlpha(pixel);
      if (alpha == 255) continue;
      row[x] = qRgba(std::min(qRed(pixel), alpha), std::min(qGreen(pixel), alpha),
                     std::min(qBlue(pixel), alpha), alpha);
    }
  }
  return target;
}

QImage hardwareFrameToImage(const AVFrame* frame, const QSize& size) {
  // FFmpeg dereferences the frame's device context without checking it.
  if (!frame || !frame->hw_frames_ctx || size.isEmpty()) return {};
  AVFrame* downloaded = av_frame_alloc();
  if (!downloaded) return {};
  downloaded->format = AV_PIX_FMT_BGRA;
  QImage result;
  if (av_hwframe_transfer_data(downloaded, frame, 0) >= 0 && downloaded->width > 0 &&
      downloaded->height > 0) {
    const QImage view(downloaded->data[0], downloaded->width, downloaded->height, downloaded->linesize[0],
                      QImage::Format_RGB32);
    const QSize fitted = view.size().scaled(size, Qt::KeepAspectRatio);
    // copy() detaches from the frame's buffer when no scaling happens, since the frame is freed below.
    result = fitted == view.size() ? view.copy()
                                   : view.scaled(fitted, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  av_frame_free(&downloaded);
  return result;
}

}  // namespace kd
