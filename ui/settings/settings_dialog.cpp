/*
 * Builds the settings window and, on OK, writes back what its widgets hold. The constructor has a
 * builder make each page, then addPage wraps it in a title, a description and a scroll area on the
 * stacked widget, and a navigation button gets an id equal to the page's stack index. The member
 * widgets are the only store for edits until apply reads them and hands them to QSettings, the
 * setting functions or the opener's hooks in options_. Those hooks may be unset, so each is tested
 * before it is called. The label and layout helpers give the pages a common look and are used by
 * the AI page too.
 */
#include "ui/settings/settings_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "media/media_input.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

const QString kSplashKey = QStringLiteral("ui/showSplash");
const QString kAutosaveKey = QStringLiteral("autosave/minutes");

// role is used directly as an index into the palette, so it must be one of the ThemeRole values.
QColor themeColor(int role) { return theme()[size_t(role)]; }

}  // namespace

QLabel* settingsHeading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %1; }")
                           .arg(themeColor(ThemeRole::text).name()));
  return label;
}

// Sets no colour itself: the "role" property is there for a style sheet selector to match. The
// text may be empty at first for labels that are filled later, such as the AI page's hints.
QLabel* settingsNote(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setProperty("role", QStringLiteral("muted"));
  return label;
}

QVBoxLayout* settingsPageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 4, 12, 8);
  layout->setSpacing(10);
  return layout;
}

// Takes widget out of its former parent, so the caller must place the returned holder and not the
// widget.
QWidget* settingsNoteUnder(QWidget* widget, const QString& note, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  widget->setParent(holder);
  layout->addWidget(widget);
  QLabel* text = settingsNote(note, holder);
  text->setContentsMargins(22, 0, 0, 0);
  layout->addWidget(text);
  return holder;
}

SettingsNavButton::~SettingsNavButton() = default;

// paintEvent reads underMouse(), so entering and leaving must each ask for a repaint, or the hover
// fill would appear or vanish late.
void SettingsNavButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void SettingsNavButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

// All positions follow from frame, which leaves 2 px free above and below. For the 184 x 38 button
// of the dialog, frame runs from y 2 to 36, the 8 px marker from x 12 to 20 and y 15 to 23, and
// the text from x 32 to 176.
void SettingsNavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(0, 2, width(), height() - 4);
  const bool checked = isChecked();
  if (checked || underMouse()) {
    painter.setPen(Qt::NoPen);
    // The checked fill wins over the hover fill, which is white at an alpha of 10 out of 255, a
    // faint lightening of whatever lies behind.
    painter.setBrush(checked ? themeColor(ThemeRole::raised) : QColor(255, 255, 255, 10));
    painter.drawRoundedRect(frame, 7, 7);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(checked ? QColor(0xff, 0xc8, 0x4a) : themeColor(ThemeRole::lineStrong));
  painter.drawRect(QRectF(frame.left() + 12, frame.top() + frame.height() / 2 - 4, 8, 8));
  QFont label = font();
  label.setWeight(checked ? QFont::DemiBold : QFont::Normal);
  painter.setFont(label);
  painter.setPen(themeColor(checked ? ThemeRole::text : ThemeRole::textMuted));
  painter.drawText(frame.adjusted(32, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  if (hasFocus()) {
    painter.setPen(QPen(themeColor(ThemeRole::accent), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on the outline, so half a pixel of inset puts the line on whole pixels
    // and keeps it inside the frame.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  }
}

SettingsDialog::SettingsDialog(const Options& options, QWidget* parent) : QDialog(parent), options_(options) {
  setWindowTitle(kd::tr("Settings"));
  setObjectName(QStringLiteral("settingsDialog"));
  setMinimumSize(820, 620);

  navigation_ = new QButtonGroup(this);
  navigation_->setExclusive(true);
  stack_ = new QStackedWidget(this);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);

  struct PageText {
    const char* title;
    const char* description;
  };
  // Runs parallel to built below: entry n names page n, so both lists must change together, along
  // with the loop's count of 6. The texts are English sources and are translated when the page is
  // added.
  const PageText texts[] = {
      {"General", "Language, saving, and what Kadrelino does when it starts."},
      {"Folders", "Where your projects, videos, pictures and recordings go."},
      {"Editing", "How long new photos, titles and transitions are, and how the timeline behaves."},
      {"Storage", "What Kadrelino keeps on the disk, and how to free the space."},
      {"Performance", "How smoothly the preview plays and how fast the export runs on this PC."},
      {"AI", "The chat in Kadrelino and the connection for AI programs."},
  };
  // The last slot is null when aiEnvSet() is false, and the loop then adds neither page nor button
  // for it.
  QWidget* built[] = {buildGeneralPage(), buildFoldersPage(), buildEditingPage(), buildStoragePage(),
                      buildPerformancePage(), aiEnvSet() ? buildAiPage() : nullptr};
  for (int index = 0; index < 6; ++index) {
    if (!built[index]) continue;
    addPage(kd::tr(texts[index].title), kd::tr(texts[index].description), built[index]);
    auto* button = new SettingsNavButton(this);
    button->setText(kd::tr(texts[index].title));
    button->setAccessibleName(button->text());
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(184, 38);
    button->setObjectName(QStringLiteral("settingsNav%1").arg(index));
    // The id is the loop index, while the stack numbers pages in the order they are added. The two
    // agree only because the slot that can be null is the last: with slot 2 left out, page 3 would
    // sit at stack index 2 and its button would open the wrong page.
    navigation_->addButton(button, index);
    column->addWidget(button);
  }
  column->addStretch(1);
  // Checking a button in code does not send idClicked; the stack already shows its first page, so
  // nothing more is needed.
  navigation_->button(0)->setChecked(true);
  connect(navigation_, &QButtonGroup::idClicked, stack_, &QStackedWidget::setCurrentIndex);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(kd::tr("OK"));
  ok->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  // accept() hides the dialog and sets the result, but exec() returns only after this handler is
  // done, so the widgets that apply() reads still exist.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    accept();
    apply();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 20, 22, 16);
  layout->setSpacing(14);
  auto* row = new QHBoxLayout;
  row->setSpacing(26);
  row->addLayout(column);
  row->addWidget(stack_, 1);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
}

SettingsDialog::~SettingsDialog() = default;

// The new page's stack index is the value of pages_ before the increment. Title and description
// lie outside the scroll area and stay in view while the page scrolls.
void SettingsDialog::addPage(const QString& title, const QString& description, QWidget* page) {
  auto* container = new QWidget(stack_);
  auto* layout = new QVBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* heading = new QLabel(title, container);
  heading->setObjectName(QStringLiteral("settingsPageTitle"));
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(themeColor(ThemeRole::text).name()));
  layout->addWidget(heading);
  auto* text = new QLabel(description, container);
  text->setWordWrap(true);
  text->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(text);
  layout->addSpacing(8);
  auto* scroll = new QScrollArea(container);
  // The page takes the width of the view, so its notes wrap to fit; with the horizontal bar off,
  // wider content could not be scrolled to.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // The scroll area becomes the owner of page.
  scroll->setWidget(page);
  layout->addWidget(scroll, 1);
  stack_->addWidget(container);
  ++pages_;
}

void SettingsDialog::showPage(int index) {
  if (index < 0 || index >= pages_) return;
  stack_->setCurrentIndex(index);
  // The button is checked separately because changing the stack does not affect the navigation
  // column.
  if (QAbstractButton* button = navigation_->button(index)) button->setChecked(true);
}

int SettingsDialog::currentPage() const { return stack_->currentIndex(); }

int SettingsDialog::pageCount() const { return pages_; }

// Mirrors a checkable command found by id. When the opener has no such action, the box is
// unchecked and disabled, but it is still registered, and applyActionSwitches passes over it.
QCheckBox* SettingsDialog::actionSwitch(const QString& id, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  QAction* action = options_.findAction ? options_.findAction(id) : nullptr;
  box->setChecked(action && action->isChecked());
  box->setEnabled(action != nullptr);
  actionSwitches_.insert(id, box);
  return box;
}

// Looks the actions up again by id, so no action pointer is kept while the dialog is open. An
// action is triggered only when it differs from its box: on and ticked does nothing, on and
// unticked triggers once and turns it off. Triggering regardless would flip settings the user left
// alone.
void SettingsDialog::applyActionSwitches() {
  if (!options_.findAction) return;
  for (auto it = actionSwitches_.cbegin(); it != actionSwitches_.cend(); ++it) {
    QAction* action = options_.findAction(it.key());
    // The action's own handler toggles it and stores what it stores.
    if (action && action->isChecked() != it.value()->isChecked()) action->activate(QAction::Trigger);
  }
}

// The order matters to the hooks: applied() runs when everything but the language has been
// written, and the language comes last, only if it differs from the stored one.
void SettingsDialog::apply() {
  QSettings().setValue(kSplashKey, splash_->isChecked());
  setCheckUpdatesAtStartSetting(updateCheck_->isChecked());
  // The hashes use plain int keys, which are cast back to the enum that the setting function
  // expects.
  for (auto it = lengthEditors_.cbegin(); it != lengthEditors_.cend(); ++it)
    setEditingDefaultSeconds(EditingDefault(it.key()), it.value()->value());
  // The fields show native separators; paths are handed on with forward slashes.
  for (auto it = folderFields_.cbegin(); it != folderFields_.cend(); ++it)
    setFolderSetting(FolderKind(it.key()), QDir::fromNativeSeparators(it.value()->text()));
  setRenderCacheGbSetting(renderLimit_->value());
  setSoundDelayMsSetting(soundDelay_->value());
  setGpuConversionSetting(gpuConversion_->isChecked());
  initMediaBackend(gpuConversion_->isChecked());
  if (aiSwitch_) applyAi();
  applyActionSwitches();
  const int minutes = autosave_->currentData().toInt();
  // A missing value counts as 3 minutes. With nothing stored, choosing 3 calls nothing, while
  // choosing 5 calls the hook with 5.
  if (options_.setAutosaveMinutes && minutes != QSettings().value(kAutosaveKey, 3).toInt())
    options_.setAutosaveMinutes(minutes);
  if (options_.applied) options_.applied();
  const QString code = language_->currentData().toString();
  if (options_.setLanguage && code != languageSetting()) options_.setLanguage(code);
}

}  // namespace kd

#include "moc_settings_dialog.cpp"
