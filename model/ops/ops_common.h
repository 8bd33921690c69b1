#pragma once
// Helpers shared by the timeline edit operations.
namespace kd::ops {
}  // namespace kd::ops
