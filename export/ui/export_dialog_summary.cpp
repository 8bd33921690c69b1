// What follows from the Export window's choices: quality hints, enabled states, the four tiles, the
// size and length, the readiness list and the status line. Every number comes from the export engine.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>

#include "app/core/translation.h"
#include "export/export_preflight.h"
#include "export/export_rules.h"
#include "export/export_targets.h"
#include "export/ui/export_dialog.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"
#include "model/time_base.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"

namespace kd {
namespace {

// Both the point where sizeText changes to GB and its divisor.
constexpr qint64 kGiB = 1073741824;

// Builds the name for the codec tile. The last branch takes any id not listed above it as VP9, so
// a new codec needs its own branch here to be named correctly. Only ProRes also looks at
// transparent for its name.
QString codecName(const ExportSettings& s) {
  const QString& codec = s.videoCodec;
  QString name;
  if (codec == QLatin1String("h264"))
    name = QStringLiteral("H.264");
  else if (codec == QLatin1String("hevc"))
    name = QStringLiteral("H.265");
  else if (codec == QLatin1String("av1"))
    name = QStringLiteral("AV1");
  else if (codec == QLatin1String("gif"))
    name = QStringLiteral("GIF");
  else if (codec == QLatin1String("prores"))
    name = s.transparent ? QStringLiteral("ProRes 4444") : QStringLiteral("ProRes 422 HQ");
  else if (codec == QLatin1String("dnxhr"))
    name = QStringLiteral("DNxHR HQ");
  else
    name = QStringLiteral("VP9");
  // The HDR curve is added to whatever name was found: hevc with hdr and hdrPq set gives "H.265
  // HDR10", without hdrPq "H.265 HLG".
  if (s.hdr) name += s.hdrPq ? QStringLiteral(" HDR10") : QStringLiteral(" HLG");
  return name;
}

// Uses binary units under the labels MB and GB, with the locale's decimal sign: 1572864 bytes give
// 1.5 MB, 1610612736 bytes give 1.50 GB.
QString sizeText(qint64 bytes) {
  const QLocale locale;
  if (bytes < kGiB) return kd::tr("%1 MB").arg(locale.toString(bytes / 1048576.0, 'f', 1));
  return kd::tr("%1 GB").arg(locale.toString(static_cast<double>(bytes) / kGiB, 'f', 2));
}

}  // namespace

// Refreshes what depends on the current choices. It does nothing while loading_ is set, so the
// window catches up only at a call made after the flag is cleared. The settings are read once and
// that snapshot goes to each step, so tips, tiles and issues describe the same choices.
void ExportDialog::updateSummary() {
  if (loading_) return;
  const QString mode = quality_->currentData().toString();
  customBitrate_->setVisible(mode == QLatin1String("custom"));
  targetSize_->setVisible(mode == QLatin1String("size"));

  const ExportSettings s = settings();
  updateQualityTips(s);
  enableForFormat(s);

  // The default file of a saved project lies in its exports folder, which is made only when used.
  if (!document_->folderPath().isEmpty() && !s.outputPath.isEmpty() &&
      QFileInfo(s.outputPath).absolutePath() == exportsDir(document_->folderPath()))
    QDir().mkpath(exportsDir(document_->folderPath()));

  showFormatTiles(s);
  showIssues(s);
}

// Each quality's tool tip: what it is for and the bit rate it comes to at the chosen size and rate.
void ExportDialog::updateQualityTips(const ExportSettings& s) {
  const QLocale locale;
  struct Hint {
    const char* mode;
    const char* sentence;
  };
  const Hint hints[] = {{"low", "Small file, for example to send a quick preview."},
                        {"medium", "Between a clean picture and a small file."},
                        {"high", "Clean picture, for keeping or editing again."}};
  for (const Hint& hint : hints) {
    // Only the quality mode is replaced, so the tip shows what this quality would give with the
    // other choices kept, even if another quality is selected now.
    ExportSettings copy = s;
    copy.bitrateMode = QLatin1String(hint.mode);
    const qint64 rate = qualityBitrate(copy);
    const int index = quality_->findData(QLatin1String(hint.mode));
    if (index < 0) continue;
    const QString tip = kd::tr(hint.sentence) + QLatin1Char('\n') +
                        kd::tr("About %1 Mbit/s at %2 x %3 and %4 fps.")
                            .arg(locale.toString(rate / 1000000.0, 'f', 1))
                            .arg(s.width)
                            .arg(s.height)
                            .arg(frameRateLabel(s.frameRate));
    quality_->setItemData(index, tip, Qt::ToolTipRole);
  }
}

// What the format leaves to choose: no picture settings for sound only, no quality for GIF and
// intermediate codecs, transparency and HDR only where the codec carries them.
void ExportDialog::enableForFormat(const ExportSettings& s) {
  const bool soundOnly = isAudioOnlyExport(s);
  const bool gif = s.container == QLatin1String("gif");
  const bool intermediate = isIntermediateCodec(s.videoCodec);
  const QString& codec = s.videoCodec;
  for (QWidget* widget : std::initializer_list<QWidget*>{sizePreset_, width_, height_, frameRate_, burnSubtitles_})
    widget->setEnabled(!soundOnly);
  for (QWidget* widget : std::initializer_list<QWidget*>{quality_, customBitrate_, targetSize_, hardware_})
    widget->setEnabled(!soundOnly && !gif && !intermediate);
  transparent_->setEnabled(codec == QLatin1String("prores") || codec == QLatin1String("vp9"));
  hdr_->setEnabled(codec == QLatin1String("prores") || codec == QLatin1String("hevc") || codec == QLatin1String("av1") ||
                   codec == QLatin1String("vp9"));
  hdrCurve_->setEnabled(s.hdr);
  // pcm_s16le is uncompressed 16 bit sound, whose rate follows from its format, so there is no bit
  // rate to choose.
  audioBitrate_->setEnabled(!gif && s.audioCodec != QLatin1String("pcm_s16le"));
  normalize_->setEnabled(!gif);
  loudness_->setEnabled(!gif && normalize_->isChecked());
}

// The size, rate, codec and sound tiles, and the estimated file size and length.
void ExportDialog::showFormatTiles(const ExportSettings& s) {
  const Project& project = document_->project();
  const QLocale locale;
  const bool soundOnly = isAudioOnlyExport(s);
  const bool gif = s.container == QLatin1String("gif");
  const bool intermediate = isIntermediateCodec(s.videoCodec);
  // Zero stands for no bit rate to show and becomes "auto" in the next line. A GIF therefore reads
  // "GIF  auto", while a rate of 12500000 is shown as "12.5 Mbps".
  const qint64 rate = soundOnly || gif ? 0 : exportVideoBitrate(project, s);
  const QString rateText = rate > 0 ? kd::tr("%1 Mbps").arg(locale.toString(rate / 1000000.0, 'f', 1)) : QStringLiteral("auto");
  QString audioText;
  if (s.container == QLatin1String("wav"))
    audioText = kd::tr("WAV  16 bit");
  else if (intermediate)
    audioText = kd::tr("PCM  16 bit");
  else if (gif)
    audioText = QStringLiteral("none");
  else
    audioText = kd::tr("%1  %2 kbps").arg(s.audioCodec.toUpper()).arg(s.audioBitrateKbps);

  QStringList tiles;
  if (soundOnly) {
    // The first three entries are fillers that keep the sound text in fourth place, since tiles
    // are matched to labels by position.
    tiles << kd::tr("No picture") << kd::tr("No picture") << kd::tr("No picture") << audioText;
  } else {
    tiles << QStringLiteral("%1 \u00d7 %2").arg(s.width).arg(s.height) << kd::tr("%1 fps").arg(frameRateLabel(s.frameRate))
          << QStringLiteral("%1  %2").arg(codecName(s), rateText) << audioText;
  }
  // Bounded by the shorter list, so a differing number of labels cannot lead to an index out of
  // range.
  for (int i = 0; i < std::min<int>(tiles.size(), tileValues_.size()); ++i) tileValues_[i]->setText(tiles[i]);

  sizeValue_->setText(QStringLiteral("~ ") + sizeText(estimatedExportSize(project, s)));
  const qint64 durationUs = exportDurationUs(project, s);
  sizeDetail_->setText(kd::tr("%1 long  \u00b7  %2 frames").arg(formatDurationSeconds(durationUs)).arg(exportFrameCount(project, s)));
}

// The problems and notes of these settings, the status line and whether exporting is allowed.
void ExportDialog::showIssues(const ExportSettings& s) {
  const Project& project = document_->project();
  const qint64 durationUs = exportDurationUs(project, s);
  // clear() deletes the old items. New ones are given issues_ as parent, which adds them to the
  // list and hands it their ownership.
  issues_->clear();
  const QList<ExportIssue> found = checkExportSettings(project, s, encoders_, document_->folderPath());
  const QIcon warningIcon = icon(IconId::Warning);
  for (const ExportIssue& issue : found) {
    auto* item = new QListWidgetItem(warningIcon, issue.text, issues_);
    item->setForeground(QBrush(theme()[issue.kind == 0 ? ThemeRole::error : ThemeRole::warning]));
  }
  // Target notes are not part of found, so they are counted apart. They can turn the status to a
  // warning, but hasExportErrors does not see them, so they do not block exporting.
  int notes = 0;
  if (const ExportTarget* target = findExportTarget(targetId_)) {
    for (const QString& note : targetLimitWarnings(*target, project.sequence, durationUs)) {
      auto* item = new QListWidgetItem(warningIcon, note, issues_);
      item->setForeground(QBrush(theme()[ThemeRole::warning]));
      ++notes;
    }
  }
  issues_->setVisible(issues_->count() > 0);

  // Errors win over notes. With no issue found and one target note the status is "warning" and
  // both buttons stay enabled; a single error disables both.
  const bool errors = hasExportErrors(found);
  if (errors)
    refreshStatus(QStringLiteral("error"), kd::tr("Fix the items below to export."));
  else if (!found.isEmpty() || notes > 0)
    refreshStatus(QStringLiteral("warning"), kd::tr("Ready, with notes below."));
  else
    refreshStatus(QStringLiteral("ready"), kd::tr("Ready to export"));
  export_->setEnabled(!errors);
  addToQueue_->setEnabled(!errors);
}

// Shows the text with a matching icon: a tick drawn here for "ready", the warning icon in the
// error colour for "error", and in the warning colour for any other state.
void ExportDialog::refreshStatus(const QString& state, const QString& text) {
  statusText_->setProperty("state", state);
  statusText_->setText(text);
  const double ratio = devicePixelRatioF();
  QPixmap pixmap;
  if (state == QLatin1String("ready")) {
    // The pixmap is sized in device pixels, 24 for a ratio of 1.5, and then given that ratio, so
    // the painter below still works in a 16 by 16 grid and the tick stays sharp.
    const int side = qRound(16 * ratio);
    pixmap = QPixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so it must be cleared before the tick is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(theme()[ThemeRole::success], 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF check[] = {{3, 8.5}, {6.5, 12}, {13, 4.5}};
    painter.drawPolyline(check, 3);
  } else {
    const QColor colour = theme()[state == QLatin1String("error") ? ThemeRole::error : ThemeRole::warning];
    pixmap = iconWithColor(IconId::Warning, colour).pixmap(QSize(16, 16), ratio, QIcon::Normal, QIcon::Off);
  }
  statusIcon_->setPixmap(pixmap);
  // Qt does not apply style sheet rules again when a dynamic property changes. Removing and
  // restoring the style makes rules that select on "state" take effect for the new value.
  statusText_->style()->unpolish(statusText_);
  statusText_->style()->polish(statusText_);
}

}  // namespace kd
