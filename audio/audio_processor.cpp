/*
 * Maps effect ids to the classes that process them and turns a choice value into an index. The id
 * test and the factory both spell out the ids, so a new effect must be added to each.
 */
#include "audio/audio_processor.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_processors.h"
#include "audio/pitch_shifter.h"
#include "audio/voice_changer.h"
#include "render/effect_values.h"

namespace kd {

AudioProcessor::~AudioProcessor() = default;

bool isAudioProcessorEffect(const QString& effectId) {
  return effectId == QLatin1String("audio.voice") || effectId == QLatin1String("audio.pitch") ||
         effectId == QLatin1String("audio.eq10") || effectId == QLatin1String("audio.echo") ||
         effectId == QLatin1String("audio.reverb");
}

std::unique_ptr<AudioProcessor> makeAudioProcessor(const QString& effectId) {
  if (effectId == QLatin1String("audio.eq10")) return std::make_unique<EqualizerProcessor>();
  if (effectId == QLatin1String("audio.reverb")) return std::make_unique<ReverbProcessor>();
  if (effectId == QLatin1String("audio.echo")) return std::make_unique<EchoProcessor>();
  if (effectId == QLatin1String("audio.pitch")) return std::make_unique<PitchShiftProcessor>();
  if (effectId == QLatin1String("audio.voice")) return std::make_unique<VoiceChangerProcessor>();
  return nullptr;
}

// With count 3, 1.5 gives 2, 7 gives 2 and -4 gives 0. NaN is caught first because std::clamp lets
// it through and its conversion to int is undefined; a count below 1 would put the upper bound
// below the lower.
int choiceIndex(const EffectValues& values, const QString& parameterId, int count) {
  const auto it = values.numbers.find(parameterId);
  if (it == values.numbers.end() || count < 1 || std::isnan(it->second)) return 0;
  const double index = std::clamp(std::round(it->second), 0.0, double(count - 1));
  return int(index);
}

}  // namespace kd
