/*
 * Turns a transition type and a progress p into one output picture. The id list decides which
 * types are accepted, the ends of the range return an input picture unchanged, and the dispatcher
 * then picks a renderer by name. Feed scroll and echo slide are drawn here, six other kinds by
 * renderers declared elsewhere, and the remaining ids go to the warp pack, then to the glow pack
 * if warp gives a null picture.
 */
#include "render/transitions/impact_transitions.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/transition.h"
#include "render/clip_masks.h"
#include "render/image_geometry.h"
#include "render/transitions/glow_transitions.h"
#include "render/transitions/image_stack.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"
#include "render/transitions/transition_settings.h"
#include "render/transitions/warp_transitions.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

QImage feedScroll(const QImage& from, const QImage& to, double p, int d) {
  const double W = from.width(), H = from.height(), S = std::min(W, H);
  // k is how far the cards have shrunk: it rises over the first quarter, holds at 1 and falls over
  // the last. It is 0 at both ends, so a card fills the frame there and the cut to the plain
  // picture doesn't jump. At k = 1 cards are 0.8 H high and the pitch is 0.84 H.
  double k = smoothStep(4.0 * p);
  if (p >= 0.75) k *= 1.0 - smoothStep(4.0 * (p - 0.75));
  const double c = 1.0 - 0.2 * k;
  const double cw = W * c, ch = H * c;
  const double pitch = ch + 0.04 * H * k;
  const double rho = 0.04 * S * k;
  // The scroll runs from p = 0.18 to 0.82, overlapping the shrinking and growing. smoothStep gets
  // values outside 0..1 here, so it has to clamp.
  const double s = smoothStep((p - 0.18) / 0.64);
  const double sigma = d == 2 ? -1.0 : 1.0;
  // Blurred and dimmed on a transparent ground in colour only, unlike the compositor's cover, so the
  // tracks below stay visible where the pictures are transparent.
  QImage out = blurredCoverKeepingAlpha(s < 0.5 ? from : to, from.size(), 0.05 * S, 0.6);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const auto card = [&](double yc, const QImage& picture) {
    const QRectF rect(W / 2 - cw / 2, yc - ch / 2, cw, ch);
    if (rect.bottom() < 0.0 || rect.top() > H) return;
    QPainterPath path;
    path.addRoundedRect(rect, rho, rho);
    painter.fillPath(path.translated(0, 0.012 * S * k), QColor(0, 0, 0, int(120 * k)));
    // Without the save and restore, this card's clip would still hold for the next card and cut
    // off its shadow.
    painter.save();
    painter.setClipPath(path, Qt::ReplaceClip);
    painter.drawImage(rect, picture);
    painter.restore();
  };
  const double yc = H / 2 - s * sigma * pitch;
  card(yc, from);
  card(yc + sigma * pitch, to);
  return out;
}

// Quartic ease in and out, both halves meeting at 0.5; t = 0.25 gives 0.03125. The lower clamp
// matters because the echoes pass p minus a lag, which starts negative.
double echoEase(double t) {
  if (t < 0.0) return 0.0;
  if (t > 1.0) return 1.0;
  if (t < 0.5) return 8.0 * t * t * t * t;
  const double u = 1.0 - t;
  return 1.0 - 8.0 * u * u * u * u;
}

// On a transparent ground (the old black one hid the tracks below).
QImage echoSlide(const QImage& from, const QImage& to, double p, int d) {
  const double W = from.width(), H = from.height();
  double dx = 0.0, dy = -1.0, L = H;
  if (d < 0) {
    L = W;
  } else if (d == 0 || d == 1) {
    dx = d == 0 ? 1.0 : -1.0;
    dy = 0.0;
    L = W;
  } else if (d == 2) {
    dy = 1.0;
  }
  // The extra 0.12 leaves a gap between the two pictures as they travel.
  const double travel = 1.12 * L;
  const double s = 1.0 - 0.22 * std::sin(p * kPi);
  std::vector<StackLayer> layers;
  const auto draw = [&](double f, double opacity) {
    QTransform outgoing;
    outgoing.translate(W / 2 + travel * dx * f, H / 2 + travel * dy * f);
    outgoing.scale(s, s);
    outgoing.translate(-W / 2, -H / 2);
    QTransform incoming;
    incoming.translate(W / 2 - travel * dx * (1 - f), H / 2 - travel * dy * (1 - f));
    incoming.scale(s, s);
    incoming.translate(-W / 2, -H / 2);
    // Layers hold pointers to the caller's pictures, so the list must not outlive this call.
    layers.push_back({&from, outgoing, opacity});
    layers.push_back({&to, incoming, opacity});
  };
  // Echoes go in from the most delayed to the least, with opacities 0.216, 0.36 and 0.6, before
  // the full-strength pair.
  for (int j = 3; j >= 1; --j) draw(echoEase(p - 0.055 * j), 0.6 * std::pow(0.6, j - 1));
  draw(echoEase(p), 1.0);
  return drawImageStack(from.size(), layers);
}

}  // namespace

// An id missing here yields a null picture even if the dispatcher has a branch for it.
const QStringList& impactTransitionIds() {
  static const QStringList ids = {
      QStringLiteral("flash_stack"), QStringLiteral("feed_scroll"), QStringLiteral("echo_slide"),
      QStringLiteral("comic_slam"),  QStringLiteral("puzzle_fall"), QStringLiteral("poof"),
      QStringLiteral("lightning"),   QStringLiteral("domino"),      QStringLiteral("lens_bulge"),
      QStringLiteral("kaleido_spin"), QStringLiteral("planet_wrap"), QStringLiteral("flag_wave"),
      QStringLiteral("glass_blob"),  QStringLiteral("twist"),       QStringLiteral("portal"),
      QStringLiteral("fog_wipe"),    QStringLiteral("flare_hit"),   QStringLiteral("hex_reveal"),
      QStringLiteral("glyph_decode"), QStringLiteral("ray_burst"),  QStringLiteral("neon_trace")};
  return ids;
}

QImage renderImpactTransition(const QImage& from, const QImage& to, const Transition& transition, double p) {
  static const ImpactHandOn packs{renderWarpTransition, renderGlowTransition};
  return renderImpactTransitionWith(packs, from, to, transition, p);
}

QImage renderImpactTransitionWith(const ImpactHandOn& packs, const QImage& from, const QImage& to,
                                  const Transition& transition, double p) {
  const QString& type = transition.type;
  if (!impactTransitionIds().contains(type)) return QImage();
  // Written as a negation so that a NaN progress also returns the outgoing picture. Past these two
  // checks p lies strictly between 0 and 1.
  if (!(p > 0.0)) return from;
  if (p >= 1.0) return to;
  if (type == QLatin1String("flash_stack")) return renderFlashStack(from, to, p);
  if (type == QLatin1String("lightning")) return renderLightningStrike(from, to, p);
  if (type == QLatin1String("comic_slam")) return renderComicSlam(from, to, p);
  if (type == QLatin1String("poof")) return renderPoof(from, to, p);
  if (type == QLatin1String("puzzle_fall")) return renderPuzzleFall(from, to, p);
  if (type == QLatin1String("domino")) return renderDomino(from, to, p);
  if (type == QLatin1String("feed_scroll")) return feedScroll(from, to, p, transitionDirection(transition));
  if (type == QLatin1String("echo_slide")) return echoSlide(from, to, p, transitionDirection(transition));
  // Either callback may be empty; if neither gives a picture, the result is null.
  QImage picture = packs.warp ? packs.warp(from, to, transition, p) : QImage();
  if (picture.isNull() && packs.glow) picture = packs.glow(from, to, transition, p);
  return picture;
}

}  // namespace kd
