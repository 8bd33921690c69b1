#pragma once

// Ids of tracks, clips, effect instances, masks, markers, media items, transitions, subtitle items
// and nested sequences.

#include <QString>

namespace kd {

// A new random UUID as 36 lower-case characters without braces (8-4-4-4-12). Never fails; any thread.
QString newId();

}  // namespace kd
