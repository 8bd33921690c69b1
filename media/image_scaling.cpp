#include "media/image_scaling.h"

namespace kd {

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
