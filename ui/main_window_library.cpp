// The library dock's content: the lane bar with its eight lanes (the media bin and the card browsers),
// the media lane's count and the record lane. The browsers' requests are wired in
// main_window_wiring_library.cpp.

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <memory>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/effect_catalogue.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "render/titles/title_template_store.h"
#include "ui/kit/startup_phases.h"
#include "ui/kit/vector_icons.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_panel.h"
#include "ui/library/media_bin_panel.h"
#include "ui/effect_preview.h"
#include "ui/main_window.h"

namespace kd {

// Fills the library with its pages and lets the rest of the window open, query and preview from
// it. createLibraryPanel() makes the browsers first, then adds them to the panel through one
// table, and finishes with the media count and the record button. It uses document_, playback_,
// viewerPanel_, mediaBin_ and the recording actions, so these have to be set up before it runs.
// showLibraryPage() and libraryPage() speak of lanes by the ids in that table.
// previewEffectOnViewer() looks an id up among the effects and then among the color presets.
void MainWindow::createLibraryPanel() {
  effectsBrowser_ = new EffectsBrowser(this);
  markStartupPhase(QStringLiteral("effects"));
  const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  // The window owns both preset stores and the browser gets plain pointers, so the stores must
  // live as long as the browser uses them.
  gradePresets_ = std::make_shared<ColorGradeStore>(data.filePath(QStringLiteral("presets/color")));
  effectPresets_ = std::make_shared<EffectPresetStore>(data.filePath(QStringLiteral("presets/effects")));
  effectsBrowser_->setGradePresets(gradePresets_.get());
  effectsBrowser_->setEffectPresets(effectPresets_.get());
  effectPreview_ = new EffectPreview(document_, playback_, viewerPanel_, this);
  auto* transitions = transitionsBrowser_ = new TransitionsBrowser(this);
  auto* titles = titlesBrowser_ = new TitlesBrowser(this);
  markStartupPhase(QStringLiteral("transitions and titles"));
  auto* elements = elementsBrowser_ = new ElementsBrowser(this);
  // Sounds and music share one browser class; the second argument, 0 or 1, tells the two apart.
  auto* sounds = soundsBrowser_ = new SoundsBrowser(this, 0);
  auto* music = musicBrowser_ = new SoundsBrowser(this, 1);
  auto* templates = templatesBrowser_ = new TemplatesBrowser(this);
  markStartupPhase(QStringLiteral("stickers, sounds and templates"));

  libraryPanel_ = new LibraryPanel(this);
  libraryPanel_->setObjectName(QStringLiteral("libraryPanel"));
  // name is the fixed id passed to showPage() and setLaneBadge(), so renaming one means changing
  // its callers too, while text is the translated label.
  struct Lane {
    const char* name;
    QString text;
    int icon;
    QWidget* page;
    QString toolTip;
    int group;
    int accent;
  };
  // The rows are added in this order. The shortcuts in the tool tips are plain text and do not
  // follow it: Templates is second but says Ctrl+7. Moving a row leaves them as they are.
  const Lane lanes[] = {
      {"media", kd::tr("Media"), 34, mediaBin_, kd::tr("Media: import and organize video, audio and images (Ctrl+1)"), 0, 0},
      {"templates", kd::tr("Templates"), 29, templates,
       kd::tr("Templates: ready-made intros and outros with your clips (Ctrl+7)"), 0, 0},
      {"titles", kd::tr("Titles"), 35, titles, kd::tr("Titles: text presets for titles, lower thirds and captions (Ctrl+2)"),
       1, 1},
      {"elements", kd::tr("Elements"), 66, elements,
       kd::tr("Elements: animated stickers - arrows, emoji, speech bubbles, gaming overlays (Ctrl+5)"), 1, 1},
      {"effects", kd::tr("Effects"), 37, effectsBrowser_, kd::tr("Effects, color presets and audio effects (Ctrl+4)"), 1, 2},
      {"transitions", kd::tr("Transitions"), 36, transitions, kd::tr("Transitions between two clips (Ctrl+3)"), 1, 2},
      {"sounds", kd::tr("Sounds"), 23, sounds,
       kd::tr("Sounds: whooshes, impacts, game and funny sound effects, free to use (Ctrl+6)"), 2, 3},
      {"music", kd::tr("Music"), 41, music,
       kd::tr("Music: instrumental tracks to put under your video, free to use (Ctrl+8)"), 2, 3},
  };
  for (const Lane& lane : lanes)
    libraryPanel_->addPage(QString::fromLatin1(lane.name), icon(lane.icon), lane.text, lane.page, lane.toolTip,
                           lane.group, lane.accent);

  const auto countMedia = [this]() {
    libraryPanel_->setLaneBadge(QStringLiteral("media"), int(document_->project().media.size()));
  };
  // Called once by hand, because the signals below report only later changes.
  countMedia();
  connect(document_, &ProjectDocument::mediaChanged, this, countMedia);
  connect(document_, &ProjectDocument::projectReset, this, countMedia);

  QAction* screen = action(QStringLiteral("file.recordScreen"));
  QAction* voice = action(QStringLiteral("file.recordVoice"));
  // Either recording action may be absent: the button appears if at least one exists, and its menu
  // gets only those that do.
  if (screen || voice) {
    QToolButton* record = libraryPanel_->addLaneButton(icon(38), kd::tr("Record"), kd::tr("Record the screen or a voice-over"));
    record->setObjectName(QStringLiteral("library.record"));
    if (screen) libraryPanel_->addMenuAction(screen, kd::tr("A screen, a region or a window, with camera and teleprompter"));
    if (voice) libraryPanel_->addMenuAction(voice, kd::tr("Your voice from the microphone, straight into the timeline"));
  }
}

void MainWindow::showLibraryPage(const QString& lane) {
  if (libraryPanel_) libraryPanel_->showPage(lane);
  // The dock is found by its object name. show() brings back a closed dock, and raise() lifts one
  // that lies behind others in a tab group.
  if (auto* dock = findChild<QDockWidget*>(QStringLiteral("dock.library"))) {
    dock->show();
    dock->raise();
  }
}

bool MainWindow::previewEffectOnViewer(const QString& effectOrPresetId) {
  // The result tells whether a preview is running. Ids starting with "stack:" are turned away
  // before the lookups.
  if (!effectPreview_ || effectOrPresetId.startsWith(QLatin1String("stack:"))) return false;
  // Effects are looked up first, so an id known to the catalogue never reaches the presets. For an
  // effect the answer is what isActive() says after the attempt.
  if (findEffect(effectCatalogue(), effectOrPresetId)) {
    effectPreview_->previewEffect(effectOrPresetId);
    return effectPreview_->isActive();
  }
  if (gradePresets_)
    for (const ColorGrade& grade : colorGrades(*gradePresets_))
      if (grade.id == effectOrPresetId) {
        // A preset is previewed as its whole effect stack, under the preset's name.
        effectPreview_->previewPreset(grade.stack, grade.name);
        return true;
      }
  return false;
}

QString MainWindow::libraryPage() const {
  // Empty as long as the panel has not been created, so callers may ask during startup.
  return libraryPanel_ ? libraryPanel_->currentPageId() : QString();
}

}  // namespace kd
