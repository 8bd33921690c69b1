#pragma once

// What the compositor asks of object cut-out and background removal. Those live above the rendering
// core (they run models), so they hand their functions in here once during start-up, on the GUI
// thread, before any render thread exists; afterwards the table is only read. Until then (and in
// programs that never install it) no matte exists and none can be computed.

#include <QImage>
#include <QString>

#include <functional>

namespace kd {

struct CutoutSettings;
struct MediaItem;

struct CutoutMatteService {
  // True when the clip's matte store holds a matte for the media frame.
  std::function<bool(const MediaItem& media, const CutoutSettings& settings, int frameIndex)> hasMatte;
  // The frame's 8-bit grey matte averaged with up to `radius` stored neighbours; null when none.
  std::function<QImage(const MediaItem& media, const CutoutSettings& settings, int frameIndex, int radius)>
      readSmoothedMatte;
  // Computes and stores the frame's matte; null with a translated *error on failure.
  std::function<QImage(const MediaItem& media, const CutoutSettings& settings, int frameIndex,
                       QString* error)>
      computeMatte;
  // Cuts the picture out by the matte (edge shift, feather and blurred background as the settings
  // say; lengths in canvas units times pictureScale).
  std::function<void(QImage& picture, const QImage& matte, const CutoutSettings& settings,
                     double pictureScale)>
      applyMatte;

  bool isInstalled() const { return hasMatte && readSmoothedMatte && computeMatte && applyMatte; }
};

// Replaces the service (start-up only, see above).
void setCutoutMatteService(CutoutMatteService service);
// The installed service; every member empty when none was installed.
const CutoutMatteService& cutoutMatteService();

}  // namespace kd
