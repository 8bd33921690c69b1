/*
 * Styles message boxes, paints their icons and runs them, either on screen or through the prompt
 * seam. Styling turns the plain headline and detail into rich text and also keeps them, with the
 * kind, as properties on the box. Running a box reads those properties back to describe it to a
 * responder, then maps the answer's button text to one of the box's real buttons. A box is
 * therefore styled and given its buttons before it is run.
 */
#include "ui/kit/message_box.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Properties that keep the plain texts on the box for the prompt seam (its text() is rich text).
constexpr char kKindProperty[] = "kdMessageKind";
constexpr char kHeadlineProperty[] = "kdHeadline";
constexpr char kDetailProperty[] = "kdDetail";

QColor kindColour(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return theme()[ThemeRole::accent];
    case MessageKind::Warning:
      return theme()[ThemeRole::warning];
    default:
      return theme()[ThemeRole::error];
  }
}

// Applied to button texts and to the scripted answer alike, so both compare in the same form.
// "Save && &Quit" becomes "Save & Quit".
QString withoutMnemonic(QString text) {
  // "&&" is a literal ampersand; a single "&" marks the mnemonic.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  // Literal ampersands are parked as \x01 by now, so this removes mnemonic marks alone.
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// What QMessageBox does with Escape when the caller named no escape button.
QAbstractButton* dismissButton(QMessageBox& box) {
  // The caller's escape button wins, then a sole button, then the first one with a reject or no
  // role. Null means that nothing in the box stands for a dismissal.
  if (box.escapeButton()) return box.escapeButton();
  const QList<QAbstractButton*> buttons = box.buttons();
  if (buttons.size() == 1) return buttons.first();
  for (QAbstractButton* button : buttons) {
    const QMessageBox::ButtonRole role = box.buttonRole(button);
    if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole) return button;
  }
  return nullptr;
}

}  // namespace

QPixmap messageIconPixmap(MessageKind kind, double devicePixelRatio) {
  // A ratio of 1.25 gives 50 device pixels. Drawing below stays in 40 x 40 logical units because
  // the pixmap carries the ratio.
  const int side = static_cast<int>(std::lround(40.0 * devicePixelRatio));
  QPixmap pixmap(side, side);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = kindColour(kind);
  QColor fill = colour;
  // 36 of 255 is about 14 percent, a faint tint behind the full-strength outline.
  fill.setAlpha(36);
  painter.setBrush(fill);
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QRectF box(4, 4, 32, 32);
  // Leaves the painter without a pen and with a solid brush, so a dot has to be the last thing a
  // branch draws.
  auto dot = [&painter, &colour](const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(rect);
  };
  if (kind == MessageKind::Information) {
    painter.drawEllipse(box);
    painter.drawLine(QPointF(20, 18), QPointF(20, 28));
    // Centred at (20, 12), above the stroke, to form an "i"; the warning's dot is centred at (20,
    // 29), below its stroke, to form an exclamation mark.
    dot(QRectF(18.3, 10.3, 3.4, 3.4));
  } else if (kind == MessageKind::Warning) {
    QPainterPath triangle;
    triangle.moveTo(20, 5);
    triangle.lineTo(36, 34);
    triangle.lineTo(4, 34);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.drawLine(QPointF(20, 16), QPointF(20, 24));
    dot(QRectF(18.4, 27.4, 3.2, 3.2));
  } else {
    painter.drawEllipse(box);
    painter.drawLine(QPointF(14, 14), QPointF(26, 26));
    painter.drawLine(QPointF(26, 14), QPointF(14, 26));
  }
  return pixmap;
}

void styleMessageBox(QMessageBox& box, MessageKind kind, const QString& headline, const QString& detail) {
  box.setWindowTitle(QStringLiteral("Kadrelino"));
  box.setIconPixmap(messageIconPixmap(kind, box.devicePixelRatioF()));
  box.setTextFormat(Qt::RichText);
  box.setText(QStringLiteral("<span style=\"font-size:15px; font-weight:600\">%1</span>")
                  .arg(headline.toHtmlEscaped()));
  QString informative = detail.toHtmlEscaped();
  // Done after the escaping; the other way round, the inserted tags would be escaped and shown as
  // text.
  informative.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  box.setInformativeText(informative);
  // The informative label guesses its format; an escaped "&amp;" must not show as typed.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::RichText);
  // The plain texts are stored because the box's own text now holds markup; messageHeadline,
  // messageDetail, messageKind and execMessageBox read them.
  box.setProperty(kKindProperty, static_cast<int>(kind));
  box.setProperty(kHeadlineProperty, headline);
  box.setProperty(kDetailProperty, detail);
}

QString messageHeadline(const QMessageBox& box) { return box.property(kHeadlineProperty).toString(); }

QString messageDetail(const QMessageBox& box) { return box.property(kDetailProperty).toString(); }

MessageKind messageKind(const QMessageBox& box) {
  // An unset property converts to 0, which is Information.
  return static_cast<MessageKind>(box.property(kKindProperty).toInt());
}

QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& headline,
                              const QString& detail) {
  auto* box = new QMessageBox(parent);
  styleMessageBox(*box, kind, headline, detail);
  return box;
}

// With a responder the chosen button is returned but not clicked, so its signals do not fire and
// callers must go by the return value.
QAbstractButton* execMessageBox(QMessageBox& box) {
  if (!hasPromptResponder()) {
    box.exec();
    return box.clickedButton();
  }
  Prompt prompt;
  prompt.type = PromptType::Message;
  // A box that was never styled has no properties; its kind then counts as Information and its own
  // texts are used.
  prompt.kind = box.property(kKindProperty).isValid() ? box.property(kKindProperty).toInt()
                                                      : static_cast<int>(MessageKind::Information);
  prompt.headline = box.property(kHeadlineProperty).isValid() ? box.property(kHeadlineProperty).toString()
                                                              : box.text();
  prompt.detail = box.property(kDetailProperty).isValid() ? box.property(kDetailProperty).toString()
                                                          : box.informativeText();
  prompt.objectName = box.objectName();
  const QList<QAbstractButton*> buttons = box.buttons();
  for (QAbstractButton* button : buttons) prompt.buttons.append(withoutMnemonic(button->text()));
  const PromptAnswer answer = answerPrompt(prompt);
  // An empty button text stands for Escape.
  if (answer.button.isEmpty()) return dismissButton(box);
  const QString wanted = withoutMnemonic(answer.button);
  for (QAbstractButton* button : buttons)
    if (withoutMnemonic(button->text()) == wanted) return button;
  // A scripted text that matches no button is logged and then treated as a dismissal, so the
  // caller still gets a normal outcome.
  qWarning("prompt: no button \"%s\" in the box \"%s\"", qUtf8Printable(wanted),
           qUtf8Printable(prompt.headline));
  return dismissButton(box);
}

void informUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail) {
  QMessageBox box(parent);
  styleMessageBox(box, kind, headline, detail);
  box.setStandardButtons(QMessageBox::Ok);
  // The button exists once setStandardButtons has run, and its text is then replaced by the
  // program's own translation.
  box.button(QMessageBox::Ok)->setText(kd::tr("OK"));
  execMessageBox(box);
}

bool askUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail,
             const QString& yesText, const QString& noText) {
  QMessageBox box(parent);
  styleMessageBox(box, kind, headline, detail);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  QAbstractButton* yes = box.button(QMessageBox::Yes);
  QAbstractButton* no = box.button(QMessageBox::No);
  yes->setText(yesText);
  no->setText(noText);
  // For a warning, an error or an unknown kind, Enter picks the "no" button, so agreeing takes a
  // deliberate choice.
  box.setDefaultButton(kind == MessageKind::Information ? QMessageBox::Yes : QMessageBox::No);
  // Naming the escape button makes a dismissal give "no" both on screen and in dismissButton.
  box.setEscapeButton(no);
  // Compares pointers, so the two texts may be anything; a null result also counts as no.
  return execMessageBox(box) == yes;
}

}  // namespace kd
