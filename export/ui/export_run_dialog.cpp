/*
 * Follows one export from its progress to its outcome. The caller feeds showProgress while frames
 * are made and ends with showResult or showFailure, which set finished_; after that, late progress
 * is ignored and the window may close. Until then cancel only emits cancelRequested and the window
 * stays open, waiting for the outcome. The outcome buttons exist from the start but are hidden
 * until there is a result or failure to act on.
 */
#include "export/ui/export_run_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "export/export_run.h"
#include "export/ui/export_file_actions.h"
#include "export/ui/film_progress.h"
#include "model/time_base.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

const QString kSeparator = QStringLiteral("  \u00b7  ");

QString colourSheet(int role) {
  return QStringLiteral("color: %1;").arg(theme()[role].name());
}

QPushButton* makeButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // Otherwise the dialog could pick one of these as its default button and Enter might press
  // Cancel during an export.
  button->setAutoDefault(false);
  button->setMinimumWidth(110);
  return button;
}

// Speed is left out at zero and the time left when negative. 120 of 300 frames at 29.6 fps with a
// negative time gives "Frame 120 of 300" and "30 fps".
QString progressLine(const ExportProgress& progress) {
  QString line = kd::tr("Frame %1 of %2").arg(progress.framesDone).arg(progress.framesTotal);
  if (progress.fps > 0.0) line += kSeparator + kd::tr("%1 fps").arg(qRound64(progress.fps));
  if (progress.secondsLeft >= 0.0) {
    line += kSeparator +
            kd::tr("%1 left").arg(formatDurationSeconds(static_cast<qint64>(progress.secondsLeft * 1000000.0)));
  }
  return line;
}

}  // namespace

ExportRunDialog::ExportRunDialog(const QString& outputPath, qint64 durationUs, QWidget* parent)
    : QDialog(parent), outputPath_(outputPath), durationUs_(durationUs) {
  setObjectName(QStringLiteral("exportRun"));
  setWindowTitle(kd::tr("Export"));
  setModal(true);
  setMinimumWidth(560);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 20);
  layout->setSpacing(6);

  heading_ = new QLabel(kd::tr("Exporting"), this);
  heading_->setObjectName(QStringLiteral("exportRunHeading"));
  heading_->setFont(displayFont(600, 22));
  heading_->setStyleSheet(colourSheet(ThemeRole::text));
  layout->addWidget(heading_);

  const QString nativePath = QDir::toNativeSeparators(outputPath);
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("exportRunFile"));
  file_->setTextFormat(Qt::PlainText);
  file_->setStyleSheet(colourSheet(ThemeRole::textMuted));
  // Cutting the middle keeps the start of the path and the file name in view; the tool tip has the
  // whole path.
  file_->setText(fontMetrics().elidedText(nativePath, Qt::ElideMiddle, 520));
  file_->setToolTip(Qt::convertFromPlainText(nativePath));
  layout->addWidget(file_);
  layout->addSpacing(18);

  auto* numbers = new QHBoxLayout;
  percent_ = new QLabel(QStringLiteral("0 %"), this);
  percent_->setObjectName(QStringLiteral("exportRunPercent"));
  percent_->setFont(displayFont(600, 30));
  percent_->setStyleSheet(colourSheet(ThemeRole::text));
  numbers->addWidget(percent_, 0, Qt::AlignBottom);
  numbers->addStretch(1);
  detail_ = new QLabel(kd::tr("Preparing..."), this);
  detail_->setObjectName(QStringLiteral("exportRunDetail"));
  detail_->setTextFormat(Qt::PlainText);
  detail_->setWordWrap(true);
  detail_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  detail_->setStyleSheet(colourSheet(ThemeRole::textMuted));
  // Wide enough for the size, length and time of the result on one line beside the percentage.
  detail_->setMinimumWidth(320);
  numbers->addWidget(detail_, 1, Qt::AlignBottom);
  layout->addLayout(numbers);

  layout->addSpacing(6);
  strip_ = new FilmProgress(34, this);
  strip_->setObjectName(QStringLiteral("exportRunProgress"));
  layout->addWidget(strip_);
  layout->addSpacing(20);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  folder_ = makeButton(kd::tr("Show in Folder"), "exportRunFolder", this);
  upload_ = makeButton(kd::tr("Upload to YouTube..."), "exportRunUpload", this);
  upload_->setToolTip(kd::tr("Opens the upload window with this video in its list"));
  close_ = makeButton(kd::tr("Close"), "exportRunClose", this);
  play_ = makeButton(kd::tr("Play"), "exportRunPlay", this);
  play_->setProperty("primary", true);
  cancel_ = makeButton(kd::tr("Cancel"), "exportRunCancel", this);
  for (QPushButton* button : {folder_, upload_, close_, play_, cancel_}) buttons->addWidget(button);
  layout->addLayout(buttons);
  for (QPushButton* button : {folder_, upload_, close_, play_}) button->hide();

  connect(cancel_, &QPushButton::clicked, this, &ExportRunDialog::cancel);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(play_, &QPushButton::clicked, this, [this]() { playExport(outputPath_); });
  connect(folder_, &QPushButton::clicked, this, [this]() { showExportFolder(outputPath_); });
  connect(upload_, &QPushButton::clicked, this, [this]() {
    // The flag is set before accept(), so it is already there for code that reacts to the dialog
    // closing.
    uploadRequested = true;
    accept();
  });
  // showResult measures "made in" from here, so the time starts with the dialog.
  clock_.start();
}

ExportRunDialog::~ExportRunDialog() = default;

void ExportRunDialog::showProgress(const ExportProgress& progress) {
  // A total of zero or less would make the division below meaningless.
  if (finished_ || progress.framesTotal <= 0) return;
  const double fraction = std::clamp(static_cast<double>(progress.framesDone) / progress.framesTotal, 0.0, 1.0);
  strip_->setProgress(fraction);
  // Rounding down keeps 299 of 300 frames at 99 %, so 100 % means every frame is done.
  percent_->setText(QStringLiteral("%1 %").arg(static_cast<int>(std::floor(100.0 * fraction))));
  detail_->setText(progressLine(progress));
}

// The disabled button also records that cancelling was asked for, so cancelRequested is not
// emitted again by a second press or Escape.
void ExportRunDialog::cancel() {
  if (finished_ || !cancel_->isEnabled()) return;
  cancel_->setEnabled(false);
  detail_->setText(kd::tr("Cancelling..."));
  Q_EMIT cancelRequested();
}

// Escape and the window's close button arrive here. While the export runs they count as Cancel and
// the dialog stays open; only a finished one closes.
void ExportRunDialog::reject() {
  if (finished_) {
    QDialog::reject();
    return;
  }
  if (cancel_->isEnabled()) cancel();
}

void ExportRunDialog::showFailure(const QString& message) {
  strip_->finish();
  percent_->hide();
  heading_->setText(kd::tr("The export did not work"));
  finished_ = true;
  detail_->setText(message);
  // With the percentage hidden the message has the row to itself and starts at the left.
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail_->setStyleSheet(colourSheet(ThemeRole::error));
  adjustSize();
  cancel_->hide();
  close_->show();
  close_->setDefault(true);
}

void ExportRunDialog::showResult(const ExportResult& result) {
  strip_->setProgress(1.0);
  strip_->finish();
  percent_->setText(QStringLiteral("100 %"));

  const QFileInfo info(outputPath_);
  QStringList facts{QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat)};
  if (durationUs_ > 0) facts << kd::tr("%1 long").arg(formatDurationSeconds(durationUs_));
  // Times under a second are not mentioned. elapsed() gives milliseconds and the formatter takes
  // microseconds, so 65000 becomes 65000000.
  if (clock_.elapsed() > 999) facts << kd::tr("made in %1").arg(formatDurationSeconds(clock_.elapsed() * 1000));
  QStringList lines{facts.join(kSeparator)};
  // Each optional note takes a line of its own and is skipped when empty, so no blank lines
  // appear.
  if (!result.encoderDescription.isEmpty()) lines << result.encoderDescription;
  if (!result.subtitleFile.isEmpty()) lines << kd::tr("Subtitles: %1").arg(QFileInfo(result.subtitleFile).fileName());
  if (!result.sizeNote.isEmpty()) lines << result.sizeNote;
  if (!result.loudnessNote.isEmpty()) lines << result.loudnessNote;

  heading_->setText(kd::tr("Your video is ready"));
  finished_ = true;
  detail_->setText(lines.join(QLatin1Char('\n')));
  adjustSize();  // the result has more lines than the progress: the dialog grows instead of cutting them
  detail_->setToolTip(result.message.isEmpty() ? QString() : Qt::convertFromPlainText(result.message));
  cancel_->hide();
  close_->show();
  folder_->show();
  const QString suffix = info.suffix().toLower();
  // Upload needs both uploadAvailable and one of three video suffixes, so GIF and sound files do
  // not offer it.
  upload_->setVisible(uploadAvailable && (suffix == QLatin1String("mp4") || suffix == QLatin1String("mov") ||
                                          suffix == QLatin1String("webm")));
  play_->setVisible(canPlayExport(outputPath_));
  // isHidden tells whether the button itself was hidden; isVisible would also be false while the
  // dialog is not on screen. A MOV file has no Play button, so there Close becomes the default.
  if (!play_->isHidden()) {
    play_->setDefault(true);
    play_->setFocus();
  } else {
    close_->setDefault(true);
  }
}

}  // namespace kd

#include "moc_export_run_dialog.cpp"
