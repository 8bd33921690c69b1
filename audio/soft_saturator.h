#pragma once

// The voice changer's soft saturation of a mono block held in both channels of interleaved stereo
// frames: every frame becomes float(tanh(k * x) / tanhK * 0.8 * gain) for x its left sample, in both
// channels. With AVX2 four frames go through a vector tanh at once; a lane whose float could round
// otherwise than with the C library's tanh is done again with it, so the samples are always those of
// the plain loop. Any thread; no state.

namespace kd {

void saturateMonoFrames(float* samples, int frames, double k, double tanhK, double gain);

// The plain loop, one frame at a time with the C library's tanh.
void saturateMonoFramesPlain(float* samples, int frames, double k, double tanhK, double gain);

}  // namespace kd
