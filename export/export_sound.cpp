/*
 * Produces the sound of an export frame by frame from a mixer. When loudness is to be evened out,
 * evenOutLoudness must run before the first frameSpan: it mixes the whole range repeatedly to find
 * a gain, then leaves that gain and a fresh limiter for frameSpan to apply. Sample positions are
 * counted from the first sample of the range.
 */
#include "export/export_sound.h"

#include <QLocale>

#include <cmath>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/export_hooks.h"
#include "export/export_run.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

namespace {

std::unique_ptr<ExportMixer> makeMixer(const ExportRun& run) {
  return run.hooks && run.hooks->makeMixer ? run.hooks->makeMixer() : makeTimelineMixer();
}

int sampleRateOf(const Project& project) { return std::max(8000, project.sequence.sampleRate); }

}  // namespace

// Rounding up keeps the first sample from lying before the range start: 33,333 us at 48,000 Hz is
// 1599.98 samples and gives 1600.
qint64 exportFirstSample(const Project& project, qint64 rangeStart) {
  const qint64 us = framesToMicroseconds(project.sequence.frameRate, rangeStart);
  const qint64 rate = sampleRateOf(project);
  // ceil(us x rate / 1e6) for non-negative times.
  return (us * rate + 999999) / 1000000;
}

std::pair<bool, double> measureExportLoudness(ExportRun& run, const Project& project, qint64 firstSample,
                                              qint64 endSample, double gainDb) {
  constexpr int kBlock = 48000;
  const int rate = sampleRateOf(project);
  // Mixer, meter and limiter are new for each measurement, so nothing carries over from an earlier
  // pass or into the export's own mixer.
  std::unique_ptr<ExportMixer> mixer = makeMixer(run);
  LoudnessMeter meter(rate, LoudnessMeter::TruePeak::Skipped);  // the loudness is all this pass reads
  PeakLimiter limiter(rate, -1.0);
  const float gain = float(std::pow(10.0, gainDb / 20.0));
  std::vector<float> buffer(size_t(kBlock) * 2, 0.0f);
  for (qint64 a = firstSample; a < endSample; a += kBlock) {
    if (run.cancelled.load()) return {false, 0.0};
    const int len = int(std::min<qint64>(kBlock, endSample - a));
    mixer->mix(project, a, len, buffer.data());
    // Gain comes before the limiter, as in frameSpan, so the meter hears what the export will
    // deliver.
    for (size_t i = 0; i < size_t(len) * 2; ++i) buffer[i] *= gain;
    limiter.process(buffer.data(), len);
    meter.addSamples(buffer.data(), len);
  }
  return {true, meter.integratedLoudness()};
}

ExportSound::ExportSound(ExportRun& run, qint64 firstSample)
    : run_(run), project_(*run.project), firstSample_(firstSample), sampleRate_(sampleRateOf(*run.project)),
      mixer_(makeMixer(run)) {}

ExportSound::~ExportSound() = default;

// Each pass measures with the gain found so far and adds the remaining correction, because the
// limiter can hold the loudness below what the gain alone would give. It stops once a correction
// is under 0.1 dB; the fourth pass's correction is added without being measured again.
bool ExportSound::evenOutLoudness(qint64 frameCount) {
  const qint64 endSample =
      firstSample_ + framesToMicroseconds(run_.settings.frameRate, frameCount) * sampleRate_ / 1000000;
  const double target = run_.settings.loudnessTarget;
  double gainDb = 0.0;
  for (int pass = 0; pass < 4; ++pass) {
    const auto [finished, loudness] = measureExportLoudness(run_, project_, firstSample_, endSample, gainDb);
    if (!finished) return false;
    // Only the first pass runs without gain, so its value is the one reported as the original
    // loudness.
    if (pass == 0) measuredLufs_ = loudness;
    const double correction = normalisationGainDb(loudness, 0.0, target, -1.0);
    gainDb += correction;
    if (gainDb > 30.0) {
      const QLocale locale;
      note_ = tr("The sound is too quiet to reach %1 LUFS: it was raised by %2 dB, the most \"Even out to\" raises.")
                  .arg(locale.toString(target, 'f', 0), locale.toString(30));
      gainDb = 30.0;
      break;
    }
    if (std::fabs(correction) < 0.1) break;
  }
  gainDb_ = gainDb;
  gain_ = float(std::pow(10.0, gainDb / 20.0));
  // This new limiter starts without the measuring passes' history, and its presence is what
  // evenedOut reports.
  limiter_.emplace(sampleRate_, -1.0);
  const QLocale locale;
  Log::user(tr("Loudness %1 LUFS, gain %2 dB").arg(locale.toString(measuredLufs_, 'f', 1), locale.toString(gainDb_, 'f', 1)));
  return true;
}

const std::vector<float>& ExportSound::frameSpan(qint64 exportFrame, int* frames) {
  const FrameRate& rate = run_.settings.frameRate;
  // Both ends are counted from frame 0, so spans meet without gaps and rounding does not add up.
  // At 44,100 Hz and 24 fps a frame is 1837.5 samples, and spans come out as 1837 or 1838.
  const qint64 s0 = qint64(sampleRate_) * framesToMicroseconds(rate, exportFrame) / 1000000;
  const qint64 s1 = qint64(sampleRate_) * framesToMicroseconds(rate, exportFrame + 1) / 1000000;
  const int len = int(std::max<qint64>(0, s1 - s0));
  *frames = len;
  // The returned reference is to this buffer, which the next call overwrites.
  buffer_.resize(size_t(len) * 2);
  if (len <= 0) return buffer_;
  mixer_->mix(project_, firstSample_ + s0, len, buffer_.data());
  if (gain_ != 1.0f)
    for (float& sample : buffer_) sample *= gain_;
  if (limiter_) limiter_->process(buffer_.data(), len);
  return buffer_;
}

}  // namespace kd
