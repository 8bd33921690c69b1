// The highlight measurements: per 250 ms step the sound's level and brightness at 16 kHz, and the
// change of a small grey picture against the previous step's, with and without the best small shift.

#include <QImage>

#include <algorithm>
#include <cmath>

#include "media/audio_decoder.h"
#include "media/video_decoder.h"
#include "smart/highlights.h"
#include "smart/subject_measure.h"

namespace kd {
namespace {

constexpr qint64 kStepUs = 250000;
constexpr int kStepFrames = 4000;  // 250 ms at 16 kHz
// Also the width of the margin left out on each side, which keeps every shifted read inside the
// previous picture. A picture therefore needs at least 25 pixels each way to have anything to
// compare.
constexpr int kShift = 12;

// The least mean difference over shifts of up to 12 pixels, each shift a little penalised by its
// length, so that a pan of a still scene leaves almost nothing.
double residualOf(const QImage& current, const QImage& previous) {
  const int w = current.width();
  const int h = current.height();
  // Just the inner part is compared, the same for each shift: 72 x 30 = 2160 pixels of a 96 x 54
  // picture.
  const double area = std::max(1, (h - 2 * kShift) * (w - 2 * kShift));
  double best = 1e300;
  for (int dy = -kShift; dy <= kShift; ++dy) {
    for (int dx = -kShift; dx <= kShift; ++dx) {
      qint64 sum = 0;
      for (int y = kShift; y < h - kShift; ++y) {
        const uchar* a = current.constScanLine(y);
        const uchar* b = previous.constScanLine(y + dy);
        for (int x = kShift; x < w - kShift; ++x) sum += std::abs(int(a[x]) - int(b[x + dx]));
      }
      // The penalty is small, 0.1 grey levels for a shift of (3, 4), but it makes no shift win
      // when several fit equally well, as in a flat picture.
      best = std::min(best, double(sum) / area + 0.02 * std::sqrt(double(dx * dx + dy * dy)));
    }
  }
  return best;
}

}  // namespace

HighlightSignals analyzeHighlights(const QString& path, qint64 startUs, qint64 endUs,
                                   const std::function<bool(qint64, qint64)>& progress, QString* error) {
  HighlightSignals result;
  result.startUs = startUs;
  result.stepUs = kStepUs;
  // Whole steps only: 1.1 s gives 4 and the last 100 ms are not measured. A stretch shorter than
  // one step returns empty without opening the file or setting an error.
  const qint64 n = (endUs - startUs) / kStepUs;
  if (endUs - startUs <= 0 || n <= 0) return result;

  AudioDecoder audio;
  QString audioError;
  const bool hasSound = audio.open(path, 16000, &audioError);
  VideoDecoder video;
  QString videoError;
  const bool hasPicture = video.open(path, &videoError, false) && !video.isStill();
  // One readable source is enough. A still picture counts as no picture and may leave videoError
  // empty, in which case the audio text is reported.
  if (!hasSound && !hasPicture) {
    if (error) *error = videoError.isEmpty() ? audioError : videoError;
    return result;
  }

  std::vector<float> buffer(size_t(kStepFrames) * 2);
  QImage previous;
  for (qint64 i = 0; i < n; ++i) {
    if (progress && !progress(i, n)) {
      if (error) *error = QStringLiteral("Cancelled.");
      return HighlightSignals{startUs, kStepUs, {}, {}, {}, {}, {}};
    }
    // These values stand in when a step has no sound, so all the lists still grow by one entry per
    // step.
    double level = -90.0;
    double brightness = 0.0;
    if (hasSound && audio.read(startUs + i * kStepUs, kStepFrames, buffer.data())) {
      double energy = 0.0;
      double difference = 0.0;
      for (size_t k = 0; k < buffer.size(); ++k) {
        energy += double(buffer[k]) * double(buffer[k]);
        if (k >= 2) {
          // Samples are interleaved stereo, so the one two places back is the same channel's
          // previous sample. A steady value gives a brightness of 0, and one that flips sign at
          // every sample comes close to 4.
          const double d = double(buffer[k]) - double(buffer[k - 2]);
          difference += d * d;
        }
      }
      const double rms = std::sqrt(energy / double(buffer.size()));
      // An rms of 0.1 gives -20 dB. The test keeps zero out of the logarithm, and very faint sound
      // is held at -90.
      if (rms > 1e-9) level = std::max(-90.0, 20.0 * std::log10(rms));
      brightness = energy > 1e-12 ? difference / energy : 0.0;
    }
    double change = 0.0;
    double residual = 0.0;
    bool cut = false;
    if (hasPicture) {
      // The picture is taken from the middle of the step, 125 ms in.
      const QImage picture = video.frameAtTime(startUs + 125000 + i * kStepUs, QSize(96, 384), 0)
                                 .convertToFormat(QImage::Format_Grayscale8);
      if (!picture.isNull() && !previous.isNull() && picture.size() == previous.size()) {
        const int w = picture.width();
        const int h = picture.height();
        qint64 sum = 0;
        for (int y = 0; y < h; ++y) {
          const uchar* a = picture.constScanLine(y);
          const uchar* b = previous.constScanLine(y);
          for (int x = 0; x < w; ++x) sum += std::abs(int(a[x]) - int(b[x]));
        }
        change = double(sum) / double(std::max(1, w * h));
        cut = isSceneCut(previous, picture);
        // Dividing by the change gives the share a shift cannot explain: a change of 20 with 10
        // left gives about 0.48, with 0.5 left about 0.02. The added 1 avoids dividing by zero and
        // damps tiny changes.
        if (w >= 25 && h >= 25) residual = residualOf(picture, previous) / (change + 1.0);
      }
      // After a failed frame the older picture stays, so the next good one is compared with the
      // last good one.
      if (!picture.isNull()) previous = picture;
    }
    result.levelDb.push_back(level);
    result.pictureChange.push_back(change);
    result.sceneCut.push_back(cut);
    result.residualChange.push_back(residual);
    result.soundBrightness.push_back(brightness);
  }
  // The answer to this last report is ignored, since the measuring is complete.
  if (progress) progress(n, n);
  return result;
}

}  // namespace kd
