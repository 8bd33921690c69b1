#pragma once

// The colour swatch of the inspector pages: shows one colour as a rounded rectangle; a click opens the
// colour dialog and a pick is announced as a "#rrggbb" text. It never touches the project: the owner
// turns colorChosen into its own undo step.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>

namespace kd {

class ColorButton : public QWidget {
  Q_OBJECT
 public:
  // color: any form QColor::fromString reads ("#rrggbb", "#aarrggbb", a keyword).
  explicit ColorButton(const QString& color, QWidget* parent = nullptr);

  const QString& color() const { return color_; }
  // Replaces the colour and repaints; emits nothing.
  void setColor(const QString& color);
  QSize sizeHint() const override;

 Q_SIGNALS:
  // After the user picked a colour in the dialog (also the one already shown).
  void colorChosen(const QString& color);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString color_;
};

}  // namespace kd
