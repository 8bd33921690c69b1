/*
 * Rearranges media clips in place for a tall picture, either centring each one with a blur effect
 * or sharing the picture between a cropped copy above and the clip itself below. Each function
 * works through its own sequence's video tracks and then calls itself for the compounds, so the
 * facecam layout measures a compound by that compound's own width and height. Those sizes must be
 * final before it runs.
 */
#include "smart/layouts/short_layouts.h"

#include <algorithm>

#include "model/new_id.h"
#include "model/sequence.h"

namespace kd {

void applyBlurFillBackground(Sequence& sequence, const std::map<QString, double>& blurFillDefaults) {
  for (Track& track : sequence.videoTracks)
    for (Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media) continue;
      clip.resetPlacement();
      clip.transform.positionX = clip.transform.positionY = 0;
      clip.transform.scaleX = clip.transform.scaleY = 1;
      if (!clip.findEffectOfType(QStringLiteral("blur_fill")))
        (void)clip.addEffect(QStringLiteral("blur_fill"), blurFillDefaults);
    }
  for (Sequence& compound : sequence.compounds) applyBlurFillBackground(compound, blurFillDefaults);
}

void arrangeFacecamAbove(Sequence& sequence, const QRectF& facecamBox, const MediaSizeLookup& sizes,
                         const LayoutEffectDefaults& defaults) {
  const QRectF r = facecamBox.intersected(QRectF(0, 0, 1, 1));
  const double W = sequence.width;
  const double H = sequence.height;
  // Going down from the top, an insertion at i + 1 shifts only tracks already done, so no new band
  // is visited. An empty box skips the loop.
  for (int i = int(sequence.videoTracks.size()) - 1; i >= 0 && r.width() > 0 && r.height() > 0; --i) {
    Track band(TrackKind::Video, int(sequence.videoTracks.size()));
    // The smallest free number from the one the count gives: never a name another track carries.
    band.name = sequence.freeTrackName(TrackKind::Video, int(sequence.videoTracks.size()) + 2);
    for (Clip& clip : sequence.videoTracks[size_t(i)].clips) {
      if (clip.kind != ClipKind::Media) continue;
      QSizeF source = sizes ? sizes(clip.mediaId) : QSizeF();
      if (!(source.width() > 0 && source.height() > 0)) source = QSizeF(W, H);
      const QSizeF fitted = source.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
      const double fw = fitted.width();
      const double fh = fitted.height();
      // The band takes the box's shape at full width. In 1080 x 1920, a 0.1 x 0.4 box of a 1920 x
      // 1080 source wants 2430 and is held to 960; the box's height is then trimmed evenly from
      // 0.4 to 0.158 to match.
      double b = W * (r.height() * fh) / (r.width() * fw);
      b = 0.2 * H > b ? 0.2 * H : std::min(0.5 * H, b);
      double kw = r.width();
      double kh = r.height();
      if ((r.width() * fw) / (r.height() * fh) > W / b)
        kw = (W / b) * r.height() * fh / fw;
      else
        kh = r.width() * fw * b / (W * fh);
      const double kx = r.x() + (r.width() - kw) / 2;
      const double ky = r.y() + (r.height() - kh) / 2;

      Clip copy = clip;
      copy.id = newId();
      const double c = std::max(b / (kh * fh), W / (kw * fw));
      copy.resetPlacement();
      // The offsets bring the centre of the kept box, not of the whole clip, to the centre of the
      // band.
      copy.transform.positionX = -(kx + kw / 2 - 0.5) * fw * c;
      copy.transform.positionY = b / 2 - H / 2 - (ky + kh / 2 - 0.5) * fh * c;
      copy.transform.scaleX = copy.transform.scaleY = c;
      applyPaneCrop(copy, defaults.cropDefaults, kx, 1 - kx - kw, ky, 1 - ky - kh);
      band.clips.push_back(copy);

      const double g = std::max((H - b) / fh, W / fw);
      clip.resetPlacement();
      clip.transform.positionX = 0;
      clip.transform.positionY = b / 2;
      clip.transform.scaleX = clip.transform.scaleY = g;
    }
    if (!band.clips.empty()) sequence.videoTracks.insert(sequence.videoTracks.begin() + i + 1, band);
  }
  for (Sequence& compound : sequence.compounds) arrangeFacecamAbove(compound, facecamBox, sizes, defaults);
}

}  // namespace kd
