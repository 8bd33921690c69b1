// The library's card browsers' requests: a card clicked or chosen reaches the same command as the
// window's own action; dragged onto the timeline it goes through the timeline's drop instead.

#include <QAction>

#include "render/titles/title_template_store.h"
#include "ui/effect_preview.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::wireLibrary() {
  // A double-click first previews (its first click), which moves the playhead: the preview is ended,
  // and the playhead back, before the effect or preset is added.
  connect(effectsBrowser_, &EffectsBrowser::applyRequested, this, [this](const QString& effectId) {
    if (effectPreview_ && effectPreview_->isActive()) effectPreview_->stop();
    addEffectClipAtPlayhead(effectId);
  });
  connect(effectsBrowser_, &EffectsBrowser::presetRequested, this, [this](const QString& presetRef) {
    if (effectPreview_ && effectPreview_->isActive()) effectPreview_->stop();
    applyPresetById(presetRef);
  });
  // A click previews only while "Preview Effects on Click" is on.
  auto previewOnClick = [this](const QString& id) {
    const QAction* preview = action(QStringLiteral("view.effectPreview"));
    if (preview && preview->isChecked()) (void)previewEffectOnViewer(id);
  };
  connect(effectsBrowser_, &EffectsBrowser::previewRequested, this, previewOnClick);
  connect(effectsBrowser_, &EffectsBrowser::presetPreviewRequested, this, previewOnClick);
  connect(transitionsBrowser_, &TransitionsBrowser::applyRequested, this,
          [this](const QString& kind) { (void)addTransitionAtNearestCut(kind); });
  connect(titlesBrowser_, &TitlesBrowser::addRequested, this,
          [this](const QString& styleId) { (void)addTitleAt(styleId, playheadFrame(), -1); });
  connect(elementsBrowser_, &ElementsBrowser::addRequested, this,
          [this](const QString& elementId) { (void)addSticker(elementId, playheadFrame(), -1); });
  for (SoundsBrowser* page : {soundsBrowser_, musicBrowser_})
    connect(page, &SoundsBrowser::addRequested, this,
            [this](const QString& soundId) { (void)addSound(soundId, playheadFrame(), -1); });
  connect(templatesBrowser_, &TemplatesBrowser::addRequested, this,
          [this](const QString& templateId) { (void)addTemplate(templateId, playheadFrame()); });
  if (TitleTemplateStore* store = TitleTemplateStore::instance())
    connect(store, &TitleTemplateStore::changed, titlesBrowser_, &TitlesBrowser::reloadTitles);
}

}  // namespace kd
