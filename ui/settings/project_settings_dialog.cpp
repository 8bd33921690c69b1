/*
 * Holds the aspect presets, the texts that describe a format, the one edit that changes a
 * project's size and frame rate, and the dialog for choosing them. In the dialog the two combo
 * boxes carry the real choice: their items store numbers in a QSize, which for a frame rate means
 * numerator as width and denominator as height. Clicking an aspect card refills the resolution
 * box, a new choice rewrites the summary line, and Apply reads both boxes and calls
 * changeProjectFormat. Until then the document is untouched.
 */
#include "ui/settings/project_settings_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numeric>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/frame_rate_change.h"
#include "model/time_base.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

struct ResolutionClass {
  int shortSide;
  const char* name;
};

// The order matters: fillResolutions falls back to index 1, the 1080 entry, when no short side
// matches.
constexpr ResolutionClass kResolutions[] = {
    {720, "HD 720p"}, {1080, "Full HD 1080p"}, {1440, "QHD 1440p"}, {2160, "4K UHD 2160p"}};

// The label is kept untranslated and goes through kd::tr when the combo box item is made.
struct RateChoice {
  FrameRate rate;
  const char* label;
};

const std::vector<RateChoice>& rateChoices() {
  static const std::vector<RateChoice> choices = {
      {{24000, 1001}, "23.976 fps (film, NTSC)"}, {{24, 1}, "24 fps (film)"},
      {{25, 1}, "25 fps (PAL)"},                  {{30000, 1001}, "29.97 fps (NTSC)"},
      {{30, 1}, "30 fps (web, phones)"},          {{50, 1}, "50 fps (PAL smooth)"},
      {{60000, 1001}, "59.94 fps (NTSC smooth)"}, {{60, 1}, "60 fps (smooth, games)"}};
  return choices;
}

// The tolerance lets near misses count: 1366 x 768 is 1.7786 against 1.7778 for 16:9 and matches.
// Testing the height first avoids a division by zero.
bool matchesPreset(const AspectPreset& preset, int width, int height) {
  return height > 0 && std::abs(double(preset.widthUnits) / preset.heightUnits - double(width) / height) < 0.01;
}

// The card's picture of the preset: its proportions as a frame with a play mark, 64 x 44 at ratio 2.
QIcon cardIcon(const AspectPreset& preset) {
  constexpr qreal kRatio = 2.0;
  const QSizeF box(64, 44);
  // The pixmap is really 128 x 88 pixels; with the device ratio set, the painter below still works
  // in 64 x 44 units and the card stays sharp on dense screens.
  QPixmap pixmap((box * kRatio).toSize());
  pixmap.setDevicePixelRatio(kRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fits the preset's shape into 56 x 36, leaving a margin of at least 4 on each side: 16:9
  // becomes 56 x 31.5 and 9:16 becomes 20.25 x 36.
  const QSizeF frame = QSizeF(preset.widthUnits, preset.heightUnits).scaled(QSizeF(56, 36), Qt::KeepAspectRatio);
  const QRectF rect(QPointF((box.width() - frame.width()) / 2, (box.height() - frame.height()) / 2), frame);
  QColor fill = theme()[AccentColor];
  fill.setAlpha(40);
  painter.setPen(QPen(theme()[TextColor], 1.6));
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, 3, 3);
  const QPointF centre = rect.center();
  // Sized by the shorter side, so the play mark fits inside narrow and wide frames alike.
  const qreal s = 0.22 * std::min(rect.width(), rect.height());
  const QPointF play[] = {centre + QPointF(-0.6 * s, -s), centre + QPointF(s, 0), centre + QPointF(-0.6 * s, s)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme()[TextColor]);
  painter.drawPolygon(play, 3);
  // Painting has to end before the pixmap is shared with the icon.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// The short side is returned as given; the long side is computed and rounded to an even number of
// at least 2. For 1080, 16:9 gives 1920 x 1080 and 4:5 gives 1080 x 1350. A square takes the
// second return.
QSize AspectPreset::sizeFor(int shortSide) const {
  auto longSide = [shortSide](int longUnits, int shortUnits) {
    const int side = 2 * int(std::lround(double(shortSide) * longUnits / shortUnits / 2.0));
    return side > 0 ? side : 2;
  };
  if (widthUnits < heightUnits) return {shortSide, longSide(heightUnits, widthUnits)};
  return {longSide(widthUnits, heightUnits), shortSide};
}

// A preset's position in this list is also its card's button id and the index fillResolutions
// receives, so all three must stay in step. Ratios have to lie further apart than the matching
// tolerance, because lookups may stop at the first hit.
const std::vector<AspectPreset>& aspectPresets() {
  static const std::vector<AspectPreset> presets = {{"16:9", "Landscape\nYouTube, TV", 16, 9},
                                                    {"9:16", "Vertical\nTikTok, Reels, Shorts", 9, 16},
                                                    {"1:1", "Square\nInstagram", 1, 1},
                                                    {"4:5", "Portrait\nInstagram feed", 4, 5},
                                                    {"21:9", "Cinema\nWidescreen", 21, 9}};
  return presets;
}

QString aspectName(int width, int height) {
  for (const AspectPreset& preset : aspectPresets())
    if (matchesPreset(preset, width, height)) return QString::fromLatin1(preset.ratio);
  // No preset fits, so the ratio is reduced: 1440 x 1080 has the divisor 360 and gives "4:3".
  // Raising both sides to at least 1 keeps the divisor from being zero.
  const int divisor = std::gcd(std::max(width, 1), std::max(height, 1));
  return QStringLiteral("%1:%2").arg(width / divisor).arg(height / divisor);
}

// Whole rates print without decimals; others get two, with the decimal sign of the user's locale,
// so 30000/1001 reads 29.97 where a point is used. The lower bound of 1 guards against a zero
// denominator.
QString fpsLabel(const FrameRate& rate) {
  if (rate.den == 1) return kd::tr("%1 fps").arg(rate.num);
  return kd::tr("%1 fps").arg(QLocale().toString(double(rate.num) / std::max(1, rate.den), 'f', 2));
}

QString formatSummary(int width, int height, const FrameRate& rate) {
  return QStringLiteral("%1  \u00b7  %2 x %3  \u00b7  %4").arg(aspectName(width, height)).arg(width).arg(height).arg(fpsLabel(rate));
}

// An empty size or an unusable rate is turned away before the document is touched. The edit itself
// returns false when size and rate are both the same already, and otherwise sets the size first
// and then converts the rate. The export settings go along through exportFollowingFormat.
bool changeProjectFormat(ProjectDocument* document, QSize size, const FrameRate& rate) {
  if (size.width() <= 0 || size.height() <= 0 || !rate.isUsable()) return false;
  const auto change = [size, rate](Sequence& sequence) {
    const bool rateUnchanged = sameRate(sequence.frameRate, rate);
    if (sequence.width == size.width() && sequence.height == size.height() && rateUnchanged) return false;
    sequence.setPictureSize(size.width(), size.height());
    // The conversion refuses a sequence whose own rate is unusable; it then takes the new rate as is.
    if (!rateUnchanged && !changeFrameRate(sequence, rate)) sequence.frameRate = rate;
    return true;
  };
  return document->editFollowedByExport(kd::tr("Change Project Format"), change, exportFollowingFormat);
}

// Export settings follow the project only while they look untouched: no output path yet, or a size
// still equal to the old project's. The rate follows only inside that case, and only if it
// equalled the old rate. When a 1920 x 1080 project turns 1080 x 1920, an export of 1920 x 1080
// turns with it, while one of 1280 x 720 with a path stays as it is.
ExportSettings exportFollowingFormat(const Sequence& before, const Sequence& after, ExportSettings settings) {
  if (settings.outputPath.isEmpty() || (settings.width == before.width && settings.height == before.height)) {
    settings.width = after.width;
    settings.height = after.height;
    if (sameRate(settings.frameRate, before.frameRate)) settings.frameRate = after.frameRate;
  }
  return settings;
}

ProjectSettingsDialog::ProjectSettingsDialog(ProjectDocument* document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setWindowTitle(kd::tr("Project Settings"));
  setObjectName(QStringLiteral("projectSettingsDialog"));
  const Sequence& sequence = document_->sequence();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);
  auto* heading = new QLabel(kd::tr("Project format"), this);
  heading->setObjectName(QStringLiteral("exportHeading"));
  layout->addWidget(heading);
  auto* intro =
      new QLabel(kd::tr("Pick where the video will be shown. You can change this later; clips keep their place."), this);
  intro->setProperty("role", QStringLiteral("muted"));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  const int matching = addAspectCards(layout, sequence);
  addFormatFields(layout, sequence);

  auto* note = new QLabel(kd::tr("Changing the frame rate converts the whole edit: every clip, keyframe and "
                                 "transition keeps its timing. Tip: film games and fast action at 60 fps."),
                          this);
  note->setProperty("role", QStringLiteral("muted"));
  note->setWordWrap(true);
  // An edit without clips and markers has nothing to convert, so the warning would only distract.
  note->setVisible(sequence.clipCount() > 0 || !sequence.markers.empty());
  layout->addWidget(note);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("exportTileValue"));
  layout->addWidget(summary_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(kd::tr("Apply"));
  ok->setProperty("primary", true);
  layout->addWidget(buttons);
  // The accepted signal goes to apply, not straight to accept: apply makes the edit and then
  // closes the dialog itself.
  connect(buttons, &QDialogButtonBox::accepted, this, &ProjectSettingsDialog::apply);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(cards_, &QButtonGroup::idClicked, this, &ProjectSettingsDialog::fillResolutions);
  connect(resolution_, &QComboBox::currentIndexChanged, this, &ProjectSettingsDialog::refreshSummary);
  connect(frameRate_, &QComboBox::currentIndexChanged, this, &ProjectSettingsDialog::refreshSummary);

  // This has to come after all widgets exist, because selecting a format can run refreshSummary,
  // which reads both combo boxes and writes summary_.
  selectCurrentFormat(matching, sequence);
  refreshSummary();
}

ProjectSettingsDialog::~ProjectSettingsDialog() = default;

// One card per aspect preset; the index of the card the sequence's size matches, else -1.
int ProjectSettingsDialog::addAspectCards(QVBoxLayout* layout, const Sequence& sequence) {
  auto* cardRow = new QHBoxLayout;
  cardRow->setSpacing(8);
  cards_ = new QButtonGroup(this);
  // In an exclusive group a click on the checked card does not uncheck it. The group can still
  // start with no card checked, when the sequence's size fits none of the presets.
  cards_->setExclusive(true);
  int matching = -1;
  for (int index = 0; index < int(aspectPresets().size()); ++index) {
    const AspectPreset& preset = aspectPresets()[size_t(index)];
    auto* card = new QToolButton(this);
    card->setObjectName(QStringLiteral("aspectCard"));
    card->setText(kd::tr("%1\n%2").arg(QString::fromLatin1(preset.ratio), kd::tr(preset.label)));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setIcon(cardIcon(preset));
    card->setIconSize(QSize(64, 44));
    card->setCheckable(true);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumWidth(136);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The preset's index becomes the button id, which idClicked later passes to fillResolutions.
    cards_->addButton(card, index);
    cardRow->addWidget(card);
    if (matchesPreset(preset, sequence.width, sequence.height)) matching = index;
  }
  layout->addLayout(cardRow);
  return matching;
}

// Resolution and frame rate, the sequence's own rate added when it is none of the usual ones.
void ProjectSettingsDialog::addFormatFields(QVBoxLayout* layout, const Sequence& sequence) {
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  resolution_ = new QComboBox(this);
  resolution_->setObjectName(QStringLiteral("projectResolution"));
  frameRate_ = new QComboBox(this);
  frameRate_->setObjectName(QStringLiteral("projectFrameRate"));
  form->addRow(kd::tr("Resolution"), resolution_);
  form->addRow(kd::tr("Frame rate"), frameRate_);
  layout->addLayout(form);
  int rateIndex = -1;
  for (const RateChoice& choice : rateChoices()) {
    if (choice.rate == sequence.frameRate) rateIndex = frameRate_->count();
    frameRate_->addItem(kd::tr(choice.label), QSize(choice.rate.num, choice.rate.den));
  }
  // Without an item of its own, an unusual rate would show as some other one, and pressing Apply
  // would convert the edit unasked.
  if (rateIndex < 0) {
    rateIndex = frameRate_->count();
    frameRate_->addItem(kd::tr("%1 fps").arg(frameRateLabel(sequence.frameRate)),
                        QSize(sequence.frameRate.num, sequence.frameRate.den));
  }
  frameRate_->setCurrentIndex(rateIndex);
}

// Makes the dialog open on the sequence's exact size. 1920 x 1080 matches a card and is found in
// its list; 1600 x 900 matches the 16:9 card but no entry, so a "Current" item is added and
// selected.
void ProjectSettingsDialog::selectCurrentFormat(int matching, const Sequence& sequence) {
  const QSize current(sequence.width, sequence.height);
  const QString currentText = kd::tr("Current (%1 x %2)").arg(sequence.width).arg(sequence.height);
  if (matching >= 0) {
    cards_->button(matching)->setChecked(true);
    // Called directly because setChecked does not emit idClicked, which comes only from a click.
    fillResolutions(matching);
    const int exact = resolution_->findData(current);
    if (exact >= 0) {
      resolution_->setCurrentIndex(exact);
    } else {
      resolution_->addItem(currentText, current);
      resolution_->setCurrentIndex(resolution_->count() - 1);
    }
  } else {
    // No card is checked and the current size is the only item, so Apply keeps the size unless a
    // card is clicked first.
    resolution_->addItem(currentText, current);
  }
}

// Switching the shape keeps the resolution class by its short side: from 3840 x 2160, the 9:16
// card selects 2160 x 3840. A short side outside the list, such as 900, or an empty box on the
// first call selects 1080.
void ProjectSettingsDialog::fillResolutions(int presetIndex) {
  if (presetIndex < 0 || presetIndex >= int(aspectPresets().size())) return;
  const AspectPreset& preset = aspectPresets()[size_t(presetIndex)];
  // Has to be read before clear() below, which drops the item and its data.
  const QSize previous = resolution_->currentData().toSize();
  const int previousShort = previous.isValid() ? std::min(previous.width(), previous.height()) : 0;
  // Clearing and refilling would otherwise emit currentIndexChanged halfway, with the summary
  // rewritten from an empty or provisional choice. The single refreshSummary at the end makes up
  // for the blocked signals.
  resolution_->blockSignals(true);
  resolution_->clear();
  int chosen = 1;
  for (int index = 0; index < int(std::size(kResolutions)); ++index) {
    const QSize size = preset.sizeFor(kResolutions[index].shortSide);
    resolution_->addItem(kd::tr("%1  (%2 x %3)").arg(QString::fromLatin1(kResolutions[index].name)).arg(size.width()).arg(size.height()),
                         size);
    if (kResolutions[index].shortSide == previousShort) chosen = index;
  }
  resolution_->setCurrentIndex(chosen);
  resolution_->blockSignals(false);
  refreshSummary();
}

void ProjectSettingsDialog::refreshSummary() {
  const QSize size = resolution_->currentData().toSize();
  const QSize rate = frameRate_->currentData().toSize();
  summary_->setText(formatSummary(size.width(), size.height(), FrameRate{rate.width(), rate.height()}));
}

// Missing item data yields a size of -1 x -1, which the test keeps away from the document. The
// dialog closes in any case, also when the chosen format equals the present one and nothing
// changes.
void ProjectSettingsDialog::apply() {
  const QSize size = resolution_->currentData().toSize();
  const QSize rate = frameRate_->currentData().toSize();
  if (size.width() > 0 && size.height() > 0 && rate.width() > 0 && rate.height() > 0)
    (void)changeProjectFormat(document_, size, FrameRate{rate.width(), rate.height()});
  accept();
}

}  // namespace kd

#include "moc_project_settings_dialog.cpp"
