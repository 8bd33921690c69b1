// The clip page's Masks tab: a tile per shape to add a mask, and one section per mask with its
// switches, the buttons that hand it to the viewer, the tracker and "follow", and its rows.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"

namespace kd {

// Builds the page that adds masks to a clip and edits them. buildMasksPage puts the shape tiles
// first, then a section for each mask, and addMaskSection fills that with switches, buttons and
// parameter rows. Handlers and rows keep ids, not pointers, and search for the mask again when
// they run, since the list can change in between. Switches, adding and removing write through the
// document's edit call, while drawing, tracking and following are handed on as signals.
// makeMaskParamSpec ties one double field of a mask to a row by a getter and a setter.
ParamRow::Spec makeMaskParamSpec(const QString& clipId, const QString& maskId, const QString& label,
                                 const QString& fieldName, const QString& unit, double Mask::*field, double minimum,
                                 double maximum, double step, double displayScale) {
  // Copied into the getter below, so it holds the mask id by value. It returns null once the mask
  // has left the clip.
  auto find = [maskId](const Clip& c) -> const Mask* {
    for (const Mask& m : c.masks)
      if (m.id == maskId) return &m;
    return nullptr;
  };
  // The field name goes into the parameter id and the label does not, so the two rows labelled X,
  // position and offset, stay apart as x and offsetX.
  return makeParamSpec(
      clipId, label, maskParamId(maskId, fieldName), unit,
      [find, field](const Clip& c) {
        const Mask* m = find(c);
        // A missing mask reads as 0 instead of following a null pointer; the setter below likewise
        // changes nothing if no id matches.
        return m ? m->*field : 0.0;
      },
      minimum, maximum, step, displayScale,
      [maskId, field](Clip& c, double v) {
        for (Mask& m : c.masks)
          if (m.id == maskId) m.*field = v;
      });
}

void ClipInspector::buildMasksPage(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  addMaskTiles(page);
  if (clip->masks.empty()) {
    page->layout()->addWidget(ik::makeMutedLabel(
        tr("No masks yet. A mask limits the clip to a shape; track it to follow a moving subject."), page));
    return;
  }
  // The mask reference is used during the build alone; the closures made further down copy
  // mask.id.
  for (const Mask& mask : clip->masks) addMaskSection(page, mask);
}

void ClipInspector::addMaskTiles(QWidget* page) {
  const QString id = clipId_;
  auto* tiles = new QWidget(page);
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 2, 0, 6);
  grid->setSpacing(6);
  struct Tile {
    const char* text;
    const char* tip;
    MaskShape shape;
    int icon;
  };
  const Tile tileTable[] = {
      {"Rectangle", "Add a rectangle mask", MaskShape::Rectangle, 49},
      {"Ellipse", "Add an ellipse mask", MaskShape::Ellipse, 50},
      {"Polygon", "Add a polygon mask, then draw it on the viewer", MaskShape::Polygon, 51},
      {"Freehand", "Add a freehand mask, then draw it on the viewer", MaskShape::Freehand, 52},
  };
  // The bound must match the number of entries in tileTable.
  for (int column = 0; column < 4; ++column) {
    const Tile& t = tileTable[column];
    auto* tile = new QToolButton(tiles);
    // The untranslated text forms the object name, for example maskTileRectangle, so the name does
    // not change with the interface language.
    tile->setObjectName(QStringLiteral("maskTile") + QString::fromLatin1(t.text));
    tile->setText(tr(t.text));
    tile->setToolTip(tr(t.tip));
    tile->setIcon(ik::icon(t.icon));
    tile->setIconSize(QSize(18, 18));
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setProperty("role", QStringLiteral("tile"));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(tile, 0, column);
    // tileTable dies when this method returns, so the click handler needs its own copy of the
    // shape and not the reference t.
    const MaskShape shape = t.shape;
    connect(tile, &QToolButton::clicked, this, [this, id, shape] {
      // Filled inside the edit callback with the new mask's id and read afterwards for the draw
      // request.
      QString added;
      const bool done = document_->edit(tr("Add Mask"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        if (!c) return false;
        added = c->addMask(shape);
        return true;
      });
      // Polygon and freehand masks still need their outline, so drawing is requested once the edit
      // has succeeded and the mask id exists. The last argument tells freehand from polygon.
      if (done && (shape == MaskShape::Polygon || shape == MaskShape::Freehand))
        Q_EMIT maskDrawRequested(id, added, shape == MaskShape::Freehand);
    });
  }
  page->layout()->addWidget(tiles);
}

// Finds the mask by id in the current clip and applies the change to it. The callback returns true
// for a mask that was found, whether or not a value differed, and false if clip or mask is gone.
// The clip id is read when the change is made, not when the page was built.
void ClipInspector::editMask(const QString& label, const QString& maskId, const std::function<void(Mask&)>& change) {
  const QString id = clipId_;
  (void)document_->edit(label, [&](Sequence& sequence) {
    Clip* c = sequence.findClip(id);
    if (!c) return false;
    for (Mask& m : c->masks) {
      if (m.id != maskId) continue;
      change(m);
      return true;
    }
    return false;
  });
}

void ClipInspector::addMaskSection(QWidget* page, const Mask& mask) {
  const QString id = clipId_;
  const QString maskId = mask.id;
  auto* section = new Section(mask.name, page, true);
  page->layout()->addWidget(section);
  auto* enabled = new ToggleSwitch(section);
  enabled->setObjectName(QStringLiteral("maskSwitch"));
  // Set before toggled is connected, so showing the stored state makes no edit; the invert switch
  // below keeps the same order.
  enabled->setChecked(mask.enabled);
  enabled->setToolTip(tr("Mask on/off"));
  section->addHeaderWidget(enabled);
  connect(enabled, &QAbstractButton::toggled, this, [this, maskId](bool on) {
    editMask(tr("Toggle Mask"), maskId, [on](Mask& m) { m.enabled = on; });
  });
  QToolButton* remove = ik::makeIconButton(32, QStringLiteral("Remove mask"), section);
  remove->setObjectName(QStringLiteral("removeMask"));
  section->addHeaderWidget(remove);
  connect(remove, &QToolButton::clicked, this, [this, id, maskId] {
    (void)document_->edit(tr("Remove Mask"), [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      // removeMask's result becomes the result of the edit, with false for a clip that is gone.
      return c && c->removeMask(maskId);
    });
  });
  QWidget* body = section->body();
  auto* invert = new ToggleSwitch(body);
  invert->setObjectName(QStringLiteral("maskInvert"));
  invert->setAccessibleName(tr("Invert"));
  invert->setChecked(mask.invert);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Invert"), {invert}, body));
  connect(invert, &QAbstractButton::toggled, this, [this, maskId](bool on) {
    editMask(tr("Invert Mask"), maskId, [on](Mask& m) { m.invert = on; });
  });
  addMaskButtons(body, mask);
  addMaskRows(body, mask);
}

// Adds the chips that pass a mask on to other parts of the program. They emit signals carrying the
// clip and mask ids and change nothing in the document here.
void ClipInspector::addMaskButtons(QWidget* body, const Mask& mask) {
  const QString id = clipId_;
  const QString maskId = mask.id;
  auto* buttons = new QWidget(body);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(4);
  // Returns the button so that a call can stand directly as the sender in connect.
  auto chip = [&](const QString& text, const QString& name, const QString& tip) {
    auto* b = new QPushButton(text, buttons);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setProperty("role", QStringLiteral("chip"));
    b->setCursor(Qt::PointingHandCursor);
    buttonRow->addWidget(b);
    return b;
  };
  // Shapes with a drawn outline get a Redraw chip. Its handler captures the freehand flag, so the
  // signal asks for the same drawing mode as the tile that added the mask.
  const bool outline = mask.shape == MaskShape::Polygon || mask.shape == MaskShape::Freehand;
  if (outline) {
    const bool freehand = mask.shape == MaskShape::Freehand;
    connect(chip(tr("Redraw"), QStringLiteral("maskRedraw"), tr("Draw this mask on the viewer")),
            &QPushButton::clicked, this, [this, id, maskId, freehand] { Q_EMIT maskDrawRequested(id, maskId, freehand); });
  }
  connect(chip(tr("Track"), QStringLiteral("maskTrack"), tr("Track the masked area from the playhead and animate the mask")),
          &QPushButton::clicked, this, [this, id, maskId] { Q_EMIT trackMaskRequested(id, maskId); });
  connect(chip(tr("Follow..."), QStringLiteral("maskFollow"),
               tr("Make another clip (for example a title) follow this mask's tracked motion")),
          &QPushButton::clicked, this, [this, id, maskId] { Q_EMIT applyMotionRequested(id, maskId); });
  // The stretch takes up the spare width and keeps the chips together at the start of the row.
  buttonRow->addStretch(1);
  body->layout()->addWidget(buttons);
}

// Adds the number rows. Limits and steps are in stored units and the final argument scales them
// for display: with 100, a stored 0.25 reads as 25% and a step of 0.005 is half a percent.
void ClipInspector::addMaskRows(QWidget* body, const Mask& mask) {
  const QString id = clipId_;
  const QString maskId = mask.id;
  const bool outline = mask.shape == MaskShape::Polygon || mask.shape == MaskShape::Freehand;
  const QString pct = QStringLiteral("%");
  const QString px = QStringLiteral("px");
  // Rectangles and ellipses get rows for x, y, w and h. Polygon and freehand masks go without
  // them, which leaves the offset below to shift them.
  if (!outline) {
    addParamRowPair(body, QStringLiteral("Position"),
                    makeMaskParamSpec(id, maskId, QStringLiteral("X"), QStringLiteral("x"), pct, &Mask::x, -1, 2, 0.005, 100),
                    makeMaskParamSpec(id, maskId, QStringLiteral("Y"), QStringLiteral("y"), pct, &Mask::y, -1, 2, 0.005, 100));
    // Position may run from -100% to 200%, while size starts at 0 so that width and height cannot
    // go negative here.
    addParamRowPair(body, QStringLiteral("Size"),
                    makeMaskParamSpec(id, maskId, QStringLiteral("W"), QStringLiteral("w"), pct, &Mask::w, 0, 2, 0.005, 100),
                    makeMaskParamSpec(id, maskId, QStringLiteral("H"), QStringLiteral("h"), pct, &Mask::h, 0, 2, 0.005, 100));
  }
  addParamRowPair(
      body, QStringLiteral("Offset"),
      makeMaskParamSpec(id, maskId, QStringLiteral("X"), QStringLiteral("offsetX"), pct, &Mask::offsetX, -2, 2, 0.005, 100),
      makeMaskParamSpec(id, maskId, QStringLiteral("Y"), QStringLiteral("offsetY"), pct, &Mask::offsetY, -2, 2, 0.005, 100));
  // Feather and expansion are in pixels with a scale of 1, so the stored number is the shown one.
  // Expansion may be negative, feather may not.
  addParamRow(body, makeMaskParamSpec(id, maskId, QStringLiteral("Feather"), QStringLiteral("feather"), px,
                                      &Mask::feather, 0, 500, 0.5, 1));
  addParamRow(body, makeMaskParamSpec(id, maskId, QStringLiteral("Expansion"), QStringLiteral("expansion"), px,
                                      &Mask::expansion, -500, 500, 0.5, 1));
  // Stored as 0 to 1 and shown as 0 to 100%, in steps of one percent.
  addParamRow(body, makeMaskParamSpec(id, maskId, QStringLiteral("Opacity"), QStringLiteral("opacity"), pct,
                                      &Mask::opacity, 0, 1, 0.01, 100));
}

}  // namespace kd
