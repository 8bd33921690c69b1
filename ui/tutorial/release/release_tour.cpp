#include "ui/tutorial/release/release_tour.h"

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/translation.h"

namespace kd {
namespace {

QString changeKindText(update::ChangeKind kind) {
  switch (kind) {
    case update::ChangeKind::Faster:
      return kd::tr("Faster");
    case update::ChangeKind::Fixed:
      return kd::tr("Fixed");
    case update::ChangeKind::Safer:
      return kd::tr("Safer");
    case update::ChangeKind::New:
      break;
  }
  return kd::tr("New");
}

QLabel* plainTourLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ReleaseTour::ReleaseTour(QList<update::ReleaseNotes> releases, QString language, QWidget* parent)
    : QWidget(parent), language_(std::move(language)) {
  setObjectName(QStringLiteral("releaseTour"));
  int shown = -1;
  for (int i = 0; i < releases.size() && shown < 0; ++i)
    if (!releases.at(i).highlights.isEmpty()) shown = i;
  for (int i = 0; i < releases.size(); ++i) {
    const update::ReleaseNotes& release = releases.at(i);
    if (i == shown) {
      highlights_ = release.highlights;
      for (const update::Change& change : release.changes)
        changeLines_.append(changeKindText(change.kind) + QStringLiteral(": ") +
                            update::localized(change.text, change.textDe, language_));
    } else {
      const bool german = language_ == QLatin1String("de") && !release.notesDe.isEmpty();
      for (const QString& line : german ? release.notesDe : release.notes) changeLines_.append(line);
    }
  }
  pictures_.resize(highlights_.size());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("releaseTourPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  title_ = plainTourLabel(this, "releaseTourTitle");
  text_ = plainTourLabel(this, "releaseTourText");
  changes_ = plainTourLabel(this, "releaseTourChanges");
  QFont titleFont = title_->font();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  layout->addWidget(picture_, 1);
  layout->addWidget(title_);
  layout->addWidget(text_);
  layout->addWidget(changes_, 1);
  showItem();
}

ReleaseTour::~ReleaseTour() = default;

int ReleaseTour::highlightCount() const {
  return int(highlights_.size());
}

int ReleaseTour::changeCount() const {
  return int(changeLines_.size());
}

void ReleaseTour::step(int delta) {
  current_ = std::clamp(current_ + (delta < 0 ? -1 : 1), 0, highlightCount());
  showItem();
}

void ReleaseTour::setPicture(int index, const QImage& image) {
  if (index < 0 || index >= highlightCount()) return;
  pictures_[index] = image;
  if (index == current_) showItem();
}

void ReleaseTour::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showItem();
}

void ReleaseTour::showItem() {
  const bool onChanges = current_ >= highlightCount();
  picture_->setVisible(!onChanges);
  title_->setVisible(!onChanges);
  text_->setVisible(!onChanges);
  changes_->setVisible(onChanges);
  if (onChanges) {
    changes_->setText(kd::tr("All changes") + QLatin1Char('\n') + changeLines_.join(QLatin1Char('\n')));
    return;
  }
  const update::Highlight& highlight = highlights_.at(current_);
  title_->setText(update::localized(highlight.title, highlight.titleDe, language_));
  text_->setText(update::localized(highlight.text, highlight.textDe, language_));
  const QImage& image = pictures_.at(current_);
  if (image.isNull()) {
    picture_->clear();
    return;
  }
  // The picture fits a 16:10 box as large as the room above the texts allows.
  const int room = std::max(100, height() - title_->sizeHint().height() - text_->sizeHint().height() - 16);
  const int width = std::max(160, std::min(this->width(), room * 16 / 10));
  const QSize box(width, width * 10 / 16);
  picture_->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace kd
