// The effect stack editor and the one way to add a catalogue effect to a clip.

#include "ui/inspector/effect_stack_editor.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/inspector/inspector_section.h"
#include "ui/inspector/param_row.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Shows one clip's effects as editable sections and turns clicks on them into document edits. The
// constructor calls rebuild once, which creates the widgets and records those that need syncing
// together with their effect's instance id; refresh then walks these records and copies the
// model's values into them. Changes to an existing effect go through runEdit, which finds the clip
// and effect again by id, while new effects go through ops::addEffect. Analysis effects take
// another path, to a handler kept in a function-local static that the setter and the runner share,
// so it must be installed before such an effect is requested.
std::function<bool(const QString&, const QString&)>& analysisHandler() {
  static std::function<bool(const QString&, const QString&)> handler;
  return handler;
}

}  // namespace

bool isAnalysisEffect(const QString& effectId) {
  return effectId == QLatin1String("stabilize") || effectId == QLatin1String("auto_color");
}

bool isVoiceOrNoiseEffect(const QString& effectId) {
  return effectId == QLatin1String("audio.voice") || effectId == QLatin1String("audio.denoise");
}

void setEffectAnalysisHandler(std::function<bool(const QString&, const QString&)> handler) {
  analysisHandler() = std::move(handler);
}

// An empty std::function would throw when called, so a missing handler is tested for first and
// reported as false.
bool runEffectAnalysis(const QString& effectId, const QString& clipId) {
  return analysisHandler() ? analysisHandler()(effectId, clipId) : false;
}

// Choice values are stored as doubles. 1.5 gives 2 and -0.5 gives -1; NaN and infinities are
// caught first because lround has no defined result for them, and they give 0. The result is not
// limited to the number of choices, so the caller has to check the range.
int choiceIndex(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(value));
}

QString ops::addEffect(ProjectDocument* document, const QString& clipId, const QString& effectId) {
  const EffectDefinition* definition = findEffect(effectCatalogue(), effectId);
  if (!definition) return QString();
  // Analysis effects are handed over before the document is touched. The caller gets an empty id
  // even if the handler accepts the request, so an empty result does not always mean failure.
  if (isAnalysisEffect(effectId)) {
    runEffectAnalysis(effectId, clipId);
    return QString();
  }
  // Ends any running merge first, so that adding the effect stays an undo step of its own.
  document->breakMergeChain();
  const std::map<QString, double> defaults = defaultEffectValues(effectCatalogue(), effectId);
  // The list is chosen by the effect's catalogue kind rather than by the caller, so an audio
  // effect cannot end up among the video effects.
  const bool audio = definition->kind == EffectDefinition::Audio;
  QString added;
  (void)document->edit(tr("Add %1").arg(definition->name), [&](Sequence& sequence) {
    Clip* clip = sequence.findClip(clipId);
    if (!clip) return false;
    added = clip->addEffect(effectId, defaults, audio);
    return true;
  });
  // The id is returned only if the effect can be found in the document after the edit; having run
  // the callback is not taken as proof.
  return document->sequence().findClip(clipId) && document->sequence().findClip(clipId)->findEffect(added) ? added
                                                                                                          : QString();
}

EffectStackEditor::EffectStackEditor(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                                     bool audio, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId), audio_(audio) {
  rebuild();
}

EffectStackEditor::~EffectStackEditor() = default;

// Wraps a change to one effect in a named document edit. The clip and effect are looked up inside
// the callback, in the sequence being edited, so a control whose effect has since gone reports
// false and changes nothing. Otherwise the result of change is passed on.
void EffectStackEditor::runEdit(const QString& label, const QString& instanceId,
                                const std::function<bool(Clip&, EffectInstance&)>& change) {
  const QString clipId = clipId_;
  (void)document_->edit(label, [&](Sequence& sequence) {
    Clip* clip = sequence.findClip(clipId);
    if (!clip) return false;
    EffectInstance* effect = clip->findEffect(instanceId);
    if (!effect) return false;
    return change(*clip, *effect);
  });
}

// Runs once, from the constructor: it installs this widget's layout and appends to the record
// vectors without clearing them, and Qt does not accept a second layout on the same widget. If the
// clip is missing, the editor stays empty.
void EffectStackEditor::rebuild() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const Track* track = nullptr;
  const Clip* clip = document_->sequence().findClipAndTrack(clipId_, &track);
  if (!clip) return;
  layout->addWidget(makeAddButton());

  const std::vector<EffectInstance>& list = audio_ ? clip->audioEffects : clip->effects;
  // Voice and noise effects live in the same audio list but are skipped below, so a clip that has
  // nothing else still gets the "none yet" text.
  const bool anyListed =
      std::any_of(list.begin(), list.end(), [](const EffectInstance& e) { return !isVoiceOrNoiseEffect(e.type); });
  if (!anyListed) {
    layout->addWidget(ik::makeMutedLabel(
        audio_ ? tr("No audio effects yet.")
               : tr("No effects yet. Add one here, or drag a card from the Effects library onto the clip."),
        this));
  }
  // Positions count the whole stored list, including skipped entries, because moving an effect
  // works on indexes into that list.
  const int count = static_cast<int>(list.size());
  for (int i = 0; i < count; ++i) {
    if (isVoiceOrNoiseEffect(list[i].type)) continue;
    layout->addWidget(makeEffectSection(list[i], i + 1, count));
  }
  // The file fields are still blank and the choice boxes still show their first entry at this
  // point; this call gives them the model's values.
  refresh();
}

QToolButton* EffectStackEditor::makeAddButton() {
  auto* add = new QToolButton(this);
  add->setObjectName(QStringLiteral("addEffect"));
  add->setText(audio_ ? tr("Add audio effect") : tr("Add effect"));
  add->setIcon(ik::icon(48));
  add->setIconSize(QSize(14, 14));
  add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  add->setProperty("role", QStringLiteral("addButton"));
  add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  add->setCursor(Qt::PointingHandCursor);
  // The menu opens at the button's lower left corner. An empty id means it was dismissed without a
  // choice.
  connect(add, &QToolButton::clicked, this, [this, add] {
    const QString id = showAddMenu(add->mapToGlobal(QPoint(0, add->height())));
    if (!id.isEmpty()) ops::addEffect(document_, clipId_, id);
  });
  return add;
}

// An effect whose type is not in the catalogue still gets its header, so it can be switched off,
// moved or removed, but it has no parameter rows because those come from the definition.
Section* EffectStackEditor::makeEffectSection(const EffectInstance& instance, int position, int count) {
  const EffectDefinition* definition = findEffect(effectCatalogue(), instance.type);
  const QString title = definition ? definition->name : tr("%1 (unavailable)").arg(instance.type);
  auto* section = new Section(title, this, true);
  section->setToolTip(plainToolTip(definition ? definition->description
                                              : tr("This effect's plugin is not installed. The effect is kept in "
                                                   "the project but not rendered.")));
  auto* toggle = new ToggleSwitch(section);
  toggle->setChecked(instance.enabled);
  toggle->setToolTip(tr("Effect on/off"));
  toggle->setAccessibleName(definition ? definition->name : instance.type);
  toggle->setObjectName(QStringLiteral("effectSwitch"));
  // Recorded so that refresh can set the switch after a change made elsewhere, such as an undo.
  switches_.push_back({toggle, instance.id});
  auto* up = ik::makeIconButton(46, QStringLiteral("Move up (applied earlier)"), section);
  auto* down = ik::makeIconButton(47, QStringLiteral("Move down (applied later)"), section);
  auto* reset = ik::makeIconButton(45, QStringLiteral("Reset all parameters and remove their keyframes"), section);
  auto* remove = ik::makeIconButton(32, QStringLiteral("Remove effect"), section);
  up->setObjectName(QStringLiteral("effectUp"));
  down->setObjectName(QStringLiteral("effectDown"));
  reset->setObjectName(QStringLiteral("effectReset"));
  remove->setObjectName(QStringLiteral("effectRemove"));
  // The casts give the braced list a single element type; a range-for over mixed pointer types
  // would not compile.
  for (QWidget* w : {static_cast<QWidget*>(toggle), static_cast<QWidget*>(up), static_cast<QWidget*>(down),
                     static_cast<QWidget*>(reset), static_cast<QWidget*>(remove)})
    section->addHeaderWidget(w);
  // position counts from 1. With three effects, the first cannot move up and the third (3 < 3 is
  // false) cannot move down.
  up->setEnabled(position > 1);
  down->setEnabled(position < count);

  // The handlers keep a copy of the id, not the instance reference, which points into the model's
  // list and could dangle after an edit.
  const QString instanceId = instance.id;
  const bool audio = audio_;
  // toggled also fires when code changes the switch. That is why the initial state is set before
  // this connection and why refresh blocks signals; otherwise showing the model's state would
  // itself make an edit.
  connect(toggle, &QAbstractButton::toggled, this, [this, instanceId](bool on) {
    runEdit(on ? tr("Enable Effect") : tr("Disable Effect"), instanceId, [on](Clip&, EffectInstance& e) {
      e.enabled = on;
      return true;
    });
  });
  // The index is read from the live list when the click arrives, not from the position known at
  // build time. An effect at index 2 that moves up asks for index 1.
  auto move = [this, instanceId, audio](int delta) {
    runEdit(tr("Reorder Effects"), instanceId, [&](Clip& c, EffectInstance&) {
      const std::vector<EffectInstance>& l = audio ? c.audioEffects : c.effects;
      int index = static_cast<int>(l.size());
      for (int k = 0; k < static_cast<int>(l.size()); ++k)
        if (l[k].id == instanceId) index = k;
      return c.moveEffect(instanceId, index + delta);
    });
  };
  connect(up, &QToolButton::clicked, this, [move] { move(-1); });
  connect(down, &QToolButton::clicked, this, [move] { move(+1); });
  connect(reset, &QToolButton::clicked, this, [this, instanceId] {
    runEdit(tr("Reset Effect"), instanceId, [&](Clip& c, EffectInstance& e) {
      e.params = defaultEffectValues(effectCatalogue(), e.type);
      // Keyframes are stored on the clip rather than on the effect, so restoring the parameters
      // alone would leave them in force. The closing dot keeps the match exact: "fx.a1." does not
      // match keys that begin with "fx.a10.".
      eraseKeyframesWithPrefix(c.keyframes, QStringLiteral("fx.") + instanceId + QLatin1Char('.'));
      return true;
    });
  });
  connect(remove, &QToolButton::clicked, this, [this, instanceId] {
    runEdit(tr("Remove Effect"), instanceId, [&](Clip& c, EffectInstance&) { return c.removeEffect(instanceId); });
  });
  if (definition) {
    QWidget* body = section->body();
    for (const EffectParameter& parameter : definition->parameters) {
      if (parameter.kind == EffectParameter::File) {
        addFileRow(body, instanceId, parameter);
      } else if (parameter.kind == EffectParameter::Choice) {
        addChoiceRow(body, instanceId, parameter);
      } else {
        // Parameters that are neither files nor choices become ParamRows. They refresh themselves,
        // so only the pointer is kept, which rows() also exposes.
        auto* row = new ParamRow(document_, playback_, makeEffectParamSpec(clipId_, instance, parameter), body,
                                 ParamRow::Full);
        body->layout()->addWidget(row);
        rows_.push_back(row);
      }
    }
  }
  return section;
}

void EffectStackEditor::addFileRow(QWidget* body, const QString& instanceId, const EffectParameter& parameter) {
  const QString paramId = parameter.id;
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(6);
  auto* label = new QLabel(parameter.label, body);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("fieldLabel"));
  label->setFixedWidth(ik::fieldLabelWidth());
  auto* field = new QLineEdit(body);
  field->setReadOnly(true);
  auto* choose = new QPushButton(tr("Choose..."), body);
  row->addWidget(label);
  row->addWidget(field, 1);
  row->addWidget(choose);
  // The cast is unchecked and relies on the section body having a QVBoxLayout; the QLayout base
  // class offers no addLayout.
  static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
  files_.push_back({field, instanceId, paramId});
  const QString filter = parameter.fileFilter;
  connect(choose, &QPushButton::clicked, this, [this, instanceId, paramId, filter] {
    const QString path = askOpenFileName(this, tr("Choose File"), QString(), filter);
    // Cancelling the dialog gives an empty path, so the earlier file stays and no edit is made.
    if (path.isEmpty()) return;
    runEdit(tr("Change Effect File"), instanceId, [&](Clip&, EffectInstance& e) {
      e.strings[paramId] = path;
      return true;
    });
  });
}

void EffectStackEditor::addChoiceRow(QWidget* body, const QString& instanceId, const EffectParameter& parameter) {
  const QString paramId = parameter.id;
  auto* box = new QComboBox(body);
  for (const QString& choice : parameter.choices) box->addItem(choice);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  body->layout()->addWidget(ik::makeFieldRow(parameter.label, {box}, body));
  // The default is kept with the box because an effect's params may lack this key, and refresh
  // then needs a value to show.
  choices_.push_back({box, instanceId, paramId, parameter.defaultValue});
  connect(box, &QComboBox::activated, this, [this, instanceId, paramId](int index) {
    runEdit(tr("Change Effect"), instanceId, [&](Clip&, EffectInstance& e) {
      // The position in the list is what gets stored, so picking the third entry saves 2.0.
      // Reordering a definition's choices would therefore change the meaning of values already
      // saved.
      e.params[paramId] = static_cast<double>(index);
      return true;
    });
  });
}

// Copies values from the model to the widgets and makes no edits. An effect that is no longer on
// the clip is skipped, leaving its widgets as they are.
void EffectStackEditor::refresh() {
  for (ParamRow* row : rows_) row->refresh();
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  for (const SwitchField& s : switches_) {
    const EffectInstance* e = clip->findEffect(s.instanceId);
    if (!e) continue;
    const QSignalBlocker block(s.toggle);
    s.toggle->setChecked(e->enabled);
  }
  for (const ChoiceField& c : choices_) {
    const EffectInstance* e = clip->findEffect(c.instanceId);
    if (!e) continue;
    const auto it = e->params.find(c.paramId);
    const int index = choiceIndex(it == e->params.end() ? c.defaultValue : it->second);
    const QSignalBlocker block(c.box);
    // A stored index outside the list clears the selection rather than showing a wrong entry: with
    // three choices, 2 is selected but 7 and -1 both give -1.
    c.box->setCurrentIndex(index >= 0 && index < c.box->count() ? index : -1);
  }
  for (const FileField& f : files_) {
    const EffectInstance* e = clip->findEffect(f.instanceId);
    if (!e) continue;
    const auto it = e->strings.find(f.paramId);
    const QString path = it == e->strings.end() ? QString() : it->second;
    const QSignalBlocker block(f.field);
    // The field shows just the file name to save space; the full path goes into the tooltip.
    f.field->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    f.field->setToolTip(plainToolTip(path.isEmpty() ? tr("No file selected") : path));
  }
}

QString EffectStackEditor::showAddMenu(const QPoint& globalPos) {
  QMenu menu;
  QMap<QString, QMenu*> submenus;
  for (const EffectDefinition* definition : visibleEffectsOfKind(effectCatalogue(), audio_ ? 1 : 0)) {
    if (isVoiceOrNoiseEffect(definition->id)) continue;
    QMenu* target = &menu;
    if (!audio_) {
      // A reference into the map: the first effect of a category finds a null pointer there,
      // creates the submenu and stores it through sub, so later effects of that category reuse it.
      // Audio effects go straight into the top menu.
      QMenu*& sub = submenus[definition->category];
      if (!sub) sub = menu.addMenu(definition->category);
      target = sub;
    }
    QAction* action = target->addAction(definition->name);
    action->setToolTip(plainToolTip(definition->description));
    action->setData(definition->id);
  }
  QAction* chosen = promptMenu(&menu, globalPos);
  // The chosen action belongs to the menu, which is destroyed on return, so its id is copied out
  // as a string here.
  return chosen ? chosen->data().toString() : QString();
}

}  // namespace kd

#include "moc_effect_stack_editor.cpp"
