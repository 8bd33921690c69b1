// The clip page's Sticker tab of an animated element: its name, colour and words.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/titles/element_catalogue.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/kit/color_button.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"

namespace kd {

// Shows an animated element's name, colour and, where the element has words, its text, and writes
// changes back to the clip. buildStickerSection looks the element up in the catalogue and stops
// with a notice if its id is unknown. User input goes through stickerEdit into the document, and
// refreshStickerSection brings later changes from the clip back into the colour button and text
// field. An empty colour in the clip stands for the definition's default, a rule that building,
// resetting and refreshing share.
void ClipInspector::buildStickerSection(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  const QString id = clipId_;
  auto* section = new Section(QStringLiteral("Sticker"), page, true);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  const ElementDefinition* definition = findElement(clip->element.id);
  if (!definition) {
    body->layout()->addWidget(ik::makeMutedLabel(
        tr("This sticker comes from a newer version of Kadrelino and cannot be shown here."), body));
    return;
  }
  auto* name = new QLabel(translate(definition->name), body);
  // QLabel guesses the format by default; plain text keeps a name with angle brackets from being
  // read as markup.
  name->setTextFormat(Qt::PlainText);
  name->setProperty("role", QStringLiteral("sectionTitle"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Sticker"), {name}, body));

  // Looks the clip up by the copied id for each edit and refuses one that is gone or is no
  // element. Comparing the whole clip with a copy gives false when nothing changed, such as
  // pressing Original while no own colour is set.
  auto stickerEdit = [this, id](const QString& label, const std::function<void(Clip&)>& change,
                                const QString& mergeKey = QString()) {
    (void)document_->edit(
        label,
        [&](Sequence& sequence) {
          Clip* c = sequence.findClip(id);
          if (!c || c->kind != ClipKind::Element) return false;
          const Clip before = *c;
          change(*c);
          return !(*c == before);
        },
        mergeKey);
  };
  stickerColor_ = new ColorButton(clip->element.color.isEmpty() ? definition->defaultColor : clip->element.color, body);
  stickerColor_->setObjectName(QStringLiteral("stickerColor"));
  stickerColor_->setToolTip(tr("The sticker's colour"));
  auto* original = new QPushButton(tr("Original"), body);
  original->setObjectName(QStringLiteral("stickerOriginalColor"));
  original->setProperty("role", QStringLiteral("chip"));
  original->setCursor(Qt::PointingHandCursor);
  original->setToolTip(tr("Back to the sticker's own colour"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Colour"), {stickerColor_, original}, body));
  connect(stickerColor_, &ColorButton::colorChosen, this, [stickerEdit](const QString& color) {
    stickerEdit(tr("Sticker Colour"), [&](Clip& c) { c.element.color = color; });
  });
  // Clearing the colour, instead of copying the default into it, keeps the clip tied to its
  // definition.
  connect(original, &QPushButton::clicked, this,
          [stickerEdit] { stickerEdit(tr("Sticker Colour"), [](Clip& c) { c.element.color.clear(); }); });

  // Elements without default words get no text field, so the refresh has to test stickerText_ for
  // null.
  if (!definition->defaultText.isEmpty()) {
    stickerText_ = new QLineEdit(clip->element.text, body);
    stickerText_->setObjectName(QStringLiteral("stickerText"));
    stickerText_->setMaxLength(200);
    // The default words appear as a placeholder and are not written to element.text, so an
    // untouched field leaves the clip's text empty.
    stickerText_->setPlaceholderText(translate(definition->defaultText));
    stickerText_->setAccessibleName(tr("Sticker text"));
    body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Text"), {stickerText_}, body));
    // textEdited fires for typing and not for setText. The key is the same for each keystroke in
    // this clip's field, so the document can merge a run of typing; colour changes pass no key.
    connect(stickerText_, &QLineEdit::textEdited, this, [stickerEdit, id](const QString& text) {
      stickerEdit(tr("Sticker Text"), [&](Clip& c) { c.element.text = text; }, QStringLiteral("sticker-text:") + id);
    });
  }
  body->layout()->addWidget(ik::makeMutedLabel(
      translate(definition->description) +
          (definition->fullFrame ? tr(" Covers the whole frame.")
                                 : QStringLiteral(" Move and resize it in the viewer; the Animation page adds motion.")),
      body));
  refreshStickerSection();
}

void ClipInspector::refreshStickerSection() {
  if (!stickerColor_ && !stickerText_) return;
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip || clip->kind != ClipKind::Element) return;
  const ElementDefinition* definition = findElement(clip->element.id);
  if (stickerColor_ && definition)
    stickerColor_->setColor(clip->element.color.isEmpty() ? definition->defaultColor : clip->element.color);
  // Setting the text moves the cursor to the end, so a field that has focus, or already shows the
  // right words, is left alone.
  if (stickerText_ && !stickerText_->hasFocus() && stickerText_->text() != clip->element.text) {
    const QSignalBlocker block(stickerText_);
    stickerText_->setText(clip->element.text);
  }
}

}  // namespace kd
