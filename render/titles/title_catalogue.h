#pragma once

// Title styles: a ready-made look for a new title clip (its text style, where it sits, which entrance
// and exit animations it gets). So far the built-in catalogue holds its first row, "title"; the
// other rows and the saved templates come with the titles library.
//
// Thread: the catalogue is built once on first use (thread-safe) and read-only afterwards.

#include <QString>
#include <vector>

#include "model/text_style.h"

namespace kd {

struct TitleTemplate {
  QString id;
  QString name;         // English source text
  QString description;  // English source text
  TextStyle style;
  double positionY = 0;  // centre's offset from the picture centre, fraction of the height, down
  double positionX = 0;  // the same across, fraction of the width, right
  bool fadeIn = true;
  bool fadeOut = true;
  bool typeOn = false;
  bool popIn = false;
  bool slideIn = false;
  QString category = QStringLiteral("Titles");
  QString pluginId;
};

// The built-in rows, in catalogue order.
const std::vector<TitleTemplate>& titleCatalogue();

// The style with exactly that id from the built-in catalogue; null when there is none.
const TitleTemplate* findTitleStyle(const QString& id);

}  // namespace kd
