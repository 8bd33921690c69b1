#include "ui/kit/splash_screen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <algorithm>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {

SplashScreen::SplashScreen(const QString& versionText, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      version_(versionText) {
  setObjectName(QStringLiteral("splashScreen"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(560, 320);
  frameTimer_.setInterval(16);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::present() {
  shownClock_.start();
  show();
  raise();
  frameTimer_.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashScreen::setProgress(const QString& stepText, double fraction) {
  step_ = stepText;
  progress_ = std::clamp(fraction, 0.0, 1.0);
  update();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool SplashScreen::waitWithoutInput(int milliseconds) {
  QPointer<SplashScreen> self(this);
  if (milliseconds > 0) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  } else {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  return !self.isNull();
}

void SplashScreen::playFinalSteps(int minimumMs, const QStringList& stepTexts) {
  const qint64 elapsed = shownClock_.isValid() ? shownClock_.elapsed() : 0;
  const qint64 left = std::max<qint64>(0, minimumMs - elapsed);
  if (stepTexts.isEmpty()) {
    progress_ = 1.0;
    update();
    waitWithoutInput(static_cast<int>(left));
    return;
  }
  const double start = progress_;
  const int count = static_cast<int>(stepTexts.size());
  const int waitMs = static_cast<int>(left / count);
  for (int i = 0; i < count; ++i) {
    step_ = stepTexts.at(i);
    progress_ = start + (1.0 - start) * (i + 1) / count;
    update();
    if (!waitWithoutInput(waitMs)) return;
  }
}

void SplashScreen::finish() {
  if (finishing_) return;
  finishing_ = true;
  qInfo("splash: longest pause between two frames %d ms", static_cast<int>(longestPauseMs_));
  // The window is translucent, so fading what it paints works on every platform; window opacity is not
  // supported everywhere (Wayland, offscreen).
  auto* fade = new QVariantAnimation(this);
  fade->setDuration(480);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  connect(fade, &QVariantAnimation::finished, this, &QWidget::close);
  fade->start();
}

void SplashScreen::paintEvent(QPaintEvent*) {
  if (frameClock_.isValid())
    longestPauseMs_ = std::max(longestPauseMs_, frameClock_.restart());
  else
    frameClock_.start();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(area, 14, 14);
  QLinearGradient background(area.topLeft(), area.bottomRight());
  background.setColorAt(0.0, theme()[PanelColor]);
  background.setColorAt(1.0, theme()[WindowColor]);
  painter.fillPath(outline, background);
  painter.setPen(QPen(theme()[LineColor], 1));
  painter.drawPath(outline);

  QFont titleFont = font();
  titleFont.setPointSize(30);
  titleFont.setWeight(QFont::DemiBold);
  painter.setFont(titleFont);
  painter.setPen(theme()[TextColor]);
  painter.drawText(QRectF(36, 70, width() - 72, 60), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Kadrelino"));

  QFont small = font();
  small.setPointSize(10);
  painter.setFont(small);
  painter.setPen(theme()[SecondaryTextColor]);
  painter.drawText(QRectF(36, 130, width() - 72, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   kd::tr("Version %1").arg(version_));
  painter.setPen(theme()[MutedTextColor]);
  painter.drawText(QRectF(36, height() - 78, width() - 72, 24), Qt::AlignLeft | Qt::AlignVCenter, step_);

  const QRectF track(36, height() - 46, width() - 72, 6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme()[HoverColor]);
  painter.drawRoundedRect(track, 3, 3);
  painter.setBrush(theme()[AccentColor]);
  painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * progress_, track.height())), 3, 3);
}

}  // namespace kd
