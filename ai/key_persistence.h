#pragma once

// Whether AI service keys the user enters outlive the program run. The AI settings page asks, to
// tell the user where a key is kept.

namespace kd::ai {

// false: keys live only in the in-memory secret table until the program closes.
bool keysPersist();

}  // namespace kd::ai
