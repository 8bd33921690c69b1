#pragma once

// The plain follow, kept as the reference the indexed captionsFollowClips must agree with.

#include "model/sequence.h"

namespace kd::test {

void plainCaptionsFollowClips(const Sequence& before, Sequence& after);

}  // namespace kd::test
