/*
 * Keeps the process-wide list of effect definitions and offers helpers that fill in their
 * parameters. Parts, functions that return definitions, are put into slots at start-up; the first
 * access to the catalogue calls them in slot order and passes each definition through
 * registerEffect, which translates it and keeps ids unique. Parts therefore have to be installed
 * before anything asks for the catalogue. The lookups return pointers to its entries, not copies.
 */
#include "render/effect_catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "app/core/log.h"
#include "app/core/translation.h"

namespace kd {

EffectParameter numberParameter(const QString& id, const QString& label, const QString& unit, double min,
                                double max, double defaultValue, double displayScale) {
  return numberParameter(id, label, unit, min, max, defaultValue, 0.01, displayScale);
}

EffectParameter numberParameter(const QString& id, const QString& label, const QString& unit, double min,
                                double max, double defaultValue, double step, double displayScale) {
  EffectParameter p;
  p.id = id;
  p.label = label;
  p.unit = unit;
  p.min = min;
  p.max = max;
  p.defaultValue = defaultValue;
  p.displayScale = displayScale;
  p.step = step;
  return p;
}

// Stored as 0..1 with a display scale of 100, so the step of 0.01 is one per cent.
EffectParameter amountParameter() {
  return numberParameter(QStringLiteral("amount"), tr("Amount"), QStringLiteral("%"), 0.0, 1.0, 1.0, 0.01, 100.0);
}

EffectParameter choiceParameter(const QString& id, const QString& label, const QStringList& choices) {
  EffectParameter p;
  p.id = id;
  p.label = label;
  p.kind = EffectParameter::Choice;
  p.choices = choices;
  p.min = 0.0;
  // The value is an index into choices: three choices give 0..2. The size is signed, so an empty
  // list yields -1 and is raised to 0.
  p.max = std::max<qsizetype>(0, choices.size() - 1);
  p.defaultValue = 0.0;
  p.step = 1.0;
  p.keyframable = false;
  return p;
}

EffectParameter fileParameter(const QString& id, const QString& label, const QString& fileFilter) {
  EffectParameter p;
  p.id = id;
  p.label = label;
  p.kind = EffectParameter::File;
  p.fileFilter = fileFilter;
  p.keyframable = false;
  return p;
}

namespace {

// Written during start-up on the GUI thread before the catalogue is built, read by the build.
std::array<EffectCataloguePart, static_cast<size_t>(EffectCataloguePartSlot::Count)> gParts{};
std::atomic<bool> gCatalogueBuilt{false};

}  // namespace

// Returns false for a slot out of range and for a part that comes too late. A late part is still
// stored, but the shared catalogue is not built again; only a direct buildEffectCatalogue call
// would pick it up.
bool setEffectCataloguePart(EffectCataloguePartSlot slot, EffectCataloguePart part) {
  const auto index = static_cast<size_t>(slot);
  if (index >= gParts.size()) return false;
  gParts[index] = part;
  if (gCatalogueBuilt.load() && part) {
    Log::dev(__FILE__, __LINE__,
             QStringLiteral("effect catalogue part %1 installed after the catalogue was built").arg(index));
    return false;
  }
  return true;
}

void buildEffectCatalogue(EffectCatalogue& out) {
  out.clear();
  for (EffectCataloguePart part : gParts) {
    if (!part) continue;
    for (EffectDefinition& definition : part()) registerEffect(out, std::move(definition));
  }
}

const EffectCatalogue& effectCatalogue() {
  return mutableEffectCatalogue();
}

// The local static is built once, and other threads wait for it meanwhile. A part must not ask for
// the catalogue while it is being built, since that would re-enter this initialisation.
EffectCatalogue& mutableEffectCatalogue() {
  static EffectCatalogue catalogue = [] {
    EffectCatalogue c;
    buildEffectCatalogue(c);
    gCatalogueBuilt.store(true);
    return c;
  }();
  return catalogue;
}

// Texts are translated once, on entry. A definition with a known id replaces the old one in its
// place, so the later part wins while the order stays.
void registerEffect(EffectCatalogue& catalogue, EffectDefinition&& definition) {
  definition.name = translate(definition.name);
  definition.description = translate(definition.description);
  for (EffectParameter& p : definition.parameters) {
    p.label = translate(p.label);
    for (QString& choice : p.choices) choice = translate(choice);
  }
  for (EffectDefinition& existing : catalogue) {
    if (existing.id == definition.id) {
      existing = std::move(definition);
      return;
    }
  }
  catalogue.push_back(std::move(definition));
}

// Null if no effect has this id.
const EffectDefinition* findEffect(const EffectCatalogue& catalogue, const QString& id) {
  for (const EffectDefinition& d : catalogue) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// The stable sort leaves effects with equal category and name in catalogue order. The catalogue
// must outlive the returned pointers.
std::vector<const EffectDefinition*> effectsOfKind(const EffectCatalogue& catalogue, int kind) {
  std::vector<const EffectDefinition*> list;
  for (const EffectDefinition& d : catalogue) {
    if (d.kind == kind) list.push_back(&d);
  }
  // QString's operator< compares UTF-16 code units, without locale rules.
  std::stable_sort(list.begin(), list.end(), [](const EffectDefinition* a, const EffectDefinition* b) {
    if (a->category != b->category) return a->category < b->category;
    return a->name < b->name;
  });
  return list;
}

std::vector<const EffectDefinition*> visibleEffectsOfKind(const EffectCatalogue& catalogue, int kind) {
  std::vector<const EffectDefinition*> list = effectsOfKind(catalogue, kind);
  list.erase(std::remove_if(list.begin(), list.end(), [](const EffectDefinition* d) { return d->hidden; }),
             list.end());
  return list;
}

}  // namespace kd
