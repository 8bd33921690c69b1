// The General, Folders and Editing pages of the settings dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "ui/kit/desktop_services.h"
#include "ui/settings/settings_dialog.h"
#include "update/update_source.h"

namespace kd {
namespace {

// Gives the General and Editing pages the same spacing between rows. The form has no parent yet;
// it becomes part of a page when the caller passes it to addLayout().
QFormLayout* settingsForm() {
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  return form;
}

// Selects the item holding value; a stored value the list does not offer is added as an item of its
// own, so that OK with nothing touched writes back what was stored.
void selectOrAdd(QComboBox* box, const QVariant& value, const QString& text) {
  // findData() compares the item data, not the visible text, so the value must have the type the
  // items were filled with: int for the minutes, a string for the language code. With 7 minutes
  // stored, none of the five autosave items matches, -1 comes back, "Every 7 minutes" is appended
  // and index 5 is selected.
  int index = box->findData(value);
  if (index < 0) {
    box->addItem(text, value);
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

// The host the update check asks, for the note under its switch.
QString updateHost() {
  // The first listed host wins; the host of the manifest address is used when the list is empty.
  // The result is only shown in a note here.
  const update::Source source = update::defaultSource();
  if (!source.trustedHosts.isEmpty()) return source.trustedHosts.first();
  return source.manifestUrl.host();
}

// The text is in the platform's notation, so code that reads the path back must run it through
// QDir::fromNativeSeparators(). Putting the cursor at 0 makes a long path show its beginning, and
// the tooltip carries the whole of it.
QLineEdit* settingsPathField(const QString& path, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setText(QDir::toNativeSeparators(path));
  field->setCursorPosition(0);
  field->setToolTip(field->text());
  return field;
}

}  // namespace

// Loads the current values into the widgets and writes nothing back. The two boxes and the two
// switches are kept in members so that they can be read after this method returns; the tour button
// acts at once and stays local.
QWidget* SettingsDialog::buildGeneralPage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);

  language_ = new QComboBox(page);
  // The item data is the language code and the text is only for display, so the choice does not
  // depend on the language in which the dialog is shown.
  language_->addItem(kd::tr("Same as system"), QStringLiteral("system"));
  for (const Language& language : languages()) language_->addItem(language.name, language.code);
  // Passed both as value and as text: a stored code that languages() does not offer appears in the
  // box as the bare code.
  const QString storedLanguage = languageSetting();
  selectOrAdd(language_, storedLanguage, storedLanguage);

  autosave_ = new QComboBox(page);
  autosave_->addItem(kd::tr("Every minute"), 1);
  for (int minutes : {3, 5, 10}) autosave_->addItem(kd::tr("Every %1 minutes").arg(minutes), minutes);
  // Off is the value 0, not a separate flag.
  autosave_->addItem(kd::tr("Off"), 0);
  // Without a stored value the interval is 3 minutes. Text that is no number becomes 0 in toInt()
  // and therefore selects Off.
  const int storedMinutes = QSettings().value(QStringLiteral("autosave/minutes"), 3).toInt();
  selectOrAdd(autosave_, storedMinutes,
              storedMinutes == 1 ? kd::tr("Every minute") : kd::tr("Every %1 minutes").arg(storedMinutes));

  updateCheck_ = new QCheckBox(kd::tr("Look for a newer Kadrelino at every start"), page);
  updateCheck_->setChecked(checkUpdatesAtStartSetting());
  splash_ = new QCheckBox(kd::tr("Show the Kadrelino picture while starting"), page);
  splash_->setChecked(QSettings().value(QStringLiteral("ui/showSplash"), true).toBool());
  auto* tour = new QPushButton(kd::tr("Start the first-steps tour"), page);
  tour->setObjectName(QStringLiteral("settingsTour"));
  // The dialog is closed as cancelled before the hook runs, so the tour does not begin with the
  // settings still open. Edits made on the pages up to then are not confirmed.
  connect(tour, &QPushButton::clicked, this, [this] {
    reject();
    if (options_.offerTour) options_.offerTour();
  });

  QFormLayout* form = settingsForm();
  form->addRow(kd::tr("Language"), language_);
  // The empty label puts the note into the field column, directly below the control it explains.
  form->addRow(QString(), settingsNote(kd::tr("A new language shows after Kadrelino has been started again."), page));
  form->addRow(kd::tr("Autosave"), autosave_);
  form->addRow(QString(), settingsNote(kd::tr("A copy of the open project, kept apart from it. After a crash "
                                              "Kadrelino offers it at the next start."),
                                       page));

  layout->addWidget(settingsHeading(kd::tr("Language and saving"), page));
  layout->addLayout(form);
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("At start"), page));
  layout->addWidget(settingsNoteUnder(updateCheck_,
                                      kd::tr("Asks %1 for the newest version. Help > Check for Updates asks at any "
                                             "time.")
                                          .arg(updateHost()),
                                      page));
  layout->addWidget(splash_);
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("Help"), page));
  layout->addWidget(tour, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

// Changes only what the field shows, not the stored setting. A kind without a field is ignored.
// cleanPath() comes first because it works with forward slashes: "C:/Videos//old/.." becomes
// "C:/Videos" and then takes the native form. The tooltip does not follow the text by itself, so
// it is set again.
void SettingsDialog::setFolderField(int kind, const QString& path) {
  QLineEdit* field = folderFields_.value(kind);
  if (!field) return;
  field->setText(QDir::toNativeSeparators(QDir::cleanPath(path)));
  field->setCursorPosition(0);
  field->setToolTip(field->text());
}

// Adds one folder at *row and moves *row past everything it used: three grid rows with a note, two
// without. The grid must already be installed on a widget, since that widget becomes the parent of
// the label, the button and the note.
void SettingsDialog::addFolderRow(QGridLayout* grid, int* row, const QString& title, const QString& note,
                                  QLineEdit* field, QPushButton* extra) {
  QWidget* parent = grid->parentWidget();
  auto* label = new QLabel(title, parent);
  label->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
  grid->addWidget(label, *row, 0);
  grid->addWidget(field, *row, 1);
  // Column 2 stays empty when there is no extra button; Open keeps column 3 in both lists.
  if (extra) grid->addWidget(extra, *row, 2);
  auto* open = new QPushButton(kd::tr("Open"), parent);
  open->setToolTip(kd::tr("Show this folder"));
  // The path is read at the click, so Open follows a folder chosen or reset since the page was
  // built. With field as the context object the connection ends when the field is destroyed, and
  // the captured pointer is not used after that.
  connect(open, &QPushButton::clicked, field,
          [field] { revealInFileManager(QDir::fromNativeSeparators(field->text())); });
  grid->addWidget(open, *row, 3);
  ++*row;
  if (!note.isEmpty()) {
    grid->addWidget(settingsNote(note, parent), *row, 1, 1, 3);
    ++*row;
  }
  // An otherwise empty row serves as the gap before the next folder.
  grid->setRowMinimumHeight(*row, 4);
  ++*row;
}

QWidget* SettingsDialog::buildFoldersPage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);
  // Returns the grid; its holder widget is reached through parentWidget() and is what goes into
  // the page layout. Both lists use the same minimum label width, and the path column takes the
  // spare width.
  auto makeGrid = [page] {
    auto* holder = new QWidget(page);
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 124);
    return grid;
  };

  struct FolderText {
    const char* title;
    const char* note;
  };
  // The position in this table is cast to FolderKind below, so the order must match that enum, and
  // the loops that run to 4 must change together with the number of entries.
  const FolderText texts[] = {
      {"Projects", "Where \"Save Project As\" begins."},
      {"Exported videos",
       "Where the export saves a video. Choosing another folder in the export window changes it here too."},
      {"Saved pictures", "Where \"Save Frame as Image\" begins."},
      {"Recordings", "For projects that are not saved yet. A saved project keeps its recordings in its own folder."},
  };
  QGridLayout* grid = makeGrid();
  int row = 0;
  for (int kind = 0; kind < 4; ++kind) {
    QLineEdit* field = settingsPathField(folderSetting(FolderKind(kind)), grid->parentWidget());
    // setFolderField() finds the field through this map, both for Change and for the reset.
    folderFields_.insert(kind, field);
    const QString caption = kd::tr(texts[kind].title);
    auto* change = new QPushButton(kd::tr("Change..."), grid->parentWidget());
    // The picker opens at the folder now shown, which may be a pending choice. A cancelled picker
    // returns an empty string and leaves the field alone. The kind, caption and field are captured
    // by value because they are locals of one loop pass.
    connect(change, &QPushButton::clicked, this, [this, kind, caption, field] {
      const QString chosen = QFileDialog::getExistingDirectory(this, caption, QDir::fromNativeSeparators(field->text()),
                                                               QFileDialog::ShowDirsOnly);
      if (!chosen.isEmpty()) setFolderField(kind, chosen);
    });
    addFolderRow(grid, &row, caption, kd::tr(texts[kind].note), field, change);
  }
  auto* reset = new QPushButton(kd::tr("Back to the usual folders"), page);
  reset->setObjectName(QStringLiteral("settingsFoldersReset"));
  // Puts the default paths into the fields only, as if each had been chosen by hand.
  connect(reset, &QPushButton::clicked, this, [this] {
    for (int kind = 0; kind < 4; ++kind) setFolderField(kind, defaultFolderPath(FolderKind(kind)));
  });

  layout->addWidget(settingsHeading(kd::tr("Where your files go"), page));
  layout->addWidget(grid->parentWidget());
  layout->addWidget(reset, 0, Qt::AlignLeft);
  if (!options_.folders.isEmpty()) {
    layout->addSpacing(10);
    layout->addWidget(settingsHeading(kd::tr("Kadrelino's own folders"), page));
    QGridLayout* own = makeGrid();
    int ownRow = 0;
    // These fields are not entered in folderFields_, so the reset above does not reach them, and
    // without an extra button they can only be opened.
    for (const StorageFolder& folder : options_.folders)
      addFolderRow(own, &ownRow, folder.title, folder.description, settingsPathField(folder.path, own->parentWidget()),
                   nullptr);
    layout->addWidget(own->parentWidget());
  }
  layout->addStretch(1);
  return page;
}

QWidget* SettingsDialog::buildEditingPage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);
  QFormLayout* form = settingsForm();
  // The index is cast to EditingDefault, so the labels must keep the order of that enum and number
  // as many as the loop counts.
  const char* labels[] = {"Photo", "Title", "Transition", "Effect clip", "Freeze frame"};
  for (int kind = 0; kind < 5; ++kind) {
    auto* editor = new QDoubleSpinBox(page);
    // Values outside the range are pulled to its ends and shown with one decimal: a stored 75
    // appears as 60.0 s, a stored 2.34 as 2.3 s.
    editor->setRange(0.1, 60.0);
    editor->setDecimals(1);
    editor->setSingleStep(0.5);
    editor->setSuffix(kd::tr(" s"));
    editor->setFixedWidth(96);
    editor->setValue(editingDefaultSeconds(EditingDefault(kind)));
    lengthEditors_.insert(kind, editor);
    form->addRow(kd::tr(labels[kind]), editor);
  }
  auto* reset = new QPushButton(kd::tr("Back to the usual lengths"), page);
  reset->setObjectName(QStringLiteral("settingsLengthsReset"));
  // Goes through the map, whose keys are the EditingDefault numbers. The initial values came from
  // editingDefaultSeconds(), while the reset asks editingDefaultValue(); the editors change,
  // nothing is stored here.
  connect(reset, &QPushButton::clicked, this, [this] {
    for (auto it = lengthEditors_.cbegin(); it != lengthEditors_.cend(); ++it)
      it.value()->setValue(editingDefaultValue(EditingDefault(it.key())));
  });

  layout->addWidget(settingsHeading(kd::tr("How long new things are"), page));
  layout->addWidget(settingsNote(kd::tr("The length a photo, a title, a transition, an effect clip or a freeze frame "
                                        "has when you add it. What is on the timeline already keeps its length."),
                                 page));
  layout->addLayout(form);
  layout->addWidget(reset, 0, Qt::AlignLeft);
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("Timeline"), page));
  layout->addWidget(settingsNoteUnder(actionSwitch(QStringLiteral("timeline.snap"), kd::tr("Snapping"), page),
                                      kd::tr("Clips catch on cuts, the playhead and markers while you move them."), page));
  layout->addStretch(1);
  return page;
}

}  // namespace kd
