#pragma once

// The last few pictures of titles without letter animation. Such a title draws the same picture
// on every frame it shows, so the picture drawn for one frame is handed out again for the next
// (a shared copy: a caller that paints on it gets its own). At most eight, 48 MB in all; a picture
// over 16 MB is not kept. Any thread; the list is under its own mutex.

#include <functional>

#include "render/titles/title_rendering.h"

namespace kd {

struct TextStyle;

// The picture `draw` gives for the static title of these arguments, drawn again only when none of
// the kept pictures has them all.
TitleImage keptStaticTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                           const std::function<TitleImage()>& draw);

}  // namespace kd
