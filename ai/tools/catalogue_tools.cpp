// The catalogue listing tools: what the model may name in add_effect, add_transition, add_sound,
// export_video and add_sticker. They read process-wide catalogues only.

#include <QJsonArray>
#include <QSet>
#include <algorithm>

#include "ai/tools/read_tools.h"
#include "ai/tools/tool_args.h"
#include "model/ops/transition_kinds.h"
#include "render/effect_catalogue.h"
#include "render/titles/element_catalogue.h"
#include "ui/library/sounds/sound_catalogue.h"

namespace kd::ai {
namespace {

// An empty part is contained in every text, so callers test for an empty search first.
bool holds(const QString& text, const QString& part) { return text.contains(part, Qt::CaseInsensitive); }
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Describes one effect setting in the units a user sees. The name is always there, and the other
// keys depend on the kind of the parameter.
QJsonObject parameterJson(const EffectParameter& parameter) {
  QJsonObject entry{{QStringLiteral("name"), parameter.label}};
  switch (parameter.kind) {
    case EffectParameter::Number:
      // Stored numbers are multiplied by the display scale, default and limits alike, so that the
      // three agree: a stored 0.5 with a scale of 100 is listed as 50.
      entry.insert(QStringLiteral("default"), round3(parameter.defaultValue * parameter.displayScale));
      entry.insert(QStringLiteral("from"), round3(parameter.min * parameter.displayScale));
      entry.insert(QStringLiteral("to"), round3(parameter.max * parameter.displayScale));
      if (!parameter.unit.isEmpty()) entry.insert(QStringLiteral("unit"), parameter.unit);
      break;
    case 1:  // switch
      // A switch is stored as a number too, and anything other than zero is listed as true.
      entry.insert(QStringLiteral("default"), parameter.defaultValue != 0.0);
      entry.insert(QStringLiteral("kind"), QStringLiteral("switch"));
      break;
    case EffectParameter::Choice: {
      entry.insert(QStringLiteral("choices"), QJsonArray::fromStringList(parameter.choices));
      // The default of a choice is stored as a number that serves as an index into the choices, so
      // 1.0 names the second one. An index outside the list gives an empty text instead of an
      // access out of bounds.
      const auto index = static_cast<qsizetype>(parameter.defaultValue);
      entry.insert(QStringLiteral("default"),
                   index >= 0 && index < parameter.choices.size() ? parameter.choices.at(index) : QString());
      break;
    }
    case EffectParameter::File:
      entry.insert(QStringLiteral("kind"), QStringLiteral("file"));
      break;
    // Other kinds are listed by name alone, with no default or range.
    default:
      break;
  }
  return entry;
}

}  // namespace

// Walks the visible effects of one kind, video or audio, and keeps those that pass both filters.
// The category must match as a whole and the search may match any part of the name or description,
// both without regard to case.
ToolResult listEffects(const QJsonObject& arguments) {
  // Only a JSON true selects the audio effects. A missing value, a number or the text "true"
  // selects the video effects.
  const bool audio = arguments.value(QStringLiteral("audio")) == QJsonValue(true);
  const QString category = textArg(arguments, "category");
  const QString search = textArg(arguments, "search");
  QStringList categories;
  QJsonArray effects;
  for (const EffectDefinition* definition :
       visibleEffectsOfKind(effectCatalogue(), audio ? EffectDefinition::Audio : EffectDefinition::Video)) {
    // Categories are gathered before the filters run, so that the refusal below can name every
    // category of this kind even when no effect passed.
    if (!categories.contains(definition->category)) categories << definition->category;
    if (!category.isEmpty() && !same(category, definition->category)) continue;
    if (!search.isEmpty() && !holds(definition->name, search) && !holds(definition->description, search)) continue;
    QJsonObject entry{{QStringLiteral("category"), definition->category},
                      {QStringLiteral("does"), definition->description},
                      {QStringLiteral("name"), definition->name}};
    // The key appears only for effects that are not built in, and its absence means built-in.
    if (definition->origin != QLatin1String("built-in")) entry.insert(QStringLiteral("from_plugin"), true);
    if (!definition->parameters.empty()) {
      QJsonArray settings;
      for (const EffectParameter& parameter : definition->parameters) settings.append(parameterJson(parameter));
      entry.insert(QStringLiteral("settings"), settings);
    }
    effects.append(entry);
  }
  // An empty result counts as an unknown category only when the category was the sole filter. Once
  // a search is given, the search may be what left nothing, so the answer is a plain empty list.
  if (effects.isEmpty() && !category.isEmpty() && search.isEmpty()) {
    // The names were gathered in catalogue order and are sorted without regard to case for the
    // message.
    std::sort(categories.begin(), categories.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return ToolResult::error(QStringLiteral("There is no category \"%1\". The categories are: %2.")
                                 .arg(category, categories.join(QStringLiteral(", "))));
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("effects"), effects}});
}

// Takes no filter: every transition kind is listed, in the order transitionKindIds gives them.
ToolResult listTransitions() {
  QJsonArray transitions;
  for (const QString& id : transitionKindIds()) {
    QJsonObject entry{{QStringLiteral("group"), transitionCategory(id)},
                      {QStringLiteral("name"), transitionDisplayName(id)},
                      {QStringLiteral("what_it_does"), transitionDescription(id)}};
    // Set for crossfades alone. Other kinds carry no such key rather than a false one.
    if (isCrossfade(id)) entry.insert(QStringLiteral("also_for_sound"), true);
    transitions.append(entry);
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("transitions"), transitions}});
}

// An empty search lists the whole catalogue. Otherwise a sound stays when its name, group or
// description contains the text, so searching for a group's name brings up all of its sounds.
ToolResult listSounds(const QJsonObject& arguments) {
  const QString search = textArg(arguments, "search");
  QJsonArray sounds;
  for (const SoundInfo& sound : soundCatalogue()) {
    // The tests are joined with "and" because a sound is skipped only when all three texts miss.
    if (!search.isEmpty() && !holds(sound.name, search) && !holds(sound.group, search) &&
        !holds(sound.description, search)) {
      continue;
    }
    sounds.append(QJsonObject{{QStringLiteral("group"), sound.group},
                              {QStringLiteral("name"), sound.name},
                              {QStringLiteral("seconds"), round3(sound.length)},
                              {QStringLiteral("what_it_is"), sound.description}});
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("sounds"), sounds}});
}

// Filters like listEffects, with a whole match on the category and a partial one on name or
// description, but an empty outcome is always an error here.
ToolResult listStickers(const QJsonObject& arguments) {
  const QString category = textArg(arguments, "category");
  const QString search = textArg(arguments, "search");
  QJsonArray stickers;
  for (const ElementDefinition& element : elementCatalogue()) {
    // Hidden elements are dropped before the filters, so no search or category can bring them up.
    if (element.hidden) continue;
    if (!category.isEmpty() && !same(category, element.category)) continue;
    if (!search.isEmpty() && !holds(element.name, search) && !holds(element.description, search)) continue;
    // Both the display name and the id are given. The id goes under "sticker" and is the one value
    // here that is not meant as a description.
    QJsonObject entry{{QStringLiteral("category"), element.category},
                      {QStringLiteral("name"), element.name},
                      {QStringLiteral("sticker"), element.id},
                      {QStringLiteral("what_it_is"), element.description}};
    // This flag and the next are written only when they hold, which keeps the entries short.
    if (element.fullFrame) entry.insert(QStringLiteral("covers_the_whole_picture"), true);
    if (!element.defaultText.isEmpty()) entry.insert(QStringLiteral("shows_words"), true);
    stickers.append(entry);
  }
  // The refusal covers an unknown category as well as a search without hits, and it names the
  // categories in both cases so that the caller can try again.
  if (stickers.isEmpty()) {
    return ToolResult::error(
        QStringLiteral("No sticker fits. The categories are: %1.").arg(elementCategories().join(QStringLiteral(", "))));
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("stickers"), stickers}});
}

}  // namespace kd::ai
