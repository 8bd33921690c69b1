// The clip page's Video tab: Transform (with the Quick and PiP rows) and Compositing, followed by the
// speed, colour, keying, background-removal and motion sections.

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "model/blend_modes.h"
#include "model/document/project_document.h"
#include "smart/layouts/picture_in_picture.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"
#include "ui/inspector/transform_edits.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using Getter = std::function<double(const Clip&)>;
using Setter = std::function<void(Clip&, double)>;

// Builds the Video tab's controls for one clip and later brings them back in line with the model.
// A parameter row is described by a spec that pairs a getter and a setter on Clip with its range,
// step and display scale; transformSpec only adds the tooltip to what makeParamSpec returns.
// Buttons and the blend box write through document_->edit, passing the clip's id so that the clip
// is looked up again at click time. buildVideoPage has to run before refreshVideoControls can show
// anything, because it creates the blend box that the refresh sets from the model.
ParamRow::Spec transformSpec(const QString& clipId, const QString& label, const QString& paramId, const QString& unit,
                             double minimum, double maximum, double step, double scale, Getter get, Setter set,
                             const QString& tip) {
  ParamRow::Spec spec = makeParamSpec(clipId, label, paramId, unit, std::move(get), minimum, maximum, step, scale,
                                      std::move(set));
  spec.toolTip = tip;
  return spec;
}

}  // namespace

void ClipInspector::buildVideoPage(QWidget* page) {
  // The handlers below capture this copy, so they stay bound to the clip the page was built for
  // even if clipId_ changes later.
  const QString id = clipId_;
  auto* transform = new Section(QStringLiteral("Transform"), page, true);
  page->layout()->addWidget(transform);
  QToolButton* reset = ik::makeIconButton(45, QStringLiteral("Reset transform (removes its keyframes)"), transform);
  reset->setObjectName(QStringLiteral("resetTransform"));
  transform->addHeaderWidget(reset);
  connect(reset, &QToolButton::clicked, this, [this, id] {
    (void)document_->edit(tr("Reset Transform"), [&](Sequence& sequence) { return resetClipTransform(sequence, id); });
  });

  QWidget* body = transform->body();
  buildQuickRow(body, id);
  const QString px = QStringLiteral("px");
  const QString pct = QStringLiteral("%");
  // X and Y are offsets from the frame centre, so 0, 0 is centred and Y grows downwards. With a
  // display scale of 1 the number shown is the number stored.
  addParamRowPair(
      body, QStringLiteral("Position"),
      transformSpec(id, QStringLiteral("X"), param::PositionX, px, -8000, 8000, 1, 1,
                    [](const Clip& c) { return c.transform.positionX; },
                    [](Clip& c, double v) { c.transform.positionX = v; },
                    tr("Pixels right of the centre of the frame (negative: left). You can also drag the picture in "
                       "the viewer.")),
      transformSpec(id, QStringLiteral("Y"), param::PositionY, px, -8000, 8000, 1, 1,
                    [](const Clip& c) { return c.transform.positionY; },
                    [](Clip& c, double v) { c.transform.positionY = v; },
                    tr("Pixels below the centre of the frame (negative: above). You can also drag the picture in "
                       "the viewer.")));
  // The model holds a factor and the row shows it times 100: 0.5 reads as 50 %, the maximum of 10
  // as 1000 %, and a step of 0.01 is one percent. The getter looks at scaleX alone, so a clip
  // stretched to W 150 % and H 100 % shows 150 % here, and the next edit of this row makes both
  // sides equal again.
  ParamRow::Spec scale = transformSpec(
      id, QStringLiteral("Scale"), param::ScaleX, pct, 0, 10, 0.01, 100,
      [](const Clip& c) { return c.transform.scaleX; },
      [](Clip& c, double v) { c.transform.scaleX = c.transform.scaleY = v; },
      tr("Uniform scale (sets width and height together)"));
  // The row is keyed to ScaleX while its setter also writes scaleY, so the second parameter has to
  // be named here; otherwise the row would know about only half of what it changes.
  scale.linkedParamIds = {param::ScaleY};
  addParamRow(body, std::move(scale));
  // These rows edit the same two fields as the Scale row, one at a time. W also shares the ScaleX
  // parameter id with it.
  addParamRowPair(
      body, QStringLiteral("Stretch"),
      transformSpec(id, QStringLiteral("W"), param::ScaleX, pct, 0, 10, 0.01, 100,
                    [](const Clip& c) { return c.transform.scaleX; }, [](Clip& c, double v) { c.transform.scaleX = v; },
                    tr("Width alone; with height left as it is, the picture gets wider or narrower")),
      transformSpec(id, QStringLiteral("H"), param::ScaleY, pct, 0, 10, 0.01, 100,
                    [](const Clip& c) { return c.transform.scaleY; }, [](Clip& c, double v) { c.transform.scaleY = v; },
                    tr("Height alone; with width left as it is, the picture gets taller or flatter")));
  // The angle is stored in degrees and the setter does not wrap it, so 360 and 0 remain different
  // values. The limits allow ten turns either way (3600 / 360 = 10).
  addParamRow(body, transformSpec(id, QStringLiteral("Rotation"), param::Rotation, tr("°"), -3600, 3600, 0.5, 1,
                                  [](const Clip& c) { return c.transform.rotation; },
                                  [](Clip& c, double v) { c.transform.rotation = v; },
                                  tr("Turns the picture clockwise around its anchor; 360° is one whole turn")));
  // Unlike the rows above, the anchor rows pass no parameter id; they are described by their
  // getter and setter alone.
  addParamRowPair(
      body, QStringLiteral("Anchor"),
      transformSpec(id, QStringLiteral("X"), QString(), px, -8000, 8000, 1, 1,
                    [](const Clip& c) { return c.transform.anchorX; }, [](Clip& c, double v) { c.transform.anchorX = v; },
                    tr("The point the picture turns and grows around, in pixels right of its centre")),
      transformSpec(id, QStringLiteral("Y"), QString(), px, -8000, 8000, 1, 1,
                    [](const Clip& c) { return c.transform.anchorY; }, [](Clip& c, double v) { c.transform.anchorY = v; },
                    tr("The point the picture turns and grows around, in pixels below its centre")));

  auto* compositing = new Section(QStringLiteral("Compositing"), page, true);
  page->layout()->addWidget(compositing);
  blendModeBox_ = new QComboBox(compositing->body());
  blendModeBox_->setObjectName(QStringLiteral("blendMode"));
  blendModeBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  blendModeBox_->setToolTip(tr("How the clip mixes with the tracks below it"));
  // The label is only what the user sees; the id travels as item data. Both the handler below and
  // refreshVideoControls work with the id, so labels and their order can change without affecting
  // stored clips.
  for (const BlendMode& mode : blendModes()) blendModeBox_->addItem(mode.label, mode.id);
  compositing->body()->layout()->addWidget(
      ik::makeFieldRow(QStringLiteral("Blend mode"), {blendModeBox_}, compositing->body()));
  // QComboBox emits activated only when the user picks an entry, so filling the box or setting its
  // index from the model never creates an edit.
  connect(blendModeBox_, &QComboBox::activated, this, [this, id](int index) {
    const QString mode = blendModeBox_->itemData(index).toString();
    (void)document_->edit(tr("Change Blend Mode"), [&](Sequence& sequence) { return setClipBlendMode(sequence, id, mode); });
  });
  // Opacity is stored from 0 to 1 and shown times 100, so 0.25 reads as 25 %.
  addParamRow(compositing->body(),
              transformSpec(id, QStringLiteral("Opacity"), param::Opacity, tr("%"), 0, 1, 0.01, 100,
                            [](const Clip& c) { return c.transform.opacity; },
                            [](Clip& c, double v) { c.transform.opacity = v; },
                            tr("100 % covers the tracks below; less lets them show through")));

  addSpeedSections(page, id);
  buildColorSection(page);
  buildChromaKeySection(page);
  buildRemoveBackgroundSection(page);
  buildMotionSection(page);
}

// Adds nothing when the clip no longer exists. The clip pointer is used only while the row is
// being built; the click handlers keep the id instead, since the pointer may not outlive an edit.
void ClipInspector::buildQuickRow(QWidget* container, const QString& clipId) {
  const Track* track = nullptr;
  const Clip* clip = document_->sequence().findClipAndTrack(clipId, &track);
  if (!clip) return;
  auto* row = new QWidget(container);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // One table entry per button. The change is a plain function pointer, which works because the
  // lambdas below capture nothing; label becomes the name of the edit once it is translated.
  struct Quick {
    const char* name;
    int icon;
    const char* tip;
    const char* label;
    void (*change)(Clip&);
  };
  // The flips invert the current flag, so a second click restores the picture.
  const Quick buttons[] = {
      {"flipHorizontal", 60, "Mirror left-right", "Flip Horizontal", [](Clip& c) { c.transform.flipH = !c.transform.flipH; }},
      {"flipVertical", 61, "Mirror top-bottom", "Flip Vertical", [](Clip& c) { c.transform.flipV = !c.transform.flipV; }},
      {"rotate90", 62, "Rotate 90° clockwise", "Rotate 90°", [](Clip& c) { rotateClip90(c); }},
  };
  for (const Quick& q : buttons) {
    // The tip needs UTF-8 decoding because of the degree sign, which Latin-1 decoding would turn
    // into two characters. The object name is plain ASCII.
    QToolButton* button = ik::makeIconButton(q.icon, QString::fromUtf8(q.tip), row);
    button->setObjectName(QString::fromLatin1(q.name));
    button->setFixedSize(30, 26);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button);
    const QString label = tr(q.label);
    // Copied out because q refers to an element of the local table, which is gone by the time the
    // button is clicked.
    auto change = q.change;
    connect(button, &QToolButton::clicked, this, [this, clipId, label, change] {
      (void)document_->edit(label, [&](Sequence& sequence) {
        return editClipById(sequence, clipId, [&](Clip& c, Sequence&) { change(c); });
      });
    });
  }
  const MediaItem* media = clip->mediaId.isEmpty() ? nullptr : document_->project().findMedia(clip->mediaId);
  // Fit and Fill need the picture's pixel size. Text clips, clips whose media cannot be found and
  // media with a zero width or height get no chips, so w and h are above zero in the handlers
  // below.
  if (clip->kind != ClipKind::Text && media && media->info.width > 0 && media->info.height > 0) {
    const double w = media->info.width;
    const double h = media->info.height;
    // This lambda may capture by reference because it is called only within this function. The
    // click handler inside it lives on with the chip, so it takes the label, the fill flag and the
    // size by value.
    auto addChip = [&](const QString& text, const char* name, const QString& tip, const QString& label, bool fill) {
      auto* chip = new QPushButton(text, row);
      chip->setObjectName(QString::fromLatin1(name));
      chip->setProperty("role", QStringLiteral("chip"));
      chip->setCursor(Qt::PointingHandCursor);
      chip->setToolTip(tip);
      layout->addWidget(chip);
      connect(chip, &QPushButton::clicked, this, [this, clipId, label, fill, w, h] {
        (void)document_->edit(label, [&](Sequence& sequence) {
          // Fitting and filling take the sequence as well as the clip, so this callback uses both
          // arguments, where the quick buttons above ignore the second.
          return editClipById(sequence, clipId, [&](Clip& c, Sequence& s) {
            if (fill) fillFrameWithClip(w, h, c, s);
            else fitClipToFrame(w, h, c, s);
          });
        });
      });
    };
    addChip(tr("Fit"), "fitFrame", tr("Show the whole picture (bars where the shapes differ)"), tr("Fit to Frame"), false);
    addChip(tr("Fill"), "fillFrame",
            tr("Fill the whole frame, cropping what sticks out - e.g. landscape footage in a vertical video"),
            tr("Fill Frame"), true);
  }
  layout->addStretch(1);
  container->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Quick"), {row}, container));
  // Picture-in-picture is offered for media clips alone. The call sits here because the clip's
  // kind is already at hand, and it comes last so that the PiP row lands below the Quick row.
  if (clip->kind == ClipKind::Media) buildPipRow(container, clipId);
}

// The buttons follow allPipCorners, so a corner added there gets its button, icon and tooltip
// without a change here.
void ClipInspector::buildPipRow(QWidget* container, const QString& clipId) {
  auto* row = new QWidget(container);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (PipCorner corner : allPipCorners()) {
    const QString name = pipCornerName(corner);
    auto* button = new QToolButton(row);
    // remove edits a string in place, so it works on a copy; the tooltip still needs the name with
    // its spaces. A name such as "Top Left" would give "pip_TopLeft".
    button->setObjectName(QStringLiteral("pip_") + QString(name).remove(QLatin1Char(' ')));
    button->setIcon(pipCornerIcon(corner, QSize(28, 18)));
    button->setIconSize(QSize(28, 18));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tr("Picture-in-picture: %1. Shrinks the clip into a framed window with rounded corners and "
                          "a shadow over the clips below.")
                           .arg(name));
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, clipId, corner, button] {
      QString error;
      // A failure with a message is shown as a tooltip at the button's lower left corner; a
      // failure without one passes silently.
      if (!applyPictureInPicture(document_, clipId, corner, &error) && !error.isEmpty())
        QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), plainToolTip(error), button);
    });
  }
  layout->addStretch(1);
  container->layout()->addWidget(ik::makeFieldRow(QStringLiteral("PiP"), {row}, container));
}

// The blend box is handled before the early return, so without a clip it falls back to normal,
// while the remaining controls keep their last state.
void ClipInspector::refreshVideoControls() {
  const Clip* clip = clipId_.isEmpty() ? nullptr : document_->sequence().findClip(clipId_);
  if (blendModeBox_) {
    const QString mode = clip && !clip->blendMode.isEmpty() ? clip->blendMode : QStringLiteral("normal");
    int index = blendModeBox_->findData(mode);
    // An id the list does not know shows the first entry. This affects the display alone; the clip
    // keeps its stored mode until the user picks another.
    if (index < 0) index = 0;
    const QSignalBlocker block(blendModeBox_);
    blendModeBox_->setCurrentIndex(index);
  }
  if (!clip) return;
  // Tolerates a group that was never created and an id with no button in it, in which case the
  // current selection stays as it is.
  auto check = [](QButtonGroup* group, int id) {
    if (!group) return;
    QAbstractButton* button = group->button(id);
    if (!button) return;
    const QSignalBlocker block(button);
    button->setChecked(true);
  };
  // The chroma key's matte view and key colour, and the cut-out switch and choices, shown from the
  // model (the main window may decline a cut-out request; an undo may change them).
  for (const EffectInstance& e : clip->effects) {
    // The matte switch follows the first chroma_key effect in the list; the loop stops there, so
    // later ones have no say.
    if (e.type != QLatin1String("chroma_key")) continue;
    if (chromaMatteSwitch_) {
      const auto it = e.params.find(QStringLiteral("view"));
      const QSignalBlocker block(chromaMatteSwitch_);
      // A missing "view" parameter counts as off. The value is a double, so the test is a
      // threshold: 0 is off, 1 is on.
      chromaMatteSwitch_->setChecked(it != e.params.end() && it->second >= 1);
    }
    break;
  }
  if (cutoutSwitch_) {
    const QSignalBlocker block(cutoutSwitch_);
    cutoutSwitch_->setChecked(clip->cutout.enabled);
  }
  // The enum values and the steadiness number serve directly as button ids, so the code that fills
  // these groups must register its buttons under the same integers.
  check(cutoutSubjectGroup_, static_cast<int>(clip->cutout.subject));
  check(cutoutBackgroundGroup_, static_cast<int>(clip->cutout.background));
  check(cutoutSteadyGroup_, clip->cutout.steadiness);
}

}  // namespace kd
