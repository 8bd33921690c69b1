#pragma once

// Hands the parts that libraries above the renderer provide to the renderer's process-wide tables:
// the effect-catalogue parts (built-in effects, stabilisation, automatic colour, audio) and the
// cut-out matte service.
// Thread: the GUI thread at start-up, before plugins load and before the effect catalogue is built.
// No failure.

namespace kd {

void installBuiltInParts();

}  // namespace kd
