// The clip page's frame: header, tabs, pages, refresh, page key, width memory and row search.

#include "ui/inspector/clip_inspector.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/clip_speed.h"
#include "model/time_base.h"
#include "ui/editors/speed_panel.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Largest width measured so far for each tab key, shared by all inspectors for the whole run. A
// newly built inspector therefore starts from the widths that earlier ones needed, instead of
// growing again tab by tab.
QHash<QString, int>& widthTable() {
  static QHash<QString, int> table;
  return table;
}

// Any kind other than Media decides the text alone. A media clip is named after its media's type,
// and counts as video when the media is null or is neither an image nor audio.
QString kindChipText(const Clip& clip, const MediaItem* media) {
  switch (clip.kind) {
    case ClipKind::Text: return tr("TITLE");
    case ClipKind::Adjustment: return tr("EFFECT CLIP");
    case ClipKind::Element: return tr("STICKER");
    case ClipKind::Compound: return tr("COMPOUND CLIP");
    case ClipKind::Media: break;
  }
  if (media && media->info.type == MediaType::Image) return tr("IMAGE");
  if (media && media->info.type == MediaType::Audio) return tr("AUDIO");
  return tr("VIDEO");
}

}  // namespace

// Static, so the choice outlives the inspector: one built for another clip opens on the tab that
// was used last, if it has that tab.
QString& ClipInspector::lastTabKey() {
  static QString key;
  return key;
}

// Builds a string that differs when the set or state of the things listed here differs, while
// plain values such as opacity or position do not enter it. For example, an enabled effect "e1"
// adds "e1+", and switching it off turns that into "e1-". A null clip gives "-".
QString clipStateKey(const Clip* clip) {
  if (!clip) return QStringLiteral("-");
  QString key = clip->id + QLatin1Char('|') + QString::number(static_cast<int>(clip->kind)) + QLatin1Char('|');
  for (const EffectInstance& e : clip->effects) key += e.id + (e.enabled ? QLatin1Char('+') : QLatin1Char('-'));
  key += QLatin1Char('|');
  for (const EffectInstance& e : clip->audioEffects) key += e.id + (e.enabled ? QLatin1Char('+') : QLatin1Char('-'));
  key += QLatin1Char('|');
  for (const Mask& m : clip->masks) {
    key += m.id + QString::number(static_cast<int>(m.shape)) + (m.invert ? QLatin1Char('i') : QLatin1Char('n')) +
           (m.enabled ? QLatin1Char('e') : QLatin1Char('d')) + QString::number(m.points.size());
  }
  for (const EffectInstance& e : clip->effects) {
    for (const auto& [name, value] : e.strings) key += name + value;
  }
  // Of the effects' numeric parameters, only the chroma key's colour enters the key.
  for (const EffectInstance& e : clip->effects) {
    if (e.type != QLatin1String("chroma_key")) continue;
    if (const auto it = e.params.find(QStringLiteral("color")); it != e.params.end())
      key += QStringLiteral("key") + QString::number(it->second, 'g', 6);
  }
  // The same test as in addSpeedSections(), which titles its section and decides on the ramp
  // section by it; crossing zero therefore has to change the key.
  key += clip->speed > 0 ? QLatin1Char('m') : QLatin1Char('F');
  key += clip->audio.duckDb < 0 ? QLatin1Char('D') : QLatin1Char('d');
  key += clip->followsObject ? QLatin1Char('O') : QLatin1Char('o');
  // The subject belongs to the key: the section shows "Choose the Object Again..." only for an object.
  key += QStringLiteral("cut%1%2%3")
             .arg(clip->cutout.enabled ? 1 : 0)
             .arg(static_cast<int>(clip->cutout.background))
             .arg(static_cast<int>(clip->cutout.subject));
  if (clip->kind == ClipKind::Text) {
    const TextStyle& s = clip->text;
    key += QStringLiteral("%1%2%3%4%5")
               .arg(s.shadow ? 1 : 0)
               .arg(s.background ? 1 : 0)
               .arg(s.italic ? 1 : 0)
               .arg(static_cast<int>(s.alignment))
               .arg(s.gradient ? 1 : 0);
  }
  return key;
}

// Looks the clip up by id at the moment of the edit, so callers need not hold a pointer that an
// earlier edit may have made stale. Returns false, without calling fn, when the clip is gone.
bool editClipById(Sequence& sequence, const QString& clipId, const std::function<void(Clip&, Sequence&)>& fn) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  fn(*clip, sequence);
  return true;
}

bool setEffectParamInt(Sequence& sequence, const QString& clipId, const QString& instanceId, const QString& name,
                       int value) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  EffectInstance* effect = clip->findEffect(instanceId);
  if (!effect) return false;
  // Parameters are stored as doubles, integers included. A name not yet present is added.
  effect->params[name] = static_cast<double>(value);
  return true;
}

// Joins the keys of both clips with '#'. An empty id gives "-" on its side, so an inspector for
// audio alone has a key that starts with "-#".
QString ClipInspector::pageKey(const ProjectDocument* document, const QString& clipId, const QString& audioClipId) {
  const Sequence& sequence = document->sequence();
  const Track* track = nullptr;
  const Clip* video = clipId.isEmpty() ? nullptr : sequence.findClipAndTrack(clipId, &track);
  const Clip* audio = audioClipId.isEmpty() ? nullptr : sequence.findClipAndTrack(audioClipId, &track);
  return clipStateKey(video) + QLatin1Char('#') + clipStateKey(audio);
}

ClipInspector::ClipInspector(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                             const QString& audioClipId, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId), audioClipId_(audioClipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Adds the header through layout(), so the layout must already exist, and it must run before the
  // tab bar is added to end up above it.
  buildHeader();

  tabBar_ = new QTabBar(this);
  tabBar_->setObjectName(QStringLiteral("inspectorTabs"));
  tabBar_->setDrawBase(false);
  tabBar_->setExpanding(false);
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setElideMode(Qt::ElideNone);
  tabBar_->setAccessibleName(tr("Clip settings"));
  layout->addWidget(tabBar_, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);

  const Clip* clip = clipId_.isEmpty() ? nullptr : document_->sequence().findClip(clipId_);
  if (clip) {
    const QString effectsTitle = clip->effects.empty() ? tr("Effects") : tr("Effects %1").arg(clip->effects.size());
    const QString masksTitle = clip->masks.empty() ? tr("Masks") : tr("Masks %1").arg(clip->masks.size());
    // The editor is kept in effectEditors_ as well, because refresh() reaches the editors through
    // that list.
    auto addEffectsPage = [&](const QString& title) {
      QWidget* page = addPage(QStringLiteral("effects"), title);
      auto* editor = new EffectStackEditor(document_, playback_, clipId_, false, page);
      page->layout()->addWidget(editor);
      effectEditors_.push_back(editor);
      return page;
    };
    // An effect clip gets a single Effects page in place of the video, mask and animation pages,
    // with the Mix row above the effect stack.
    if (clip->kind == ClipKind::Adjustment) {
      QWidget* page = addPage(QStringLiteral("effects"), tr("Effects"));
      auto* section = new Section(QStringLiteral("Effect Clip"), page, true);
      page->layout()->addWidget(section);
      // Mix has no value of its own: it reads and writes the clip's transform opacity under
      // another name.
      ParamRow::Spec mix = makeParamSpec(
          clipId_, QStringLiteral("Mix"), param::Opacity, tr("%"), [](const Clip& c) { return c.transform.opacity; },
          0, 1, 0.01, 100, [](Clip& c, double v) { c.transform.opacity = v; });
      mix.toolTip = tr("How strongly the effects apply (keyframe it to fade the effect in or out)");
      addParamRow(section->body(), std::move(mix));
      section->body()->layout()->addWidget(ik::makeMutedLabel(
          tr("Applies its effects to everything on the tracks below while it runs. Drag its edges on the "
             "timeline to set when it starts and ends; drop more effects onto it to stack them."),
          section->body()));
      auto* editor = new EffectStackEditor(document_, playback_, clipId_, false, page);
      page->layout()->addWidget(editor);
      effectEditors_.push_back(editor);
    } else {
      // The order of the addPage() calls is the order of the tabs, so text clips and stickers show
      // their own page first.
      if (clip->kind == ClipKind::Text) buildTextPage(addPage(QStringLiteral("text"), tr("Text")));
      if (clip->kind == ClipKind::Element) buildStickerSection(addPage(QStringLiteral("sticker"), tr("Sticker")));
      buildVideoPage(addPage(QStringLiteral("video"), tr("Video")));
      addEffectsPage(effectsTitle);
      buildMasksPage(addPage(QStringLiteral("masks"), masksTitle));
      buildAnimationPage(addPage(QStringLiteral("animation"), tr("Animation")));
    }
  }
  if (!audioClipId_.isEmpty()) buildAudioPage(addPage(QStringLiteral("audio"), tr("Audio")));
  // The stretch pushes the sections to the top of the page. It can be added only now that the
  // pages are filled, as anything added later would land below it.
  for (QScrollArea* area : pageAreas_) static_cast<QVBoxLayout*>(area->widget()->layout())->addStretch(1);
  tabBar_->setVisible(tabBar_->count() >= 2);

  // Connected only after the pages exist: the first addTab() makes that tab current and emits
  // currentChanged, which would overwrite the remembered tab key before it could be used.
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) stack_->setCurrentIndex(index);
    lastTabKey() = index >= 0 && index < tabKeys_.size() ? tabKeys_[index] : QString();
    updateWidthNeed();
  });
  // When this clip lacks the remembered tab, the first one stays current and the key is kept, so a
  // later clip that has the tab still opens on it.
  if (tabKeys_.contains(lastTabKey())) showTab(lastTabKey());
  // Called directly because showTab() emits nothing when the wanted tab is already the current
  // one.
  updateWidthNeed();
  refresh();
}

ClipInspector::~ClipInspector() = default;

void ClipInspector::buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("inspectorHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(12, 10, 12, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(0, 1);
  titleLabel_ = new QLabel(header);
  titleLabel_->setObjectName(QStringLiteral("inspectorTitle"));
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setMinimumWidth(40);
  // With an Ignored width the label's text does not count in the layout, so a long clip name is
  // cut off instead of widening the panel. The detail line does the same.
  titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  kindChip_ = new QLabel(header);
  kindChip_->setTextFormat(Qt::PlainText);
  kindChip_->setProperty("role", QStringLiteral("chip"));
  enabledSwitch_ = new ToggleSwitch(header);
  enabledSwitch_->setToolTip(tr("Clip on/off. Disabled clips stay on the timeline but are not played or exported."));
  enabledSwitch_->setAccessibleName(tr("Clip enabled"));
  detailLabel_ = new QLabel(header);
  detailLabel_->setTextFormat(Qt::PlainText);
  detailLabel_->setProperty("role", QStringLiteral("muted"));
  detailLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lockedNotice_ = new QLabel(header);
  lockedNotice_->setObjectName(QStringLiteral("inspectorLocked"));
  lockedNotice_->setTextFormat(Qt::PlainText);
  lockedNotice_->setWordWrap(true);
  lockedNotice_->setProperty("role", QStringLiteral("warning"));
  lockedNotice_->hide();
  grid->addWidget(titleLabel_, 0, 0);
  grid->addWidget(kindChip_, 0, 1);
  grid->addWidget(enabledSwitch_, 0, 2);
  grid->addWidget(detailLabel_, 1, 0, 1, 3);
  grid->addWidget(lockedNotice_, 2, 0, 1, 3);
  layout()->addWidget(header);

  // Switches the video and audio clips together within one document edit. A clip that no longer
  // exists is skipped. refresh() blocks this signal when it sets the switch itself, so only real
  // toggles arrive here.
  connect(enabledSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
    (void)document_->edit(on ? tr("Enable Clip") : tr("Disable Clip"), [&](Sequence& sequence) {
      for (const QString& id : {clipId_, audioClipId_}) {
        if (id.isEmpty()) continue;
        if (Clip* c = sequence.findClip(id)) c->enabled = on;
      }
      return true;
    });
  });
}

// Adds one entry each to stack_, tabBar_, tabKeys_ and pageAreas_. The rest of the class uses a
// single index for all four, so they must grow together and in the same order. Returns the content
// widget, whose vertical layout the caller fills.
QWidget* ClipInspector::addPage(const QString& key, const QString& title) {
  auto* area = new QScrollArea(stack_);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // With no horizontal scroll bar, content wider than the area could not be reached;
  // updateWidthNeed() gives the areas a minimum width for that reason.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(area);
  content->setObjectName(QStringLiteral("inspectorPage"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->setSpacing(6);
  area->setWidget(content);
  stack_->addWidget(area);
  tabBar_->addTab(title);
  tabKeys_.append(key);
  pageAreas_.push_back(area);
  return content;
}

// The container must already have a layout. The row is also recorded in paramRows_, since
// refresh() updates only the rows listed there.
ParamRow* ClipInspector::addParamRow(QWidget* container, ParamRow::Spec spec, int style) {
  auto* row = new ParamRow(document_, playback_, std::move(spec), container, style);
  container->layout()->addWidget(row);
  paramRows_.push_back(row);
  return row;
}

void ClipInspector::addParamRowPair(QWidget* container, const QString& label, ParamRow::Spec first,
                                    ParamRow::Spec second) {
  auto* a = new ParamRow(document_, playback_, std::move(first), container, ParamRow::Compact);
  auto* b = new ParamRow(document_, playback_, std::move(second), container, ParamRow::Compact);
  a->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  container->layout()->addWidget(ik::makeFieldRow(label, {a, b}, container));
  // Each half is recorded as a row of its own, so both are refreshed like the single rows.
  paramRows_.push_back(a);
  paramRows_.push_back(b);
}

void ClipInspector::addSpeedSections(QWidget* container, const QString& clipId) {
  const Clip* clip = document_->sequence().findClip(clipId);
  // No section is added when the clip is gone or when its speed cannot be changed given the media
  // lengths.
  if (!clip || !canChangeSpeed(*clip, mediaLengthLookup(document_->project()))) return;
  auto* speed = new Section(clip->speed > 0 ? QStringLiteral("Speed") : QStringLiteral("Freeze Frame"), container, true);
  auto* panel = new SpeedPanel(document_, playback_, clipId, speed->body());
  speed->body()->layout()->addWidget(panel);
  speedPanels_.push_back(panel);
  container->layout()->addWidget(speed);
  // A freeze frame (speed not above zero) gets no ramp section.
  if (clip->speed > 0) {
    auto* ramp = new Section(QStringLiteral("Speed Ramp"), container, false);
    auto* rampPanel = new SpeedRampPanel(document_, playback_, clipId, ramp->body());
    ramp->body()->layout()->addWidget(rampPanel);
    speedRampPanels_.push_back(rampPanel);
    // The ramp section starts closed and is opened at once when the clip already has a ramp, so
    // that existing settings are not hidden.
    if (!clip->speedRamp.empty()) ramp->setExpanded(true);
    container->layout()->addWidget(ramp);
  }
}

// An unknown key changes nothing; indexOf() gives -1 for it.
void ClipInspector::showTab(const QString& key) {
  const int index = tabKeys_.indexOf(key);
  if (index >= 0) tabBar_->setCurrentIndex(index);
}

QString ClipInspector::currentTabKey() const {
  const int index = tabBar_->currentIndex();
  return index >= 0 && index < tabKeys_.size() ? tabKeys_[index] : QString();
}

ClipInspector::ViewState ClipInspector::viewState() const {
  const int index = tabBar_->currentIndex();
  const int scroll = index >= 0 && index < static_cast<int>(pageAreas_.size())
                         ? pageAreas_[index]->verticalScrollBar()->value()
                         : 0;
  return {currentTabKey(), scroll};
}

void ClipInspector::restoreViewState(const ViewState& state) {
  showTab(state.tabKey);
  QPointer<ClipInspector> self(this);
  const int scroll = state.scrollValue;
  // The scroll position is set from the event loop, once the page has had a chance to be laid out.
  // Before that the scroll bar's range can still be too short, and setValue() would clamp the
  // position to it.
  QTimer::singleShot(0, this, [self, scroll] {
    if (!self) return;
    const int index = self->tabBar_->currentIndex();
    if (index >= 0 && index < static_cast<int>(self->pageAreas_.size()))
      self->pageAreas_[index]->verticalScrollBar()->setValue(scroll);
  });
}

// Finds the width that the widest of this inspector's pages needs and applies it to all of them,
// so switching tabs does not change the minimum width. The need only grows. With a remembered 300
// for "video" and a first measurement of 280 for "masks", the need is 300; a scroll bar of 14
// makes the minimum width 314.
void ClipInspector::updateWidthNeed() {
  if (pageAreas_.empty()) return;
  QHash<QString, int>& table = widthTable();
  int need = widthNeed_;
  for (int i = 0; i < static_cast<int>(pageAreas_.size()); ++i) {
    const QString& key = tabKeys_[i];
    // operator[] inserts 0 for a new key, and 0 stands for "not measured yet". Pages in the
    // background are measured just that once, while the current page is measured on every call.
    int& entry = table[key];
    if (i == tabBar_->currentIndex() || entry == 0)
      entry = std::max(entry, pageAreas_[i]->widget()->minimumSizeHint().width());
  }
  for (const QString& key : tabKeys_) need = std::max(need, table.value(key));
  // Stops here when nothing has grown, so widthNeedChanged is emitted only for a real change.
  if (need == widthNeed_) return;
  widthNeed_ = need;
  for (QScrollArea* area : pageAreas_) area->setMinimumWidth(need + area->verticalScrollBar()->sizeHint().width());
  Q_EMIT widthNeedChanged();
}

// Lists the parameter rows of all pages, each with its label, its tab's title and an action that
// brings the row into view. Rows without a label, or with one shorter than two characters, are
// left out.
std::vector<ClipInspector::SearchableParam> ClipInspector::searchableParams() const {
  std::vector<SearchableParam> out;
  for (int i = 0; i < static_cast<int>(pageAreas_.size()); ++i) {
    QScrollArea* area = pageAreas_[i];
    for (ParamRow* row : area->findChildren<ParamRow*>()) {
      auto* label = row->findChild<QLabel*>();
      if (!label || label->text().size() < 2) continue;
      // The action may be called after the page has been rebuilt, so it holds guarded pointers and
      // does nothing once either object is gone. The scroll area can stay a plain pointer: the row
      // lives inside it, so a living row means a living area.
      QPointer<const ClipInspector> self(this);
      QPointer<ParamRow> target(row);
      const QString key = tabKeys_[i];
      out.push_back({label->text(), tabBar_->tabText(i), [self, target, key, area] {
                       if (!self || !target) return;
                       const_cast<ClipInspector*>(self.data())->showTab(key);
                       // Opens each section around the row, from the inside out. This has to
                       // happen before scrolling, because a row in a closed section has no visible
                       // place to scroll to.
                       for (QWidget* w = target->parentWidget(); w && w != area; w = w->parentWidget()) {
                         if (auto* section = qobject_cast<Section*>(w)) section->setExpanded(true);
                       }
                       area->ensureWidgetVisible(target, 50, 50);
                       if (auto* box = target->findChild<QDoubleSpinBox*>()) {
                         box->setFocus(Qt::OtherFocusReason);
                         box->selectAll();
                       }
                     }});
    }
  }
  return out;
}

// Brings the existing widgets up to date with the document without building or removing pages. The
// header describes the video clip, or the audio clip when there is no video id. If that clip is
// gone, the function returns early and all widgets keep their last contents.
void ClipInspector::refresh() {
  const Sequence& sequence = document_->sequence();
  const Track* track = nullptr;
  const QString shownId = clipId_.isEmpty() ? audioClipId_ : clipId_;
  const Clip* clip = sequence.findClipAndTrack(shownId, &track);
  if (!clip) return;
  const MediaItem* media = clip->mediaId.isEmpty() ? nullptr : document_->project().findMedia(clip->mediaId);

  const QString title = clip->name + (media && media->missing ? tr("  (offline)") : QString());
  titleLabel_->setText(title);
  // The tool tip carries the full name, since the label may be cut off, but not the offline note.
  titleLabel_->setToolTip(plainToolTip(clip->name));
  kindChip_->setText(kindChipText(*clip, media));
  const FrameRate rate = sequence.frameRate;
  detailLabel_->setText(tr("%1  ·  Start %2  ·  Duration %3")
                            .arg(track ? track->name : QString(), formatTimecode(clip->start, rate),
                                 formatDuration(framesToMicroseconds(rate, clip->duration))));
  detailLabel_->setToolTip(tr("Ends at %1").arg(formatTimecode(clip->end(), rate)));
  {
    // Without the blocker, setChecked() would emit toggled and the handler in buildHeader() would
    // write an edit to the document on a mere refresh.
    const QSignalBlocker block(enabledSwitch_);
    enabledSwitch_->setChecked(clip->enabled);
  }

  // Gives the track's name when the clip's track is locked, and an empty string when it is not or
  // when there is no such clip; the code below uses emptiness as "unlocked".
  auto lockedName = [&](const QString& id) {
    if (id.isEmpty()) return QString();
    const Track* t = nullptr;
    const Clip* c = sequence.findClipAndTrack(id, &t);
    return c && t && t->locked ? t->name : QString();
  };
  const QString videoLock = lockedName(clipId_);
  const QString audioLock = lockedName(audioClipId_);
  for (int i = 0; i < static_cast<int>(pageAreas_.size()); ++i) {
    const bool audioPage = tabKeys_[i] == QLatin1String("audio");
    // Each page follows the lock of its own clip's track: with the video track locked and the
    // audio track free, the Audio page stays usable and the others are disabled. Only the content
    // is disabled, not the scroll area, so a locked page can still be scrolled.
    pageAreas_[i]->widget()->setEnabled((audioPage ? audioLock : videoLock).isEmpty());
  }
  const QString chosen = videoLock.isEmpty() ? audioLock : videoLock;
  // The switch changes both clips, so a lock on either track disables it. When both are locked,
  // the notice names the video track.
  enabledSwitch_->setEnabled(chosen.isEmpty());
  lockedNotice_->setVisible(!chosen.isEmpty());
  if (!chosen.isEmpty())
    lockedNotice_->setText(tr("Track %1 is locked. Unlock it on the timeline to change this clip.").arg(chosen));

  for (ParamRow* row : paramRows_) row->refresh();
  for (EffectStackEditor* editor : effectEditors_) editor->refresh();
  for (SpeedPanel* panel : speedPanels_) panel->refresh();
  for (SpeedRampPanel* panel : speedRampPanels_) panel->refresh();
  refreshTextControls();
  refreshAudioControls();
  refreshEasingChooser();
  refreshRepeatControls();
  refreshLetterSection();
  refreshStickerSection();
  refreshVideoControls();
}

}  // namespace kd

#include "moc_clip_inspector.cpp"
