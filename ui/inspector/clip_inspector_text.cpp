// The clip page's Text tab of a title: its words and look, and saving the look as a title template.

#include <QButtonGroup>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/titles/title_rendering.h"
#include "render/titles/title_template_store.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/kit/color_button.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/inspector/inspector_section.h"
#include "ui/inspector/text_style_edits.h"
#include "ui/kit/message_box.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Builds the Text page of a title and keeps it in step with the clip. buildTextPage takes a copy
// of the style and has the add methods make their rows. Handlers for words, font, colours, weight
// and alignment put the one changed field in a TextStyleChange and pass it to runTextChange;
// number rows write their field through a ParamRow spec instead. refreshTextControls goes the
// other way, from clip to widgets, and blocks signals where setting a widget would start an edit.
// Colour buttons register in textColorButtons_, which lets one loop refresh them together.
struct WeightEntry {
  const char* text;
  int weight;
};
// The order here fixes the rows of the weight box, and weightIndex must return positions in this
// same order.
constexpr WeightEntry kWeights[] = {{"Light", 300},    {"Regular", 400},    {"Medium", 500}, {"Semibold", 600},
                                    {"Bold", 700},     {"Extra Bold", 800}, {"Black", 900}};

// Makes a checkable button that stands alone. Exclusive choice comes from adding it to a button
// group, as the alignment row does and the italic button does not.
QToolButton* makeSegmentButton(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setCheckable(true);
  button->setProperty("role", QStringLiteral("segment"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Ties one double field of the style to a row through a member pointer, used for both reading and
// writing. The display scale is fixed at 1, so the stored number is shown as it is, and the
// parameter id is left blank, unlike in the font size row.
ParamRow::Spec styleSpec(const QString& clipId, const QString& label, const QString& unit, double TextStyle::*field,
                         double minimum, double maximum, double step, int decimals) {
  ParamRow::Spec spec = makeParamSpec(
      clipId, label, QString(), unit, [field](const Clip& c) { return c.text.*field; }, minimum, maximum, step, 1,
      [field](Clip& c, double v) { c.text.*field = v; });
  spec.decimals = decimals;
  return spec;
}

}  // namespace

void ClipInspector::buildTextPage(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  // A copy, so the add methods work from one fixed state while they build.
  const TextStyle style = clip->text;
  auto* text = new Section(QStringLiteral("Text"), page, true);
  page->layout()->addWidget(text);
  addTitleTemplateButton(text);
  QWidget* body = text->body();
  addTextEditorRows(body, style);
  addTextColorRow(body, style);
  addTextStrokeSections(page);
  // This step needs the style as well as the page, because the switches decide which rows exist.
  addTextToggleSections(page, style);
}

// Joins the text handlers to the document. The word names the change in the edit's label, so Font
// gives "Change Text Font", and the result of applyTextStyleChange is what the edit call receives.
// Typed words come with a merge key; the other callers here leave it out.
void ClipInspector::runTextChange(const QString& word, const TextStyleChange& change, const QString& mergeKey) {
  const QString id = clipId_;
  (void)document_->edit(tr("Change Text %1").arg(translate(word)),
                        [&](Sequence& sequence) { return applyTextStyleChange(sequence, id, change); }, mergeKey);
}

// Makes a colour button for one QString field of the style and records the pair for
// refreshTextControls. A button made some other way would keep its old colour when the style
// changes elsewhere.
ColorButton* ClipInspector::addTextColor(QWidget* parent, const QString& name, QString TextStyle::*field,
                                         const QString& word) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  // An empty colour stands in if the clip cannot be found.
  auto* button = new ColorButton(clip ? clip->text.*field : QString(), parent);
  button->setObjectName(name);
  textColorButtons_.push_back({button, field});
  // The handler keeps the member pointer, so the same code serves the text, outline, depth,
  // gradient, shadow and background colours.
  connect(button, &ColorButton::colorChosen, this, [this, field, word](const QString& color) {
    TextStyleChange change;
    change.color = {field, color};
    runTextChange(word, change);
  });
  return button;
}

// Adds the save button to the section header. The click handler looks the clip up again, because
// it may have been removed since the page was built, and so saves the look as it is at the click,
// not at build time.
void ClipInspector::addTitleTemplateButton(Section* text) {
  const QString id = clipId_;
  QToolButton* save = ik::makeIconButton(12, QStringLiteral("Save as title template"), text);
  save->setObjectName(QStringLiteral("saveTitleTemplate"));
  text->addHeaderWidget(save);
  connect(save, &QToolButton::clicked, this, [this, id] {
    TitleTemplateStore* store = TitleTemplateStore::instance();
    const Clip* c = document_->sequence().findClip(id);
    // Without a template store or a clip there is nothing to save, and the click ends with no
    // message.
    if (!store || !c) return;
    // The clip's name is the suggestion. promptText works on it in place, and a false result ends
    // the save before anything is written.
    QString name = c->name;
    if (!promptText(this, tr("Save Title Template"), tr("Name for the template (it appears in the Titles library):"),
                    &name))
      return;
    const Clip copy = *c;
    QString error;
    // An empty return value signals failure, with the reason in error. The sequence's width and
    // height go along with the copied clip.
    if (store->saveFromClip(name, copy, document_->sequence().width, document_->sequence().height, &error).isEmpty())
      informUser(this, MessageKind::Warning, tr("The title template was not saved"), error);
  });
}

// Adds the words, font, size, weight and italic controls. Editor, font box, weight box and italic
// button get their values before their signals are connected, so building the page makes no edit.
void ClipInspector::addTextEditorRows(QWidget* body, const TextStyle& style) {
  const QString id = clipId_;
  titleTextEditor_ = new QPlainTextEdit(body);
  titleTextEditor_->setObjectName(QStringLiteral("titleTextEdit"));
  titleTextEditor_->setMaximumHeight(72);
  titleTextEditor_->setPlaceholderText(tr("Type your text"));
  titleTextEditor_->setAccessibleName(tr("Text content"));
  titleTextEditor_->setPlainText(style.text);
  body->layout()->addWidget(titleTextEditor_);
  // textChanged also fires for setPlainText, which is why the refresh blocks it. The key is the
  // same for each change to one clip's text, so the document can merge a run of keystrokes.
  connect(titleTextEditor_, &QPlainTextEdit::textChanged, this, [this, id] {
    TextStyleChange change;
    change.text = titleTextEditor_->toPlainText();
    runTextChange(QStringLiteral("Content"), change, QStringLiteral("text:") + id);
  });

  auto* font = new QFontComboBox(body);
  font->setObjectName(QStringLiteral("titleFont"));
  font->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Kept for the refresh, which casts it back to QFontComboBox.
  fontBox_ = font;
  // The value is given before the change signal is connected: showing a missing font's fallback
  // must not write it into the title.
  font->setCurrentFont(QFont(fontFamilyOrDefault(style.fontFamily)));
  // The box shows the fallback family in this case, so the tooltip names the font the title really
  // asks for.
  if (!isFontAvailable(style.fontFamily))
    font->setToolTip(plainToolTip(tr("Font \"%1\" is not installed; a fallback is used.").arg(style.fontFamily)));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Font"), {font}, body));
  connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    TextStyleChange change;
    change.fontFamily = f.family();
    runTextChange(QStringLiteral("Font"), change);
  });

  // Made with makeParamSpec and not styleSpec, since this row carries a parameter id. The size
  // runs from 4 to 600 px in steps of 1.
  ParamRow::Spec size = makeParamSpec(
      id, QStringLiteral("Size"), param::TextFontSize, QStringLiteral("px"), [](const Clip& c) { return c.text.fontSize; },
      4, 600, 1, 1, [](Clip& c, double v) { c.text.fontSize = v; });
  addParamRow(body, std::move(size));

  weightBox_ = new QComboBox(body);
  weightBox_->setObjectName(QStringLiteral("titleWeight"));
  weightBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The weight travels as item data: Bold sits at index 4 but carries 700. The handler reads that
  // data and not the translated text, so the stored weight does not depend on the language.
  for (const WeightEntry& w : kWeights) weightBox_->addItem(tr(w.text), w.weight);
  weightBox_->setCurrentIndex(weightIndex(style.weight));
  QToolButton* italic = makeSegmentButton(QStringLiteral("I"), tr("Italic"), body);
  italic->setObjectName(QStringLiteral("titleItalic"));
  // Draws the button's own letter in bold italic as a sample; the title's font is not touched.
  QFont italicFont = italic->font();
  italicFont.setItalic(true);
  italicFont.setWeight(QFont::Bold);
  italic->setFont(italicFont);
  italic->setChecked(style.italic);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Style"), {weightBox_, italic}, body));
  // activated fires when the user picks an entry and not for setCurrentIndex.
  connect(weightBox_, &QComboBox::activated, this, [this](int index) {
    TextStyleChange change;
    change.weight = weightBox_->itemData(index).toInt();
    runTextChange(QStringLiteral("Weight"), change);
  });
  // toggled fires for setChecked as well, so the refresh has to block it.
  connect(italic, &QToolButton::toggled, this, [this](bool on) {
    TextStyleChange change;
    change.italic = on;
    runTextChange(QStringLiteral("Italic"), change);
  });
}

// Puts text colour and alignment in one row. The alignment buttons form an exclusive group whose
// ids are the numeric values of the style's alignment: 0 for left, 1 for center and 2 for right.
void ClipInspector::addTextColorRow(QWidget* body, const TextStyle& style) {
  ColorButton* color = addTextColor(body, QStringLiteral("titleColor"), &TextStyle::color, QStringLiteral("Color"));
  auto* alignRow = new QWidget(body);
  auto* alignLayout = new QHBoxLayout(alignRow);
  alignLayout->setContentsMargins(0, 0, 0, 0);
  alignLayout->setSpacing(0);
  alignmentGroup_ = new QButtonGroup(alignRow);
  alignmentGroup_->setExclusive(true);
  const char* alignTexts[] = {"Left", "Center", "Right"};
  const char* segments[] = {"first", "middle", "last"};
  for (int i = 0; i < 3; ++i) {
    const QString word = QString::fromLatin1(alignTexts[i]);
    // The tooltip is put together in English and translated whole, so the lookup text is "Align
    // left", "Align center" or "Align right".
    QToolButton* b = makeSegmentButton(tr(alignTexts[i]), translate(QStringLiteral("Align ") + word.toLower()), alignRow);
    b->setProperty("segment", QString::fromLatin1(segments[i]));
    b->setChecked(static_cast<int>(style.alignment) == i);
    alignmentGroup_->addButton(b, i);
    alignLayout->addWidget(b);
  }
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Color"), {color, alignRow}, body));
  // idClicked reports user clicks, so checking a button from code makes no edit. The id is passed
  // on as the alignment without conversion, which is why the button order matters.
  connect(alignmentGroup_, &QButtonGroup::idClicked, this, [this](int index) {
    TextStyleChange change;
    change.alignment = index;
    runTextChange(QStringLiteral("Alignment"), change);
  });
}

// Adds three sections whose rows are made whatever the style holds, in contrast to the switched
// sections of addTextToggleSections.
void ClipInspector::addTextStrokeSections(QWidget* page) {
  const QString id = clipId_;
  // Spacing, outline and depth.
  auto* spacing = new Section(QStringLiteral("Spacing"), page, false);
  page->layout()->addWidget(spacing);
  // Letter spacing may go below zero, down to -20 px, which moves the letters closer together.
  addParamRow(spacing->body(), styleSpec(id, QStringLiteral("Letters"), QStringLiteral("px"), &TextStyle::letterSpacing,
                                         -20, 200, 0.5, 2));
  // Carries no unit, unlike the row above: 0.5 to 4 in steps of 0.05, with two decimals so that a
  // value such as 1.05 is shown in full.
  addParamRow(spacing->body(), styleSpec(id, QStringLiteral("Lines"), QString(), &TextStyle::lineHeight, 0.5, 4, 0.05, 2));
  auto* outline = new Section(QStringLiteral("Outline"), page, false);
  page->layout()->addWidget(outline);
  outline->body()->layout()->addWidget(ik::makeFieldRow(
      QStringLiteral("Color"),
      {addTextColor(outline->body(), QStringLiteral("outlineColor"), &TextStyle::outlineColor, QStringLiteral("Outline"))},
      outline->body()));
  addParamRow(outline->body(),
              styleSpec(id, QStringLiteral("Width"), QStringLiteral("px"), &TextStyle::outlineWidth, 0, 40, 0.5, 2));
  auto* depth = new Section(QStringLiteral("3D Depth"), page, false);
  page->layout()->addWidget(depth);
  depth->body()->layout()->addWidget(ik::makeFieldRow(
      QStringLiteral("Color"),
      {addTextColor(depth->body(), QStringLiteral("depthColor"), &TextStyle::depthColor, QStringLiteral("3D Depth"))},
      depth->body()));
  addParamRow(depth->body(), styleSpec(id, QStringLiteral("Depth"), QStringLiteral("px"), &TextStyle::depth, 0, 40, 0.5, 2));
}

// A section gets its rows only if its flag is on at build time. After a switch is flipped the page
// must be built again for rows to appear or go; refreshTextControls does not add or remove them.
void ClipInspector::addTextToggleSections(QWidget* page, const TextStyle& style) {
  const QString id = clipId_;
  // Gradient, shadow and background: sections with an on/off switch.
  Section* gradient =
      addToggleSection(page, QStringLiteral("Gradient"), style.gradient, QStringLiteral("Gradient"), &TextStyle::gradient);
  if (style.gradient) {
    gradient->body()->layout()->addWidget(ik::makeFieldRow(
        QStringLiteral("Bottom"),
        {addTextColor(gradient->body(), QStringLiteral("gradientColor"), &TextStyle::gradientColor, QStringLiteral("Gradient"))},
        gradient->body()));
  }
  Section* shadow =
      addToggleSection(page, QStringLiteral("Shadow"), style.shadow, QStringLiteral("Shadow"), &TextStyle::shadow);
  // One flag governs colour, offset, blur and opacity. While it is off, the section holds just the
  // hint from addToggleSection.
  if (style.shadow) {
    QWidget* b = shadow->body();
    b->layout()->addWidget(ik::makeFieldRow(
        QStringLiteral("Color"), {addTextColor(b, QStringLiteral("shadowColor"), &TextStyle::shadowColor, QStringLiteral("Shadow"))},
        b));
    addParamRowPair(b, QStringLiteral("Offset"),
                    styleSpec(id, QStringLiteral("X"), QStringLiteral("px"), &TextStyle::shadowOffsetX, -100, 100, 0.5, 2),
                    styleSpec(id, QStringLiteral("Y"), QStringLiteral("px"), &TextStyle::shadowOffsetY, -100, 100, 0.5, 2));
    addParamRow(b, styleSpec(id, QStringLiteral("Blur"), QStringLiteral("px"), &TextStyle::shadowBlur, 0, 100, 0.5, 2));
    // Opacity keeps its stored range of 0 to 1 on this page, without the percent scale of the mask
    // rows, so half reads as 0.50.
    addParamRow(b, styleSpec(id, QStringLiteral("Opacity"), QString(), &TextStyle::shadowOpacity, 0, 1, 0.01, 2));
  }
  Section* background = addToggleSection(page, QStringLiteral("Background"), style.background,
                                         QStringLiteral("Background"), &TextStyle::background);
  if (style.background) {
    QWidget* b = background->body();
    b->layout()->addWidget(ik::makeFieldRow(
        QStringLiteral("Color"),
        {addTextColor(b, QStringLiteral("backgroundColor"), &TextStyle::backgroundColor, QStringLiteral("Background"))}, b));
    addParamRow(b, styleSpec(id, QStringLiteral("Opacity"), QString(), &TextStyle::backgroundOpacity, 0, 1, 0.01, 2));
    // Padding moves in whole pixels, hence no decimals.
    addParamRow(b,
                styleSpec(id, QStringLiteral("Padding"), QStringLiteral("px"), &TextStyle::backgroundPadding, 0, 200, 1, 0));
  }
}

// Creates a section with a header switch bound to one bool of the style and returns it so that the
// caller can add rows. The on argument sets the section, the switch and the hint together, so it
// has to be the current value of the same field.
Section* ClipInspector::addToggleSection(QWidget* page, const QString& title, bool on, const QString& label,
                                         bool TextStyle::*field) {
  auto* section = new Section(title, page, on);
  page->layout()->addWidget(section);
  auto* toggle = new ToggleSwitch(section);
  const QString shown = translate(title);
  // Uses the untranslated title, so "Gradient" gives gradientSwitch in any language.
  toggle->setObjectName(title.toLower() + QStringLiteral("Switch"));
  // Done before the connection below, so that opening the page does not edit the title.
  toggle->setChecked(on);
  toggle->setToolTip(plainToolTip(tr("%1 on/off").arg(shown)));
  toggle->setAccessibleName(shown);
  section->addHeaderWidget(toggle);
  const QString id = clipId_;
  // The member pointer and the new value form the change. The clip id was copied at build time, so
  // the edit reaches the clip this section was made for.
  connect(toggle, &QAbstractButton::toggled, this, [this, id, label, field](bool value) {
    TextStyleChange change;
    change.flag = {field, value};
    (void)document_->edit(tr("Change Text %1").arg(translate(label)),
                    [&](Sequence& sequence) { return applyTextStyleChange(sequence, id, change); });
  });
  // Fills the otherwise empty body; a section that is on gets its rows from the caller instead.
  if (!on) section->body()->layout()->addWidget(ik::makeMutedLabel(tr("Switch on to use “%1”.").arg(shown), section->body()));
  return section;
}

// Copies the clip's present style into widgets that already exist. A widget may not have been
// built, so each is tested before use. Section switches and number rows are not updated here.
void ClipInspector::refreshTextControls() {
  const Clip* clip = clipId_.isEmpty() ? nullptr : document_->sequence().findClip(clipId_);
  if (!clip || clip->kind != ClipKind::Text) return;
  const TextStyle& style = clip->text;
  // setPlainText resets the cursor and the editor's own undo history, so it is skipped while the
  // user is typing or when the words already agree.
  if (titleTextEditor_ && !titleTextEditor_->hasFocus() && titleTextEditor_->toPlainText() != style.text) {
    // Without the blocker, textChanged would send the text back as a new edit.
    const QSignalBlocker block(titleTextEditor_);
    titleTextEditor_->setPlainText(style.text);
  }
  if (auto* font = qobject_cast<QFontComboBox*>(fontBox_)) {
    const QString family = fontFamilyOrDefault(style.fontFamily);
    if (font->currentFont().family() != family) {
      // For a missing font the family shown is the fallback. Letting the change signal through
      // would write that fallback into the title and lose the font name it asks for.
      const QSignalBlocker block(font);
      font->setCurrentFont(QFont(family));
    }
    // Set on each refresh, so the warning goes away once the style names an installed font.
    font->setToolTip(isFontAvailable(style.fontFamily)
                         ? QString()
                         : plainToolTip(tr("Font \"%1\" is not installed; a fallback is used.").arg(style.fontFamily)));
  }
  if (weightBox_) {
    const QSignalBlocker block(weightBox_);
    weightBox_->setCurrentIndex(weightIndex(style.weight));
  }
  for (const auto& [button, field] : textColorButtons_) button->setColor(style.*field);
  if (alignmentGroup_) {
    // button() returns null for an id outside the group, which leaves the choice as it was.
    // Otherwise the exclusive group unchecks the previous button.
    if (QAbstractButton* b = alignmentGroup_->button(static_cast<int>(style.alignment))) {
      const QSignalBlocker block(b);
      b->setChecked(true);
    }
  }
  // The italic button has no member of its own and is found by the object name given in
  // addTextEditorRows. If the two names differ, this update is skipped without notice.
  if (auto* italic = findChild<QToolButton*>(QStringLiteral("titleItalic"))) {
    const QSignalBlocker block(italic);
    italic->setChecked(style.italic);
  }
}

}  // namespace kd
