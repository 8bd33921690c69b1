// Collapsible inspector sections.

#include "ui/inspector/inspector_section.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/kit/theme.h"

namespace kd {

// Builds a header over a body and keeps three things in step: the body's visibility, the chevron
// button's checked state and a QSettings value. A user's click, on the button or through the event
// filter on the header and title, ends in the button's toggled signal, whose handler moves the
// body and then stores the state. Calls to setExpanded from code, including the constructor's
// restore, block that signal and so store nothing.
QString Section::settingsKeyFor(const QString& title) {
  // Plain titles stay readable; anything that could nest or escape a settings group is hashed.
  bool plain = !title.isEmpty() && title.size() <= 64;
  for (QChar c : title) {
    // The upper bound on the code unit leaves only ASCII, since isLetterOrNumber alone also
    // accepts letters of other scripts.
    if (!(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('&') || c == QLatin1Char('-') ||
          c == QLatin1Char('_') || c == QLatin1Char('.')) ||
        c.unicode() > 0x7e) {
      plain = false;
      break;
    }
  }
  // "Blur & Glow" is kept as it stands, while "Mask/1" becomes "h-" and the first 16 hex digits of
  // its SHA-1. An empty title or one over 64 characters is hashed too.
  const QString key = plain ? title
                            : QStringLiteral("h-") + QString::fromLatin1(QCryptographicHash::hash(
                                                         title.toUtf8(), QCryptographicHash::Sha1)
                                                                           .toHex()
                                                                           .left(16));
  return QStringLiteral("inspector/sections/") + key;
}

Section::Section(const QString& title, QWidget* parent, bool expandedByDefault)
    : QWidget(parent), settingsKey_(settingsKeyFor(title)) {
  setObjectName(QStringLiteral("inspectorSection"));
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(0);

  const QString shown = translate(title);
  header_ = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(2);
  toggleButton_ = new QToolButton(header_);
  toggleButton_->setCheckable(true);
  toggleButton_->setAutoRaise(true);
  toggleButton_->setFixedSize(20, 24);
  toggleButton_->setIconSize(QSize(12, 12));
  toggleButton_->setProperty("role", QStringLiteral("icon"));
  toggleButton_->setAccessibleName(shown);
  toggleButton_->setToolTip(plainToolTip(tr("Show or hide %1").arg(shown)));
  titleLabel_ = new QLabel(shown, header_);
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setProperty("role", QStringLiteral("sectionTitle"));
  headerLayout->addWidget(toggleButton_);
  headerLayout->addWidget(titleLabel_, 1);
  header_->setCursor(Qt::PointingHandCursor);
  header_->installEventFilter(this);
  titleLabel_->installEventFilter(this);
  layout->addWidget(header_);

  bodyWidget_ = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(bodyWidget_);
  bodyLayout->setContentsMargins(4, 2, 2, 4);
  bodyLayout->setSpacing(1);
  layout->addWidget(bodyWidget_);

  // The button already has its new state here, so setExpanded finds nothing to synchronise and
  // does not toggle it again.
  connect(toggleButton_, &QToolButton::toggled, this, [this](bool on) {
    setExpanded(on);
    QSettings().setValue(settingsKey_, on);
  });
  setExpanded(QSettings().value(settingsKey_, expandedByDefault).toBool());
}

// The header becomes the widget's parent and owner. Stretch 0 leaves the spare width to the title,
// which has stretch 1.
void Section::addHeaderWidget(QWidget* widget) {
  widget->setParent(header_);
  static_cast<QHBoxLayout*>(header_->layout())->addWidget(widget, 0);
}

// Asks for visibility relative to the section, so an open body still counts as open while the page
// around it is hidden.
bool Section::isExpanded() const { return bodyWidget_->isVisibleTo(const_cast<Section*>(this)); }

void Section::setExpanded(bool open) {
  bodyWidget_->setVisible(open);
  toggleButton_->setIcon(ik::icon(open ? 42 : 43));
  // Brings the button along after a call from code; with its signals blocked, the toggled handler
  // cannot write the setting.
  if (toggleButton_->isChecked() != open) {
    const bool blocked = toggleButton_->blockSignals(true);
    toggleButton_->setChecked(open);
    toggleButton_->blockSignals(blocked);
  }
}

bool Section::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == header_ || watched == titleLabel_) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Consuming a release on the title also keeps it from propagating to the header, where it
    // would toggle a second time.
    toggleButton_->toggle();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kd

#include "moc_inspector_section.cpp"
