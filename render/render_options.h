#pragma once

// The flags every caller of the frame compositor passes with a render. Plain value, any thread.

namespace kd {

struct RenderOptions {
  bool showSubtitles = false;  // subtitle tracks are drawn over the picture
  bool useProxies = false;     // media decode from their proxy file when one exists
  // A cut-out matte that is not stored yet is computed during the render (slow; export only).
  bool computeMissingMattes = false;
  bool transparentBackground = false;  // the main sequence starts transparent instead of opaque black
  // The render makes the HDR gain-map picture (grey: highlight gain, alpha: coverage) instead of colour.
  bool gainMap = false;

  bool operator==(const RenderOptions&) const = default;
};

}  // namespace kd
