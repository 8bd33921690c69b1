/*
 * Connects plugin records to the editor's own effect, transition and letter animation types. The
 * definition builders turn a record into a description with named parameters, and the adapters
 * later call the plugin's C functions with images and plain arrays of numbers. Those arrays carry
 * no names, so their order must be that of the record's parameters. Results are checked on the way
 * back: a failing call gives the untouched image, a crossfade or a resting letter, and poses are
 * clamped to their ranges.
 */
#include "plugins/plugin_adapters.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/transition.h"
#include "plugins/plugin_interface.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {
namespace {

// The pixel pointer is passed separately so that the caller decides between bits(), which detaches
// shared pixels for writing, and constBits(), which does not. The record owns nothing and is valid
// only while the image lives.
KadrelinoPluginImage imageRecord(const QImage& image, unsigned char* bits) {
  KadrelinoPluginImage record{};
  record.bits = bits;
  record.width = image.width();
  record.height = image.height();
  record.bytesPerLine = static_cast<int>(image.bytesPerLine());
  return record;
}

// Lower bound first, then the upper one; a value that is not finite takes `otherwise`.
double clampPose(double value, double low, double high, double otherwise) {
  // Tested first because NaN fails both comparisons below and would be returned as it is.
  if (!std::isfinite(value)) return otherwise;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

void PluginEffectAdapter::operator()(QImage& image, const EffectValues& values, const EffectContext& context) const {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return;
  // Values go to the plugin by position, in the order of keys; a key without a value is sent as 0.
  std::vector<double> numbers(static_cast<size_t>(keys.size()), 0.0);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const auto it = values.numbers.find(keys[i]);
    if (it != values.numbers.end()) numbers[static_cast<size_t>(i)] = it->second;
  }
  // The plugin works on a deep copy, so a call that fails halfway cannot leave a partly changed
  // image behind.
  QImage work = image.copy();
  KadrelinoPluginImage picture = imageRecord(work, work.bits());
  double fps = context.frameRate.den != 0 ? double(context.frameRate.num) / double(context.frameRate.den) : 0.0;
  // Written as a negation so that NaN is caught along with zero and negative rates; the division
  // below then has a usable rate.
  if (!(fps > 0) || !std::isfinite(fps)) fps = 30.0;
  const int count = static_cast<int>(numbers.size());
  int result = 0;
  if (record.processEx) {
    // Seconds are derived from the frame time: frame 45 at 30 fps gives 1.5.
    const KadrelinoPluginTime time{context.scale, context.time / fps, context.time, fps};
    result = record.processEx(&picture, numbers.data(), count, &time);
  } else if (record.process) {
    result = record.process(&picture, numbers.data(), count, context.scale);
  }
  // With neither function set, result stays 0 and the unchanged copy is taken over.
  if (result == 0) {
    image = std::move(work);
    return;
  }
  // exchange returns the previous value, so only the first failure is logged, even with several
  // render threads, instead of one message per frame.
  if (!failureLogged->exchange(true))
    Log::user(kd::tr("Plugin effect %1 failed (code %2); the image was left unchanged.").arg(displayName).arg(result));
}

QImage PluginTransitionAdapter::operator()(const QImage& fromImage, const QImage& toImage, const Transition& placed,
                                           double progress) const {
  const QImage from = fromImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage to = toImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The plugin sees three images of one size; that of the outgoing image decides.
  if (to.size() != from.size()) to = to.scaled(from.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  if (from.isNull() || out.isNull()) return from;
  // The record type has only a writable pointer, hence the cast. The plugin receives these two
  // records as const and is to read them only; constBits() avoids copying shared pixels.
  const KadrelinoPluginImage fromRecord = imageRecord(from, const_cast<unsigned char*>(from.constBits()));
  const KadrelinoPluginImage toRecord = imageRecord(to, const_cast<unsigned char*>(to.constBits()));
  KadrelinoPluginImage outRecord = imageRecord(out, out.bits());

  std::vector<double> numbers;
  numbers.reserve(params.size());
  for (const PluginParamInfo& param : params) {
    const auto it = placed.params.find(param.key);
    // A missing or NaN value takes the default, then the result is held within the parameter's
    // range: 150 in a range of 0 to 100 becomes 100, and an infinite value ends at a bound.
    const double value = it == placed.params.end() || std::isnan(it->second) ? param.defaultValue : it->second;
    numbers.push_back(value < param.min ? param.min : value > param.max ? param.max : value);
  }
  const QColor colour = QColor::fromString(placed.color);
  // A colour text that Qt cannot read makes the transition fall back to the record's colour.
  const KadrelinoPluginTransitionInfo info{progress, pluginTransitionDirection(placed),
                                           colour.isValid() ? colour.rgba() : record.colour};
  const int result =
      record.process(&fromRecord, &toRecord, &outRecord, numbers.data(), static_cast<int>(numbers.size()), &info);
  if (result == 0) return out;
  if (!failureLogged->exchange(true))
    Log::user(kd::tr("Plugin transition %1 failed; a crossfade was shown instead.").arg(displayName));
  // The fallback starts from the outgoing image and paints the incoming one over it: with opaque
  // images, progress 0.25 gives a quarter of the new and three quarters of the old.
  QImage mixed = from.copy();
  QPainter painter(&mixed);
  painter.setOpacity(std::clamp(progress, 0.0, 1.0));
  painter.drawImage(0, 0, to);
  // Painting must be finished before the image is handed out.
  painter.end();
  return mixed;
}

// The direction is stored as a number among the parameters, so it is rounded and limited to the
// four known values: 1.6 becomes 2 and 7 becomes 3. Missing or non-finite values give 0.
int pluginTransitionDirection(const Transition& placed) {
  const auto it = placed.params.find(QStringLiteral("direction"));
  if (it == placed.params.end() || !std::isfinite(it->second)) return 0;
  return static_cast<int>(std::clamp(std::round(it->second), 0.0, 3.0));
}

// Replaces non-finite fields with their resting value, which is 1 for scale and opacity and 0 for
// the others, and limits finite ones to the range given in the plugin interface.
LetterPose clampedPluginPose(const KadrelinoPluginLetterPose& p) {
  LetterPose pose;
  pose.offsetX = clampPose(p.offsetX, -50, 50, 0);
  pose.offsetY = clampPose(p.offsetY, -50, 50, 0);
  pose.scale = clampPose(p.scale, 0, 20, 1);
  pose.rotation = clampPose(p.rotation, -3600, 3600, 0);
  pose.tilt = clampPose(p.turn, -90, 90, 0);
  pose.opacity = clampPose(p.opacity, 0, 1, 1);
  pose.glow = clampPose(p.glow, 0, 1, 0);
  pose.hueShift = clampPose(p.hueShift, -3600, 3600, 0);
  pose.blur = clampPose(p.blur, 0, 2, 0);
  const int c = p.character;
  // Control characters below 32, surrogates and numbers beyond the last Unicode code point become
  // 0, which draws the letter itself.
  pose.glyph = c < 32 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : static_cast<char32_t>(c);
  pose.clipToLine = p.clip != 0;
  // The plugin record has no fields for these two, so they get fixed values.
  pose.stretch = 1;
  pose.split = 0;
  return pose;
}

LetterPose PluginPoseAdapter::operator()(int index, int count, double progress, double time) const {
  // The record starts zeroed, and a zero scale or opacity would hide the letter. Setting both to 1
  // lets a plugin fill in only the fields it changes.
  KadrelinoPluginLetterPose values{};
  values.scale = 1;
  values.opacity = 1;
  // On failure, anything the plugin has already written is discarded.
  if (!pose || pose(index, count, &values, progress, time) != 0) return LetterPose();
  return clampedPluginPose(values);
}

// Keeps the record's order, on which the positional values rely. A null array or a count of zero
// or less gives an empty list.
std::vector<PluginParamInfo> pluginParams(const KadrelinoPluginParam* params, int count) {
  std::vector<PluginParamInfo> list;
  for (int i = 0; params && i < count; ++i) {
    const KadrelinoPluginParam& p = params[i];
    PluginParamInfo info;
    info.key = fromPluginText(p.key);
    info.label = fromPluginText(p.label);
    if (info.label.isEmpty()) info.label = info.key;
    info.unit = fromPluginText(p.unit);
    info.min = p.min;
    info.max = p.max;
    info.defaultValue = p.defaultValue;
    info.step = p.step;
    list.push_back(info);
  }
  return list;
}

// Builds the description and the adapter together, so that parameters and keys line up. The record
// must be full size, since flags and processEx are read although version 1 records end before
// them.
EffectDefinition pluginEffectDefinition(const QString& pluginId, const QString& pluginName,
                                        const KadrelinoPluginEffect& record) {
  EffectDefinition definition;
  // Naming the plugin in the id keeps equal effect ids of two plugins apart: "glow" from "my.pack"
  // becomes "plugin.my.pack.glow".
  definition.id = QStringLiteral("plugin.%1.%2").arg(pluginId, fromPluginText(record.id));
  definition.name = fromPluginText(record.name);
  definition.category = fromPluginText(record.category);
  if (definition.category.isEmpty()) definition.category = QStringLiteral("Plugins");
  definition.description = fromPluginText(record.description);
  definition.kind = EffectDefinition::Video;
  definition.drawnByCompositor = false;
  definition.animatedPreview = (record.flags & KADRELINO_EFFECT_ANIMATED) != 0;
  PluginEffectAdapter adapter;
  // Copies the record itself, but its function pointers still lead into the plugin library.
  adapter.record = record;
  for (const PluginParamInfo& param : pluginParams(record.params, record.paramCount)) {
    EffectParameter parameter;
    parameter.id = param.key;
    parameter.label = param.label;
    parameter.unit = param.unit;
    parameter.min = param.min;
    parameter.max = param.max;
    parameter.defaultValue = param.defaultValue;
    parameter.step = param.step;
    parameter.kind = EffectParameter::Number;
    parameter.keyframable = true;
    parameter.displayScale = 1.0;
    definition.parameters.push_back(parameter);
    adapter.keys << param.key;
  }
  adapter.displayName = QStringLiteral("%1 (%2)").arg(definition.name, pluginName);
  // Assigned only once the keys and the display name are filled in.
  definition.apply = adapter;
  definition.origin = pluginId;
  definition.hidden = false;
  return definition;
}

PluginTransitionKind pluginTransitionKind(const QString& pluginId, const KadrelinoPluginTransition& record) {
  PluginTransitionKind kind;
  kind.id = QStringLiteral("plugin.%1.").arg(pluginId) + fromPluginText(record.id);
  kind.pluginId = pluginId;
  kind.name = fromPluginText(record.name);
  kind.category = fromPluginText(record.category);
  if (kind.category.isEmpty()) kind.category = QStringLiteral("Basic");
  kind.description = fromPluginText(record.description);
  kind.params = pluginParams(record.params, record.paramCount);
  kind.usesDirection = (record.flags & KADRELINO_TRANSITION_HAS_DIRECTION) != 0;
  kind.usesColor = (record.flags & KADRELINO_TRANSITION_USES_COLOUR) != 0;
  // Yields text such as "#3366cc" for 0x3366CC; name() leaves out alpha.
  kind.color = QColor(QRgb(record.colour & 0xFFFFFFu)).name();
  return kind;
}

}  // namespace kd
