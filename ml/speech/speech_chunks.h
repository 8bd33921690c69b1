#pragma once

// Where 16 kHz sound is cut into the pieces speech recognition runs one at a time: every piece at most
// 20 s, every piece but the last at least 15.05 s, each cut in the middle of the quietest 100 ms
// window between 15 and 20 s after the previous cut.
//
// Thread: any; pure.

#include <cstddef>
#include <vector>

namespace kd {

// 0, the cuts in ascending order, then the sample count.
std::vector<size_t> speechChunks(const std::vector<float>& samples);

}  // namespace kd
