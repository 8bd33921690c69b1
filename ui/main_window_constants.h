#pragma once

// Values several of the window's source files share, kept once so that they cannot drift apart.

namespace kd::window {

// How long the status bar shows the outcome of a command, and of a longer piece of work.
inline constexpr int kCommandMessageMs = 4000;
inline constexpr int kResultMessageMs = 6000;
// The version of the saved dock layout: a saved layout of another version is not restored.
inline constexpr int kLayoutVersion = 9;
// How many autosaves of a project are kept.
inline constexpr int kAutosavesKept = 5;

}  // namespace kd::window
