/*
 * Asks at how many pictures a second a run of numbered pictures should play as one video, and
 * hands back that rate without importing anything itself. The free functions at the end are the
 * way in: one picks a file, the other checks it for a sequence and runs the modal dialog. Inside
 * the dialog the spin box holds the only real value; the rate buttons and the result line are
 * derived from it by update(). The rows must be built before the signals are connected, since
 * update() uses the buttons, the spin box and the result line together.
 */
#include "ui/library/image_sequence_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "media/image_sequence.h"
#include "model/time_base.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"

namespace kd {

namespace {

constexpr int kChipRates[] = {12, 24, 25, 30, 50, 60};
const QSize kPreviewSize(288, 162);

// Falls back to 30 when either part of the rate is zero or negative, so there is no division by
// zero. 30000/1001 gives about 29.97003.
double fps(const FrameRate& rate) {
  return rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 30.0;
}

// Plain text keeps a file name containing markup from being rendered as such. The label has no
// parent until a layout takes it.
QLabel* label(const QString& text, const char* role = nullptr) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  if (role) l->setProperty("role", QString::fromLatin1(role));
  return l;
}

}  // namespace

ImageSequenceDialog::ImageSequenceDialog(const QStringList& files, const FrameRate& projectRate, QWidget* parent)
    : QDialog(parent), files_(files), projectRate_(projectRate) {
  setObjectName(QStringLiteral("sequenceDialog"));
  setWindowTitle(tr("Import Image Sequence"));
  setMinimumWidth(680);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);
  layout->addWidget(label(tr("Import Image Sequence"), "dialogHeading"));

  addPictureRow(layout);
  addRateRow(layout);

  result_ = label(QString(), "resultLine");
  result_->setObjectName(QStringLiteral("sequenceResult"));
  result_->setWordWrap(true);
  result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for two lines is kept from the start, so the buttons below don't jump when the text
  // changes between one line and two.
  result_->setMinimumHeight(2 * result_->fontMetrics().lineSpacing());
  layout->addWidget(result_);

  auto* buttons = new QDialogButtonBox;
  QPushButton* import = buttons->addButton(tr("Import as One Video"), QDialogButtonBox::AcceptRole);
  import->setObjectName(QStringLiteral("sequenceImport"));
  import->setProperty("primary", true);
  import->style()->unpolish(import);
  import->style()->polish(import);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);

  // Connected to clicks, not toggles: update() checks and unchecks the buttons in code, which must
  // not come back here as a new choice.
  connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { setRate(id); });
  connect(rate_, &QDoubleSpinBox::valueChanged, this, &ImageSequenceDialog::update);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The spin box got its first value before it was connected, so the first result text and button
  // state have to be set here.
  update();
}

void ImageSequenceDialog::addPictureRow(QVBoxLayout* layout) {
  // The first picture, decoded directly at its fitted size.
  QImageReader reader(files_.value(0));
  // The size is asked for before decoding, because the scaled size must be set before read(). 1920
  // × 1080 becomes 288 × 162, and 4000 × 3000 becomes 216 × 162. When the format can't tell its
  // size, the picture is decoded unscaled.
  const QSize stored = reader.size();
  if (stored.isValid()) reader.setScaledSize(stored.scaled(kPreviewSize, Qt::KeepAspectRatio));
  const QImage first = reader.read();
  auto* pictureRow = new QHBoxLayout;
  pictureRow->setSpacing(16);
  auto* preview = new QLabel;
  preview->setFixedSize(kPreviewSize);
  preview->setAlignment(Qt::AlignCenter);
  preview->setStyleSheet(QStringLiteral("background: #000; border-radius: 6px;"));
  // An unreadable picture leaves the black box empty; the dialog still works.
  if (!first.isNull()) preview->setPixmap(QPixmap::fromImage(first));
  pictureRow->addWidget(preview);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(4);
  QLabel* count = label(tr("%1 pictures").arg(files_.size()), "tileValue");
  count->setObjectName(QStringLiteral("sequenceCount"));
  facts->addWidget(count);
  // Both names go into one arg() call, so a "%2" inside the first file name is not taken for a
  // placeholder.
  QLabel* span = label(tr("From %1 to %2").arg(QFileInfo(files_.value(0)).fileName(), QFileInfo(files_.value(files_.size() - 1)).fileName()));
  span->setWordWrap(true);
  facts->addWidget(span);
  facts->addWidget(label(QStringLiteral("%1 \u00D7 %2").arg(stored.width()).arg(stored.height()), "muted"));
  facts->addSpacing(6);
  QLabel* note = label(tr("Every picture that follows by its number belongs to it, up to the first gap. The pictures stay "
                          "in their folder."),
                       "muted");
  note->setWordWrap(true);
  facts->addWidget(note);
  facts->addStretch(1);
  pictureRow->addLayout(facts, 1);
  layout->addLayout(pictureRow);
}

void ImageSequenceDialog::addRateRow(QVBoxLayout* layout) {
  layout->addWidget(label(tr("Pictures per second"), "exportSection"));
  auto* rateRow = new QHBoxLayout;
  rateRow->setSpacing(8);
  chips_ = new QButtonGroup(this);
  // An exclusive group would not let its last checked button be cleared, yet none may be checked
  // when the rate is, say, 29.97.
  chips_->setExclusive(false);
  for (const int value : kChipRates) {
    auto* chip = new QPushButton(QString::number(value));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setProperty("role", QStringLiteral("chip"));
    // The button's id is the rate itself; setRate(), update() and checkedChip() rely on that.
    chips_->addButton(chip, value);
    rateRow->addWidget(chip);
  }
  rateRow->addSpacing(8);
  rate_ = new QDoubleSpinBox;
  rate_->setObjectName(QStringLiteral("sequenceRate"));
  rate_->setRange(1, 240);
  rate_->setDecimals(3);
  // A project rate outside 1 to 240 is clamped to that range, and the value is rounded to three
  // decimals.
  rate_->setValue(fps(projectRate_));
  rateRow->addWidget(rate_);
  rateRow->addStretch(1);
  layout->addLayout(rateRow);
}

FrameRate ImageSequenceDialog::chosenRate() const {
  return frameRateFromFps(rate_->value());
}

void ImageSequenceDialog::setRate(double picturesPerSecond) {
  rate_->setValue(picturesPerSecond);
  // Needed when the value did not change, as valueChanged stays silent then: clicking the button
  // already checked unchecks it, and this checks it again.
  update();
}

QString ImageSequenceDialog::resultText() const {
  return result_->text();
}

// Returns the rate of the checked button, or 0 for none, which can't clash with an id because the
// smallest is 12.
int ImageSequenceDialog::checkedChip() const {
  for (QAbstractButton* chip : chips_->buttons())
    if (chip->isChecked()) return chips_->id(chip);
  return 0;
}

// Hides QWidget::update(), so calling it on this class refreshes the derived widgets instead of
// scheduling a repaint.
void ImageSequenceDialog::update() {
  const double value = rate_->value();
  for (QAbstractButton* chip : chips_->buttons()) chip->setChecked(chips_->id(chip) == value);
  // The spin box's minimum of 1 rules out dividing by zero. 120 pictures at 24 a second give
  // 5,000,000 microseconds.
  const qint64 lengthUs = qint64(files_.size() / value * 1000000.0);
  // The tolerance absorbs the spin box's rounding: 29.97 still matches a project at 30000/1001,
  // while 30 differs by about 0.03 and gets the other text.
  if (std::fabs(value - fps(projectRate_)) < 0.01)
    result_->setText(tr("Gives a video of %1, at the project's own rate.").arg(formatDuration(lengthUs)));
  else
    result_->setText(tr("Gives a video of %1. The project plays %2 pictures a second, so some are shown twice or left out.")
                         .arg(formatDuration(lengthUs), frameRateText(projectRate_)));
}

// Returns nothing both when the file starts no sequence, after telling the user, and when the
// dialog is cancelled, so a caller need not report either.
std::optional<FrameRate> askImageSequenceRate(QWidget* parent, const QString& path, const FrameRate& projectRate) {
  const std::optional<ImageSequence> sequence = detectImageSequence(path);
  if (!sequence) {
    informUser(parent, MessageKind::Warning, tr("That is not an image sequence"),
               tr("%1 is not the first picture of a sequence. A sequence is pictures numbered in a row in one folder, "
                  "such as shot_0001.png, shot_0002.png, shot_0003.png.")
                   .arg(QDir::toNativeSeparators(path)));
    return std::nullopt;
  }
  ImageSequenceDialog dialog(imageSequenceFrames(*sequence), projectRate, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosenRate();
}

std::optional<std::pair<QString, FrameRate>> chooseImageSequence(QWidget* parent, const FrameRate& projectRate) {
  QSettings settings;
  const QString start = settings.value(QStringLiteral("lastImportDir")).toString();
  const QString path = askOpenFileName(parent, tr("Choose the First Picture of the Sequence"), start,
                                       tr("Pictures (*.png *.jpg *.jpeg *.webp *.bmp *.tif *.tiff)"));
  if (path.isEmpty()) return std::nullopt;
  // Stored before the sequence check, so the next file dialog opens in this folder even if the
  // file is refused or the rate dialog cancelled.
  settings.setValue(QStringLiteral("lastImportDir"), QFileInfo(path).absolutePath());
  const std::optional<FrameRate> rate = askImageSequenceRate(parent, path, projectRate);
  if (!rate) return std::nullopt;
  return std::make_pair(path, *rate);
}

}  // namespace kd

#include "moc_image_sequence_dialog.cpp"
