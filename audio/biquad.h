#pragma once

// One second-order filter section in transposed direct form II, with the coefficients of the Audio EQ
// Cookbook already divided by a0 and one state per stereo channel (0 left, 1 right). Used by the clip
// chain's equaliser and high-pass, the ten-band equaliser and the voice changer.
//
// Threads: a biquad belongs to one effect state, used by one thread at a time.

namespace kd {

struct Biquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double z1[2] = {0.0, 0.0};
  double z2[2] = {0.0, 0.0};

  // One sample of a channel; the state keeps the unrounded output, the caller gets it as float.
  float process(int channel, float x) {
    const double in = x;
    const double y = b0 * in + z1[channel];
    z1[channel] = b1 * in - a1 * y + z2[channel];
    z2[channel] = b2 * in - a2 * y;
    return float(y);
  }

  // The same steps over a block: interleaved stereo frames in place (both channels), or one channel
  // of a plain run of samples. The memory is held in locals while the block runs, so the results are
  // those of process() sample by sample.
  void processStereo(float* samples, int frames);
  void processRun(int channel, float* samples, int count);

  // count sections in series over interleaved stereo frames in place: every sample passes each
  // section in turn as process() would, rounded to float between them. Up to three sections at a time
  // work a frame apart from each other, so that their memories, each a chain of dependent steps,
  // advance side by side.
  static void processStereoCascade(Biquad* const* sections, int count, float* samples, int frames);

  // Each replaces the five coefficients and keeps the filter memory. Frequencies are limited to
  // 10 Hz .. 0.45 x sampleRate; a peaking q at or below 0.05 counts as 0.05; the shelves have slope 1.
  void setPeaking(double sampleRate, double freq, double q, double gainDb);
  void setLowShelf(double sampleRate, double freq, double gainDb);
  void setHighShelf(double sampleRate, double freq, double gainDb);
  // q is used as given (the inline high-pass passes 0.7071).
  void setHighPass(double sampleRate, double freq, double q);
  // Second-order low-pass with q 0.7071.
  void setLowPass(double sampleRate, double freq);

  // Silences the filter memory of both channels.
  void clearState();
};

}  // namespace kd
