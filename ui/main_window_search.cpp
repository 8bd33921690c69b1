// Opening the command search over the window's menus, with the content besides the menus: the rows
// of the clip shown in the inspector, and every effect, transition, title, element and sound of the
// catalogues. The list is built anew at each opening, so plugins and the inspector's page show up.

#include <QMenuBar>

#include "app/core/translation.h"
#include "model/ops/transition_kinds.h"
#include "render/effect_catalogue.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "ui/command_search.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "app/core/log.h"
#include "ui/main_window.h"
#include "ui/report/report_dialog.h"

namespace kd {
namespace {

QString searchPath(const QString& area, const QString& category) {
  return area + QStringLiteral(" \u203a ") + category;
}

// Words that find the effects of a category whose names do not say what people look for.
QString categoryKeywords(const QString& category) {
  if (category == QLatin1String("Looks")) return kd::tr("filter filters");
  if (category == QLatin1String("Keying")) return kd::tr("green screen greenscreen background");
  return {};
}

}  // namespace

std::vector<CommandSearch::Extra> MainWindow::commandSearchExtras() {
  std::vector<CommandSearch::Extra> extras;
  // The run functions hold an id, never a pointer into a catalogue, and read the playhead when run.
  if (inspector_)
    if (const ClipInspector* page = inspector_->clipPage())
      for (const ClipInspector::SearchableParam& row : page->searchableParams())
        extras.push_back({row.label, searchPath(kd::tr("Inspector"), row.tabTitle), QString(), row.open});

  const EffectCatalogue& effects = effectCatalogue();
  for (int kind : {0, 1})
    for (const EffectDefinition* effect : visibleEffectsOfKind(effects, kind)) {
      const QString id = effect->id;
      extras.push_back({effect->name, searchPath(kd::tr("Effects"), kd::translate(effect->category)),
                        categoryKeywords(effect->category), [this, id]() { addEffectClipAtPlayhead(id); }});
    }
  for (const QString& id : transitionKindIds())
    extras.push_back({transitionDisplayName(id), searchPath(kd::tr("Transitions"), kd::translate(transitionCategory(id))),
                      QString(), [this, id]() { (void)addTransitionAtNearestCut(id); }});
  for (const TitleTemplate& title : titleCatalogue()) {
    const QString id = title.id;
    extras.push_back({kd::translate(title.name), searchPath(kd::tr("Titles"), kd::translate(title.category)), QString(),
                      [this, id]() { (void)addTitleAt(id, playheadFrame(), -1); }});
  }
  for (const ElementDefinition& element : elementCatalogue()) {
    if (element.hidden) continue;
    const QString id = element.id;
    extras.push_back({kd::translate(element.name), searchPath(kd::tr("Elements"), kd::translate(element.category)),
                      QString(), [this, id]() { (void)addSticker(id, playheadFrame(), -1); }});
  }
  for (const SoundInfo& sound : soundCatalogue()) {
    const QString id = sound.id;
    extras.push_back({kd::translate(sound.name),
                      searchPath(sound.isMusic ? kd::tr("Music") : kd::tr("Sounds"), kd::translate(sound.group)),
                      QString(), [this, id]() { (void)addSound(id, playheadFrame(), -1); }});
  }
  return extras;
}

void MainWindow::openCommandSearch() {
  auto* search = new CommandSearch(menuBar_, commandSearchExtras(), this);
  // Queued: the search closes first, then the feedback dialog runs over the window.
  connect(
      search, &CommandSearch::missing, this,
      [this](const QString& words) {
        showReportDialog(ReportKind::Feedback, Log::filePath(), false,
                         [words](ReportDialog& dialog) { dialog.prefillCommandSearch(words); });
      },
      Qt::QueuedConnection);
}

}  // namespace kd
