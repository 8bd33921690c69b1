/*
 * Assembles the list of title looks and finds one by id. buildTitleCatalogue collects the built-in
 * rows and then one row for each title of a loaded plugin; titleCatalogue keeps the first result
 * for good. The row constructors append a row and return it for the caller to adjust, each filling
 * in more starting values than the plain one. findTitleStyle searches this list before the user's
 * saved templates.
 */
#include "render/titles/title_catalogue.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/io/style_json.h"
#include "plugins/plugin_entries.h"
#include "render/titles/title_template_store.h"

namespace kd {

namespace {

QString latin1(const char* text) {
  // Each byte becomes one character, so this suits ASCII only; a null pointer gives a null string.
  return text ? QString::fromLatin1(text) : QString();
}

// A plugin look is outside input: keep its place on (or near) the picture whatever it says.
double boundedPosition(const QJsonValue& value) {
  // A missing or non-numeric value counts as 0, the picture's centre; 25 would become 10.
  const double v = value.toDouble(0.0);
  return std::isfinite(v) ? std::clamp(v, -10.0, 10.0) : 0.0;
}

void appendPluginRows(std::vector<TitleTemplate>& rows) {
  for (const PluginEntry& entry : pluginEntries()) {
    // Entries in any other state add nothing to the catalogue.
    if (entry.status != PluginEntry::Loaded) continue;
    for (const PluginTitle& item : entry.titles) {
      TitleTemplate row;
      row.id = item.id;
      row.name = item.name;
      // The category is taken as the plugin spells it, without a check against titleCategories().
      row.category = item.category.isEmpty() ? QStringLiteral("Titles") : item.category;
      row.description = item.description;
      row.pluginId = entry.id;
      row.style = readTextStyleJson(item.look.value(QStringLiteral("text")).toObject());
      row.positionX = boundedPosition(item.look.value(QStringLiteral("positionX")));
      row.positionY = boundedPosition(item.look.value(QStringLiteral("positionY")));
      // A missing or non-boolean value leaves the fade on. The typing, pop and slide entrances are
      // not read, so they stay off for plugin rows.
      row.fadeIn = item.look.value(QStringLiteral("fadeIn")).toBool(true);
      row.fadeOut = item.look.value(QStringLiteral("fadeOut")).toBool(true);
      rows.push_back(std::move(row));
    }
  }
}

}  // namespace

void TitleTemplate::setBackground(const char* color, double opacity, double padding) {
  style.background = true;
  style.backgroundColor = latin1(color);
  style.backgroundOpacity = opacity;
  style.backgroundPadding = padding;
}

void TitleTemplate::setGlow(const char* color, double blur) {
  // The glow takes over the shadow fields, so a row can have a glow or an ordinary shadow, but not
  // both.
  style.shadow = true;
  style.shadowColor = latin1(color);
  style.shadowOffsetX = 0;
  style.shadowOffsetY = 0;
  style.shadowBlur = blur;
  style.shadowOpacity = 1.0;
}

void TitleTemplate::setGradient(const char* color) {
  style.gradient = true;
  style.gradientColor = latin1(color);
}

QStringList titleCategories() {
  // The rows refer to their category by this exact text, so a name changed here must change in the
  // rows too.
  return {QStringLiteral("Titles"),        QStringLiteral("Lower Thirds"), QStringLiteral("Captions"),
          QStringLiteral("Social"),        QStringLiteral("Cinematic"),    QStringLiteral("Gaming"),
          QStringLiteral("Elegant"),       QStringLiteral("Retro & Y2K"),  QStringLiteral("Sports"),
          QStringLiteral("Tech & Glitch"), QStringLiteral("Fun & Kids"),   QStringLiteral("Animated Letters"),
          QStringLiteral("Saved")};
}

TitleTemplate& addTitleTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                const char* category, const char* description, const char* text) {
  TitleTemplate row;
  row.id = latin1(id);
  row.name = latin1(name);
  row.category = latin1(category);
  row.description = latin1(description);
  row.style.text = tr(text);
  rows.push_back(std::move(row));
  // The reference lasts only until the vector grows again, so finish one row before adding the
  // next.
  return rows.back();
}

TitleTemplate& addAnimatedLettersTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                          const char* description, const char* text, const char* letterAnim,
                                          double duration) {
  TitleTemplate& row = addTitleTemplate(rows, id, name, "Animated Letters", description, text);
  row.style.letterAnim = latin1(letterAnim);
  row.style.letterAnimDuration = duration;
  row.style.letterAnimOut = true;
  // With both fades off, only the letters' own arriving and leaving is seen.
  row.fadeIn = false;
  row.fadeOut = false;
  return row;
}

TitleTemplate& addStyledTitleTemplate(std::vector<TitleTemplate>& rows, const char* id, const char* name,
                                      const char* category, const char* description, const char* text,
                                      double fontSize, const char* fontFamily, int weight,
                                      const char* color) {
  TitleTemplate& row = addTitleTemplate(rows, id, name, category, description, "");
  // Set here instead of in the call above, because these words are read as UTF-8 before they are
  // translated.
  row.style.text = translate(QString::fromUtf8(text));
  row.style.fontFamily = latin1(fontFamily);
  row.style.fontSize = fontSize;
  row.style.weight = weight;
  row.style.color = latin1(color);
  return row;
}

std::vector<TitleTemplate> buildTitleCatalogue() {
  std::vector<TitleTemplate> rows;
  // The 103 built-in rows leave space for 25 plugin rows before the vector has to move its
  // contents.
  rows.reserve(128);
  appendBuiltInTitleRows(rows);
  appendPluginRows(rows);
  return rows;
}

const std::vector<TitleTemplate>& titleCatalogue() {
  // The first call fixes the language of the default words and the set of plugins; later changes
  // to either do not reach this list.
  static const std::vector<TitleTemplate> rows = buildTitleCatalogue();
  return rows;
}

const TitleTemplate* findTitleStyle(const QString& id) {
  // The first match wins, so a saved template with the id of a catalogue row cannot be reached
  // here.
  for (const TitleTemplate& row : titleCatalogue())
    if (row.id == id) return &row;
  if (const TitleTemplateStore* store = TitleTemplateStore::instance()) return store->find(id);
  return nullptr;
}

}  // namespace kd
