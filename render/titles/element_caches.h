#pragma once

// What element painters keep between frames (element_stroke_cache.h, element_fill_cache.h) belongs
// to a thread, so drawing takes no lock and no kept path is used by two threads at once. A thread
// that hands an element's painting to another and waits for it lends that thread its caches: what
// it kept is found again whichever pool thread paints the next frame.

#include "render/kept_coverage.h"
#include "render/titles/element_stroke_cache.h"
#include "render/titles/kept_values.h"

namespace kd {

struct KeptFill {
  bool made = false;
  KeptCoverage coverage;
};

struct KeptStroke {
  bool made = false;
  QPainterPath outline;
};

struct ElementCaches {
  // Coverage is five bytes a touched pixel: a few shadows of a sized element are tens of kilobytes.
  KeptValues<KeptFill> fills{96, 8 << 20};
  // A stroke outline is a few kilobytes (a word's a few tens): these hold the strokes of several
  // elements at once, a few megabytes a thread at most.
  KeptValues<KeptStroke> strokes{128, 4 << 20};
  KeptValues<FittedWords> words{64, 4 << 20};
};

// The caches this thread draws with: its own, or those lent to it.
ElementCaches& currentElementCaches();

// While it lives, the calling thread draws with `caches`, another thread's that waits meanwhile
// (the wait orders their uses).
class ElementCachesLent {
 public:
  explicit ElementCachesLent(ElementCaches& caches);
  ~ElementCachesLent();
  ElementCachesLent(const ElementCachesLent&) = delete;
  ElementCachesLent& operator=(const ElementCachesLent&) = delete;

 private:
  ElementCaches* previous_;
};

}  // namespace kd
