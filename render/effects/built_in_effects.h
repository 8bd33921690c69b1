#pragma once

// Hands every catalogue part of this library to its slot of the effect catalogue. The program does
// it at start-up (installBuiltInParts); the effect harness and the tests do it too, so they see the
// rows the program sees. GUI or main thread, before the catalogue is first built.

namespace kd {

void installBuiltInEffectParts();

}  // namespace kd
