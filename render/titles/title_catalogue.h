#pragma once

// Title styles: a ready-made look for a new title clip (its text style, where it sits, which entrance
// and exit animations it gets). The built-in catalogue holds 103 rows in 13 categories followed by the
// titles of loaded plugins; the user's saved templates live in kd::TitleTemplateStore.
//
// Names, categories and descriptions are English source texts (translate them when shown); the
// default words in style.text are translated when the catalogue is built, because they become the
// user's clip text, so build it after the language and the plugins are loaded.
//
// Thread: the catalogue is built once on first use (thread-safe) and read-only afterwards; pointers
// and references into it stay valid for the life of the process.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/text_style.h"

namespace kd {

struct TitleTemplate {
  QString id;
  QString name;         // English source text (saved templates: the user's name)
  QString description;  // English source text (saved templates: already translated)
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

  void setBackground(const char* color, double opacity, double padding);
  // A glow is a shadow without offset at full strength.
  void setGlow(const char* color, double blur);
  void setGradient(const char* color);

  bool operator==(const TitleTemplate&) const = default;
};

// The thirteen categories in display order, "Saved" last (English source texts).
QStringList titleCategories();

// The built-in rows, in catalogue order, then the plugin rows.
const std::vector<TitleTemplate>& titleCatalogue();
// What titleCatalogue() holds, built afresh (reads the plugin registry).
std::vector<TitleTemplate> buildTitleCatalogue();

// The first built-in row with exactly that id, else the saved template of that id when a
// kd::TitleTemplateStore instance exists, else null. A saved template's pointer stays valid while
// the store lives, across its saves and removals. GUI thread for saved templates.
const TitleTemplate* findTitleStyle(const QString& id);

// Row constructors of the catalogue: append a row with the starting values and return it for the
// caller to adjust. Texts are ASCII ids and English source texts taken as they are; `text` is the
// default words, translated.
TitleTemplate& addTitleTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                const char* category, const char* description, const char* text);
// In "Animated Letters", without fades, with the letter animation playing out as well.
TitleTemplate& addAnimatedLettersTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                          const char* description, const char* text, const char* letterAnim,
                                          double duration);
TitleTemplate& addStyledTitleTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                      const char* category, const char* description, const char* text,
                                      double fontSize, const char* fontFamily, int weight, const char* color);

// The 103 built-in rows (title_catalogue_rows.cpp).
void appendBuiltInTitleRows(std::vector<TitleTemplate>& rows);

}  // namespace kd
