#pragma once

// The Export window: where the main timeline is exported to (target chips), in which format (cards),
// with which picture, sound, subtitles, range and file; with a preview frame, the estimated size, four
// summary tiles and the readiness list. It turns its widgets into ExportSettings and back and runs
// nothing: its opener reads settings() after exec and queues or starts the export.
//
// Object names for tests and the style sheet: "exportDialog" (the window), "exportStart" (Export),
// "exportAddToQueue", "exportCancel", "exportPath", "exportBrowse", "exportFormat" (the hidden format
// list; the cards are "formatCard" with the property "formatIndex"), "exportSizePreset",
// "exportWidth", "exportHeight", "exportFrameRate", "exportQuality", "exportCustomBitrate",
// "targetSizeMB", "exportHardware", "exportTransparent", "exportHdr", "exportHdrCurve",
// "exportAudioBitrate", "normalizeLoudness", "loudnessTarget", "exportBurnSubtitles",
// "exportSubtitleFile", "exportEntire", "exportInOut", "exportIssues", "exportStatusText",
// "exportSizeValue", "exportSizeDetail", "exportTileValue" (four tiles), "destinationInfo", "dest_<id>".
//
// Thread: GUI thread.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include "export/ffmpeg_info.h"
#include "model/export_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace kd {

class ProjectDocument;
struct Sequence;

class ExportDialog : public QDialog {
  Q_OBJECT
 public:
  // Loads the project's stored export settings (with the default file filled in) and shows them.
  explicit ExportDialog(ProjectDocument& document, QWidget* parent = nullptr);
  ~ExportDialog() override;

  // The frame, or the logo for a null image, drawn into the preview.
  void setPreviewImage(const QImage& frame);
  // Fills the dialog from an export target; unknown ids do nothing.
  void applyTarget(const QString& targetId);
  // The settings the widgets describe.
  ExportSettings settings() const;
  void loadSettings(const ExportSettings& settings);
  // Tiles, size, length, enabled states, readiness list and status; nothing while loading.
  void updateSummary();

  const QString& targetId() const { return targetId_; }

  bool queueRequested = false;  // set by "Add to Queue"; read by the opener after exec

 private:
  void updateQualityTips(const ExportSettings& s);
  void enableForFormat(const ExportSettings& s);
  void showFormatTiles(const ExportSettings& s);
  void showIssues(const ExportSettings& s);
  void buildLayout();
  QWidget* buildLeftColumn();
  QWidget* buildRightColumn();
  void buildVideoSection(QFormLayout* form);
  void buildAudioSection(QFormLayout* form);
  void buildSubtitleSection(QVBoxLayout* column);
  void buildSaveSection(QFormLayout* form);
  void connectWidgets();
  void sizeWindow();
  void onFormatChanged(int index);
  void onSizePreset(int index);
  void browse();
  void refreshStatus(const QString& state, const QString& text);
  const Sequence& mainSequence() const;

  QString targetId_;
  ProjectDocument* document_ = nullptr;
  FfmpegInfo encoders_;
  QLabel* preview_ = nullptr;
  QList<QLabel*> tileValues_;
  QLabel* sizeValue_ = nullptr;
  QLabel* sizeDetail_ = nullptr;
  QLabel* destinationInfo_ = nullptr;
  QLabel* statusIcon_ = nullptr;
  QButtonGroup* formatGroup_ = nullptr;
  QComboBox* sizePreset_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* frameRate_ = nullptr;
  QComboBox* quality_ = nullptr;
  QComboBox* audioBitrate_ = nullptr;
  QComboBox* loudness_ = nullptr;
  QComboBox* hdrCurve_ = nullptr;
  QComboBox* subtitleFile_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QSpinBox* customBitrate_ = nullptr;
  QSpinBox* targetSize_ = nullptr;
  QCheckBox* normalize_ = nullptr;
  QCheckBox* hardware_ = nullptr;
  QCheckBox* transparent_ = nullptr;
  QCheckBox* hdr_ = nullptr;
  QCheckBox* burnSubtitles_ = nullptr;
  QRadioButton* entireSequence_ = nullptr;
  QRadioButton* inToOut_ = nullptr;
  QLineEdit* path_ = nullptr;
  QLabel* statusText_ = nullptr;
  QListWidget* issues_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* addToQueue_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  bool loading_ = false;
};

}  // namespace kd
