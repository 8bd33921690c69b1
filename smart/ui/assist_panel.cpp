/*
 * Runs a provider's analysis on a worker thread and keeps its results for the user to work
 * through. startAnalysis copies the project snapshot, the options and a fresh cancel flag into the
 * job; the watcher reports its end on the GUI thread, where analysisFinished sorts the result into
 * suggestions_. That vector is the master: the list widget is a copy holding only text and ids, so
 * a change to the vector is followed by rebuildList and then updateControls. generation_ ties a
 * run to the project it was started on.
 */
#include "smart/ui/assist_panel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "smart/apply_suggestions.h"

namespace kd {
namespace {

// One step below the lowest level that can be set, -80 dB. The spin box shows its minimum as
// "Automatic", and currentOptions reads that same minimum as "no fixed threshold", so the two must
// stay in step.
constexpr double kAutomaticDb = -81.0;

// Shared by preview and apply: both look for the clip only when they are used, so either can be
// the first to notice that the timeline has changed.
QString staleText() {
  return tr("This suggestion no longer matches the timeline (the clip was edited). Ignore it or analyze again.");
}

// The plain text format matters because the status label made here later shows titles, details and
// messages from the provider; markup in them would otherwise be interpreted.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("muted"));
  return label;
}

}  // namespace

// Builds all widgets before connectControls, because the slots end in updateControls, which
// dereferences nearly every one of them. lastMessage_ starts as an empty string, so it can be read
// without a null check. The provider list must not be empty, as its first entry is taken.
AssistPanel::AssistPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), provider_(assistProviders().front()),
      lastMessage_(std::make_shared<QString>()) {
  setObjectName(QStringLiteral("assistPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel(tr("Assistant"), this));
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("assistMode"));
  mode_->setToolTip(tr("Local analysis runs on this computer; nothing is uploaded."));
  fillAssistModeChoice(*mode_, {provider_});
  header->addWidget(mode_, 1);
  layout->addLayout(header);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("assistPages"));
  QLabel* off = mutedLabel(tr("The assistant is off. Kadrelino does not analyze your media and will not suggest edits "
                              "until you turn it on."),
                           pages_);
  off->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The page order is fixed: updateControls shows index 0 for off and index 1 for on.
  pages_->addWidget(off);

  auto* on = new QWidget(pages_);
  auto* box = new QVBoxLayout(on);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(mutedLabel(tr("Select a clip, then run an analysis. Results are only suggestions: preview each one, "
                               "then apply or ignore it. Applying is undoable."),
                            on));
  addAnalysisRows(on, box);
  addSuggestionArea(on, box);
  pages_->addWidget(on);
  layout->addWidget(pages_, 1);

  connectControls();
  // Set after the connections, so a starting mode that changes the index goes through the same
  // handler as a choice by the user. If the index stays as it is, no signal comes, hence the
  // explicit updateControls that follows.
  mode_->setCurrentIndex(initialAssistModeIndex(*mode_));
  updateControls();
}

// Raises the flag before waiting, so the provider is told to stop at its next progress report; the
// other way round the GUI thread would block for the whole analysis. cancel_ is null if no run was
// ever started.
AssistPanel::~AssistPanel() {
  if (cancel_) cancel_->exchange(true);
  watcher_.waitForFinished();
}

// The fields have no change handlers: currentOptions reads them when a run starts, so moving one
// during a run affects only the next run.
void AssistPanel::addAnalysisRows(QWidget* on, QVBoxLayout* box) {
  auto* form = new QFormLayout;
  threshold_ = new QDoubleSpinBox(on);
  threshold_->setObjectName(QStringLiteral("assistThreshold"));
  threshold_->setRange(kAutomaticDb, -10.0);
  threshold_->setSingleStep(1.0);
  threshold_->setDecimals(0);
  threshold_->setValue(kAutomaticDb);
  threshold_->setSuffix(QStringLiteral(" dB"));
  threshold_->setSpecialValueText(tr("Automatic"));
  threshold_->setToolTip(tr("Below this level counts as quiet. Automatic finds the level from the recording, also in "
                            "a noisy room."));
  shortest_ = new QDoubleSpinBox(on);
  shortest_->setObjectName(QStringLiteral("assistShortest"));
  shortest_->setRange(0.2, 10.0);
  shortest_->setSingleStep(0.1);
  shortest_->setDecimals(2);
  shortest_->setValue(0.7);
  shortest_->setSuffix(QStringLiteral(" s"));
  findSilences_ = new QPushButton(tr("Find Silences"), on);
  findSilences_->setObjectName(QStringLiteral("assistFindSilences"));
  auto* silenceRow = new QHBoxLayout;
  silenceRow->addWidget(threshold_);
  silenceRow->addWidget(shortest_);
  silenceRow->addWidget(findSilences_);
  form->addRow(tr("Silence"), silenceRow);
  scenes_ = new QSlider(Qt::Horizontal, on);
  scenes_->setObjectName(QStringLiteral("assistScenes"));
  scenes_->setRange(0, 100);
  scenes_->setValue(50);
  scenes_->setToolTip(tr("Sensitivity: higher finds softer scene changes."));
  findScenes_ = new QPushButton(tr("Find Scene Changes"), on);
  findScenes_->setObjectName(QStringLiteral("assistFindScenes"));
  auto* sceneRow = new QHBoxLayout;
  sceneRow->addWidget(scenes_, 1);
  sceneRow->addWidget(findScenes_);
  form->addRow(tr("Scenes"), sceneRow);
  box->addLayout(form);
}

void AssistPanel::addSuggestionArea(QWidget* on, QVBoxLayout* box) {
  auto* progressRow = new QHBoxLayout;
  progress_ = new QProgressBar(on);
  // Thousandths, the scale that the progress report in startAnalysis computes.
  progress_->setRange(0, 1000);
  progressRow->addWidget(progress_, 1);
  cancelButton_ = new QPushButton(tr("Cancel"), on);
  cancelButton_->setObjectName(QStringLiteral("assistCancel"));
  progressRow->addWidget(cancelButton_);
  box->addLayout(progressRow);
  status_ = mutedLabel(QString(), on);
  status_->setObjectName(QStringLiteral("assistStatus"));
  box->addWidget(status_);
  list_ = new QListWidget(on);
  list_->setObjectName(QStringLiteral("assistSuggestions"));
  list_->setAccessibleName(tr("Suggestions"));
  box->addWidget(list_, 1);
  const auto button = [on](const QString& text, const char* name) {
    auto* b = new QPushButton(text, on);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  preview_ = button(tr("Preview"), "assistPreview");
  apply_ = button(tr("Apply"), "assistApply");
  apply_->setProperty("primary", true);
  ignore_ = button(tr("Ignore"), "assistIgnore");
  applyAll_ = button(tr("Apply All"), "assistApplyAll");
  ignoreAll_ = button(tr("Ignore All"), "assistIgnoreAll");
  auto* rowButtons = new QHBoxLayout;
  rowButtons->addWidget(preview_);
  rowButtons->addWidget(apply_);
  rowButtons->addWidget(ignore_);
  rowButtons->addStretch();
  box->addLayout(rowButtons);
  auto* allButtons = new QHBoxLayout;
  allButtons->addWidget(applyAll_);
  allButtons->addWidget(ignoreAll_);
  allButtons->addStretch();
  box->addLayout(allButtons);
}

// The panel is the context object of each connection, so none of them outlives it.
void AssistPanel::connectControls() {
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { handleAssistModeChoice(*mode_, *this); });
  connect(findSilences_, &QPushButton::clicked, this, [this] { startAnalysis(0); });
  connect(findScenes_, &QPushButton::clicked, this, [this] { startAnalysis(1); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (cancel_) cancel_->exchange(true);
  });
  connect(preview_, &QPushButton::clicked, this, [this] { previewSuggestion(currentId()); });
  connect(apply_, &QPushButton::clicked, this, [this] { applySuggestion(currentId()); });
  connect(ignore_, &QPushButton::clicked, this, [this] { ignoreSuggestion(currentId()); });
  connect(applyAll_, &QPushButton::clicked, this, [this] { applyAll(); });
  connect(ignoreAll_, &QPushButton::clicked, this, [this] { ignoreAll(); });
  // Takes the id from the clicked item itself instead of relying on the current row.
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { previewSuggestion(item->data(Qt::UserRole).toString()); });
  // Clearing and refilling the list in rebuildList can also trigger this, so updateControls has to
  // cope with a list that is only partly filled.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { updateControls(); });
  connect(document_, &ProjectDocument::selectionChanged, this, [this] { updateControls(); });
  connect(document_, &ProjectDocument::projectReset, this, [this] { projectWasReset(); });
  connect(&watcher_, &QFutureWatcher<std::vector<Suggestion>>::finished, this, [this] { analysisFinished(); });
}

// Goes by the entry's data, not its position. Anything but "off" counts as on, even a box with no
// current entry, whose data is empty.
bool AssistPanel::assistantOn() const {
  return mode_->currentData().toString() != QStringLiteral("off");
}

// Relies on the order of the entries: off at 0, a working mode at 1. The change handler runs only
// if the index really changes.
void AssistPanel::setAssistantOn(bool on) {
  mode_->setCurrentIndex(on ? 1 : 0);
}

// The pointer is borrowed from cancel_ and must not be kept: the next startAnalysis replaces the
// flag. It is null before the first run, and after a run it still points to that run's flag.
std::atomic_bool* AssistPanel::runningCancelFlag() {
  return cancel_.get();
}

// Returns the first media clip in selection order and skips other kinds of clip as well as ids the
// sequence no longer has. An empty string means there is nothing to analyze.
QString AssistPanel::selectedClipId() const {
  const Sequence& sequence = document_->sequence();
  for (const QString& id : document_->selection()) {
    const Track* track = nullptr;
    const Clip* clip = sequence.findClipAndTrack(id, &track);
    if (clip && clip->kind == ClipKind::Media) return id;
  }
  return {};
}

// Returns a copy, so the caller can go on using it after suggestions_ has been changed.
std::optional<Suggestion> AssistPanel::findSuggestion(const QString& id) const {
  for (const Suggestion& s : suggestions_) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

LocalAnalysisOptions AssistPanel::currentOptions(int kind) const {
  LocalAnalysisOptions options;
  options.kind = kind;
  // At -81 the threshold is not fixed and thresholdDb is passed as 0; at -35 it is fixed and
  // passed as -35.
  options.fixedThreshold = threshold_->value() > threshold_->minimum();
  options.thresholdDb = options.fixedThreshold ? threshold_->value() : 0.0;
  // The cast cuts off decimals, so the tiny addition keeps a product that falls a hair short of a
  // whole microsecond from losing one. 0.7 s becomes 700000.
  options.minSilenceUs = qint64(shortest_->value() * 1000000.0 + 1e-6);
  // 120 ms, the same for each run; no field changes it.
  options.paddingUs = 120000;
  options.sceneSensitivity = scenes_->value() / 100.0;
  return options;
}

QString AssistPanel::statusText() const {
  return status_->text();
}

void AssistPanel::setStatus(const QString& text) {
  status_->setText(text);
}

QString AssistPanel::currentId() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

// Returns false and changes nothing if the assistant is off, a run is still going or no media clip
// is selected. Otherwise the old suggestions go at once, before the new run has found anything.
bool AssistPanel::startAnalysis(int kind) {
  const QString clipId = selectedClipId();
  if (!assistantOn() || watcher_.isRunning() || clipId.isEmpty()) return false;
  lastKind_ = kind;
  const LocalAnalysisOptions options = currentOptions(kind);
  // A new flag instead of a reset one: the old flag may already be raised, and each job keeps the
  // one it was started with.
  cancel_ = std::make_shared<std::atomic_bool>(false);
  lastMessage_ = std::make_shared<QString>();
  suggestions_.clear();
  rebuildList();
  progress_->setValue(0);
  setStatus(kind == 1 ? tr("Looking for scene changes...") : tr("Looking for silences..."));
  // Stamps the run; analysisFinished drops the result if the project has been replaced since.
  runGeneration_ = generation_;

  // The job must not touch the document or the widgets from its thread, so what it needs is copied
  // into locals. The lambda captures by value; naming a member inside it would capture the panel
  // instead.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const QPointer<QProgressBar> bar = progress_;
  const std::shared_ptr<std::atomic_bool> cancel = cancel_;
  const std::shared_ptr<QString> message = lastMessage_;
  const std::shared_ptr<AssistProvider> provider = provider_;
  watcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [=]() {
    const AnalysisProgress report = [bar, cancel](qint64 done, qint64 total) {
      // 3 of 4 gives 750. A total of zero or less is replaced by 1 to avoid dividing by zero.
      const int value = int(done * 1000 / (total <= 0 ? 1 : total));
      // Widgets may be changed only on the GUI thread, so the value is posted to the application
      // object. The bar is checked there, as the panel may be gone when the call arrives.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [bar, value] {
        if (bar) bar->setValue(value);
      });
      // False asks the provider to stop.
      return !cancel->load();
    };
    QString text;
    std::vector<Suggestion> found = provider->analyze(*snapshot, clipId, options, report, &text);
    *message = text;
    return found;
  }));
  // Must come after setFuture, since the buttons and the progress bar follow watcher_.isRunning().
  updateControls();
  return true;
}

// The Cancel button only raises the flag and leaves the future alone, so a run stopped that way
// still arrives here, and whatever the provider returned is listed.
void AssistPanel::analysisFinished() {
  if (watcher_.isCanceled() || runGeneration_ != generation_) {
    updateControls();
    return;
  }
  suggestions_ = watcher_.result();
  // Timeline order; stable, so suggestions with the same start stay in the provider's order.
  std::stable_sort(suggestions_.begin(), suggestions_.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.start < b.start; });
  // A message from the provider takes precedence over the count, even when there are suggestions.
  if (!lastMessage_->isEmpty()) {
    setStatus(*lastMessage_);
  } else if (suggestions_.empty()) {
    setStatus(lastKind_ == 1 ? tr("No scene changes found. Move the Scenes slider to the right to find softer ones.")
                             : tr("No silences at these settings. A higher dB value (for example -35) also counts "
                                  "pauses with some background noise, a shorter length also brief ones."));
  } else {
    const qint64 n = qint64(suggestions_.size());
    setStatus(trN("%1 suggestion. Preview it, then apply or ignore it.", "%1 suggestions. Preview, then apply or ignore.", n)
                  .arg(n));
  }
  rebuildList();
  updateControls();
}

void AssistPanel::projectWasReset() {
  // A run of the old project must neither keep going nor fill the list when it returns.
  ++generation_;
  // The flag ends a run early; the raised generation also catches one that has finished but whose
  // signal has not been delivered yet.
  if (cancel_) cancel_->exchange(true);
  ignoreAll();
}

// Refills the whole list, so the current row goes back to the first one after each apply or
// ignore.
void AssistPanel::rebuildList() {
  list_->clear();
  const FrameRate rate = document_->sequence().frameRate;
  for (const Suggestion& s : suggestions_) {
    auto* item = new QListWidgetItem(QStringLiteral("%1  \u00B7  %2  \u00B7  %3").arg(formatTimecode(s.start, rate), s.title, s.origin),
                                     list_);
    // The id is the only link from a row back to suggestions_.
    item->setData(Qt::UserRole, s.id);
    // Tooltips interpret rich text; converting the detail first shows it exactly as written.
    item->setToolTip(Qt::convertFromPlainText(s.detail));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
}

// Derives every state from the widgets, the watcher and suggestions_ and keeps nothing of its own,
// so it can be called after any change.
void AssistPanel::updateControls() {
  pages_->setCurrentIndex(assistantOn() ? 1 : 0);
  const bool running = watcher_.isRunning();
  const bool hasClip = !selectedClipId().isEmpty();
  findSilences_->setEnabled(hasClip && !running);
  findScenes_->setEnabled(hasClip && !running);
  progress_->setVisible(running);
  cancelButton_->setVisible(running);
  const bool current = list_->currentItem() != nullptr;
  preview_->setEnabled(current && !running);
  apply_->setEnabled(current && !running);
  ignore_->setEnabled(current && !running);
  applyAll_->setEnabled(!suggestions_.empty() && !running);
  ignoreAll_->setEnabled(!suggestions_.empty() && !running);
  // The hint goes only into an empty status, so it does not overwrite a result or an error.
  if (!running && suggestions_.empty() && status_->text().isEmpty() && !hasClip)
    setStatus(tr("Select a video or audio clip to analyze."));
}

// Looks the clip up in the present sequence, not the analyzed one, and reports the suggestion as
// stale if it is not found. Changes the selection and the playhead but not the timeline.
bool AssistPanel::previewSuggestion(const QString& id) {
  const std::optional<Suggestion> s = findSuggestion(id);
  if (!s) return false;
  const Sequence& sequence = document_->sequence();
  const Clip* clip = locateSuggestionClip(sequence, *s);
  if (!clip) {
    setStatus(staleText());
    return false;
  }
  document_->setSelection({clip->id});
  // Positions are in frames, so one second is the rounded frame rate. At 25 fps a start at frame
  // 100 seeks to 75, and one at frame 10 stops at 0.
  const qint64 second = roundedFps(sequence.frameRate);
  if (playback_) playback_->seek(std::max<qint64>(0, s->start - second));
  setStatus(tr("%1: %2").arg(s->title, s->detail));
  return true;
}

bool AssistPanel::applySuggestion(const QString& id) {
  const std::optional<Suggestion> s = findSuggestion(id);
  if (!s) return false;
  const Suggestion applied = *s;
  const QString label = applied.kind == int(SuggestionKind::SplitAtSceneChange) ? tr("Split at Scene Change")
                                                                                : tr("Remove Silence");
  // The kd:: is needed, because this method hides the free function of the same name. A false
  // result is taken to mean that the suggestion no longer fits, and it then stays in the list.
  const bool changed = document_->edit(label, [&](Sequence& sequence) { return kd::applySuggestion(sequence, applied); });
  if (!changed) {
    setStatus(staleText());
    return false;
  }
  suggestions_.erase(std::remove_if(suggestions_.begin(), suggestions_.end(),
                                    [&](const Suggestion& other) { return other.id == applied.id; }),
                     suggestions_.end());
  // The remaining suggestions still hold positions from before the edit. The applied one is erased
  // first, so that only the others are adjusted, and the list is rebuilt afterwards to show the
  // new times.
  shiftSuggestionsAfterRemoval(suggestions_, applied);
  rebuildList();
  updateControls();
  return true;
}

// Passes all suggestions to a single edit, which makes one undo step, and returns how many were
// applied.
int AssistPanel::applyAll() {
  if (suggestions_.empty()) return 0;
  const int n = int(suggestions_.size());
  // The edit works on a copy, leaving suggestions_ untouched until it has finished.
  std::vector<Suggestion> copy = suggestions_;
  int applied = 0;
  (void)document_->edit(tr("Apply %1 Suggestions").arg(n), [&](Sequence& sequence) {
    applied = applySuggestions(sequence, copy);
    return applied > 0;
  });
  if (applied == n) {
    setStatus(trN("Applied %1 suggestion as one undoable edit.", "Applied %1 suggestions as one undoable edit.", applied)
                  .arg(applied));
  } else {
    setStatus(tr("Applied %1 of %2; the rest no longer matched the timeline.").arg(applied).arg(n));
  }
  // Suggestions that did not fit are dropped too: with 3 of 5 applied the list still ends up
  // empty.
  suggestions_.clear();
  rebuildList();
  updateControls();
  return applied;
}

// An unknown id removes nothing, but the list is still rebuilt.
void AssistPanel::ignoreSuggestion(const QString& id) {
  suggestions_.erase(std::remove_if(suggestions_.begin(), suggestions_.end(),
                                    [&](const Suggestion& s) { return s.id == id; }),
                     suggestions_.end());
  rebuildList();
  updateControls();
}

// Also serves as clearSuggestions for the mode handler and is the last step of a project reset. It
// does not stop a run.
void AssistPanel::ignoreAll() {
  suggestions_.clear();
  rebuildList();
  updateControls();
}

// The finished signal arrives through the event loop, so blocking alone would not get the result
// taken. Other slots can run during the wait. With ms at 0 a running analysis returns false at
// once.
bool AssistPanel::waitForAnalysis(int ms) {
  const QDeadlineTimer deadline(ms, Qt::CoarseTimer);
  while (watcher_.isRunning() || !watcher_.isFinished()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  // One more round for events posted just before the end, such as the last progress value.
  QCoreApplication::processEvents();
  return true;
}

}  // namespace kd
