// add_effect, set_effect and remove_effect: effects of the catalogue on a clip, their settings given by
// the names and in the units list_effects shows.

#include <QJsonValue>
#include <QStringList>
#include <cmath>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/project.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"

namespace kd::ai {

namespace {

constexpr std::int32_t kSwitch = 1;

// Labels match in either case, ids only exactly. The first parameter in definition order that
// matches by label or id wins, and the pointer points into the definition, so it must not outlive
// it.
const EffectParameter* findParameter(const EffectDefinition& definition, const QString& key) {
  for (const EffectParameter& parameter : definition.parameters) {
    if (parameter.label.compare(key, Qt::CaseInsensitive) == 0 || parameter.id == key) return &parameter;
  }
  return nullptr;
}

// Returns a reference into the clip itself, so writing through it changes the clip; setClipEffect
// relies on that inside its edit.
std::vector<EffectInstance>& effectList(Clip& clip, bool audio) { return audio ? clip.audioEffects : clip.effects; }

// The last instance of the effect in the list; -1 when there is none.
int lastInstanceOf(const std::vector<EffectInstance>& list, const QString& type) {
  // The size is cast to int before 1 is taken off: an empty list then starts at -1 and skips the
  // loop, where the unsigned size would wrap to a huge index.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    if (list[static_cast<size_t>(i)].type == type) return i;
  }
  return -1;
}

// The answer when an add or remove edit reports no change, which the edit callbacks do when the
// clip id is not found in the live sequence.
ToolResult clipGone() {
  return ToolResult::error(QStringLiteral("The clip no longer exists. Call list_clips for the ids as they are now."));
}

// The effect of the kind by its name or id, either case; null when there is none.
const EffectDefinition* effectNamed(const QString& effect, bool audio) {
  // Only effects of the kind asked for are searched, so the name of a picture effect is not found
  // for a sound clip, nor the other way round.
  for (const EffectDefinition* candidate : visibleEffectsOfKind(effectCatalogue(), audio ? 1 : 0)) {
    if (candidate->name.compare(effect, Qt::CaseInsensitive) == 0 ||
        candidate->id.compare(effect, Qt::CaseInsensitive) == 0)
      return candidate;
  }
  return nullptr;
}

// add_effect: the effect at its defaults with the settings given, checked on a probe first.
ToolResult addEffectToClip(const EffectDefinition& definition, const QJsonObject& settings, const QString& clipId,
                           bool audio, const ToolContext& context) {
  const QString type = definition.id;
  EffectInstance probe;
  ToolResult refused;
  // The settings are tried on a throwaway instance before applyEdit is called, so a wrong name or
  // value is refused with the project untouched.
  if (!applyEffectSettings(definition, settings, probe, &refused)) return refused;
  // Filled inside the edit, because only there does the new instance exist with its defaults and
  // the given settings together.
  QJsonObject described;
  const bool changed = context.applyEdit(undoName(tr("Add %1").arg(definition.name)), [&](Sequence& sequence) {
    Clip* live = sequence.findClip(clipId);
    if (!live) return false;
    const QString instanceId = live->addEffect(type, defaultEffectValues(effectCatalogue(), type), audio);
    EffectInstance* added = live->findEffect(instanceId);
    ToolResult ignored;
    // The result can be ignored: the check depends only on the definition and the settings, and
    // the same pair has just passed on the probe.
    applyEffectSettings(definition, settings, *added, &ignored);
    described = effectSettingsJson(definition, *added);
    return true;
  });
  // A failed edit must not read as done.
  if (!changed) return clipGone();
  return ToolResult::fromJson(
      QJsonObject{{QStringLiteral("done"), QStringLiteral("Added %1 to the clip.").arg(definition.name)},
                  {QStringLiteral("settings"), described}});
}

// set_effect: the settings given on a copy of the clip's last instance of the effect, which then
// replaces it.
ToolResult setClipEffect(const EffectDefinition& definition, const QJsonObject& settings,
                         const EffectInstance& current, const QString& clipId, bool audio, const ToolContext& context) {
  const QString type = definition.id;
  // Starting from a copy of the current instance keeps every setting the caller did not name, and
  // a refusal halfway through leaves the clip's own effect as it was.
  EffectInstance copy = current;
  ToolResult refused;
  if (!applyEffectSettings(definition, settings, copy, &refused)) return refused;
  const bool changed = context.applyEdit(undoName(tr("Set %1").arg(definition.name)), [&](Sequence& sequence) {
    Clip* live = sequence.findClip(clipId);
    if (!live) return false;
    std::vector<EffectInstance>& effects = effectList(*live, audio);
    // The position is looked up again in the live list, since the index found in the snapshot
    // belongs to another list. The whole instance is then overwritten by the prepared copy.
    const int at = lastInstanceOf(effects, type);
    if (at < 0) return false;
    effects[static_cast<size_t>(at)] = copy;
    return true;
  });
  if (!changed) return ToolResult::error(QStringLiteral("%1 already has these settings.").arg(definition.name));
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("Changed %1.").arg(definition.name)},
                                          {QStringLiteral("settings"), effectSettingsJson(definition, copy)}});
}

}  // namespace

// Checks and writes the settings one by one in a single pass. On a false return *result holds the
// refusal, and settings handled before the bad one are already in the instance, so callers pass a
// probe or a copy first. An empty object succeeds and changes nothing.
bool applyEffectSettings(const EffectDefinition& definition, const QJsonObject& settings, EffectInstance& instance,
                         ToolResult* result) {
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const QString key = it.key();
    const QJsonValue value = it.value();
    const EffectParameter* parameter = findParameter(definition, key);
    if (!parameter) {
      QStringList labels;
      for (const EffectParameter& p : definition.parameters) labels << p.label;
      *result = ToolResult::error(QStringLiteral("%1 has no setting \"%2\". Its settings are: %3.")
                                      .arg(definition.name, key, labels.join(QStringLiteral(", "))));
      return false;
    }
    double stored = 0;
    if (parameter->kind == EffectParameter::Number) {
      // The caller's number is in display units, while min, max and the stored value are in the
      // parameter's own. With a displayScale of 100, a given 60 becomes 0.6, and a max of 1 is
      // reported as 100 in the message.
      const double scale = parameter->displayScale;
      const double x = value.isDouble() ? value.toDouble() / scale : 0.0;
      // The 1e-9 margin lets a value at the very limit pass when the division leaves a tiny
      // rounding error. A value that is not a number is refused here too, as x is then just a
      // placeholder.
      if (!value.isDouble() || !std::isfinite(x) || x < parameter->min - 1e-9 || x > parameter->max + 1e-9) {
        *result = ToolResult::error(
            QStringLiteral("\"%1\" of %2 goes from %3 to %4%5.")
                .arg(parameter->label, definition.name, numberText(round3(parameter->min * scale)),
                     numberText(round3(parameter->max * scale)),
                     parameter->unit.isEmpty() ? QString() : QStringLiteral(" ") + parameter->unit));
        return false;
      }
      stored = x;
    } else if (parameter->kind == kSwitch) {
      if (value.isBool()) {
        stored = value.toBool() ? 1 : 0;
      } else if (value.isDouble()) {
        // Numbers are taken for a switch as well: 0 is off, and any other number, such as 0.5 or
        // -1, is on.
        stored = value.toDouble() == 0 ? 0 : 1;
      } else {
        *result = ToolResult::error(
            QStringLiteral("\"%1\" of %2 is a switch: give true or false.").arg(parameter->label, definition.name));
        return false;
      }
    } else if (parameter->kind == EffectParameter::Choice) {
      const auto count = parameter->choices.size();
      int index = -1;
      // A choice may be given by its zero-based index. With three choices 0 to 2 are valid, 2.9 is
      // cut to 2, and 3 or -0.5 leaves index at -1 and is refused.
      if (value.isDouble() && value.toDouble() >= 0 && value.toDouble() < static_cast<double>(count)) {
        index = static_cast<int>(value.toDouble());
      } else if (value.isString()) {
        for (qsizetype i = 0; i < count; ++i) {
          // The loop runs on after a match, so of two choices that differ only in case the later
          // one is taken.
          if (parameter->choices.at(i).compare(value.toString(), Qt::CaseInsensitive) == 0) index = static_cast<int>(i);
        }
      }
      if (index < 0) {
        *result = ToolResult::error(QStringLiteral("\"%1\" of %2 is one of: %3.")
                                        .arg(parameter->label, definition.name,
                                             parameter->choices.join(QStringLiteral(", "))));
        return false;
      }
      stored = index;
    } else if (parameter->kind == EffectParameter::File) {
      *result = ToolResult::error(QStringLiteral("\"%1\" of %2 is a file the user picks in Kadrelino's inspector.")
                                      .arg(parameter->label, definition.name));
      return false;
    } else {
      // A parameter of any other kind is passed over without an error, and the remaining settings
      // are still applied.
      continue;
    }
    // Stored under the parameter's id even when the caller used its label, so both spellings write
    // the same entry.
    instance.params[parameter->id] = stored;
  }
  return true;
}

// Runs all three tools: the clip, its track and the effect are resolved once on the snapshot, then
// the name picks the branch. Any name other than add_effect and remove_effect ends in the
// set_effect path.
ToolResult runEffectTool(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  if (track->locked) return ToolResult::error(QStringLiteral("Track %1 is locked.").arg(track->name));
  // The kind of the track decides both which effects can be named and which of the clip's two
  // lists is searched or changed.
  const bool audio = track->kind == TrackKind::Audio;
  const QString effect = textArg(arguments, "effect");
  if (effect.isEmpty()) {
    return ToolResult::error(QStringLiteral("effect is missing: the name of an effect, as list_effects gives it."));
  }
  const EffectDefinition* definition = effectNamed(effect, audio);
  if (!definition) {
    return ToolResult::error(
        audio ? QStringLiteral("There is no audio effect \"%1\". Call list_effects with audio true for the names.").arg(effect)
              : QStringLiteral("There is no effect \"%1\". Call list_effects for the names; a search word narrows the list.")
                    .arg(effect));
  }
  const QJsonValue settingsValue = arguments.value(QStringLiteral("settings"));
  // Settings that are missing or not an object count as empty. add_effect then adds the effect at
  // its defaults, while set_effect refuses further down.
  const QJsonObject settings = settingsValue.isObject() ? settingsValue.toObject() : QJsonObject();
  const QString clipId = clip->id;
  const QString type = definition->id;

  if (name == QLatin1String("add_effect")) return addEffectToClip(*definition, settings, clipId, audio, context);

  const std::vector<EffectInstance>& list = audio ? clip->audioEffects : clip->effects;
  const int index = lastInstanceOf(list, type);
  if (index < 0) {
    return ToolResult::error(
        QStringLiteral("The clip has no effect %1. get_clip shows the effects it has.").arg(definition->name));
  }
  // Removal goes by the instance's id rather than its index, so the edit hits the very instance
  // found here even if positions in the live list differ.
  const QString instanceId = list[static_cast<size_t>(index)].id;

  if (name == QLatin1String("remove_effect")) {
    const bool changed = context.applyEdit(undoName(tr("Remove %1").arg(definition->name)), [&](Sequence& sequence) {
      Clip* live = sequence.findClip(clipId);
      return live && live->removeEffect(instanceId);
    });
    if (!changed) return clipGone();
    return ToolResult::fromJson(
        QJsonObject{{QStringLiteral("done"), QStringLiteral("Removed %1 from the clip.").arg(definition->name)}});
  }

  if (settings.isEmpty()) {
    return ToolResult::error(QStringLiteral(
        "settings is missing: the settings to change, by the names list_effects gives, for example {\"Amount\": 60}."));
  }
  return setClipEffect(*definition, settings, list[static_cast<size_t>(index)], clipId, audio, context);
}

}  // namespace kd::ai
