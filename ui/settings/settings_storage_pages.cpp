// The Storage and Performance pages of the settings dialog.

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "ui/settings/settings_dialog.h"

namespace kd {
namespace {

// The range must be set before the value: a new QSpinBox accepts 0 to 99, so a delay of 250 ms
// would be cut to 99 if setValue() ran first. Values outside low and high are pulled to the nearer
// end.
QSpinBox* numberEditor(int low, int high, const QString& suffix, int value, QWidget* parent) {
  auto* editor = new QSpinBox(parent);
  editor->setRange(low, high);
  editor->setSuffix(suffix);
  editor->setValue(value);
  editor->setFixedWidth(96);
  return editor;
}

}  // namespace

// Measures the cache again and updates its label and button together. The size hook runs directly
// in this call, so a slow one holds up the window. An id that no cache has changes nothing.
void SettingsDialog::refreshStorageRow(const QString& id) {
  for (const CacheKind& row : options_.cacheKinds) {
    if (row.folder != id) continue;
    // A cache without a size hook counts as 0 bytes and so reads "empty".
    const qint64 size = row.size ? row.size() : 0;
    // A row whose label is not built yet is skipped. Sizes use binary units with two decimals in
    // the user's number format: 1536 bytes give "1.50 KiB" in an English locale.
    if (QLabel* label = storageSizes_.value(id))
      label->setText(size < 1 ? kd::tr("empty") : QLocale().formattedDataSize(size, 2, QLocale::DataSizeIecFormat));
    // The button needs both something to delete and a hook that deletes it; after a complete
    // clearing it therefore turns itself off.
    if (QPushButton* button = storageButtons_.value(id)) button->setEnabled(size >= 1 && bool(row.clear));
  }
}

// The size is measured again after the hook instead of being assumed to be zero, so files that
// could not be deleted still show up in the row.
void SettingsDialog::emptyStorageRow(const QString& id) {
  for (const CacheKind& row : options_.cacheKinds)
    if (row.folder == id && row.clear) row.clear();
  refreshStorageRow(id);
}

// Each cache takes three grid rows: title, size and button in the first, the note under title and
// size in the second, an 8 pixel gap in the third. Caches thus begin at rows 0, 3, 6 and so on.
QWidget* SettingsDialog::buildStoragePage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);
  auto* holder = new QWidget(page);
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(3);
  grid->setColumnStretch(0, 1);
  int row = 0;
  for (const CacheKind& cache : options_.cacheKinds) {
    auto* title = new QLabel(cache.title, holder);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    grid->addWidget(title, row, 0);
    auto* size = new QLabel(holder);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setMinimumWidth(84);
    // The label and the button are entered under the cache's id before refreshStorageRow() is
    // called below, because that method finds them only through these maps.
    storageSizes_.insert(cache.folder, size);
    grid->addWidget(size, row, 1);
    auto* empty = new QPushButton(kd::tr("Empty"), holder);
    storageButtons_.insert(cache.folder, empty);
    // A copy for the click handler, which runs long after this loop variable has gone.
    const QString id = cache.folder;
    connect(empty, &QPushButton::clicked, this, [this, id] { emptyStorageRow(id); });
    grid->addWidget(empty, row, 2);
    grid->addWidget(settingsNote(cache.description, holder), row + 1, 0, 1, 2);
    grid->setRowMinimumHeight(row + 2, 8);
    row += 3;
    refreshStorageRow(id);
  }
  // Whole gigabytes from 1 to 200; a stored limit of 500 would appear as 200. Kept in a member so
  // that the value can be read later.
  renderLimit_ = numberEditor(1, 200, kd::tr(" GB"), renderCacheGbSetting(), page);
  auto* limit = new QFormLayout;
  limit->setHorizontalSpacing(14);
  limit->addRow(kd::tr("Render files may take up to"), renderLimit_);

  layout->addWidget(settingsHeading(kd::tr("What Kadrelino keeps on the disk"), page));
  layout->addWidget(settingsNote(kd::tr("All of this is made again when it is needed. Your projects and your media are "
                                        "never touched."),
                                 page));
  layout->addSpacing(4);
  layout->addWidget(holder);
  layout->addLayout(limit);
  layout->addWidget(settingsNote(kd::tr("When the files of \"Render Preview\" take more, the oldest are deleted."), page));
  layout->addStretch(1);
  return page;
}

// Mixes two kinds of control: the switches in the table are bound to action ids, while the sound
// delay and the export switch are filled from settings and kept in members.
QWidget* SettingsDialog::buildPerformancePage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);
  auto* diagnostics = new QPushButton(kd::tr("Diagnostics..."), page);
  diagnostics->setObjectName(QStringLiteral("settingsDiagnostics"));
  // Without the hook the button stays visible but disabled.
  diagnostics->setEnabled(bool(options_.openDiagnostics));
  connect(diagnostics, &QPushButton::clicked, this, [this] {
    if (options_.openDiagnostics) options_.openDiagnostics();
  });

  layout->addWidget(settingsHeading(kd::tr("Preview"), page));
  struct Switch {
    const char* id;
    const char* text;
    const char* note;
  };
  // The texts are plain literals, translated only in the loop below when the page is built. The
  // ids name window actions and must match them exactly; they are not translated.
  const Switch switches[] = {
      {"play.useProxies", "Use proxies for the preview",
       "Plays smaller copies of large files where they exist. The export always uses the originals."},
      {"play.hardwareDecoding", "Decode the preview on the graphics card",
       "Off is faster on most PCs. It can help weak laptops with 4K HEVC video."},
      {"timeline.autoRender", "Render heavy parts by itself",
       "A few seconds after you stop editing, parts with many effects are rendered so that they play smoothly."},
      {"view.effectPreview", "Show an effect in the viewer when its card is clicked",
       "A click in the Effects library plays the effect on your clip before you add it."},
  };
  for (const Switch& entry : switches)
    layout->addWidget(settingsNoteUnder(actionSwitch(QLatin1String(entry.id), kd::tr(entry.text), page),
                                        kd::tr(entry.note), page));

  // The arrows move in steps of 10 ms, but any whole number from 0 to 500 can be typed, such as
  // 185.
  soundDelay_ = numberEditor(0, 500, kd::tr(" ms"), soundDelayMsSetting(), page);
  soundDelay_->setObjectName(QStringLiteral("settingsSoundDelay"));
  soundDelay_->setSingleStep(10);
  auto* delay = new QFormLayout;
  delay->setHorizontalSpacing(14);
  delay->addRow(kd::tr("Sound comes later by"), soundDelay_);
  layout->addLayout(delay);
  layout->addWidget(settingsNote(kd::tr("Bluetooth and wireless headphones play the sound later than Kadrelino hands it "
                                        "over, often by 100 to 250 ms. Set how much, and the preview's picture waits for "
                                        "the sound. The export is not affected."),
                                 page));

  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("Export"), page));
  // The check mark shows the stored setting at the time the page is built; toggling it has no
  // handler here.
  gpuConversion_ = new QCheckBox(kd::tr("Prepare full-quality pictures on the graphics card"), page);
  gpuConversion_->setObjectName(QStringLiteral("settingsGpuConversion"));
  gpuConversion_->setChecked(gpuConversionSetting());
  layout->addWidget(settingsNoteUnder(gpuConversion_,
                                      kd::tr("Leaves the processor free for effects when a video keeps its size. Turn it "
                                             "off if exported pictures look wrong."),
                                      page));
  // The status is a text handed over when the dialog was made, so it does not change while the
  // dialog is open. Heading and gap are left out along with it.
  if (!options_.previewStatus.isEmpty()) {
    layout->addSpacing(10);
    layout->addWidget(settingsHeading(kd::tr("Right now"), page));
    layout->addWidget(settingsNote(options_.previewStatus, page));
  }
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("This PC"), page));
  layout->addWidget(settingsNote(kd::tr("Which graphics cards, decoders and encoders Kadrelino found."), page));
  layout->addWidget(diagnostics, 0, Qt::AlignLeft);
  // Takes the spare height, so the rows stay together at the top of the page.
  layout->addStretch(1);
  return page;
}

}  // namespace kd
