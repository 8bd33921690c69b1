// The Video tab's Color, Motion and Chroma Key sections. Enhancing, matching, stabilising, following
// and pinning are requests the main window carries out; the quick-add buttons and the chroma key
// edit the clip's effects themselves, one undo step each.

#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Builds the Color, Motion and Chroma Key sections for the selected picture clip, leaving a
// section out when the clip can't use it. Each builder reads the clip once to decide which
// controls to show, then hands its click handlers copies of the ids they need. Some handlers emit
// a request signal with the clip's id; the others look the clip up again inside document_->edit
// and change its effects there. Buttons and notes show the effects that were present at build
// time, so they go out of date until the section is built again.
QPushButton* chip(const QString& text, const QString& name, const QString& tip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(plainToolTip(tip));
  button->setProperty("role", QStringLiteral("chip"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Looks through the picture effects and not the clip's separate audio effects. One match is
// enough, however many copies there are.
bool hasEffect(const Clip& clip, const QString& type) {
  for (const EffectInstance& e : clip.effects)
    if (e.type == type) return true;
  return false;
}

}  // namespace

void ClipInspector::buildColorSection(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  // Text, element and adjustment clips have no media to grade, so they get no section. The same
  // goes for a clip whose media can't be found or is sound alone.
  if (!clip || clip->kind != ClipKind::Media) return;
  const MediaItem* media = document_->project().findMedia(clip->mediaId);
  if (!media || media->info.type == MediaType::Audio) return;
  // The handlers keep this copy of the id. The clip pointer above is good for building the
  // section, but later edits may move or remove the clip.
  const QString id = clipId_;
  auto* section = new Section(QStringLiteral("Color"), page, true);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  QPushButton* enhance = chip(tr("Auto Enhance"), QStringLiteral("autoEnhanceButton"),
                              tr("Fixes exposure, white balance, contrast and dull colour in one click"), body);
  QPushButton* match = chip(tr("Match Color..."), QStringLiteral("matchColorButton"),
                            tr("Makes this clip look like another one (colour, brightness, contrast)"), body);
  connect(enhance, &QPushButton::clicked, this, [this, id] { Q_EMIT autoEnhanceRequested(id); });
  connect(match, &QPushButton::clicked, this, [this, id] { Q_EMIT matchColorRequested(id); });
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Automatic"), {enhance, match}, body));

  // The hand-grading buttons wrap two to a line, so the page stays narrow.
  auto* toolGrid = new QWidget(body);
  auto* toolLayout = new QGridLayout(toolGrid);
  toolLayout->setContentsMargins(0, 0, 0, 0);
  toolLayout->setSpacing(4);
  // Counts the buttons actually placed, not the names tried. A tool that the catalogue doesn't
  // know is skipped without leaving a hole in the grid.
  int tools = 0;
  for (const char* effectId : {"color_correction", "curves", "color_wheels"}) {
    const QString type = QString::fromLatin1(effectId);
    const EffectDefinition* definition = findEffect(effectCatalogue(), type);
    if (!definition) continue;
    // Recorded once here and captured by the handler, where it decides between just opening the
    // Effects page and adding the tool as well.
    const bool has = hasEffect(*clip, type);
    QPushButton* button =
        chip(definition->name, QStringLiteral("colorTool.") + type,
             has ? tr("%1 is on this clip. Click to see its sliders on the Effects page.").arg(definition->name)
                 : definition->description + QLatin1Char('\n') +
                       tr("Click to add it to this clip; its sliders open on the Effects page."),
             toolGrid);
    button->setCheckable(true);
    button->setChecked(has);
    const QString name = definition->name;
    connect(button, &QPushButton::clicked, this, [this, id, type, name, has, button] {
      // A checkable button flips its own mark when clicked. This puts the mark back, so it keeps
      // meaning that the effect was on the clip and does not act as an on and off switch.
      button->setChecked(has);
      showTab(QStringLiteral("effects"));
      // A tool that is already on the clip is not added twice. The click has then done its work by
      // opening the page with its sliders.
      if (has) return;
      // Ends any run of merging edits first, so that adding the tool becomes an undo step of its
      // own and does not join the change before it.
      document_->breakMergeChain();
      const auto defaults = defaultEffectValues(effectCatalogue(), type);
      (void)document_->edit(tr("Add %1").arg(name), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        if (!c) return false;
        c->addEffect(type, defaults, false);
        return true;
      });
    });
    // Fills the grid row by row, two to a row: buttons 0, 1 and 2 land at row 0 column 0, row 0
    // column 1 and row 1 column 0.
    toolLayout->addWidget(button, tools / 2, tools % 2);
    ++tools;
  }
  if (tools > 0) {
    // Columns 0 and 1 hold the buttons. The empty column 2 takes up the spare width, so the
    // buttons stay together on the left.
    toolLayout->setColumnStretch(2, 1);
    body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("By hand"), {toolGrid}, body));
  } else {
    // The grid widget is already a child of body but was never put into its layout. Left alone, it
    // would stay as an empty child outside the layout.
    delete toolGrid;
  }
  if (hasEffect(*clip, QStringLiteral("auto_color")))
    body->layout()->addWidget(
        ik::makeMutedLabel(tr("Auto Color is on. Its sliders (amount, gains, mid-tones) are on the Effects page."), body));
}

void ClipInspector::buildMotionSection(QWidget* page) {
  const Sequence& sequence = document_->sequence();
  const Track* track = nullptr;
  // Also fills in the track that holds the clip, which is needed below to tell whether the clip
  // may follow something.
  const Clip* clip = sequence.findClipAndTrack(clipId_, &track);
  if (!clip || clip->kind == ClipKind::Adjustment) return;
  // Stays null for text and element clips, which have no media. Both checks on media below have to
  // allow for that.
  const MediaItem* media = clip->kind == ClipKind::Media ? document_->project().findMedia(clip->mediaId) : nullptr;
  // Steadying needs moving pictures, so still images are out, and so is a clip whose speed is zero
  // or less.
  const bool canStabilize = media && media->info.type == MediaType::Video && clip->speed > 0;
  // Following relies on a picture under this clip, so a clip on the first video track is left out.
  // A text clip on the second track can follow but not be stabilised, and so gets the Follow row
  // alone.
  const bool canFollow = track && !sequence.videoTracks.empty() && track->id != sequence.videoTracks.front().id;
  if (!canStabilize && !canFollow) return;
  const QString id = clipId_;
  // The section starts closed, and the last line of this method opens it for text and element
  // clips.
  auto* section = new Section(QStringLiteral("Motion"), page, false);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  if (canStabilize) {
    // An earlier analysis changes the button's label and adds the note below. The request sent by
    // the button is the same either way.
    const bool stabilized = hasEffect(*clip, QStringLiteral("stabilize"));
    QPushButton* stabilize =
        chip(stabilized ? tr("Analyze again") : tr("Stabilize"), QStringLiteral("stabilizeButton"),
             tr("Measures the camera shake and steadies the picture (zooms in slightly to hide the edges)"), body);
    connect(stabilize, &QPushButton::clicked, this, [this, id] { Q_EMIT stabilizeRequested(id); });
    body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Shaky video"), {stabilize}, body));
    if (stabilized)
      body->layout()->addWidget(
          ik::makeMutedLabel(tr("Stabilized. Smoothness and edge filling are on the Effects page."), body));
  }
  if (canFollow) {
    QList<QWidget*> buttons;
    QPushButton* follow = chip(tr("Follow object"), QStringLiteral("followButton"),
                               tr("Then drag a box round the person or thing in the viewer; this clip moves with it "
                                  "(Ctrl+Alt+O)"),
                               body);
    connect(follow, &QPushButton::clicked, this, [this, id] { Q_EMIT followRequested(id); });
    buttons << follow;
    // Pinning puts the clip's own picture onto a surface, so it is offered for video and image
    // media. Text and element clips have null media here and get the follow button alone.
    if (media && media->info.type != MediaType::Audio) {
      QPushButton* pin = chip(tr("Pin to surface"), QStringLiteral("pinToSurfaceButton"),
                              tr("Mark a flat surface in the video under it (a screen, a sign): this clip is put onto "
                                 "it in perspective and moves with it"),
                              body);
      connect(pin, &QPushButton::clicked, this, [this, id] { Q_EMIT pinToSurfaceRequested(id); });
      buttons << pin;
    }
    body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Follow"), buttons, body));
    body->layout()->addWidget(ik::makeMutedLabel(
        clip->followsObject
            ? tr("Following an object. Drag it in the viewer to change its distance to it; Reset (Transform) stops "
                 "following.")
            : tr("Put it where it should be (e.g. a bubble next to a head), click Follow object, then drag a box round "
                 "the person in the viewer. It keeps that distance for its whole time."),
        body));
  }
  if (clip->kind == ClipKind::Text || clip->kind == ClipKind::Element) section->setExpanded(true);
}

void ClipInspector::buildChromaKeySection(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  const EffectDefinition* definition = findEffect(effectCatalogue(), QStringLiteral("chroma_key"));
  // Without the catalogue's definition there are no parameters to build rows from, so the section
  // is left out even if the clip carries the effect.
  if (!clip || clip->kind != ClipKind::Media || !definition) return;
  // The rows below edit the first chroma key on the clip. The pointer leads into the clip's effect
  // list and is used just while building.
  const EffectInstance* keyed = nullptr;
  for (const EffectInstance& e : clip->effects) {
    if (e.type == QLatin1String("chroma_key")) {
      keyed = &e;
      break;
    }
  }
  const QString id = clipId_;
  auto* section = new Section(QStringLiteral("Chroma Key"), page, keyed != nullptr);
  page->layout()->addWidget(section);
  auto* toggle = new ToggleSwitch(section);
  toggle->setObjectName(QStringLiteral("chromaKeySwitch"));
  toggle->setAccessibleName(tr("Chroma key"));
  toggle->setToolTip(tr("Green screen: make the background colour transparent"));
  // Comes before the connect, so setting the first state does not add or remove a key.
  toggle->setChecked(keyed != nullptr);
  section->addHeaderWidget(toggle);
  connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) {
    if (on) {
      const auto defaults = defaultEffectValues(effectCatalogue(), QStringLiteral("chroma_key"));
      (void)document_->edit(tr("Add Chroma Key"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        // An empty id from addEffect means that nothing was added, and the edit then reports no
        // change.
        return c && !c->addEffect(QStringLiteral("chroma_key"), defaults, false).isEmpty();
      });
    } else {
      (void)document_->edit(tr("Remove Chroma Key"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        if (!c) return false;
        // Ids are collected before anything is removed, because removal changes the list being
        // walked. Every chroma key goes, including copies beyond the first, so that the switch
        // does not read as on again.
        QStringList ids;
        for (const EffectInstance& e : c->effects)
          if (e.type == QLatin1String("chroma_key")) ids << e.id;
        bool removed = false;
        // The call comes before the ||, so an earlier success doesn't stop the remaining keys from
        // being removed.
        for (const QString& effectId : ids) removed = c->removeEffect(effectId) || removed;
        return removed;
      });
    }
  });
  QWidget* body = section->body();
  if (!keyed) {
    body->layout()->addWidget(ik::makeMutedLabel(tr("Filmed in front of a green or blue screen? Switch this on and the "
                                                    "background disappears. Put the new background on the track below."),
                                                 body));
    return;
  }
  const auto colorIt = keyed->params.find(QStringLiteral("color"));
  // An effect with no stored colour counts as 0, which is Green. The stored number is also the
  // segment's position: 0 Green, 1 Blue, 2 Custom. Changing the order of the segments would change
  // what existing clips mean.
  const int color = colorIt == keyed->params.end() ? 0 : static_cast<int>(colorIt->second);
  QWidget* row = nullptr;
  chromaColorGroup_ = ik::makeSegmentedControl({tr("Green"), tr("Blue"), tr("Custom")},
                                               {tr("Green screen"), tr("Blue screen"), tr("Any colour, chosen by hue")},
                                               color, body, &row);
  row->setObjectName(QStringLiteral("chromaKeyColour"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Key colour"), {row}, body));
  // The handlers find the effect again by this id, so they still reach the right one if the
  // effects have been put in another order.
  const QString instanceId = keyed->id;
  connect(chromaColorGroup_, &QButtonGroup::idClicked, this, [this, id, instanceId](int n) {
    (void)document_->edit(tr("Change Key Colour"),
                    [&](Sequence& sequence) { return setEffectParamInt(sequence, id, instanceId, QStringLiteral("color"), n); });
  });
  // Adds the row for one parameter, found by its id in the catalogue. An id that the definition
  // lacks adds nothing. Capturing by reference is fine because the helper is called just within
  // this method.
  auto addRow = [&](const char* paramId) {
    for (const EffectParameter& p : definition->parameters)
      if (p.id == QLatin1String(paramId)) addParamRow(body, makeEffectParamSpec(id, *keyed, p));
  };
  // The hue matters for a custom colour alone, so Green and Blue get no hue row.
  if (color == 2) addRow("hue");
  for (const char* p : {"tolerance", "softness", "spill"}) addRow(p);
  chromaMatteSwitch_ = new ToggleSwitch(body);
  chromaMatteSwitch_->setObjectName(QStringLiteral("chromaMatteSwitch"));
  chromaMatteSwitch_->setAccessibleName(tr("Show matte"));
  chromaMatteSwitch_->setToolTip(tr("Shows what is kept (white) and removed (black), to fine-tune the tolerance"));
  const auto viewIt = keyed->params.find(QStringLiteral("view"));
  // A missing view value counts as off. The value is stored as a number, and 1 or more means that
  // the matte is shown.
  chromaMatteSwitch_->setChecked(viewIt != keyed->params.end() && viewIt->second >= 1);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Show matte"), {chromaMatteSwitch_}, body));
  connect(chromaMatteSwitch_, &QAbstractButton::toggled, this, [this, id, instanceId](bool on) {
    (void)document_->edit(tr("Toggle Matte View"), [&](Sequence& sequence) {
      // Writes 1 or 0 to the effect itself, so the matte view is part of the document and can be
      // undone like other changes.
      return setEffectParamInt(sequence, id, instanceId, QStringLiteral("view"), on ? 1 : 0);
    });
  });
}

}  // namespace kd
