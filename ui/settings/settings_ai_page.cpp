// The AI page of the settings dialog: the chat's model service and the AI connection for outside AI
// programs, with the texts that register the bridge program with them.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>

#include "ai/chat/model_listing.h"
#include "ai/chat/providers.h"
#include "ai/key_persistence.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "ui/kit/theme.h"
#include "ui/settings/settings_dialog.h"

namespace kd {

// Inside single quotes a POSIX shell expands nothing, so spaces, dollar signs and backslashes
// reach the program unchanged. Only a single quote needs work: the replacement closes the quoted
// part, adds an escaped quote and opens a new part, so /opt/it's becomes '/opt/it'\''s'. An empty
// text gives '', which the shell still passes on as one argument.
QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Only composes the path and does not look at the disk; addConnectionSection tests whether the
// file is there.
QString SettingsDialog::bridgeProgramPath() {
  return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kadrelino-mcp")));
}

// The same path is written in three ways, one for each reader: quoted for the shell, escaped as a
// JSON string, and bare for a field in another program. The order here is the order of the choices
// in the combo box, because showSnippet uses the row as an index into this list.
QList<SettingsDialog::ConnectionSnippet> SettingsDialog::connectionSnippets(const QString& path) {
  const QJsonObject server{{QStringLiteral("command"), path}};
  const QJsonObject config{
      {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("kadrelino"), server}}}};
  // Letting QJsonDocument write the text escapes backslashes and quotes in the path, which joining
  // strings by hand would miss. The indented form ends with a line break, and trimmed() removes
  // it.
  const QString json = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented)).trimmed();
  return {
      {kd::tr("Claude Code"), QStringLiteral("claude mcp add kadrelino -- %1").arg(shellQuoted(path)),
       kd::tr("Run this line once in a terminal. After that, Claude Code can use Kadrelino in every session.")},
      {kd::tr("Claude Desktop"), json,
       kd::tr("In Claude Desktop, open Settings > Developer > Edit Config and put this into the file. If the file "
              "already has \"mcpServers\", add only the \"kadrelino\" entry to it. Then start Claude Desktop again.")},
      {kd::tr("Another program"), path,
       kd::tr("Any AI program that can start a local MCP server works. Add a server there and give it this program "
              "as the command to run. It needs no arguments.")},
  };
}

// The controls are built before the sections that place them: addChatSection needs modelHint_ from
// buildChatForm, and addConnectionSection needs aiSwitch_, the snippet widgets and the Copy
// button. Swapping those steps would put null widgets into the layouts.
QWidget* SettingsDialog::buildAiPage() {
  auto* page = new QWidget;
  QVBoxLayout* layout = settingsPageLayout(page);

  aiSwitch_ = new QCheckBox(kd::tr("Let an AI program work in the open project"), page);
  aiSwitch_->setObjectName(QStringLiteral("settingsAi"));
  aiSwitch_->setChecked(aiConnectionSetting());

  const QString bridge = bridgeProgramPath();
  QPushButton* copy = buildSnippetControls(page, bridge);
  QFormLayout* form = buildChatForm(page);
  addChatSection(layout, page, form);
  addConnectionSection(layout, page, copy, bridge);
  layout->addStretch(1);
  return page;
}

// Creates the widgets without placing them. The Copy button is returned because only
// addConnectionSection needs it afterwards, while the others are members that showSnippet keeps
// updating.
QPushButton* SettingsDialog::buildSnippetControls(QWidget* page, const QString& bridge) {
  snippets_ = connectionSnippets(bridge);
  snippetChoice_ = new QComboBox(page);
  for (const ConnectionSnippet& snippet : snippets_) snippetChoice_->addItem(snippet.title);
  snippetView_ = new QPlainTextEdit(page);
  snippetView_->setObjectName(QStringLiteral("settingsAiEntry"));
  snippetView_->setReadOnly(true);
  // A path can be long and have no spaces, so lines may break at any character. These are display
  // breaks only, and the copied text does not contain them.
  snippetView_->setWordWrapMode(QTextOption::WrapAnywhere);
  snippetView_->setFixedHeight(84);
  snippetView_->setFont(uiFont(10));
  snippetHint_ = settingsNote(QString(), page);
  auto* copy = new QPushButton(kd::tr("Copy"), page);
  copy->setObjectName(QStringLiteral("settingsAiCopy"));
  copied_ = settingsNote(QString(), page);
  // Connected after the box is filled, because adding the first item already changes the current
  // index, and showSnippet would then run while snippetView_ is still null. The direct call of
  // showSnippet(0) below fills the view instead.
  connect(snippetChoice_, &QComboBox::currentIndexChanged, this, &SettingsDialog::showSnippet);
  connect(copy, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(snippetView_->toPlainText());
    copied_->setText(kd::tr("Copied."));
  });
  showSnippet(0);
  return copy;
}

// Reads the stored key, model and address of every provider into providerEntries_ once. From then
// on the fields show one entry at a time, and edits stay in that hash until applyAi writes them,
// so Cancel loses them without touching the stored values.
QFormLayout* SettingsDialog::buildChatForm(QWidget* page) {
  provider_ = new QComboBox(page);
  provider_->setObjectName(QStringLiteral("settingsChatProvider"));
  keyField_ = new QLineEdit(page);
  keyField_->setObjectName(QStringLiteral("settingsChatKey"));
  keyField_->setEchoMode(QLineEdit::Password);
  model_ = new QComboBox(page);
  model_->setObjectName(QStringLiteral("settingsChatModel"));
  model_->setEditable(true);
  addressField_ = new QLineEdit(page);
  addressField_->setObjectName(QStringLiteral("settingsChatAddress"));
  addressField_->setPlaceholderText(QStringLiteral("http://localhost:11434/v1"));
  for (const ai::ProviderInfo& row : ai::providers()) {
    // The id travels as the item's data; the lookups below and in showProvider go by it and not by
    // the displayed name.
    provider_->addItem(row.name, row.id);
    providerEntries_.insert(row.id, {ai::apiKey(row.id), ai::providerModel(row.id), ai::providerAddress(row.id)});
  }
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  form->addRow(kd::tr("AI from"), provider_);
  form->addRow(kd::tr("Key"), keyField_);
  form->addRow(kd::tr("Model"), model_);
  addressLabel_ = new QLabel(kd::tr("Address"), page);
  keyNote_ = settingsNote(kd::tr("The key is sent only over https, or to this computer."), page);
  keyNote_->setObjectName(QStringLiteral("settingsChatKeyNote"));
  keyNote_->hide();
  // The address field and the key note share one holder widget, so showProvider hides or shows
  // both, and the form row's content with them, through addressField_->parentWidget().
  auto* address = new QWidget(page);
  auto* addressLayout = new QVBoxLayout(address);
  addressLayout->setContentsMargins(0, 0, 0, 0);
  addressLayout->setSpacing(2);
  addressField_->setParent(address);
  keyNote_->setParent(address);
  addressLayout->addWidget(addressField_);
  addressLayout->addWidget(keyNote_);
  form->addRow(addressLabel_, address);

  // Must exist before showProvider() below, which ends in fetchModels and hands this manager to
  // the model request. The same holds for modelHint_ and keyNote_, which fetchModels shows or
  // hides.
  network_ = new QNetworkAccessManager(this);
  modelHint_ = settingsNote(QString(), page);
  modelHint_->setObjectName(QStringLiteral("settingsChatModelHint"));
  // The hint will contain a model name typed by the user; plain text keeps the label from reading
  // it as markup.
  modelHint_->setTextFormat(Qt::PlainText);
  modelHint_->hide();

  // findData gives -1 when the stored provider is not in the list, and the first row is taken
  // then.
  const int current = provider_->findData(ai::currentProvider());
  provider_->setCurrentIndex(current < 0 ? 0 : current);
  // Called directly because setCurrentIndex sends no signal when the row is already current, as
  // with row 0. shownProvider_ is still empty at this first call, so saveShownProvider does
  // nothing and the loaded entries are not overwritten with blank fields.
  showProvider();
  connect(provider_, &QComboBox::currentIndexChanged, this, [this] { showProvider(); });
  // editingFinished comes on Return or when the field loses focus, so the service is asked once
  // per finished edit and not at each keystroke.
  connect(keyField_, &QLineEdit::editingFinished, this, &SettingsDialog::fetchModels);
  connect(addressField_, &QLineEdit::editingFinished, this, &SettingsDialog::fetchModels);
  // The hint names one particular model, so it goes as soon as the text changes. showProvider and
  // modelsArrived block the box's signals while they refill it and set the hint themselves.
  connect(model_, &QComboBox::currentTextChanged, modelHint_, &QWidget::hide);
  return form;
}

void SettingsDialog::addChatSection(QVBoxLayout* layout, QWidget* page, QFormLayout* form) {
  layout->addWidget(settingsHeading(kd::tr("Chat in Kadrelino"), page));
  layout->addWidget(settingsNote(kd::tr("In the AI tab beside the inspector you write what you want done, and the AI you "
                                        "choose here does it in the open project. It runs on your own account with that "
                                        "AI's maker, who bills you for it."),
                                 page));
  layout->addLayout(form);
  layout->addWidget(modelHint_);
  const QString keptNote = ai::keysPersist() ? QString()
                                             : kd::tr(" The key is kept only until Kadrelino is closed.");
  layout->addWidget(settingsNote(kd::tr("What you write, the project's clips with their names and times, the transcript "
                                        "and the pictures of the timeline the AI asks for are sent to the service "
                                        "chosen.") +
                                     keptNote,
                                 page));
}

void SettingsDialog::addConnectionSection(QVBoxLayout* layout, QWidget* page, QPushButton* copy,
                                          const QString& bridge) {
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("AI connection"), page));
  // settingsNoteUnder moves aiSwitch_ into its holder, which is what the layout receives; the
  // check box itself is not added here.
  layout->addWidget(settingsNoteUnder(
      aiSwitch_,
      kd::tr("An AI program that you set up on this PC can then read the open project (its clips, the library, the "
             "transcript, pictures of the timeline) and edit it: cut, move, add effects and titles. Each change is one "
             "step in the undo list, marked \"AI\". It cannot delete files. Kadrelino contains no AI and sends nothing "
             "anywhere; what your AI program sends to its maker is up to that program."),
      page));
  if (!options_.aiStatus.isEmpty()) {
    QLabel* status = settingsNote(options_.aiStatus, page);
    status->setObjectName(QStringLiteral("settingsAiStatus"));
    layout->addWidget(status);
  }
  layout->addSpacing(10);
  layout->addWidget(settingsHeading(kd::tr("Set it up once"), page));
  auto* choiceRow = new QHBoxLayout;
  choiceRow->setSpacing(10);
  choiceRow->addWidget(new QLabel(kd::tr("AI program"), page));
  choiceRow->addWidget(snippetChoice_);
  choiceRow->addStretch(1);
  layout->addLayout(choiceRow);
  layout->addWidget(snippetView_);
  auto* copyRow = new QHBoxLayout;
  copyRow->setSpacing(10);
  copyRow->addWidget(copy);
  copyRow->addWidget(copied_, 1);
  layout->addLayout(copyRow);
  layout->addWidget(snippetHint_);
  // The path carries native separators for display, so it is turned back to Qt's form for the
  // test. When the program is missing, the snippets stay usable and only this note is added.
  if (!QFileInfo::exists(QDir::fromNativeSeparators(bridge))) {
    QLabel* missing = settingsNote(kd::tr("%1 is missing. Install Kadrelino again to get it back.").arg(bridge), page);
    missing->setObjectName(QStringLiteral("settingsAiMissing"));
    missing->setTextFormat(Qt::PlainText);
    layout->addWidget(missing);
  }
}

// A combo box without a selection reports -1, which empties the view and the hint. "Copied." is
// cleared each time because it was said about the text shown before.
void SettingsDialog::showSnippet(int index) {
  const bool inside = index >= 0 && index < snippets_.size();
  snippetView_->setPlainText(inside ? snippets_[index].text : QString());
  snippetHint_->setText(inside ? snippets_[index].hint : QString());
  copied_->clear();
}

// Stores the fields exactly as typed, under the provider they were shown for. An empty
// shownProvider_ means that no provider has been shown yet.
void SettingsDialog::saveShownProvider() {
  if (shownProvider_.isEmpty()) return;
  providerEntries_[shownProvider_] = {keyField_->text(), model_->currentText(), addressField_->text()};
}

// Saving comes first, while the fields still hold the previous provider's values. By then
// provider_ already points at the new row, so the save goes by shownProvider_: on a switch from A
// to B the fields are kept under A, and only then does shownProvider_ become B.
void SettingsDialog::showProvider() {
  saveShownProvider();
  const ai::ProviderInfo row = ai::findProvider(provider_->currentData().toString());
  shownProvider_ = row.id;
  const ProviderEntry entry = providerEntries_.value(row.id);
  keyField_->setText(entry.key);
  keyField_->setPlaceholderText(row.needsKey ? kd::tr("The API key from your account there")
                                             : kd::tr("Only if the service asks for one"));
  model_->blockSignals(true);
  model_->clear();
  model_->addItems(row.models);
  // Set after addItems, because filling an empty box selects its first row and would replace the
  // saved model. The box is editable, so the saved name may be one the list does not have.
  model_->setEditText(entry.model);
  model_->blockSignals(false);
  addressField_->setText(entry.address);
  // A provider with no built-in address is one whose address the user types; for the others the
  // row is hidden.
  const bool ownAddress = row.address.isEmpty();
  addressLabel_->setVisible(ownAddress);
  addressField_->parentWidget()->setVisible(ownAddress);
  fetchModels();
}

// Runs after each provider switch and each finished edit of key or address. Until an answer comes,
// or when no request is made, the built-in list that showProvider put into the box stays.
void SettingsDialog::fetchModels() {
  modelHint_->hide();
  const ai::ProviderInfo row = ai::findProvider(shownProvider_);
  const QString base = row.address.isEmpty() ? addressField_->text().trimmed() : row.address;
  const QString key = keyField_->text().trimmed();
  // Say so when a typed key would stay at home because the address is plain http to another computer.
  keyNote_->setVisible(row.address.isEmpty() && !key.isEmpty() && !base.isEmpty() && !aiKeyAllowed(QUrl(base)));
  // No request for this provider, without an address, or while a required key is missing. A
  // service that does not need a key is asked even with an empty one.
  if (row.id == QLatin1String("anthropic") || base.isEmpty() || (row.needsKey && key.isEmpty())) return;
  // The id is captured by value, so that modelsArrived can tell whether the answer still belongs
  // to the provider being shown.
  const QString id = row.id;
  ai::listServiceModels(network_, base, key, this, [this, id](const QStringList& names) { modelsArrived(id, names); });
}

// An empty answer keeps the present list, and an answer for a provider the user has since left is
// dropped. Otherwise the list is replaced but the text in the box survives, even if the service
// does not offer it: with the answer "a", "b" a typed "b" stays without a hint, while "c" stays
// and the hint appears.
void SettingsDialog::modelsArrived(const QString& id, const QStringList& names) {
  if (names.isEmpty() || id != shownProvider_) return;
  const QString typed = model_->currentText().trimmed();
  model_->blockSignals(true);
  model_->clear();
  model_->addItems(names);
  model_->setEditText(typed);
  model_->blockSignals(false);
  modelHint_->setText(kd::tr("This service does not offer your key a model named %1. Choose one from the list.").arg(typed));
  modelHint_->setVisible(!names.contains(typed));
}

void SettingsDialog::applyAi() {
  setAiConnectionSetting(aiSwitch_->isChecked());
  // The visible fields reach providerEntries_ only on a provider switch, so the last edits must be
  // collected before the loop. The loop then writes the entries of all providers, not just the
  // chosen one.
  saveShownProvider();
  ai::setCurrentProvider(provider_->currentData().toString());
  for (auto it = providerEntries_.cbegin(); it != providerEntries_.cend(); ++it) {
    ai::setApiKey(it.key(), it.value().key);
    ai::setProviderModel(it.key(), it.value().model);
    // A provider with a built-in address has nothing of the user's to store here.
    if (ai::findProvider(it.key()).address.isEmpty()) ai::setProviderAddress(it.key(), it.value().address);
  }
}

}  // namespace kd
