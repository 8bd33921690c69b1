#pragma once

// The Voice from Text window: the user types a text, picks a voice (the natural voice, the natural
// voice imitating a clip, or one of the system's voices), a language and a speed, listens to it and
// puts it on the timeline. Listen speaks into a private temporary file and plays it; Add to Timeline
// speaks into a new WAV file in the project's Recordings folder and hands it over with voiceMade. The
// natural voice is loaded once per window on a thread of its own, as soon as it may be needed; each
// speaking runs as one job on the global thread pool and stops between sentences on Stop.
//
// Ownership: the main window owns the window for its own lifetime; the window keeps the document
// only to find the recordings folder. Thread: GUI thread; the jobs never touch widgets. Closing only
// hides the window; destroying it waits for a running job and removes the Listen file.

#include <QDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QSlider;
class QSoundEffect;
class QTemporaryDir;
class QVBoxLayout;

namespace kd {

class NaturalVoice;
class ProjectDocument;

// The one result of a speaking job.
struct VoiceJobResult {
  QString path;       // the file the job was to write
  QString error;      // translated; empty on success or when stopped
  bool listen = false;
  bool fromClip = false;  // the natural voice imitated the chosen clip
  bool stopped = false;   // ended by Stop (or the end of the window) and wrote nothing
};

// The native name of the language, its first letter upper-case ("de" gives "Deutsch").
QString languageDisplayName(const QString& code);

class VoiceFromTextDialog : public QDialog {
  Q_OBJECT
 public:
  VoiceFromTextDialog(ProjectDocument* document, QWidget* parent = nullptr);
  ~VoiceFromTextDialog() override;

  bool isNaturalVoice() const;
  // Asks for the clip whose voice the natural voice imitates; false when cancelled (nothing changes).
  bool chooseClip();
  // Recomputes the rows shown, the enabled buttons, the labels and the idle status line.
  void refresh();

  // Test hooks: the Listen file's path (empty before the first Listen), whether a job runs, and a
  // function the background load calls before it loads (a latch holds the load there).
  QString listenPathForTesting() const { return listenPath_; }
  bool isBusy() const;
  static void setLoadHookForTesting(std::function<void()> hook);

 Q_SIGNALS:
  // Add to Timeline wrote path; fromClip when the natural voice imitated the chosen clip.
  void voiceMade(const QString& path, bool fromClip);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The natural voices, then this computer's voices in the program's language first; the stored
  // choice selected.
  void addVoiceRow(const QSettings& settings, const QString& defaultLanguage);
  // The clip a natural voice copies, with its Choose Clip button (returned, to be connected).
  QPushButton* addClipRow(const QSettings& settings);
  void addLanguageAndSpeedRows(const QSettings& settings, const QString& defaultLanguage);
  // Listen, Stop and Add to Timeline, then the status line.
  void addButtonsAndStatus(QVBoxLayout* layout);
  void connectControls(QPushButton* chooseButton);
  void speak(bool listen);
  // Where the speech goes: the listening file in a temporary folder (made once; false, with the
  // reason shown, when it cannot be), else a free name in the recordings folder.
  bool takeVoicePath(bool listen, QString* path);
  // The natural voice speaks in the background once it has loaded, reporting each sentence.
  void speakNaturally(const QString& text, bool fromClip, const QString& path, bool listen);
  void speakWithThisComputersVoice(const QString& text, const QString& path, bool listen);
  void stop();
  void startLoadingNaturalVoice();
  bool ensureNaturalVoiceDownloaded();
  void showResult(const VoiceJobResult& result);
  QString currentVoiceId() const;
  QString idleStatus() const;

  ProjectDocument* document_;
  QFormLayout* form_ = nullptr;
  QComboBox* voiceBox_ = nullptr;
  QLabel* clipLabel_ = nullptr;
  QWidget* clipRow_ = nullptr;
  QComboBox* languageBox_ = nullptr;
  QSlider* speedSlider_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QPlainTextEdit* textEdit_ = nullptr;
  QPushButton* listenButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QSoundEffect* sound_ = nullptr;
  QFutureWatcher<VoiceJobResult> watcher_;
  // The Listen file lives in a folder of its own (mode 0700), removed with the window.
  std::unique_ptr<QTemporaryDir> listenFolder_;
  QString listenPath_;
  QString clipPath_;
  bool hasSystemVoice_ = false;
  std::shared_ptr<NaturalVoice> voice_;
  std::shared_future<QString> loading_;
  std::shared_ptr<std::atomic<bool>> stopFlag_;
};

}  // namespace kd
