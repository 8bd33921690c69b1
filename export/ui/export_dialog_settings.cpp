// The Export window's widgets as ExportSettings and back, targets, the size presets, the format's file
// extension and the file chooser.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "export/export_rules.h"
#include "export/export_targets.h"
#include "export/ui/export_dialog.h"
#include "export/ui/export_dialog_tables.h"
#include "export/ui/files/default_export_path.h"
#include "model/document/project_document.h"
#include "ui/kit/file_dialogs.h"

namespace kd {

using export_dialog::kCustomPreset;
using export_dialog::kSizePresets;

namespace {

// Carries values both ways between the widgets and an ExportSettings. settings() builds a fresh
// value and drops flags that do not fit the chosen codec; loadSettings() writes one back and falls
// back to a fixed or nearest row where a list has no matching entry. applyTarget() chains the two:
// read, adapt to the target, load. Choosing a preset or a format rewrites the dependent fields
// with their signals blocked and then calls updateSummary() itself.
int indexByData(const QComboBox* list, const QVariant& value) {
  const int index = list->findData(value);
  return index >= 0 ? index : 0;
}

bool codecIs(const QString& codec, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (codec == QLatin1String(name)) return true;
  }
  return false;
}

}  // namespace

ExportSettings ExportDialog::settings() const {
  ExportSettings s;
  const QString codec = format_->currentData().toString();
  s.container = containerForCodec(codec);
  s.videoCodec = codec;
  const bool soundOnly = isAudioOnlyExport(s);
  // The check above sees the codec as chosen; only afterwards is it replaced. Because this
  // precedes the codec tests below, a sound-only export also loses transparency and HDR.
  if (soundOnly) s.videoCodec = QStringLiteral("none");
  s.audioCodec = audioCodecForContainer(s.container);
  s.width = width_->value();
  s.height = height_->value();
  const QPoint rate = frameRate_->currentData().toPoint();
  s.frameRate = FrameRate{rate.x(), rate.y()};
  s.bitrateMode = quality_->currentData().toString();
  s.customBitrateKbps = customBitrate_->value();
  s.targetSizeMB = targetSize_->value();
  s.audioBitrateKbps = audioBitrate_->currentData().toInt();
  s.normalizeLoudness = normalize_->isChecked();
  s.loudnessTarget = loudness_->currentData().toDouble();
  s.useInOutRange = inToOut_->isChecked();
  s.preferHardware = hardware_->isChecked() && s.container != QLatin1String("gif") && !soundOnly &&
                     !isIntermediateCodec(s.videoCodec);
  s.burnSubtitles = burnSubtitles_->isChecked();
  // A tick can remain from another format, so it counts only for the codecs listed: with "hevc",
  // HDR is kept and transparency is dropped.
  s.transparent = transparent_->isChecked() && codecIs(s.videoCodec, {"prores", "vp9"});
  s.hdr = hdr_->isChecked() && codecIs(s.videoCodec, {"hevc", "av1", "vp9", "prores"});
  s.hdrPq = s.hdr && hdrCurve_->currentData().toBool();
  s.subtitleSidecar = subtitleFile_->currentData().toString();
  s.outputPath = QDir::fromNativeSeparators(path_->text().trimmed());
  return s;
}

void ExportDialog::loadSettings(const ExportSettings& stored) {
  const bool wasLoading = loading_;
  loading_ = true;
  const ExportSettings s = defaultExportPath(*document_, stored);
  const Sequence& sequence = mainSequence();

  // A sound-only export stores the video codec "none"; its container names the format card.
  const QString formatKey = isAudioOnlyExport(s) ? s.container : s.videoCodec;
  format_->setCurrentIndex(indexByData(format_, formatKey));
  // Once the widgets are connected, a changed side switches the preset list to Custom, so the
  // preset has to be set after both sides.
  width_->setValue(s.width);
  height_->setValue(s.height);

  int preset = kCustomPreset;
  // Row 0 stands for the sequence's own size and wins over a fixed row with the same numbers. A
  // size found in neither stays Custom.
  if (s.width == sequence.width && s.height == sequence.height) {
    preset = 0;
  } else {
    for (int i = 1; i <= 5; ++i) {
      const auto& row = kSizePresets[static_cast<std::size_t>(i)];
      if (row.width == s.width && row.height == s.height) {
        preset = i;
        break;
      }
    }
  }
  sizePreset_->setCurrentIndex(preset);

  const int rateIndex = frameRate_->findData(QPoint(s.frameRate.num, s.frameRate.den));
  // Index 7 is 30/1 in the list filled by buildVideoSection().
  frameRate_->setCurrentIndex(rateIndex >= 0 ? rateIndex : 7);
  quality_->setCurrentIndex(indexByData(quality_, s.bitrateMode));
  customBitrate_->setValue(s.customBitrateKbps);
  targetSize_->setValue(s.targetSizeMB);
  audioBitrate_->setCurrentIndex(indexByData(audioBitrate_, s.audioBitrateKbps));
  normalize_->setChecked(s.normalizeLoudness);

  int nearest = 0;
  for (int i = 1; i < loudness_->count(); ++i) {
    // Only a strictly nearer entry wins, so a tie keeps the earlier one: -15 selects -14, while
    // -18 is 4, 2 and 5 away and selects -16.
    if (std::abs(loudness_->itemData(i).toDouble() - s.loudnessTarget) <
        std::abs(loudness_->itemData(nearest).toDouble() - s.loudnessTarget))
      nearest = i;
  }
  loudness_->setCurrentIndex(nearest);

  hardware_->setChecked(s.preferHardware);
  transparent_->setChecked(s.transparent);
  hdr_->setChecked(s.hdr);
  hdrCurve_->setCurrentIndex(s.hdrPq ? 1 : 0);
  burnSubtitles_->setChecked(s.burnSubtitles);
  subtitleFile_->setCurrentIndex(indexByData(subtitleFile_, s.subtitleSidecar));

  // One point is enough: In at 48 with Out at -1 still allows the range. With neither set, a
  // stored wish for the range falls back to the entire sequence.
  const bool noPoints = sequence.inPoint < 0 && sequence.outPoint < 0;
  inToOut_->setEnabled(!noPoints);
  inToOut_->setToolTip(noPoints ? kd::tr("Set an In point (I) and an Out point (O) on the timeline first.") : QString());
  if (!noPoints && s.useInOutRange)
    inToOut_->setChecked(true);
  else
    entireSequence_->setChecked(true);

  // Set after the format, whose change can run onFormatChanged() and rewrite the path that was
  // there before.
  path_->setText(QDir::toNativeSeparators(s.outputPath));
  loading_ = wasLoading;
}

void ExportDialog::applyTarget(const QString& targetId) {
  const ExportTarget* target = findExportTarget(targetId);
  if (!target) return;
  targetId_ = targetId;
  destinationInfo_->setText(target->name + QStringLiteral(":  ") + target->description);
  destinationInfo_->show();
  loadSettings(settingsForTarget(settings(), *target, mainSequence()));
  if (QAbstractButton* card = formatGroup_->button(format_->currentIndex())) card->setChecked(true);
  // Updates are suppressed while loading, so the summary is refreshed here once all fields are in
  // place.
  updateSummary();
}

void ExportDialog::onSizePreset(int index) {
  if (index < 0 || index >= static_cast<int>(kSizePresets.size())) return;
  const auto& preset = kSizePresets[static_cast<std::size_t>(index)];
  // A negative width marks the row that leaves the current numbers alone.
  if (preset.width < 0) return;
  const Sequence& sequence = mainSequence();
  {
    // Unblocked, each changed side would flip the preset list back to Custom.
    const QSignalBlocker blockWidth(width_);
    const QSignalBlocker blockHeight(height_);
    // Zero in the table means the main sequence's own side.
    width_->setValue(preset.width == 0 ? sequence.width : preset.width);
    height_->setValue(preset.height == 0 ? sequence.height : preset.height);
  }
  updateSummary();
}

void ExportDialog::onFormatChanged(int index) {
  const QString ext = fileExtensionForContainer(containerForCodec(format_->itemData(index).toString()));
  const QFileInfo file(QDir::fromNativeSeparators(path_->text().trimmed()));
  if (!file.fileName().isEmpty()) {
    const QSignalBlocker block(path_);
    // Only the last suffix is replaced: "trip.v2.mp4" becomes "trip.v2.webm". A relative path
    // turns absolute here.
    path_->setText(QDir::toNativeSeparators(file.absoluteDir().filePath(file.completeBaseName() + QLatin1Char('.') + ext)));
  }
  updateSummary();
}

void ExportDialog::browse() {
  const ExportSettings s = settings();
  const QString ext = fileExtensionForContainer(s.container);
  QString filter;
  if (s.container == QLatin1String("webm"))
    filter = kd::tr("WebM video (*.webm)");
  else if (s.container == QLatin1String("gif"))
    filter = kd::tr("Animated GIF (*.gif)");
  else if (s.container == QLatin1String("mp3"))
    filter = kd::tr("MP3 audio (*.mp3)");
  else if (s.container == QLatin1String("wav"))
    filter = kd::tr("WAV audio (*.wav)");
  else if (s.container == QLatin1String("mov"))
    filter = kd::tr("ProRes video (*.mov)");
  else
    filter = kd::tr("MP4 video (*.mp4)");
  QString chosen = askSaveFileName(this, kd::tr("Export To"), s.outputPath, filter);
  if (chosen.isEmpty()) return;
  // A name typed without a suffix gets the format's own, so "trip" becomes "trip.mp3" for MP3; a
  // name that has one is kept.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QLatin1Char('.') + ext;
  path_->setText(QDir::toNativeSeparators(chosen));
  setFolderSetting(FolderKind::Exports, QFileInfo(chosen).absolutePath());
}

}  // namespace kd
