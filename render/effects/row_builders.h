#pragma once

// Short forms of the catalogue builders for the parts whose tables list every parameter with its
// step and display scale: texts are given as UTF-8 literals (English source texts, translated by
// the catalogue builder). Pure functions; any thread.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effects/effect_builders.h"

namespace kd {

using ParameterList = std::vector<EffectParameter>;

inline EffectParameter rowNumber(const char* id, const char* label, const char* unit, double min, double max,
                                 double defaultValue, double step, double displayScale = 1.0) {
  return numberParameter(QString::fromLatin1(id), QString::fromUtf8(label), QString::fromUtf8(unit), min, max,
                         defaultValue, step, displayScale);
}

inline EffectParameter rowChoice(const char* id, const char* label, std::initializer_list<const char*> texts) {
  QStringList choices;
  for (const char* text : texts) choices << QString::fromUtf8(text);
  return choiceParameter(QString::fromLatin1(id), QString::fromUtf8(label), choices);
}

inline EffectDefinition& appendEffectRow(EffectCatalogue& rows, const char* id, const char* name,
                                         const char* category, const char* description,
                                         ParameterList&& parameters, EffectApply&& apply,
                                         bool animatedPreview = false) {
  rows.push_back(makeDefinition(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromUtf8(category),
                                QString::fromUtf8(description), std::move(parameters), std::move(apply),
                                animatedPreview));
  return rows.back();
}

}  // namespace kd
