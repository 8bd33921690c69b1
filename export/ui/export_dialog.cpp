// The Export window's layout, its connections and its preview. What the widgets mean is in
// export_dialog_settings.cpp, what follows from them in export_dialog_summary.cpp.

#include "export/ui/export_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/translation.h"
#include "export/export_targets.h"
#include "export/ui/export_dialog_tables.h"
#include "export/ui/export_encoders.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"

namespace kd {

using export_dialog::kFormats;
using export_dialog::kSizePresets;

namespace {

// Builds the window and brings it to life in a fixed order: widgets first, stored settings second,
// signal connections third, so the first fill does not run the change handlers. The chosen format
// lives in a hidden combo box. The visible cards are a button group whose ids are that box's
// indexes: a click goes from card to box, and the box checks the card in return. The connected
// edits lead to updateSummary(). The preview is painted for the screen's pixel ratio, and the
// window is sized last, when its texts are in place.
QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QStringLiteral("exportSection"));
  return label;
}

// The form has no parent yet. The caller must add it to a column's layout, which then owns it and
// moves its widgets under the column.
QFormLayout* sectionForm() {
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return form;
}

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

// buildLayout() must come first, because everything after it dereferences the widgets.
// loadSettings() runs before connectWidgets() so that filling the fields does not set off
// onFormatChanged() or mark the size as custom. The document is kept as a pointer and must outlive
// the dialog.
ExportDialog::ExportDialog(ProjectDocument& document, QWidget* parent)
    : QDialog(parent), document_(&document), encoders_(exportEncoders()) {
  buildLayout();
  // The card follows the list from the start, so loading checks the stored format's card.
  connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (QAbstractButton* card = formatGroup_->button(index)) card->setChecked(true);
  });
  loadSettings(document.project().exportSettings);
  // The connection above fires only when the index changes. If the stored format is the row the
  // list already stands on, nothing is emitted and no card would be checked without this line.
  if (QAbstractButton* card = formatGroup_->button(format_->currentIndex())) card->setChecked(true);
  setPreviewImage(QImage());
  connectWidgets();
  updateSummary();
  sizeWindow();
}

ExportDialog::~ExportDialog() = default;

// While a compound is open, document_->sequence() is not the main timeline; the first level then
// holds the outermost parent. The reference points into the document, so use it at once rather
// than storing it.
const Sequence& ExportDialog::mainSequence() const {
  const auto& levels = document_->compoundLevels();
  return levels.empty() ? document_->sequence() : levels.front().parentSequence;
}

// Only the two columns scroll. The heading, status line, issue list and buttons sit outside the
// scroll area and stay visible when the window is too short for the settings.
void ExportDialog::buildLayout() {
  setWindowTitle(kd::tr("Export"));
  setObjectName(QStringLiteral("exportDialog"));
  setMinimumWidth(1000);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 16);
  outer->setSpacing(14);

  outer->addWidget(named(new QLabel(kd::tr("Export video"), this), "exportHeading"));

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Assigned before the columns are built, because buildSubtitleSection() looks at it. It starts
  // without a parent; setWidget() hands it to the scroll area once its layout is in place.
  content_ = named(new QWidget, "exportSettings");
  auto* columns = new QHBoxLayout(content_);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(20);
  columns->addWidget(buildLeftColumn(), 0);
  columns->addWidget(buildRightColumn(), 1);
  scroll_->setWidget(content_);
  // setWidget() turns on background filling for the widget it receives, so the call for content_
  // has to follow it or it would be undone.
  scroll_->viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  // With the horizontal scroll bar off, content wider than the viewport would be cut off with no
  // way to reach it. The floor is therefore the content's minimum width plus room for the vertical
  // bar.
  scroll_->setMinimumWidth(content_->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width());
  outer->addWidget(scroll_, 1);

  auto* status = named(new QFrame(this), "exportStatus");
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(12, 8, 12, 8);
  statusRow->setSpacing(10);
  statusIcon_ = new QLabel(status);
  statusIcon_->setFixedSize(16, 16);
  statusRow->addWidget(statusIcon_);
  statusText_ = named(new QLabel(status), "exportStatusText");
  statusText_->setWordWrap(true);
  statusRow->addWidget(statusText_, 1);
  outer->addWidget(status);

  issues_ = named(new QListWidget(this), "exportIssues");
  issues_->setMaximumHeight(80);
  issues_->setSelectionMode(QAbstractItemView::NoSelection);
  outer->addWidget(issues_);

  auto* buttons = new QDialogButtonBox(this);
  export_ = named(buttons->addButton(kd::tr("Export"), QDialogButtonBox::AcceptRole), "exportStart");
  export_->setProperty("primary", true);
  export_->setIcon(icon(IconId::Export));
  addToQueue_ = named(buttons->addButton(kd::tr("Add to Queue"), QDialogButtonBox::ActionRole), "exportAddToQueue");
  addToQueue_->setToolTip(kd::tr("Export in the background and keep editing. Progress is shown in the Export Queue panel."));
  named(buttons->addButton(QDialogButtonBox::Cancel), "exportCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // An ActionRole button does not trigger the box's accepted signal, so it needs its own
  // connection. Both ways of exporting close with the same result; the flag tells them apart and
  // is set before accept() ends the dialog.
  connect(addToQueue_, &QPushButton::clicked, this, [this]() {
    queueRequested = true;
    accept();
  });
  outer->addWidget(buttons);
}

QWidget* ExportDialog::buildLeftColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  preview_ = named(new QLabel(column), "exportPreview");
  // Fixed at 16:9 (336 / 16 = 21, 21 x 9 = 189). setPreviewImage() takes its canvas from the
  // label's size and is first called before the window is laid out, when a size left to the layout
  // would not be known.
  preview_->setFixedSize(336, 189);
  preview_->setAlignment(Qt::AlignCenter);
  layout->addWidget(preview_);

  auto* name = named(new QLabel(document_->displayName(), column), "exportName");
  name->setTextFormat(Qt::PlainText);
  layout->addWidget(name);

  auto* sizeFrame = named(new QFrame(column), "exportSize");
  auto* sizeLayout = new QVBoxLayout(sizeFrame);
  sizeLayout->setContentsMargins(14, 10, 14, 12);
  sizeLayout->setSpacing(0);
  auto* sizeCaption = new QLabel(kd::tr("Estimated size"), sizeFrame);
  sizeCaption->setProperty("role", QStringLiteral("muted"));
  sizeLayout->addWidget(sizeCaption);
  sizeValue_ = named(new QLabel(sizeFrame), "exportSizeValue");
  sizeValue_->setFont(displayFont(600, 28));
  sizeLayout->addWidget(sizeValue_);
  sizeDetail_ = named(new QLabel(sizeFrame), "exportSizeDetail");
  sizeDetail_->setProperty("role", QStringLiteral("muted"));
  sizeLayout->addWidget(sizeDetail_);
  layout->addWidget(sizeFrame);

  auto* tiles = new QGridLayout;
  tiles->setContentsMargins(4, 6, 4, 0);
  tiles->setHorizontalSpacing(14);
  tiles->setVerticalSpacing(7);
  tiles->setColumnStretch(1, 1);
  const char* names[] = {"Resolution", "Frame rate", "Video", "Audio"};
  // tileValues_ gets its labels in the order of names, from 0 for resolution to 3 for audio. The
  // list has no other key, so code that fills the tiles by index depends on this order.
  for (int row = 0; row < 4; ++row) {
    auto* caption = new QLabel(kd::tr(names[row]), column);
    caption->setProperty("role", QStringLiteral("muted"));
    tiles->addWidget(caption, row, 0);
    auto* value = named(new QLabel(column), "exportTileValue");
    tiles->addWidget(value, row, 1);
    tileValues_ << value;
  }
  layout->addLayout(tiles);
  layout->addStretch(1);
  return column;
}

QWidget* ExportDialog::buildRightColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  layout->addWidget(sectionLabel(kd::tr("Made for"), column));
  auto* chips = new QGridLayout;
  chips->setSpacing(6);
  // The group keeps at most one chip checked, and none is checked at the start. It needs no
  // member, because each chip carries its own id into applyTarget().
  auto* chipGroup = new QButtonGroup(this);
  chipGroup->setExclusive(true);
  const auto& targets = exportTargets();
  for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
    const ExportTarget& target = targets[static_cast<std::size_t>(i)];
    auto* chip = new QPushButton(target.name, column);
    chip->setObjectName(QStringLiteral("dest_") + target.id);
    chip->setProperty("role", QStringLiteral("chip"));
    chip->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter press
    // a chip and overwrite the settings.
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setToolTip(Qt::convertFromPlainText(target.description));
    chipGroup->addButton(chip);
    chips->addWidget(chip, i / 5, i % 5);
    const QString id = target.id;
    connect(chip, &QPushButton::clicked, this, [this, id]() { applyTarget(id); });
  }
  layout->addLayout(chips);
  destinationInfo_ = named(new QLabel(column), "destinationInfo");
  destinationInfo_->setProperty("role", QStringLiteral("muted"));
  destinationInfo_->setTextFormat(Qt::PlainText);
  destinationInfo_->setWordWrap(true);
  destinationInfo_->hide();
  layout->addWidget(destinationInfo_);

  layout->addWidget(sectionLabel(kd::tr("Format"), column));
  // The hidden list holds the choice, with the codec as item data for settings() to read. Row i of
  // kFormats, item i here and card id i in formatGroup_ are the same format, so the loop must not
  // skip a row.
  format_ = named(new QComboBox(this), "exportFormat");
  format_->hide();
  formatGroup_ = new QButtonGroup(this);
  auto* cards = new QGridLayout;
  cards->setSpacing(8);
  for (int c = 0; c < 3; ++c) cards->setColumnStretch(c, 1);
  for (int i = 0; i < static_cast<int>(kFormats.size()); ++i) {
    const auto& row = kFormats[static_cast<std::size_t>(i)];
    format_->addItem(kd::tr(row.itemText), QString::fromLatin1(row.codec));
    auto* card = named(new QToolButton(column), "formatCard");
    card->setProperty("formatIndex", i);
    card->setCheckable(true);
    card->setText(kd::tr(row.headline) + QLatin1Char('\n') + QString::fromUtf8(row.formatLine));
    // An unavailable format keeps its list entry and only has its card disabled. Dropping the row
    // would shift the indexes after it.
    const bool available = export_dialog::formatAvailable(i, encoders_);
    card->setEnabled(available);
    card->setToolTip(available || !row.disabledTip ? kd::tr(row.headline) : kd::tr(row.disabledTip));
    // Ignoring the width hint keeps the three equally stretched columns equally wide, however long
    // a translated text is.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    card->setCursor(Qt::PointingHandCursor);
    formatGroup_->addButton(card, i);
    cards->addWidget(card, i / 3, i % 3);
  }
  layout->addLayout(cards);

  layout->addWidget(sectionLabel(kd::tr("Video"), column));
  auto* video = sectionForm();
  buildVideoSection(video);
  layout->addLayout(video);

  layout->addWidget(sectionLabel(kd::tr("Audio"), column));
  auto* audio = sectionForm();
  buildAudioSection(audio);
  layout->addLayout(audio);

  buildSubtitleSection(layout);

  layout->addWidget(sectionLabel(kd::tr("Save to"), column));
  auto* save = sectionForm();
  buildSaveSection(save);
  layout->addLayout(save);
  layout->addStretch(1);
  return column;
}

void ExportDialog::buildVideoSection(QFormLayout* form) {
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(8);
  sizePreset_ = named(new QComboBox(this), "exportSizePreset");
  // Item numbers equal row numbers in kSizePresets; onSizePreset() and loadSettings() rely on
  // that.
  for (const auto& preset : kSizePresets) sizePreset_->addItem(kd::tr(preset.text));
  sizeRow->addWidget(sizePreset_, 1);
  auto makeSide = [this](const char* name) {
    auto* box = named(new QSpinBox(this), name);
    // Loaded values are clamped to this range as well, so a side of 10 becomes 16.
    box->setRange(16, 8192);
    box->setSingleStep(2);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedWidth(64);
    return box;
  };
  width_ = makeSide("exportWidth");
  height_ = makeSide("exportHeight");
  sizeRow->addWidget(width_);
  sizeRow->addWidget(new QLabel(QStringLiteral("\u00d7"), this));
  sizeRow->addWidget(height_);
  form->addRow(kd::tr("Resolution"), sizeRow);

  frameRate_ = named(new QComboBox(this), "exportFrameRate");
  // Numerator and denominator keep 30000/1001 (about 29.97) exact. loadSettings() looks for the
  // same pair of numbers, not the same value: 60/2 would not find 30/1. Its fallback is index 7,
  // which is 30/1, so a rate inserted before that entry moves the fallback.
  const QPoint rates[] = {{10, 1}, {12, 1}, {15, 1}, {24000, 1001}, {24, 1}, {25, 1},
                          {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}, {120, 1}};
  for (const QPoint& rate : rates)
    frameRate_->addItem(kd::tr("%1 fps").arg(frameRateText(FrameRate{rate.x(), rate.y()})), rate);
  frameRate_->setToolTip(kd::tr("Pictures per second. Keep the sequence's rate unless the place you upload to asks for another."));
  form->addRow(kd::tr("Frame rate"), frameRate_);

  auto* qualityRow = new QHBoxLayout;
  qualityRow->setSpacing(8);
  quality_ = named(new QComboBox(this), "exportQuality");
  // The item data are the strings settings() stores as bitrateMode. The first entry doubles as the
  // fallback, because indexByData() returns 0 for a mode it does not find.
  quality_->addItem(kd::tr("Auto (constant quality)"), QStringLiteral("auto"));
  quality_->setItemData(0, kd::tr("Keeps the picture equally good all the way through: calm scenes take little space, busy ones more. Right for most videos."), Qt::ToolTipRole);
  quality_->addItem(kd::tr("Low"), QStringLiteral("low"));
  quality_->addItem(kd::tr("Medium"), QStringLiteral("medium"));
  quality_->addItem(kd::tr("High"), QStringLiteral("high"));
  quality_->addItem(kd::tr("Custom"), QStringLiteral("custom"));
  // Tooltips are attached by row number: 4 is Custom, and 5 below is Target file size. An entry
  // inserted above them means renumbering both.
  quality_->setItemData(4, kd::tr("You set the data rate in kbps (1000 kbps = 1 Mbit/s)."), Qt::ToolTipRole);
  quality_->addItem(kd::tr("Target file size"), QStringLiteral("size"));
  quality_->setItemData(5, kd::tr("For limits such as Discord's 10 MB: Kadrelino picks the data rate so the file stays below the size."), Qt::ToolTipRole);
  quality_->setToolTip(kd::tr("How much data each second of picture may use: more gives a cleaner picture and a bigger file"));
  qualityRow->addWidget(quality_, 1);
  customBitrate_ = named(new QSpinBox(this), "exportCustomBitrate");
  customBitrate_->setRange(100, 400000);
  customBitrate_->setSingleStep(500);
  customBitrate_->setSuffix(QStringLiteral(" kbps"));
  qualityRow->addWidget(customBitrate_);
  targetSize_ = named(new QSpinBox(this), "targetSizeMB");
  targetSize_->setRange(1, 100000);
  targetSize_->setSuffix(QStringLiteral(" MB"));
  targetSize_->setToolTip(kd::tr("The whole file (picture and sound) stays below this size"));
  qualityRow->addWidget(targetSize_);
  form->addRow(kd::tr("Quality"), qualityRow);

  hardware_ = named(new QCheckBox(kd::tr("Use the graphics card to encode (NVENC / Quick Sync / AMF)"), this), "exportHardware");
  hardware_->setToolTip(kd::tr("Usually faster: the graphics card (NVIDIA: NVENC, Intel: Quick Sync, AMD: AMF) makes the video instead of the processor. Without such a card Kadrelino uses the processor by itself."));
  form->addRow(QString(), hardware_);

  transparent_ = named(new QCheckBox(kd::tr("Transparent background (ProRes 4444 or WebM)"), this), "exportTransparent");
  transparent_->setToolTip(kd::tr("Where no clip covers the picture, the video stays see-through instead of black: for a title, a logo or an animation to lay over other videos. Only the formats ProRes (MOV) and WebM can keep it; choose one of them under Format."));
  form->addRow(QString(), transparent_);

  auto* hdrRow = new QHBoxLayout;
  hdrRow->setSpacing(12);
  hdr_ = named(new QCheckBox(kd::tr("HDR: keep the highlights of HDR footage, as"), this), "exportHdr");
  hdr_->setToolTip(kd::tr("Video filmed in HDR (most newer phones do) is brighter in its highlights than a normal file can hold. With this on the file keeps them, for HDR screens and for YouTube. Titles, elements and normal footage stay as bright as they are. Needs the format H.265, AV1, WebM or ProRes; the preview in Kadrelino shows the normal picture."));
  hdrCurve_ = named(new QComboBox(this), "exportHdrCurve");
  // The flag means PQ. settings() reads the flag, while loadSettings() selects by position, 1 for
  // PQ, so order and data have to stay in step.
  hdrCurve_->addItem(QStringLiteral("HLG"), false);
  hdrCurve_->addItem(QStringLiteral("HDR10 (PQ)"), true);
  hdrCurve_->setToolTip(kd::tr("HLG is the curve phones film in. HDR10 uses the PQ curve and notes in the file what screen the video is made for (BT.2020 colours, up to 1000 nits); televisions list it as HDR10. Both are 10 bit."));
  hdrRow->addWidget(hdr_);
  hdrRow->addWidget(hdrCurve_);
  hdrRow->addStretch(1);
  form->addRow(QString(), hdrRow);
}

void ExportDialog::buildAudioSection(QFormLayout* form) {
  audioBitrate_ = named(new QComboBox(this), "exportAudioBitrate");
  // The number is stored beside the text so that settings() need not parse a translated label. A
  // rate outside this list selects the first entry: 160 would show as 96 kbps.
  for (int kbps : {96, 128, 192, 256, 320}) audioBitrate_->addItem(kd::tr("%1 kbps").arg(kbps), kbps);
  audioBitrate_->setToolTip(kd::tr("How much data each second of sound may use. 192 kbps sounds clean for music; 128 kbps is plenty for speech."));
  form->addRow(kd::tr("Bitrate"), audioBitrate_);

  auto* loudnessRow = new QHBoxLayout;
  loudnessRow->setSpacing(12);
  normalize_ = named(new QCheckBox(kd::tr("Even out to"), this), "normalizeLoudness");
  normalize_->setToolTip(kd::tr("Measures the finished mix and sets its loudness like the platforms expect (EBU R128). Quiet videos stop sounding weak; nothing is pushed into clipping."));
  loudness_ = named(new QComboBox(this), "loudnessTarget");
  loudness_->addItem(kd::tr("-14 LUFS  (YouTube, TikTok, Instagram, Spotify)"), -14.0);
  loudness_->addItem(kd::tr("-16 LUFS  (podcasts, Apple)"), -16.0);
  loudness_->addItem(kd::tr("-23 LUFS  (TV broadcast)"), -23.0);
  loudness_->setToolTip(kd::tr("LUFS measures how loud a mix sounds on average; nearer to 0 is louder. Platforms turn louder videos down to their level, so matching it keeps your mix as you made it."));
  loudnessRow->addWidget(normalize_);
  loudnessRow->addWidget(loudness_, 1);
  form->addRow(kd::tr("Loudness"), loudnessRow);
}

void ExportDialog::buildSubtitleSection(QVBoxLayout* column) {
  // Both widgets are created even without subtitle tracks, because settings() and loadSettings()
  // use them with no null check. A stored burn-in choice therefore survives loading and reading
  // back.
  burnSubtitles_ = named(new QCheckBox(kd::tr("Burn subtitles into the video"), this), "exportBurnSubtitles");
  burnSubtitles_->setToolTip(kd::tr("Draws visible subtitle tracks into the picture, exactly as in the viewer."));
  subtitleFile_ = named(new QComboBox(this), "exportSubtitleFile");
  subtitleFile_->addItem(kd::tr("None"), QStringLiteral("none"));
  subtitleFile_->addItem(kd::tr("SubRip (.srt)"), QStringLiteral("srt"));
  subtitleFile_->addItem(kd::tr("WebVTT (.vtt)"), QStringLiteral("vtt"));
  subtitleFile_->setToolTip(kd::tr("Writes the first visible subtitle track next to the video, timed to the export range."));
  if (mainSequence().subtitleTracks.empty()) {
    // These children of the dialog are in no layout here, so unless hidden they would appear in
    // its top left corner over other widgets.
    burnSubtitles_->hide();
    subtitleFile_->hide();
    return;
  }
  column->addWidget(sectionLabel(kd::tr("Subtitles"), content_ ? content_ : this));
  auto* form = sectionForm();
  form->addRow(QString(), burnSubtitles_);
  form->addRow(kd::tr("Subtitle file"), subtitleFile_);
  column->addLayout(form);
}

void ExportDialog::buildSaveSection(QFormLayout* form) {
  auto* rangeRow = new QHBoxLayout;
  rangeRow->setSpacing(18);
  // Radio buttons with the same parent exclude each other without a group. Neither is checked
  // here; loadSettings() picks one.
  entireSequence_ = named(new QRadioButton(kd::tr("Entire sequence"), this), "exportEntire");
  inToOut_ = named(new QRadioButton(kd::tr("In to Out"), this), "exportInOut");
  rangeRow->addWidget(entireSequence_);
  rangeRow->addWidget(inToOut_);
  rangeRow->addStretch(1);
  form->addRow(kd::tr("Range"), rangeRow);

  auto* fileRow = new QHBoxLayout;
  fileRow->setSpacing(8);
  path_ = named(new QLineEdit(this), "exportPath");
  fileRow->addWidget(path_, 1);
  auto* browseButton = named(new QPushButton(kd::tr("Browse..."), this), "exportBrowse");
  // Keeps Enter from pressing this button and opening the file chooser.
  browseButton->setAutoDefault(false);
  connect(browseButton, &QPushButton::clicked, this, &ExportDialog::browse);
  fileRow->addWidget(browseButton);
  form->addRow(kd::tr("File"), fileRow);
}

// Runs once, after the first load. A later load through applyTarget() does fire these handlers;
// loading_ keeps updateSummary() quiet then, and loadSettings() sets its fields in an order that
// overrides what the handlers change.
void ExportDialog::connectWidgets() {
  // idClicked comes from a click and not from setChecked(), so the card that the list checks in
  // return does not start another round.
  connect(formatGroup_, &QButtonGroup::idClicked, format_, &QComboBox::setCurrentIndex);
  connect(format_, &QComboBox::currentIndexChanged, this, &ExportDialog::onFormatChanged);
  // activated reports only choices made by the user. An index set in code, such as Custom after
  // typing a width, does not come back as a request to apply a preset.
  connect(sizePreset_, &QComboBox::activated, this, &ExportDialog::onSizePreset);
  for (QSpinBox* box : {width_, height_, customBitrate_, targetSize_}) {
    connect(box, &QSpinBox::valueChanged, this, [this, box]() {
      // A side edited by hand may no longer match the named preset, so the list jumps to Custom.
      // onSizePreset() blocks the two boxes' signals to avoid this line.
      if (box == width_ || box == height_) sizePreset_->setCurrentIndex(export_dialog::kCustomPreset);
      updateSummary();
    });
  }
  for (QComboBox* list : {frameRate_, quality_, audioBitrate_, subtitleFile_, hdrCurve_})
    connect(list, &QComboBox::currentIndexChanged, this, &ExportDialog::updateSummary);
  // entireSequence_ stands for both range buttons: it toggles whenever inToOut_ does, so
  // connecting both would run the update twice per switch.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{entireSequence_, hardware_, transparent_, hdr_, normalize_})
    connect(box, &QAbstractButton::toggled, this, &ExportDialog::updateSummary);
  connect(path_, &QLineEdit::textChanged, this, &ExportDialog::updateSummary);
}

void ExportDialog::setPreviewImage(const QImage& frame) {
  const double ratio = devicePixelRatioF();
  const QSize logical = preview_->size();
  // The canvas is in device pixels: at a ratio of 1.5 the 336 x 189 label gets 504 x 284, with
  // 283.5 rounded up. Once the ratio is set on the pixmap, painting uses the label's logical
  // coordinates.
  QPixmap pixmap(QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents. The corners outside the rounded clip keep this
  // transparency.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRectF area(QPointF(0, 0), QSizeF(logical));
  QPainterPath clip;
  clip.addRoundedRect(area, 8, 8);
  painter.setClipPath(clip);
  painter.fillRect(area, theme()[ThemeRole::base]);
  if (frame.isNull()) {
    // Whole-number division: the side is 189 / 2 = 94, placed at x = (336 - 94) / 2 = 121 and y =
    // 95 / 2 = 47.
    const int side = logical.height() / 2;
    const QRectF square((logical.width() - side) / 2, (logical.height() - side) / 2, side, side);
    const QPixmap logo = logoPixmap(qRound(side * 2 * ratio), true, 0.0);
    painter.drawPixmap(square, logo, QRectF(logo.rect()));
  } else {
    // Fits the whole frame without cropping and also enlarges small ones. An upright 1080 x 1920
    // frame becomes 106 x 189 and starts at x = (336 - 106) / 2.0 = 115, with the base colour left
    // as bars beside it.
    const QSize fitted = frame.size().scaled(logical, Qt::KeepAspectRatio);
    const QRectF target((logical.width() - fitted.width()) / 2.0, (logical.height() - fitted.height()) / 2.0,
                        fitted.width(), fitted.height());
    painter.drawImage(target, frame);
  }
  // The pixmap must have no active painter when the label takes its copy.
  painter.end();
  preview_->setPixmap(pixmap);
}

void ExportDialog::sizeWindow() {
  // Style sheets take effect when a widget is polished, which normally waits for the first show.
  // Size hints taken earlier could be measured with the wrong fonts and margins.
  ensurePolished();
  // The style sheet and the loaded texts change the columns' widths, so the scroll area's floor is
  // measured again before the window takes its width from it.
  content_->ensurePolished();
  scroll_->setMinimumWidth(content_->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width() +
                           2 * scroll_->frameWidth());
  const int width = std::max(sizeHint().width(), minimumSizeHint().width());
  // A scroll area caps its own size hint, so its share is swapped for the content's full height.
  // With hints of 700 for the dialog, 400 for the scroll area and 900 for the content, the window
  // asks for 1200.
  int height = sizeHint().height() - scroll_->sizeHint().height() + content_->sizeHint().height();
  QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  // The title bar comes off as well, because resize() does not count the window frame. With 1040
  // available and a 30 pixel title bar the height stops at 1010, and the columns scroll.
  if (screen) height = std::min(height, screen->availableGeometry().height() - style()->pixelMetric(QStyle::PM_TitleBarHeight));
  resize(width, height);
}

}  // namespace kd

#include "moc_export_dialog.cpp"
