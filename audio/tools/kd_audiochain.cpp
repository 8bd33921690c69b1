// kd-audiochain in.wav chain.json out.wav [--block N]
//
// Runs a clip audio chain over a sound file the way the timeline mixer does (prime with a second of
// earlier sound when there is a look-ahead, then blocks read ahead by it) and writes the result as a
// float WAV at the input's rate. chain.json is a project file's "audioEffects" array (or an object
// holding one), read by the project reader. A test tool for comparing the effects with other programs;
// not installed.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "app/core/translation.h"
#include "audio/clip_audio_chain.h"
#include "audio/tools/tool_audio.h"
#include "model/clip.h"
#include "model/io/clip_parts_json.h"
#include "render/effect_catalogue.h"
#include "render/effects/audio_effects.h"

namespace {

constexpr qint64 kMaxChainBytes = 4 << 20;
constexpr double kFrameRate = 30.0;

int fail(const QString& message) {
  std::fprintf(stderr, "kd-audiochain: %s\n", qPrintable(message));
  return 1;
}

// Frames [first, first + count) of the sound, silent outside it.
void readFrames(const kd::tools::DecodedSound& sound, qint64 first, int count, float* out) {
  for (int i = 0; i < count; ++i) {
    const qint64 at = first + i;
    const bool inside = at >= 0 && at < sound.frames();
    out[2 * i] = inside ? sound.samples[size_t(at) * 2] : 0.0f;
    out[2 * i + 1] = inside ? sound.samples[size_t(at) * 2 + 1] : 0.0f;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QStringList files;
  int block = 1024;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--block") && i + 1 < args.size()) {
      bool ok = false;
      block = args[++i].toInt(&ok);
      if (!ok || block < 1 || block > (1 << 20)) return fail(kd::tr("The block size must be 1 to 1048576 frames."));
    } else {
      files << args[i];
    }
  }
  if (files.size() != 3) return fail(QStringLiteral("usage: kd-audiochain in.wav chain.json out.wav [--block N]"));

  QFile chainFile(files[1]);
  if (!chainFile.open(QIODevice::ReadOnly)) return fail(kd::tr("Cannot open %1.").arg(files[1]));
  if (chainFile.size() > kMaxChainBytes) return fail(kd::tr("%1 is too large.").arg(files[1]));
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(chainFile.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return fail(kd::tr("%1 is not valid JSON: %2").arg(files[1], parseError.errorString()));
  const QJsonArray array =
      document.isArray() ? document.array() : document.object().value(QStringLiteral("audioEffects")).toArray();

  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::Audio, &kd::audioEffectsCatalogue);
  kd::Clip clip;
  clip.id = QStringLiteral("clip");
  clip.duration = std::numeric_limits<qint32>::max();
  clip.audioEffects = kd::readEffectJson(array, QFileInfo(files[1]).absolutePath());

  kd::tools::DecodedSound sound;
  QString error;
  if (!kd::tools::decodeWholeFile(files[0], &sound, &error)) return fail(error);
  const int rate = sound.sampleRate;
  const int lookahead = clip.audioLookahead();
  kd::AudioEffectStates states;
  if (lookahead > 0) {
    std::vector<float> prime(size_t(lookahead + rate) * 2);
    readFrames(sound, -rate, lookahead + rate, prime.data());
    kd::applyClipAudioEffects(states, prime.data(), lookahead + rate, rate, clip,
                              double(-lookahead - rate) * kFrameRate / rate);
  }
  std::vector<float> out(sound.samples.size());
  for (qint64 at = 0; at < sound.frames(); at += block) {
    const int count = int(std::min<qint64>(block, sound.frames() - at));
    float* target = out.data() + size_t(at) * 2;
    readFrames(sound, at + lookahead, count, target);
    kd::applyClipAudioEffects(states, target, count, rate, clip, double(at) * kFrameRate / rate);
  }
  if (!kd::tools::writeFloatWav(files[2], out, rate, &error)) return fail(error);
  return 0;
}
