// The subtitle item's inspector page: its widgets, refresh and the page's structure key. The commands
// behind the widgets live in subtitle_inspector_edits.cpp.

#include "captions/ui/subtitle_inspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "captions/caption_looks.h"
#include "model/document/project_document.h"
#include "model/ops/subtitle_ops.h"
#include "model/time_base.h"
#include "render/titles/text_font.h"
#include "ui/kit/color_button.h"
#include "ui/kit/form_rows.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Several widgets side by side in one form row; a stretch after them unless told otherwise.
QWidget* rowOf(const QList<QWidget*>& widgets, bool stretch = true) {
  // Created without a parent: the form takes ownership when the row is added, and the layout makes
  // the widgets children of this one.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) layout->addWidget(w);
  if (stretch) layout->addStretch(1);
  return row;
}

// The range is set before the value because a new spin box ends at 99.99 and would cut a font size
// of 120 down to that. Without keyboard tracking, typing 120 reports one change when the entry is
// finished, not one each for 1, 12 and 120, so it makes one edit.
QDoubleSpinBox* spinBox(double min, double max, double value, const QString& suffix) {
  auto* box = new QDoubleSpinBox;
  box->setRange(min, max);
  box->setSuffix(suffix);
  box->setKeyboardTracking(false);
  box->setValue(value);
  return box;
}

// Plain text is forced because labels otherwise guess the format, and a track name containing tags
// would be shown as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A form row's label: one width for both forms of the page, so that their fields line up.
QLabel* rowLabel(const QString& text) {
  QLabel* label = plainLabel(text, nullptr);
  label->setMinimumWidth(fieldLabelWidth());
  return label;
}

// Choosers fill the row, as the text fields above them do.
template <typename Box>
Box* wide(Box* box) {
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return box;
}

}  // namespace

// Builds the page once for one item. The item and track pointers lead into the document's sequence
// and are used only while building; the signal handlers keep the id and copied values, since an
// edit may replace what the pointers refer to. If the item is not found the page stays empty,
// which refresh recognises by textEdit_.
SubtitleInspector::SubtitleInspector(ProjectDocument* document, PlaybackController* playback,
                                     const QString& itemId, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), itemId_(itemId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  const Sequence& sequence = document_->sequence();
  const SubtitleTrack* track = nullptr;
  const SubtitleItem* item = findSubtitleItemAndTrack(sequence, itemId_, &track);
  if (!item || !track) return;
  // Fixed for the life of the page, as the section title and the values in the style rows depend
  // on it. Switching between own and track style therefore needs a new page, and subtitleStyleKey
  // includes this choice.
  editsOwnStyle_ = item->hasOwnStyle;
  pictureHeight_ = sequence.height;
  // Must come before the appends to editors_ below, because buildFields assigns that list anew and
  // would drop earlier entries.
  buildFields(*item);

  layout->addSpacing(6);
  auto* section = plainLabel(editsOwnStyle_ ? kd::tr("This subtitle's style") : kd::tr("Track style (all subtitles)"), this);
  section->setProperty("role", QStringLiteral("section"));
  layout->addWidget(section);
  auto* styleArea = new QWidget(this);
  auto* form = new QFormLayout(styleArea);
  form->setContentsMargins(0, 0, 0, 0);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  buildStyleRows(form, item->effectiveStyle(track->style));
  layout->addWidget(styleArea);
  // Disabling the area disables all its children, so new style rows follow the track lock without
  // being listed themselves.
  editors_.append(styleArea);

  auto* remove = new QPushButton(kd::tr("Delete Subtitle"), this);
  remove->setObjectName(QStringLiteral("subtitleDelete"));
  connect(remove, &QPushButton::clicked, this, &SubtitleInspector::deleteSubtitle);
  layout->addWidget(remove, 0, Qt::AlignLeft);
  editors_.append(remove);
  layout->addStretch(1);
  // The time fields are still empty and the lock has not been applied at this point; refresh does
  // both.
  refresh();
}

void SubtitleInspector::buildFields(const SubtitleItem& item) {
  // The cast relies on the constructor having installed a QVBoxLayout before calling this.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  auto* header = plainLabel(kd::tr("Subtitle"), this);
  QFont bold = header->font();
  bold.setWeight(QFont::Bold);
  header->setFont(bold);
  layout->addWidget(header);
  lockedNotice_ = plainLabel(QString(), this);
  lockedNotice_->setObjectName(QStringLiteral("inspectorLocked"));
  lockedNotice_->setProperty("role", QStringLiteral("warning"));
  lockedNotice_->setWordWrap(true);
  lockedNotice_->hide();
  layout->addWidget(lockedNotice_);

  textEdit_ = new QPlainTextEdit(item.text, this);
  textEdit_->setObjectName(QStringLiteral("subtitleText"));
  textEdit_->setMaximumHeight(90);
  layout->addWidget(textEdit_);

  auto* fields = new QWidget(this);
  auto* form = new QFormLayout(fields);
  form->setContentsMargins(0, 0, 0, 0);
  keyWordsEdit_ = new QLineEdit(item.key.join(QStringLiteral(", ")), fields);
  keyWordsEdit_->setObjectName(QStringLiteral("subtitleKeyWords"));
  keyWordsEdit_->setPlaceholderText(kd::tr("No key word"));
  keyWordsEdit_->setToolTip(kd::tr("Words of this subtitle shown in the key colour, separated by commas"));
  startEdit_ = new QLineEdit(fields);
  endEdit_ = new QLineEdit(fields);
  startEdit_->setFont(uiFont(9));
  endEdit_->setFont(uiFont(9));
  form->addRow(rowLabel(kd::tr("Key words")), keyWordsEdit_);
  form->addRow(rowLabel(kd::tr("Start")), startEdit_);
  form->addRow(rowLabel(kd::tr("End")), endEdit_);
  layout->addWidget(fields);

  auto* goTo = new QPushButton(kd::tr("Go to Subtitle"), this);
  goTo->setObjectName(QStringLiteral("subtitleGoTo"));
  layout->addWidget(goTo, 0, Qt::AlignLeft);
  auto* own = new QCheckBox(kd::tr("Custom style for this subtitle"), this);
  own->setObjectName(QStringLiteral("subtitleOwnStyle"));
  own->setChecked(item.hasOwnStyle);
  layout->addWidget(own);
  // The Go to button is left out on purpose of the lock: moving to a subtitle changes nothing, so
  // it stays usable on a locked track.
  editors_ = {textEdit_, fields, own};

  // Connected last, after the widgets have their first values, so building the page makes no edit.
  // The text is committed at each change, while key words and times wait until the entry is
  // finished, since half a timecode has no usable meaning.
  connect(textEdit_, &QPlainTextEdit::textChanged, this, &SubtitleInspector::commitText);
  connect(keyWordsEdit_, &QLineEdit::editingFinished, this, &SubtitleInspector::commitKeyWords);
  connect(startEdit_, &QLineEdit::editingFinished, this, &SubtitleInspector::commitTiming);
  connect(endEdit_, &QLineEdit::editingFinished, this, &SubtitleInspector::commitTiming);
  connect(goTo, &QPushButton::clicked, this, &SubtitleInspector::goToSubtitle);
  connect(own, &QCheckBox::toggled, this, &SubtitleInspector::setOwnStyle);
}

void SubtitleInspector::buildStyleRows(QFormLayout* form, const CaptionStyle& style) {
  addLookRows(form, style);
  addFontRows(form, style);
  addColourRows(form, style);
}

// The choosers here listen to activated, which is emitted for the user's choice and not when code
// sets the index. It also comes when the current entry is picked again, so the same look can be
// applied a second time after its values were changed.
void SubtitleInspector::addLookRows(QFormLayout* form, const CaptionStyle& style) {
  auto* look = wide(new QComboBox);
  look->setObjectName(QStringLiteral("subtitleLook"));
  look->setToolTip(kd::tr("Applies a ready-made caption style (font size, colours, animation)"));
  // This entry has an empty id and is what the chooser shows at first, whatever the style is; the
  // look is not worked back from the style's values.
  look->addItem(kd::tr("Choose a look..."), QString());
  for (const CaptionLook& l : captionLooks()) look->addItem(l.name, l.id);
  connect(look, &QComboBox::activated, this, [this, look](int index) { applyLook(look->itemData(index).toString()); });
  form->addRow(rowLabel(kd::tr("Look")), look);

  auto* animation = wide(new QComboBox);
  animation->setObjectName(QStringLiteral("subtitleAnimation"));
  for (const QString& id : wordAnimations()) animation->addItem(wordAnimationName(id), id);
  // findData gives -1 for an id that is not in the list, and the maximum turns that into 0, so the
  // first animation is shown instead of a blank box. The style itself is not changed by this.
  animation->setCurrentIndex(std::max(0, animation->findData(style.animation)));
  connect(animation, &QComboBox::activated, this, [this, animation](int index) {
    const QString id = animation->itemData(index).toString();
    // The pattern of all style rows: applyStyle gets a name for the edit and a function that
    // changes one field, so the other fields of the style keep their values. The new value is
    // captured by copy and does not depend on the widget later.
    applyStyle(kd::tr("Caption Animation"), [id](CaptionStyle& s) { s.animation = id; });
  });
  form->addRow(rowLabel(kd::tr("Animation")), animation);

  auto* spoken = new ColorButton(style.highlightColor);
  spoken->setObjectName(QStringLiteral("subtitleHighlightColor"));
  auto* capitals = new QCheckBox(kd::tr("CAPITALS"));
  capitals->setObjectName(QStringLiteral("subtitleCapitals"));
  capitals->setChecked(style.uppercase);
  connect(spoken, &ColorButton::colorChosen, this, [this](const QString& c) {
    applyStyle(kd::tr("Highlight Colour"), [c](CaptionStyle& s) { s.highlightColor = c; });
  });
  connect(capitals, &QCheckBox::toggled, this,
          [this](bool on) { applyStyle(kd::tr("Capitals"), [on](CaptionStyle& s) { s.uppercase = on; }); });
  form->addRow(rowLabel(kd::tr("Spoken word")), rowOf({spoken, capitals}));

  auto* key = new ColorButton(style.keyColor);
  key->setObjectName(QStringLiteral("subtitleKeyColor"));
  key->setToolTip(kd::tr("The colour of key words, which are also drawn a little bigger"));
  connect(key, &ColorButton::colorChosen, this, [this](const QString& c) {
    applyStyle(kd::tr("Key Word Colour"), [c](CaptionStyle& s) { s.keyColor = c; });
  });
  form->addRow(rowLabel(kd::tr("Key words")), rowOf({key}));
}

void SubtitleInspector::addFontRows(QFormLayout* form, const CaptionStyle& style) {
  auto* font = wide(new QFontComboBox);
  font->setObjectName(QStringLiteral("subtitleFont"));
  // Set before the connection below: currentFontChanged is also emitted for changes made by code,
  // and would otherwise write the shown family into the style as soon as the page opens.
  font->setCurrentFont(QFont(fontFamilyOrDefault(style.fontFamily), -1, -1, false));
  connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    // Only the family is taken from the chosen font, because size, bold and italic have their own
    // rows and must not be overwritten.
    const QString family = f.family();
    applyStyle(kd::tr("Font"), [family](CaptionStyle& s) { s.fontFamily = family; });
  });
  form->addRow(rowLabel(kd::tr("Font")), font);

  // A stored size outside 8 to 300 is shown at the nearer limit. As the signal is connected
  // afterwards, the style keeps its stored size until the user changes the field.
  auto* size = spinBox(8, 300, style.fontSize, QStringLiteral(" px"));
  size->setObjectName(QStringLiteral("subtitleSize"));
  connect(size, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { applyStyle(kd::tr("Size"), [v](CaptionStyle& s) { s.fontSize = v; }); });
  form->addRow(rowLabel(kd::tr("Size")), size);

  auto* bold = new QCheckBox(kd::tr("Bold"));
  bold->setObjectName(QStringLiteral("subtitleBold"));
  bold->setChecked(style.bold);
  auto* italic = new QCheckBox(kd::tr("Italic"));
  italic->setObjectName(QStringLiteral("subtitleItalic"));
  italic->setChecked(style.italic);
  connect(bold, &QCheckBox::toggled, this,
          [this](bool on) { applyStyle(kd::tr("Bold"), [on](CaptionStyle& s) { s.bold = on; }); });
  connect(italic, &QCheckBox::toggled, this,
          [this](bool on) { applyStyle(kd::tr("Italic"), [on](CaptionStyle& s) { s.italic = on; }); });
  form->addRow(rowLabel(QString()), rowOf({bold, italic}));
}

void SubtitleInspector::addColourRows(QFormLayout* form, const CaptionStyle& style) {
  auto* color = new ColorButton(style.color);
  color->setObjectName(QStringLiteral("subtitleColor"));
  connect(color, &ColorButton::colorChosen, this,
          [this](const QString& c) { applyStyle(kd::tr("Color"), [c](CaptionStyle& s) { s.color = c; }); });
  form->addRow(rowLabel(kd::tr("Color")), rowOf({color}));

  auto* outline = spinBox(0, 20, style.outlineWidth, QString());
  outline->setObjectName(QStringLiteral("subtitleOutline"));
  outline->setSingleStep(0.5);
  auto* outlineColor = new ColorButton(style.outlineColor);
  outlineColor->setObjectName(QStringLiteral("subtitleOutlineColor"));
  connect(outline, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { applyStyle(kd::tr("Outline"), [v](CaptionStyle& s) { s.outlineWidth = v; }); });
  connect(outlineColor, &ColorButton::colorChosen, this,
          [this](const QString& c) { applyStyle(kd::tr("Outline"), [c](CaptionStyle& s) { s.outlineColor = c; }); });
  // No stretch after these two, so they share the full width of the row.
  form->addRow(rowLabel(kd::tr("Outline")), rowOf({outline, outlineColor}, false));

  auto* box = new QCheckBox(kd::tr("Box"));
  box->setObjectName(QStringLiteral("subtitleBox"));
  box->setChecked(style.background);
  auto* boxColor = new ColorButton(style.backgroundColor);
  boxColor->setObjectName(QStringLiteral("subtitleBoxColor"));
  connect(box, &QCheckBox::toggled, this,
          [this](bool on) { applyStyle(kd::tr("Background"), [on](CaptionStyle& s) { s.background = on; }); });
  connect(boxColor, &ColorButton::colorChosen, this, [this](const QString& c) {
    applyStyle(kd::tr("Background"), [c](CaptionStyle& s) { s.backgroundColor = c; });
  });
  form->addRow(rowLabel(kd::tr("Background")), rowOf({box, boxColor}));

  auto* position = wide(new QComboBox);
  position->setObjectName(QStringLiteral("subtitlePosition"));
  // The order must match the numbers of CaptionPosition, because the index is cast to it and back:
  // Bottom is 0, Top 1 and Middle 2. Inserting or sorting entries here would give captions the
  // wrong position.
  position->addItems({kd::tr("Bottom"), kd::tr("Top"), kd::tr("Middle")});
  position->setCurrentIndex(static_cast<int>(style.position));
  connect(position, &QComboBox::activated, this, [this](int index) {
    applyStyle(kd::tr("Position"), [index](CaptionStyle& s) { s.position = static_cast<CaptionPosition>(index); });
  });
  form->addRow(rowLabel(kd::tr("Position")), position);

  // The style stores the margin as a fraction and the field shows percent: 0.08 appears as 8 %,
  // and the upper limit of 45 % is stored as 0.45. Both directions have to use the same factor of
  // 100.
  auto* margin = spinBox(0, 45, 100.0 * style.marginV, QStringLiteral(" %"));
  margin->setObjectName(QStringLiteral("subtitleMargin"));
  connect(margin, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { applyStyle(kd::tr("Margin"), [v](CaptionStyle& s) { s.marginV = v / 100.0; }); });
  form->addRow(rowLabel(kd::tr("Margin")), margin);
}

// Brings the text, key words, times and lock state up to date with the document. A field that has
// the focus is left alone, so an update does not overwrite what the user is typing. The style rows
// are not refilled here; they show the values they were built with.
void SubtitleInspector::refresh() {
  const Sequence& sequence = document_->sequence();
  const SubtitleTrack* track = nullptr;
  const SubtitleItem* item = findSubtitleItemAndTrack(sequence, itemId_, &track);
  if (!item || !track || !textEdit_) return;
  if (!startEdit_->hasFocus()) startEdit_->setText(formatTimecode(item->start, sequence.frameRate));
  if (!endEdit_->hasFocus()) endEdit_->setText(formatTimecode(item->end, sequence.frameRate));
  if (!keyWordsEdit_->hasFocus()) keyWordsEdit_->setText(item->key.join(QStringLiteral(", ")));
  // The comparison avoids setting equal text, which would reset the cursor and the field's own
  // undo history.
  if (!textEdit_->hasFocus() && textEdit_->toPlainText() != item->text) {
    // textChanged is connected to commitText, so without the blocker showing the document's text
    // would itself be committed as an edit. The line edits need none, as setText does not emit
    // editingFinished.
    const QSignalBlocker quiet(textEdit_);
    textEdit_->setPlainText(item->text);
  }
  lockedNotice_->setText(track->locked ? kd::tr("Track %1 is locked.").arg(track->name) : QString());
  lockedNotice_->setVisible(track->locked);
  for (QWidget* w : editors_) w->setEnabled(!track->locked);
}

// Describes the style a subtitle is really drawn with, its own or its track's, as one string; two
// keys can be compared to see whether any of these values changed. It works from the sequence
// alone and needs no page.
QString subtitleStyleKey(const Sequence& sequence, const QString& itemId) {
  const SubtitleItem* found = nullptr;
  const SubtitleTrack* holder = nullptr;
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    for (const SubtitleItem& item : track.items) {
      if (item.id != itemId) continue;
      found = &item;
      holder = &track;
    }
  }
  // An item that no longer exists gives an empty key, which differs from every real key because
  // those contain separators. It also ensures that holder is set before it is used.
  if (!found) return QString();
  const CaptionStyle& s = found->effectiveStyle(holder->style);
  // The own-style flag is part of the key even when both styles have equal values, because the
  // page then edits a different style under a different title.
  const QString own = found->hasOwnStyle ? QStringLiteral("1") : QStringLiteral("0");
  const QString upper = s.uppercase ? QStringLiteral("1") : QStringLiteral("0");
  // One multi-argument arg: a field holding "%1" cannot be substituted again.
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
      .arg(own, s.animation, s.highlightColor, s.keyColor, upper, QString::number(s.fontSize, 'g'), s.color,
           QString::number(static_cast<int>(s.position)));
}

}  // namespace kd

#include "moc_subtitle_inspector.cpp"
