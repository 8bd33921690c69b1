#pragma once

// The program's settings window: a column of navigation buttons and one page per topic (General,
// Folders, Editing, Storage, Performance, and AI while KADRELINO_AI is set). It reads the settings
// once while it is built and writes nothing before OK; settings that other parts own change through
// their accessors or the opener's hooks, checkable commands by triggering their actions. Only the
// Storage page's "Empty" buttons and the tour button act at once.
//
// Thread: GUI thread. Built on the stack by the opener, run with exec(), destroyed afterwards.

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ui/settings/settings_host.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace kd {

// A section heading (14 px, weight 600, the main text colour).
QLabel* settingsHeading(const QString& text, QWidget* parent);
// A word-wrapped explanation in the muted colour.
QLabel* settingsNote(const QString& text, QWidget* parent);
// A page's own layout: margins 0, 4, 12, 8 and spacing 10 (pages end with a stretch).
QVBoxLayout* settingsPageLayout(QWidget* page);
// widget with its explanation under it, indented 22 px to line up with a check box's label.
QWidget* settingsNoteUnder(QWidget* widget, const QString& note, QWidget* parent);

// A navigation button of the settings dialog: a rounded fill when checked or hovered, a square marker
// and the page title.
class SettingsNavButton : public QAbstractButton {
  Q_OBJECT
 public:
  using QAbstractButton::QAbstractButton;
  ~SettingsNavButton() override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  using Options = SettingsHost;

  // What the AI page holds for one provider while the dialog is open.
  struct ProviderEntry {
    QString key;
    QString model;
    QString address;
  };
  // One text that registers the bridge program with an outside AI program.
  struct ConnectionSnippet {
    QString title;
    QString text;  // what "Copy" copies
    QString hint;
  };

  SettingsDialog(const Options& options, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // Shows page index when 0 <= index < pageCount(); otherwise nothing.
  void showPage(int index);
  int currentPage() const;
  int pageCount() const;
  // Writes every value (OK runs it after accept()).
  void apply();

  // The bridge program "kadrelino-mcp" beside the running program, with native separators.
  static QString bridgeProgramPath();
  // The three registration texts for a bridge program at path (quoted for a POSIX shell where a
  // shell reads it).
  static QList<ConnectionSnippet> connectionSnippets(const QString& path);

 private:
  QWidget* buildGeneralPage();
  QWidget* buildFoldersPage();
  QWidget* buildEditingPage();
  QWidget* buildStoragePage();
  QWidget* buildPerformancePage();
  QWidget* buildAiPage();
  // The steps of the AI page: the register texts with their Copy button (returned), the chat's
  // service form, then the page's two sections in order.
  QPushButton* buildSnippetControls(QWidget* page, const QString& bridge);
  QFormLayout* buildChatForm(QWidget* page);
  void addChatSection(QVBoxLayout* layout, QWidget* page, QFormLayout* form);
  void addConnectionSection(QVBoxLayout* layout, QWidget* page, QPushButton* copy, const QString& bridge);
  void addPage(const QString& title, const QString& description, QWidget* page);

  QCheckBox* actionSwitch(const QString& id, const QString& text, QWidget* parent);
  void applyActionSwitches();
  void setFolderField(int kind, const QString& path);
  void addFolderRow(QGridLayout* grid, int* row, const QString& title, const QString& note, QLineEdit* field,
                    QPushButton* extra);
  void refreshStorageRow(const QString& id);
  void emptyStorageRow(const QString& id);

  // The AI page (settings_ai_page.cpp).
  void showProvider();
  void saveShownProvider();
  void fetchModels();
  void modelsArrived(const QString& id, const QStringList& names);
  void showSnippet(int index);
  void applyAi();

  Options options_;
  QButtonGroup* navigation_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  int pages_ = 0;

  QComboBox* language_ = nullptr;
  QComboBox* autosave_ = nullptr;
  QCheckBox* splash_ = nullptr;
  QCheckBox* updateCheck_ = nullptr;
  QSpinBox* renderLimit_ = nullptr;
  QSpinBox* soundDelay_ = nullptr;
  QCheckBox* gpuConversion_ = nullptr;

  QHash<QString, QCheckBox*> actionSwitches_;
  QHash<int, QDoubleSpinBox*> lengthEditors_;
  QHash<int, QLineEdit*> folderFields_;
  QHash<QString, QLabel*> storageSizes_;
  QHash<QString, QPushButton*> storageButtons_;

  // AI page; aiSwitch_ stays null without the page, and apply then skips the AI settings.
  QCheckBox* aiSwitch_ = nullptr;
  QComboBox* provider_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QComboBox* model_ = nullptr;
  QLineEdit* addressField_ = nullptr;
  QLabel* addressLabel_ = nullptr;
  QLabel* keyNote_ = nullptr;
  QLabel* modelHint_ = nullptr;
  QComboBox* snippetChoice_ = nullptr;
  QPlainTextEdit* snippetView_ = nullptr;
  QLabel* snippetHint_ = nullptr;
  QLabel* copied_ = nullptr;
  QList<ConnectionSnippet> snippets_;
  QNetworkAccessManager* network_ = nullptr;
  QHash<QString, ProviderEntry> providerEntries_;
  QString shownProvider_;
};

// text in POSIX single quotes, each "'" written as '\''.
QString shellQuoted(const QString& text);

}  // namespace kd
