#pragma once

// The process-wide catalogue of video and audio effects. Each effect is one EffectDefinition:
// its id, its translated texts, its parameters and the callables that render it. Clips store
// only instances that name a definition by id.
//
// Threads: the catalogue is built once, on the first effectCatalogue() call during start-up on
// the GUI thread; plugin definitions are registered on the GUI thread before any render or audio
// thread exists. After start-up it never changes and is read without locks from every thread;
// pointers to its elements stay valid until process exit.

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "render/channel_lut.h"

namespace kd {

struct EffectValues;   // render/effect_values.h
struct EffectContext;  // render/effect_context.h

// One setting of an effect. Stored values lie in [min, max]; displayScale converts a stored
// value into the shown one (100 shows 0..1 as 0..100).
struct EffectParameter {
  enum Kind : std::int32_t { Number = 0, Choice = 2, File = 3 };

  QString id;  // key in an instance's values; keyframe tracks use "fx.<instance>.<id>"
  QString label;
  double min = 0.0;
  double max = 1.0;
  double defaultValue = 0.0;
  double step = 0.01;
  QString unit;
  std::int32_t kind = Number;
  QStringList choices;  // choice texts in index order
  QString fileFilter;   // for file parameters, e.g. "3D LUT (*.cube)"
  bool keyframable = true;
  double displayScale = 1.0;
};

// Number parameter with step 0.01.
EffectParameter numberParameter(const QString& id, const QString& label, const QString& unit, double min,
                                double max, double defaultValue, double displayScale = 1.0);
// Number parameter with an explicit step, then display scale (both doubles: keep the order).
EffectParameter numberParameter(const QString& id, const QString& label, const QString& unit, double min,
                                double max, double defaultValue, double step, double displayScale);
// The standard "amount" parameter: 0..1 shown as 0..100 %, default 1, step 0.01, label translated.
EffectParameter amountParameter();
// Choice parameter: the value is the index of a choice; not keyframable.
EffectParameter choiceParameter(const QString& id, const QString& label, const QStringList& choices);
// File parameter: the path lives in the instance's strings; not keyframable.
EffectParameter fileParameter(const QString& id, const QString& label, const QString& fileFilter);

// One simple per-pixel operation expressing an effect: form 0 maps each channel through the
// tables; forms 1..4 are operations given by the three parameters.
struct EffectLutRecord {
  std::int32_t form = 0;
  ChannelLuts tables{};
  std::array<float, 3> parameters{};
};

// Renders an effect on the picture in place. Must be safe to call from several threads at once
// with different pictures and keep no state between calls.
using EffectApply =
    std::function<void(QImage& picture, const EffectValues& values, const EffectContext& context)>;
// The effect at these values as per-pixel records; no value when it cannot be so expressed.
using EffectLut = std::function<std::optional<std::vector<EffectLutRecord>>(const EffectValues& values,
                                                                            const EffectContext& context)>;

struct EffectDefinition {
  enum Kind : std::uint8_t { Video = 0, Audio = 1 };

  QString id;  // "blur_fill", "audio.<name>", "plugin.<plugin>.<name>"
  QString name;
  QString category;  // English key, never translated
  QString description;
  std::uint8_t kind = Video;
  bool drawnByCompositor = false;  // the layer drawing does it; effect stacks skip it
  bool illustratedCard = false;
  bool animatedPreview = false;  // the library card preview renders the effect over time
  bool movesPixels = false;      // geometry changes: HDR gain and mattes follow (clip_geometry.h)
  std::vector<EffectParameter> parameters;
  EffectApply apply;  // may be empty: the compositor then skips the effect
  EffectLut lut;      // may be empty
  QString origin = QStringLiteral("built-in");
  bool hidden = false;  // rendered, but not offered in the user's lists
};

using EffectCatalogue = std::vector<EffectDefinition>;

// A part of the catalogue: returns its definitions with English texts, in display order.
using EffectCataloguePart = EffectCatalogue (*)();

// The parts the catalogue is built from, in the order they are registered. The libraries that
// provide them (the built-in effect packs, stabilisation and automatic colour) sit above this
// one, so they hand their part functions in with setEffectCataloguePart during start-up, on the
// GUI thread, before the first effectCatalogue() call. An empty slot adds nothing.
enum class EffectCataloguePartSlot : int {
  Core,     // colour basics and corrections, LUT, blur and sharpen, vignette, opacity, crop, ...
  Stylize,  // stylize, light and distortion
  Keying,
  Hsl,  // hue, saturation and lightness per colour range
  Looks,
  Weather,  // distort, light, blur and weather
  Pack1,
  Pack2,
  Pack3,
  Pack4,
  Border,  // border and rounded corners
  Stabilize,
  AutoColor,
  Audio,  // audio effects, voice and pitch included
  Count
};

// Installs the function of one part for buildEffectCatalogue. Returns false (and logs) when the
// process-wide catalogue is already built, since the part can then no longer reach it.
bool setEffectCataloguePart(EffectCataloguePartSlot slot, EffectCataloguePart part);

// The process-wide catalogue, built with buildEffectCatalogue on the first call (thread-safe
// one-time initialisation). The mutable accessor exists only for start-up registration of
// plugin effects with registerEffect on the GUI thread, before any render or audio thread
// exists; everything else reads through effectCatalogue().
const EffectCatalogue& effectCatalogue();
EffectCatalogue& mutableEffectCatalogue();

// Clears out, then registers the definitions of every installed part, slot by slot in the order
// of EffectCataloguePartSlot.
void buildEffectCatalogue(EffectCatalogue& out);

// Translates the definition's name, description, parameter labels and choices, then replaces
// the definition with the same id in place or appends it.
void registerEffect(EffectCatalogue& catalogue, EffectDefinition&& definition);

// The first definition with exactly this id (case-sensitive), or null.
const EffectDefinition* findEffect(const EffectCatalogue& catalogue, const QString& id);

// Definitions of a kind (0 video, 1 audio), stably sorted by category then name, comparing
// UTF-16 code units.
std::vector<const EffectDefinition*> effectsOfKind(const EffectCatalogue& catalogue, int kind);
// effectsOfKind without hidden definitions: what the user is offered.
std::vector<const EffectDefinition*> visibleEffectsOfKind(const EffectCatalogue& catalogue, int kind);

}  // namespace kd
