// The update dialog's painted layer: background and header band, the spinning logo, the title with
// its version roll, the subtitle, the stage track with the film-strip bar, and the 16 ms animation.

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"
#include "ui/tutorial/release/release_tour.h"
#include "update/ui/update_dialog.h"

namespace kd {
namespace {

const QColor kHeaderBand(0x0d, 0x0e, 0x13);
const QColor kAmber(0xff, 0xc8, 0x4a);
const QColor kTitleColour(0xf4, 0xf0, 0xea);
const QColor kSubtitleColour(0xb8, 0xb4, 0xad);

// Maps elapsed time over duration to an eased 0 to 1. The clamp makes a moment before the start
// give 0 and one after the end give 1, so callers can pass any time; halfway, x = 0.5 gives 1 -
// 0.125 = 0.875.
double easeOutCubic(double x) {
  const double u = 1.0 - std::clamp(x, 0.0, 1.0);
  return 1.0 - u * u * u;
}

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

}  // namespace

void UpdateDialog::tick() {
  const double at = now();
  double dt = at - lastTick_;
  double k = 0;
  // A clock that steps back moves nothing. A gap above 0.1 s is treated as 0.1 s, with k at the
  // matching 2.2 * 0.1 = 0.22, so a stall does not make the logo or the progress jump.
  if (dt < 0) {
    dt = 0;
    k = 0;
  } else if (dt > 0.1) {
    dt = 0.1;
    k = 0.22;
  } else {
    k = 2.2 * dt;
  }
  lastTick_ = at;
  // Speeds are in degrees per second, and logoSpeed_ closes the fraction k of the gap per tick:
  // from 26 towards 210 with dt = 0.016, k is 0.0352 and the speed rises by about 6.5.
  const double target = (mode_ == Downloading || mode_ == Installing) ? 210 : 26;
  logoSpeed_ += (target - logoSpeed_) * k;
  logoAngle_ = std::fmod(logoAngle_ + logoSpeed_ * dt, 360.0);
  // An unknown total counts as no progress, which also avoids dividing by zero. With dt capped at
  // 0.1 the easing factor is at most 0.6, so shownProgress_ does not overshoot.
  const double fraction = total_ > 0 ? double(received_) / double(total_) : 0;
  shownProgress_ += (fraction - shownProgress_) * std::min(6 * dt, 1.0);
  if (windowOpacity() < 1) {
    const double u = std::clamp((at - showTime_) / 0.18, 0.0, 1.0);
    setWindowOpacity(1 - std::pow(1 - u, 3));
  }
  update();
}

void UpdateDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Both times restart together, so time spent hidden does not count as a frame, and the fade and
  // the title roll begin at this show.
  lastTick_ = showTime_ = now();
  if (animationsEnabled()) setWindowOpacity(0);
  timer_.start();
}

void UpdateDialog::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void UpdateDialog::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  // The metric is an integer, the ratio times 65536, which keeps fractional scales: 98304 means
  // 1.5.
  const double dpr = double(metric(QPaintDevice::PdmDevicePixelRatioScaled)) / 65536.0;
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), renderChrome(now(), dpr));
}

void UpdateDialog::paintTitle(QPainter& painter, const QRectF& rect, double alpha, double at) const {
  const QString title = titleText();
  painter.setPen(withAlpha(kTitleColour, int(255 * alpha)));
  const double roll = animationsEnabled() ? easeOutCubic((at - showTime_ - 0.55) / 0.9) : 1.0;
  const QString offered = update::versionText(offered_);
  const QString running = update::versionText(running_);
  const int p = title.indexOf(offered);
  const int d = offered.lastIndexOf(QLatin1Char('.'));
  // The digits roll only when the two versions agree up to and including the offered one's last
  // dot: 1.4.2 to 1.4.3 rolls the 2 into the 3, while 1.4.2 to 1.5.0 is drawn plainly. The title
  // must also contain the offered version's text.
  const bool rolls = tour_ && mode_ == Offer && roll < 1 && p >= 0 && d > 0 && running.left(d + 1) == offered.left(d + 1);
  if (!rolls) {
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, title);
    return;
  }
  const QString prefix = title.left(p + d + 1);
  const QString rest = title.mid(p + offered.size());
  const QString newDigits = offered.mid(d + 1);
  const QString oldDigits = running.mid(d + 1);
  const QFontMetricsF metrics(painter.font());
  const double boxX = rect.x() + metrics.horizontalAdvance(prefix);
  // The box takes the wider of the two numbers, so the text after it stays put during the roll.
  const double boxWidth = std::max(metrics.horizontalAdvance(newDigits), metrics.horizontalAdvance(oldDigits));
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, prefix);
  painter.drawText(QRectF(boxX + boxWidth, rect.y(), rect.right() - boxX - boxWidth, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, rest);
  const QRectF box(boxX, rect.y(), boxWidth, rect.height());
  // The clip hides the digits outside the title line while both move up by 36, the line height
  // renderChrome() passes; at roll = 0.5 the old ones sit 18 above and the new ones 18 below.
  // restore() drops clip and pen again.
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  painter.setPen(withAlpha(kAmber, int(255 * alpha)));
  painter.drawText(box.translated(0, -36 * roll), Qt::AlignLeft | Qt::AlignVCenter, oldDigits);
  painter.drawText(box.translated(0, 36 * (1 - roll)), Qt::AlignLeft | Qt::AlignVCenter, newDigits);
  painter.restore();
}

void UpdateDialog::paintStageTrack(QPainter& painter, double width, double at) const {
  // Laid out upwards from the status label: with status_ at y = 400 the bar starts at 354 and the
  // row of stages at 314.
  const QRectF bar(32, status_->y() - 12 - 34, width - 64, 34);
  const double y0 = bar.y() - 14 - 26;
  const int current = mode_ == Downloading ? 0 : 1;
  if (mode_ == Downloading && total_ > 0) {
    painter.setFont(displayFont(600, 20));
    painter.setPen(theme().at(ThemeRole::text));
    const int percent = std::clamp(int(std::floor(shownProgress_ * 100)), 0, 100);
    painter.drawText(QRectF(32, y0 - 6, width - 64, 38), Qt::AlignRight | Qt::AlignVCenter,
                     kd::tr("%1 %").arg(percent));
  }
  const QString stages[] = {kd::tr("Download"), kd::tr("Install"), kd::tr("Start again")};
  double x = 32;
  for (int i = 0; i < 3; ++i) {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(i == current ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(i <= current ? kAmber : theme().at(ThemeRole::lineStrong));
    painter.drawRect(QRectF(x, y0 + 8, 10, 10));
    painter.setBrush(Qt::NoBrush);
    if (i < current) {
      painter.setPen(QPen(kHeaderBand, 1.6));
      const QPointF check[] = {{x + 2.2, y0 + 13}, {x + 4.3, y0 + 15.6}, {x + 8, y0 + 10.4}};
      painter.drawPolyline(check, 3);
    }
    // Measured in the font just set, as the current stage has a heavier weight than the others.
    // The 36 added after a connector is its 22 plus a gap of 14.
    const double advance = QFontMetricsF(font).horizontalAdvance(stages[i]);
    painter.setPen(theme().at(i == current ? ThemeRole::text : ThemeRole::textMuted));
    painter.drawText(QRectF(x + 18, y0, advance + 2, 26), Qt::AlignLeft | Qt::AlignVCenter, stages[i]);
    x += 18 + advance + 14;
    if (i < 2) {
      painter.setPen(QPen(i < current ? kAmber : theme().at(ThemeRole::lineStrong), 1));
      painter.drawLine(QPointF(x, y0 + 13), QPointF(x + 22, y0 + 13));
      x += 36;
    }
  }
  const bool still = mode_ == Downloading && total_ <= 0;
  paintFilmProgress(painter, bar, mode_ == Installing, shownProgress_, still ? 0 : at);
}

// Paints the whole layer into an image: the still parts come from background_, which is rebuilt
// when the pixel size or ratio changes, and the logo and texts are drawn afresh on a copy. The
// time passed as at must come from the same clock as showTime_ and stateTime_.
QImage UpdateDialog::renderChrome(double at, double dpr) const {
  dpr = std::clamp(dpr, 1.0, 4.0);
  const double width = tour_ ? double(this->width()) : 640.0;
  const double height = tour_ ? double(this->height()) : double(std::max(this->height(), 504));
  const QSize pixels(int(std::lround(width * dpr)), int(std::lround(height * dpr)));
  const QRectF r(0.5, 0.5, width - 1, height - 1);
  const double header = headerHeight();
  if (background_.size() != pixels || background_.devicePixelRatio() != dpr) {
    // The rounded shape is filled as paths rather than clipped: everything else lies well inside it.
    background_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    background_.setDevicePixelRatio(dpr);
    background_.fill(Qt::transparent);
    QPainter still(&background_);
    still.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(r, 16, 16);
    still.fillPath(outline, theme().at(ThemeRole::panel));
    QPainterPath band;
    band.addRect(QRectF(0.5, 0.5, width - 1, header));
    still.fillPath(outline.intersected(band), kHeaderBand);
    still.setPen(QPen(theme().at(ThemeRole::line), 1));
    still.drawLine(QPointF(0.5, header), QPointF(width - 0.5, header));
    still.setBrush(Qt::NoBrush);
    still.setPen(QPen(QColor(255, 255, 255, 0x22), 1));
    still.drawRoundedRect(r, 16, 16);
  }
  QImage image = background_.copy();
  image.setDevicePixelRatio(dpr);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

  const double e = easeOutCubic(at / 0.55);
  // The logo grows from 70 % to full size in the first 0.55 s of the clock, 86.8 to 124 without a
  // tour, and is opaque once e reaches 0.625.
  const double side = (tour_ ? 84 : 124) * (0.7 + 0.3 * e);
  const QPointF centre = tour_ ? QPointF(74, 58) : QPointF(100, 92);
  painter.save();
  painter.setOpacity(std::clamp(1.6 * e, 0.0, 1.0));
  paintLogo(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), false, logoAngle_);
  painter.restore();

  // t runs from 0 to 1 in the 0.3 s after stateTime_: the title rises 8 units into place while it
  // and the subtitle fade in.
  const double t = easeOutCubic((at - stateTime_) / 0.3);
  const double x = tour_ ? 142 : 196;
  const double baseY = tour_ ? 18 : 52;
  QFont titleFont = font();
  titleFont.setPixelSize(25);
  titleFont.setWeight(QFont::DemiBold);
  painter.setFont(titleFont);
  paintTitle(painter, QRectF(x, baseY + 8 * (1 - t), r.width() - x - 32, 36), t, at);
  QFont subtitleFont = font();
  subtitleFont.setPixelSize(14);
  painter.setFont(subtitleFont);
  painter.setPen(withAlpha(kSubtitleColour, int(230 * t)));
  painter.drawText(QRectF(x, baseY + 44, r.width() - x - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, subtitleText());

  if (mode_ == Downloading || mode_ == Installing) paintStageTrack(painter, width, at);

  return image;
}

}  // namespace kd
