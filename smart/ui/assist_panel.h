#pragma once

// The Assistant dock's panel: analyses the selected clip on this computer for silences or scene
// changes in a background job and lists what it finds as suggestions, which the user previews, then
// applies (one undo step each, or all as one) or ignores. Nothing changes the timeline until applied,
// and a suggestion that no longer fits the edited timeline is refused. GUI thread; the job works on a
// project snapshot and shares only its cancel flag with the panel.

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "smart/assist_mode.h"
#include "smart/suggestions.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace kd {

class PlaybackController;
class ProjectDocument;

class AssistPanel : public QWidget, private AssistModeHost {
 public:
  AssistPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  ~AssistPanel() override;

  bool assistantOn() const;
  void setAssistantOn(bool on);
  QString selectedClipId() const;
  std::optional<Suggestion> findSuggestion(const QString& id) const;
  bool startAnalysis(int kind);
  bool previewSuggestion(const QString& id);
  bool applySuggestion(const QString& id);
  int applyAll();
  void ignoreSuggestion(const QString& id);
  void ignoreAll();
  void rebuildList();
  void updateControls() override;
  // Processes events until the running analysis has finished (and its result is taken), at most ms.
  bool waitForAnalysis(int ms);

  // The options a run would pass, from the fields.
  LocalAnalysisOptions currentOptions(int kind) const;
  const std::vector<Suggestion>& suggestions() const { return suggestions_; }
  QString statusText() const;

 private:
  // The silence and scene rows with their Find buttons.
  void addAnalysisRows(QWidget* on, QVBoxLayout* box);
  // The progress with Cancel, the status, the suggestions and their buttons.
  void addSuggestionArea(QWidget* on, QVBoxLayout* box);
  void connectControls();
  bool isOn() const override { return assistantOn(); }
  void clearSuggestions() override { ignoreAll(); }
  std::atomic_bool* runningCancelFlag() override;
  void analysisFinished();
  void projectWasReset();
  void setStatus(const QString& text);
  QString currentId() const;

  ProjectDocument* document_;
  PlaybackController* playback_;
  std::shared_ptr<AssistProvider> provider_;
  std::vector<Suggestion> suggestions_;
  QFutureWatcher<std::vector<Suggestion>> watcher_;
  std::shared_ptr<std::atomic_bool> cancel_;
  std::shared_ptr<QString> lastMessage_;
  int lastKind_ = 0;
  // Bumped when the project is replaced: a run started before that is dropped when it returns.
  quint64 generation_ = 0;
  quint64 runGeneration_ = 0;

  QComboBox* mode_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QPushButton* findSilences_ = nullptr;
  QPushButton* findScenes_ = nullptr;
  QDoubleSpinBox* threshold_ = nullptr;
  QDoubleSpinBox* shortest_ = nullptr;
  QSlider* scenes_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* status_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* ignore_ = nullptr;
  QPushButton* applyAll_ = nullptr;
  QPushButton* ignoreAll_ = nullptr;
};

}  // namespace kd
