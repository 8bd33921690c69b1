/*
 * Draws the start-up card from elapsed time: renderFrame turns a time, a progress value and the
 * current fade into a picture, and paintEvent puts that picture in the window. Ticks move the
 * shown progress towards the target that setProgress raises, so reporting and drawing meet only in
 * the member fields. A frame first fills the cached layers on the calling thread, then bands of it
 * are painted from them, ground before front. setProgress and the waits process events, during
 * which the splash may be closed and deleted, so code that continues after them tests a QPointer
 * first.
 */
#include "ui/kit/splash_screen.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QSettings>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cmath>

#include "app/core/paint_threads.h"
#include "app/core/translation.h"
#include "ui/kit/brand_art.h"

namespace kd {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 420;

// The splash constructed last, for tickSplashScreen. The QPointer turns null by itself when that
// widget is destroyed, so no destructor code has to unregister it.
QPointer<SplashScreen>& currentSplash() {
  static QPointer<SplashScreen> splash;
  return splash;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// Cubic ease-out: fast at first, slow at the end, so 0.5 gives 1 - 0.125 = 0.875. The clamp lets
// callers pass (t - start) / duration directly: before the start it yields 0, after the end 1.
double ease(double x) {
  const double c = 1.0 - clamp01(x);
  return 1.0 - c * c * c;
}

// Here alpha runs over 0..255, not 0..1. Callers pass products such as 190 * e, which are
// truncated to a whole level and clamped.
QColor rgba(int rgb, double alpha) {
  QColor colour(QRgb(0xff000000u | static_cast<unsigned>(rgb)));
  colour.setAlpha(std::clamp(static_cast<int>(alpha), 0, 255));
  return colour;
}

// Fixed pseudo-random values of spark i in 0..1 (the same every run).
double sparkValue(int i, int which) {
  // Unsigned arithmetic wraps, so the overflowing products are well defined. The low 24 bits are
  // divided by their largest value, which makes both 0 and 1 possible results.
  quint32 h = static_cast<quint32>(i) * 0x9e3779b1u + static_cast<quint32>(which) * 0x85ebca6bu + 0x27d4eb2fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return (h & 0xffffff) / double(0xffffff);
}

// A square sprite of side pixels at the ratio, painted by paint in a unit square around (0, 0).
QImage sprite(int side, double ratio, const std::function<void(QPainter&)>& paint) {
  QImage image(static_cast<int>(std::lround(side * ratio)), static_cast<int>(std::lround(side * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaling by half the pixel side and then shifting by one unit puts (0, 0) in the middle and the
  // edges at -1 and 1. With side 48 at ratio 1, the point (-1, -1) lands on pixel 0 and (0, 0) on
  // pixel 24.
  painter.scale(side * ratio / 2.0, side * ratio / 2.0);
  painter.translate(1, 1);
  paint(painter);
  return image;
}

}  // namespace

SplashScreen::SplashScreen(const QString& versionText, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      font(QApplication::font()),
      version(versionText) {
  setObjectName(QStringLiteral("splashScreen"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  // Without any screen the window keeps its default position.
  if (QScreen* screen = chooseScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
  currentSplash() = this;
  frameTimer.setInterval(16);
  connect(&frameTimer, &QTimer::timeout, this, &SplashScreen::advanceAnimation);
  // Time zero for everything that follows: the entrance animations, the step crossfade and the
  // untilMs of playFinalSteps all count from here, not from when the window is shown.
  clock.start();
  frameTimer.start();

  setWindowOpacity(0.0);
  // This animation advances only while events are processed, unlike the card itself, which
  // tickSplashScreen can also move forward.
  auto* fadeIn = new QVariantAnimation(this);
  fadeIn->setDuration(260);
  fadeIn->setStartValue(0.0);
  fadeIn->setEndValue(1.0);
  connect(fadeIn, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
  fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

SplashScreen::~SplashScreen() = default;

QScreen* SplashScreen::chooseScreen() {
  const QByteArray geometry = QSettings().value(QStringLiteral("window/geometry")).toByteArray();
  if (!geometry.isEmpty()) {
    // The saved bytes are opaque, so a widget that is not shown decodes them into a rectangle. If
    // they cannot be restored, or their centre lies on no present screen, the mouse position
    // decides next.
    QWidget probe;
    if (probe.restoreGeometry(geometry))
      if (QScreen* screen = QGuiApplication::screenAt(probe.geometry().center())) return screen;
  }
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
  return QGuiApplication::primaryScreen();
}

void SplashScreen::present() { show(); }

void SplashScreen::advanceAnimation() {
  const double now = seconds();
  const double gap = now - lastTick;
  longestPause = std::max(longestPause, gap);
  const double remaining = targetProgress - shownProgress;
  const double factor = gap < 0 ? 0.0 : (gap > 0.1 ? 0.5 : gap * 5.0);
  shownProgress += remaining * factor;
  // The easing only approaches the target, so the last thousandth is snapped to reach it exactly.
  if (std::abs(targetProgress - shownProgress) < 0.001) shownProgress = targetProgress;
  lastTick = now;
  update();
}

void SplashScreen::setProgress(const QString& stepText, double fraction) {
  // Reporting the same text again must not restart the crossfade, so only a changed text moves the
  // current one to the previous one and stamps the time.
  if (stepText != currentStep) {
    previousStepText = currentStep;
    currentStep = stepText;
    stepChangedAt = seconds();
  }
  targetProgress = std::max(targetProgress, clamp01(fraction));
  // This stays the last statement: a processed event may close the splash, and no member may be
  // touched after that.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Runs a nested event loop that ends with the timer or with the destruction of the splash,
// whichever comes first. After the loop only the local QPointer is read, because this may no
// longer exist.
bool SplashScreen::waitWithoutInput(int milliseconds) {
  QPointer<SplashScreen> self(this);
  if (milliseconds <= 0) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(milliseconds < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  timer.start(milliseconds);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return !self.isNull();
}

// The time left is divided once, up front. With 1000 ms left and three steps, per is 333 and the
// last step gets 1000 - 666 = 334, so the rounding remainder is not lost. When the time has
// passed, both are 0 and the steps follow each other without a wait.
void SplashScreen::playFinalSteps(int untilMs, const QStringList& steps) {
  QPointer<SplashScreen> self(this);
  const qint64 left = untilMs - clock.elapsed();
  if (steps.isEmpty()) {
    // Passing the current text back raises the progress without starting a crossfade.
    setProgress(currentStep, 1.0);
    if (self && left > 0) waitWithoutInput(static_cast<int>(left));
    return;
  }
  const qint64 n = steps.size();
  // Read once before the loop, since each setProgress call raises targetProgress. From 0.4, three
  // steps then report 0.6, 0.8 and 1.0.
  const double start = targetProgress;
  const qint64 per = left >= 0 ? left / n : 0;
  const qint64 last = left >= 0 ? left - per * (n - 1) : 0;
  for (qint64 i = 1; i <= n; ++i) {
    setProgress(steps.at(i - 1), start + i * (1.0 - start) / n);
    if (!self) return;
    const qint64 wait = i < n ? per : last;
    if (wait > 0 && !waitWithoutInput(static_cast<int>(wait))) return;
  }
}

void SplashScreen::finish() {
  // A second call would start a competing fade and log again, so it does nothing.
  if (finishing) return;
  finishing = true;
  qInfo("splash: longest pause between two frames %d ms", static_cast<int>(longestPause * 1000));
  auto* fadeOut = new QVariantAnimation(this);
  fadeOut->setDuration(480);
  fadeOut->setStartValue(0.0);
  fadeOut->setEndValue(1.0);
  fadeOut->setEasingCurve(QEasingCurve::InCubic);
  connect(fadeOut, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // A fade above 0 also makes renderFrame leave the cached card and perforations and paint both
    // afresh. InCubic keeps the change small at first: halfway through the time fade is 0.125 and
    // the opacity 0.875.
    fade = value.toDouble();
    setWindowOpacity(1.0 - fade);
  });
  // Closing also deletes the widget because of WA_DeleteOnClose, and the animation goes with it as
  // its child.
  connect(fadeOut, &QVariantAnimation::finished, this, &QWidget::close);
  fadeOut->start(QAbstractAnimation::KeepWhenStopped);
}

// Each spark's position and brightness follow from its index and t alone, so no state is kept
// between frames and bands painted separately agree. The sparks fade in from 0.3 s to 1.2 s.
void SplashScreen::paintSparks(QPainter& painter, double t) const {
  const double visible = clamp01((t - 0.3) / 0.9);
  if (visible <= 0) return;
  // The path is 20 px longer than the card at either end, so y runs from 440 up to just above -20
  // and the jump back to the bottom happens out of sight.
  const double span = kHeight + 40.0;
  for (int i = 0; i < 28; ++i) {
    const double x0 = 200.0 - 190.0 + 380.0 * sparkValue(i, 0);
    const double speed = 18.0 + 34.0 * sparkValue(i, 1);
    const double phase = sparkValue(i, 2);
    const double rate = 2.0 + 3.0 * sparkValue(i, 3);
    const double size = 0.8 + 1.8 * sparkValue(i, 4);
    const double y = kHeight + 20.0 - std::fmod(speed * t + phase * span, span);
    const double x = x0 + 14.0 * std::sin(0.9 * t + i);
    // Sparks dim over the upper 160 px: at y = 80 half the brightness is left, at y = 0 none.
    const double towardsTop = clamp01(y / 160.0);
    const double brightness = (0.5 + 0.5 * std::sin(rate * t + i)) * visible * towardsTop;
    if (brightness <= 0.002) continue;
    const double glowRadius = 4.0 * size;
    painter.setOpacity(0.35 * brightness);
    painter.drawImage(QRectF(x - glowRadius, y - glowRadius, 2 * glowRadius, 2 * glowRadius), sparkGlows[i % 3]);
    // Dividing by 0.9 makes up for that margin: for size 1.8 the picture's half side is 1.2 and
    // the visible disc has the radius 1.08, which is 0.6 * size.
    const double coreRadius = 0.6 * size / 0.9;  // the sprite's disc fills 0.9 of its half side
    painter.setOpacity(std::clamp(static_cast<int>(220 * brightness), 0, 255) / 255.0);
    painter.drawImage(QRectF(x - coreRadius, y - coreRadius, 2 * coreRadius, 2 * coreRadius), sparkCore);
  }
  painter.setOpacity(1.0);
}

// The time is taken at the moment of painting, while the progress is that of the last tick. The
// image carries its own pixel ratio, so drawing it at (0, 0) fills the window.
void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), renderFrame(seconds(), shownProgress, devicePixelRatioF()));
}

namespace {

// The half-pixel inset puts a 1 px stroke along this edge exactly on the outermost pixel row or
// column at ratio 1, where paintOutline also fills its straight sides.
const QRectF kCard(0.5, 0.5, 719, 419);
// The turned film strip's perforations layer, beyond the card on every side.
const QRectF kStripLayer(-20, -20, kWidth + 40, kHeight + 40);

QPainterPath roundedCard() {
  QPainterPath rounded;
  rounded.addRoundedRect(kCard, 18, 18);
  return rounded;
}

QLinearGradient cardGround() {
  QLinearGradient ground(kCard.topLeft(), kCard.bottomRight());
  ground.setColorAt(0, QColor(0x1b, 0x14, 0x24));
  ground.setColorAt(1, QColor(0x09, 0x0a, 0x0e));
  return ground;
}

QImage blankFrame(double ratio) {
  QImage empty(static_cast<int>(std::lround(kWidth * ratio)), static_cast<int>(std::lround(kHeight * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  empty.setDevicePixelRatio(ratio);
  empty.fill(Qt::transparent);
  return empty;
}

// Turns the painter by the film strip's angle about the card's centre.
void turnToStrip(QPainter& painter) {
  painter.translate(360, 210);
  painter.rotate(-18);
  painter.translate(-360, -210);
}

// The radius grows from 120 to 320 during the first 0.9 s, and the strength then keeps swinging
// between 0.7 and 1. Only the square around the glow is filled, cut to the card, since the
// gradient is transparent beyond its radius.
void paintGlow(QPainter& painter, double t) {
  const double g = ease(t / 0.9);
  const double pulse = 0.85 + 0.15 * std::sin(1.8 * t);
  QRadialGradient glow(QPointF(200, 190), 120 + 200 * g);
  glow.setColorAt(0, rgba(0xff6b4a, 80 * pulse * g));
  glow.setColorAt(0.5, rgba(0xe83f7e, 26 * pulse * g));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  const double reach = 120 + 200 * g;
  painter.fillRect(QRectF(200 - reach, 190 - reach, 2 * reach, 2 * reach).intersected(kCard), glow);
}

// What the film strip and the sparks left outside the rounded corners goes.
void clearCorners(QPainter& painter) {
  // Built on first use and only read afterwards. Bands can get here at the same time, and C++
  // guarantees that a local static is initialised once even then. A 20 px square holds the whole
  // corner, as the arc ends 18.5 px from the window's edge.
  static const std::array<QPainterPath, 4> corners = []() {
    const QPainterPath rounded = roundedCard();
    std::array<QPainterPath, 4> pieces;
    const QPointF origins[4] = {
        {0, 0}, {kWidth - 20.0, 0}, {0, kHeight - 20.0}, {kWidth - 20.0, kHeight - 20.0}};
    for (int i = 0; i < 4; ++i) {
      QPainterPath square;
      square.addRect(QRectF(origins[i], QSizeF(20, 20)));
      pieces[static_cast<size_t>(i)] = square.subtracted(rounded);
    }
    return pieces;
  }();
  painter.save();
  // Clear mode erases whatever the path covers, so the black only fills a parameter. The save and
  // restore keep the mode from reaching the layers painted next.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QPainterPath& corner : corners) painter.fillPath(corner, Qt::black);
  painter.restore();
}

// Logo mark, overshooting into place while it turns.
void paintLogoMark(QPainter& painter, double t) {
  const double u = clamp01(t / 0.75);
  // Runs from 0 to 1 but passes 1 on the way: at u = 0.5 it is about 1.088, which makes the side
  // about 245 px before it settles at 236. It starts at 0.55 * 236, roughly 130 px.
  const double b = 1 + 2.70158 * std::pow(u - 1, 3) + 1.70158 * std::pow(u - 1, 2);
  const double side = (0.55 + 0.45 * b) * 236;
  painter.save();
  painter.setOpacity(clamp01(2 * u));
  // A quick turn of 260 degrees that dies away, on top of a steady 70 degrees per second that goes
  // on as long as the splash is shown.
  const double angle = std::fmod(260 * (1 - std::exp(-2.4 * t)) + 70 * t, 360.0);
  paintLogo(painter, QRectF(200 - side / 2, 190 - side / 2, side, side), false, angle);
  painter.restore();
}

// Tagline, letter by letter.
void paintTagline(QPainter& painter, const QFont& font, double t) {
  QFont tagFont = font;
  tagFont.setPixelSize(15);
  tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
  painter.setFont(tagFont);
  // The letters are placed one by one, so the spacing is added here once, not also by the font.
  QFont tagWidths = tagFont;
  tagWidths.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const QFontMetricsF tagMetrics(tagWidths);
  const QString tagline = QStringLiteral("DESKTOP VIDEO STUDIO");
  double x = 342;
  for (int i = 0; i < tagline.size(); ++i) {
    // Letter i starts 0.035 s after the one before it and takes 0.3 s, so the last one, i = 19,
    // appears between 1.265 s and 1.565 s.
    const double e = ease((t - 0.6 - 0.035 * i) / 0.3);
    const QString letter = tagline.mid(i, 1);
    if (e > 0) {
      painter.setPen(rgba(0xc9c2d6, 190 * e));
      painter.drawText(QPointF(x, 240 + 6 * (1 - e)), letter);
    }
    // Letters not yet visible advance x too, so the others do not shift when one appears.
    x += tagMetrics.horizontalAdvance(letter) + 3.2;
  }
}

// Progress bar; j is how far the bar has faded in.
void paintProgressBar(QPainter& painter, double t, double progress, double j) {
  const QRectF track(36, 382, 648, 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, std::clamp(static_cast<int>(22 * j), 0, 255)));
  painter.drawRoundedRect(track, 2, 2);
  const double filled = clamp01(progress) * 648;
  // Below half a pixel there is no fill, and the glowing head is left out as well.
  if (filled <= 0.5) return;
  painter.save();
  painter.setOpacity(j);
  const QRectF bar(36, 382, filled, 4);
  // The gradient spans the whole track, not the filled part, so colours stay in place while the
  // bar grows over them.
  QLinearGradient brand(QPointF(36, 0), QPointF(684, 0));
  brand.setColorAt(0, brandAmber);
  brand.setColorAt(0.6, brandCoral);
  brand.setColorAt(1, brandPink);
  painter.setBrush(brand);
  painter.drawRoundedRect(bar, 2, 2);
  // The highlight crosses in 2 s cycles from 0.2 track lengths before the start to 0.2 beyond the
  // end; at t = 1 it is at x = 360. The overshoot hides its jump back, and the intersection below
  // keeps it on the filled part.
  const double shine = 36 + (std::fmod(0.7 * t, 1.4) - 0.2) * 648;
  QLinearGradient sheen(QPointF(shine - 60, 0), QPointF(shine + 60, 0));
  sheen.setColorAt(0, QColor(255, 255, 255, 0));
  sheen.setColorAt(0.5, QColor(255, 255, 255, 150));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillRect(bar.intersected(QRectF(shine - 60, 382, 120, 4)), sheen);
  const QPointF head(36 + filled, 384);
  QRadialGradient headGlow(head, 16);
  headGlow.setColorAt(0, QColor(0xff, 0xbe, 0x96, 170));
  headGlow.setColorAt(1, QColor(0xff, 0x78, 0x78, 0));
  painter.setBrush(headGlow);
  painter.drawEllipse(head, 16, 16);
  painter.setBrush(QColor(0xff, 0xf5, 0xeb));
  painter.drawEllipse(head, 2.2, 2.2);
  painter.restore();
}

// Outline, as its four sides and four corner arcs: one stroke of the whole rounded rectangle makes
// the rasterizer sweep the entire card.
void paintOutline(QPainter& painter) {
  const QRectF& card = kCard;
  const QColor rim(255, 255, 255, 30);
  painter.setBrush(Qt::NoBrush);
  painter.fillRect(QRectF(card.left() + 18, 0, card.width() - 36, 1), rim);
  painter.fillRect(QRectF(card.left() + 18, kHeight - 1, card.width() - 36, 1), rim);
  painter.fillRect(QRectF(0, card.top() + 18, 1, card.height() - 36), rim);
  painter.fillRect(QRectF(kWidth - 1, card.top() + 18, 1, card.height() - 36), rim);
  // Flat caps end the arcs where the straight sides begin. The rim is translucent, so an overlap
  // would show as a brighter spot.
  painter.setPen(QPen(rim, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
  const double d = 36;
  // Angles are in sixteenths of a degree, counterclockwise from three o'clock, and the 36 px box
  // is twice the corner radius of 18.
  painter.drawArc(QRectF(card.left(), card.top(), d, d), 90 * 16, 90 * 16);
  painter.drawArc(QRectF(card.right() - d, card.top(), d, d), 0, 90 * 16);
  painter.drawArc(QRectF(card.left(), card.bottom() - d, d, d), 180 * 16, 90 * 16);
  painter.drawArc(QRectF(card.right() - d, card.bottom() - d, d, d), 270 * 16, 90 * 16);
}

}  // namespace

// Without the fade's zoom the card is the same on every frame: the frame starts from a copy of it.
QImage SplashScreen::startFrame(double ratio, bool still) const {
  if (!still) return blankFrame(ratio);
  if (cardLayer.isNull() || cardLayer.devicePixelRatio() != ratio) {
    cardLayer = blankFrame(ratio);
    const QPainterPath rounded = roundedCard();
    QPainter layer(&cardLayer);
    layer.setRenderHint(QPainter::Antialiasing);
    layer.fillPath(rounded, cardGround());
    turnToStrip(layer);
    // The clip is the turned band, while the path is mapped back through the inverse turn so that
    // it matches the upright card. What gets filled is their overlap, rounded corners included.
    layer.setClipRect(QRectF(-520, 90, 1040, 70));
    layer.fillPath(layer.transform().inverted().map(rounded), QColor(255, 255, 255, 9));
  }
  // A deep copy, because the frame is painted over and the cached card has to stay as it is.
  return cardLayer.copy();
}

// Film strip: the band never moves and the perforations repeat every 20 px along it, so both are
// painted once, already turned, and the perforations are only moved along the band.
void SplashScreen::paintFilmStrip(QPainter& painter, double t, bool still) const {
  // The holes repeat every 20 px, so wrapping the shift there is invisible; at 24 px per second
  // that happens every 0.83 s.
  const double shift = std::fmod(24 * t, 20.0);
  if (!still) {
    painter.save();
    painter.setClipRect(kCard, Qt::IntersectClip);
    turnToStrip(painter);
    painter.fillRect(QRectF(-520, 90, 1040, 70), QColor(255, 255, 255, 9));
    QPainterPath holes;
    for (int k = -536; k <= 524; k += 20) {
      holes.addRoundedRect(QRectF(k + shift, 96, 10, 8), 2, 2);
      holes.addRoundedRect(QRectF(k + shift, 146, 10, 8), 2, 2);
    }
    painter.fillPath(holes, QColor(0, 0, 0, 60));
    painter.restore();
    return;
  }
  const double turn = -18.0 * M_PI / 180.0;
  painter.save();
  painter.setClipRect(kCard, Qt::IntersectClip);
  // The layer is already turned, so it moves along the band's direction in card coordinates: a
  // shift of 10 becomes about (9.5, -3.1). The shift stays below 20, so the layer's 20 px margin
  // keeps the card covered.
  painter.drawImage(kStripLayer.topLeft() + QPointF(shift * std::cos(turn), shift * std::sin(turn)),
                    perforations);
  painter.restore();
}

// Product name.
void SplashScreen::paintName(QPainter& painter, double t) const {
  const double a = ease((t - 0.25) / 0.7);
  if (a <= 0) return;
  painter.save();
  painter.setOpacity(a);
  painter.drawImage(QPointF(338 + 40 * (1 - a), 140), nameLayer);
  painter.restore();
}

// Step and version; j is how far they have faded in.
void SplashScreen::paintStepAndVersion(QPainter& painter, double t, double j) const {
  QFont small = font;
  small.setPixelSize(12);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
  painter.setFont(small);
  // For 0.3 s after a change the old text drifts up and out while the new one rises into place. At
  // c = 0.5 both have half strength, the old at y = 353 and the new at 359.
  const double c = clamp01((t - stepChangedAt) / 0.3);
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  painter.setPen(rgba(0xb8b2c4, (1 - c) * 200 * j));
  painter.drawText(QRectF(36, 356 - 6 * c, 400, 18), left, previousStepText);
  painter.setPen(rgba(0xb8b2c4, c * 200 * j));
  painter.drawText(QRectF(36, 356 + 6 * (1 - c), 400, 18), left, currentStep);
  painter.setPen(rgba(0xb8b2c4, 200 * j));
  // The qualification matters: inside a QObject class a plain tr would find the member function
  // that Q_OBJECT declares.
  painter.drawText(QRectF(484, 356, 200, 18), Qt::AlignRight | Qt::AlignVCenter,
                   kd::tr("Version %1").arg(version));
}

// The layers painted once per device pixel ratio: the glow and core of a spark, the film strip's
// perforations and the name.
void SplashScreen::prepareLayers(double ratio, bool still) const {
  const int colours[3] = {0xe83f7e, 0xff6b4a, 0xffc84a};
  // The core stands for the glows too in this test, so it is made after them and all four share
  // one ratio.
  if (sparkCore.isNull() || sparkCore.devicePixelRatio() != ratio) {
    for (int c = 0; c < 3; ++c) {
      sparkGlows[c] = sprite(48, ratio, [&](QPainter& p) {
        QRadialGradient glow(QPointF(0, 0), 1);
        glow.setColorAt(0, rgba(colours[c], 255));
        glow.setColorAt(1, rgba(colours[c], 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(0, 0), 1, 1);
      });
      sparkGlows[c].setDevicePixelRatio(ratio);
    }
    sparkCore = sprite(16, ratio, [](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(0xfff0dc, 255));
      p.drawEllipse(QPointF(0, 0), 0.9, 0.9);  // antialiased edge inside the sprite
    });
    sparkCore.setDevicePixelRatio(ratio);
  }
  if (still && (perforations.isNull() || perforations.devicePixelRatio() != ratio)) {
    perforations = QImage(static_cast<int>(std::lround(kStripLayer.width() * ratio)),
                          static_cast<int>(std::lround(kStripLayer.height() * ratio)),
                          QImage::Format_ARGB32_Premultiplied);
    perforations.fill(Qt::transparent);
    QPainter strip(&perforations);
    strip.setRenderHint(QPainter::Antialiasing);
    // The ratio is applied by hand here and set on the image only after the painter has ended; set
    // earlier, it would scale the drawing twice.
    strip.scale(ratio, ratio);
    strip.translate(-kStripLayer.topLeft());
    turnToStrip(strip);
    QPainterPath holes;
    for (int k = -556; k <= 524; k += 20) {
      holes.addRoundedRect(QRectF(k, 96, 10, 8), 2, 2);
      holes.addRoundedRect(QRectF(k, 146, 10, 8), 2, 2);
    }
    strip.fillPath(holes, QColor(0, 0, 0, 60));
    strip.end();
    perforations.setDevicePixelRatio(ratio);
  }
  if (nameLayer.isNull() || nameLayer.devicePixelRatio() != ratio) {
    nameLayer = QImage(static_cast<int>(std::lround(360 * ratio)), static_cast<int>(std::lround(72 * ratio)),
                       QImage::Format_ARGB32_Premultiplied);
    nameLayer.fill(Qt::transparent);
    nameLayer.setDevicePixelRatio(ratio);
    QPainter layer(&nameLayer);
    paintWordmarkText(layer, QRectF(0, 0, 340, 72));
  }
}

// Bands a frame is painted in.
constexpr int kSplashBands = 2;

// Order matters: the frame and the cached layers are complete before any band starts, and within a
// band the ground comes before the front.
QImage SplashScreen::renderFrame(double t, double progress, double devicePixelRatio) const {
  const double ratio = std::clamp(devicePixelRatio, 1.0, 4.0);
  const bool still = fade <= 0;
  QImage image = startFrame(ratio, still);
  prepareLayers(ratio, still);
  // Bands of rows painted at once on Qt's global pool, each by a painter of its own clipped to them.
  // Always as many: some clipped layers come out a level apart at the cut, so a count that followed the
  // processors would make the picture depend on them. On the GUI thread the raster engine handed the
  // spans of every large fill round that pool and waited for them, longer than the fills took.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  // Whole device rows are divided first and converted to card units after, so neighbouring bands
  // meet without gap or overlap. At ratio 1.25 the 525 rows are cut at row 262, which is 209.6 in
  // card units.
  const auto cut = [&](int band) { return (image.height() * band / kSplashBands) / ratio; };
  std::atomic<int> next{0};
  runOnPaintThreads(kSplashBands, [&] {
    // Each pass claims the next unpainted band, so the frame is complete whether one thread takes
    // both or two share them.
    for (int band = next++; band < kSplashBands; band = next++) {
      QImage rows(bits, image.width(), image.height(), stride, image.format());
      rows.setDevicePixelRatio(ratio);
      QPainter painter(&rows);
      // Later clips must intersect this one, as the layers do with Qt::IntersectClip. Replacing it
      // would let a band write into rows that another thread is painting.
      painter.setClipRect(QRectF(0, cut(band), image.width() / ratio, cut(band + 1) - cut(band)));
      paintGround(painter, t, still);
      paintFront(painter, t, progress);
    }
  });
  return image;
}

namespace {

// The painter as every layer starts: the card's font, smooth edges and pictures, the fade's zoom.
void startLayers(QPainter& painter, const QFont& font, double fade) {
  painter.setFont(font);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (fade > 0) {
    painter.translate(360, 210);
    painter.scale(1 + 0.04 * fade, 1 + 0.04 * fade);
    painter.translate(-360, -210);
  }
}

}  // namespace

void SplashScreen::paintGround(QPainter& painter, double t, bool still) const {
  startLayers(painter, font, fade);
  // Card. Nothing is clipped to its rounded outline (a path clip makes every later fill dearer): the
  // layers that reach the edge stay inside its rectangle and the four corners are cleared after them.
  if (!still) painter.fillPath(roundedCard(), cardGround());
  paintGlow(painter, t);
  paintFilmStrip(painter, t, still);
  painter.save();
  painter.setClipRect(kCard, Qt::IntersectClip);
  paintSparks(painter, t);
  painter.restore();
}

void SplashScreen::paintFront(QPainter& painter, double t, double progress) const {
  startLayers(painter, font, fade);
  // Comes after every ground layer and before the outline, whose corner arcs it would otherwise
  // erase.
  clearCorners(painter);
  paintLogoMark(painter, t);
  paintName(painter, t);
  paintTagline(painter, font, t);
  const double j = ease((t - 0.7) / 0.4);
  paintStepAndVersion(painter, t, j);
  paintProgressBar(painter, t, progress, j);
  paintOutline(painter);
}

void tickSplashScreen() {
  SplashScreen* splash = currentSplash().data();
  if (!splash || !splash->isVisible()) return;
  splash->advanceAnimation();
  // repaint() paints before it returns. The update() inside advanceAnimation would wait for the
  // event loop, which is not running while the program is busy starting.
  splash->repaint();
}

}  // namespace kd

#include "moc_splash_screen.cpp"
