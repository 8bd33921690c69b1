/*
 * Drives eSpeak NG through function pointers resolved at run time. The first query or speech
 * request loads the library and lists its voices; later ones reuse that state under the mutex.
 * Speaking selects a listed voice and rate, lets the library push samples through a callback into
 * a local buffer, then releases the mutex and writes the buffer as a WAV file.
 */
#include "ml/voice/system_voices.h"

#include <QLibrary>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "app/core/translation.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

// The few entry points of eSpeak NG's C interface used here, declared from its documented API. Only
// pointers to them are ever taken, from the library loaded at run time.
struct EspeakVoiceRecord {
  // Field order and types must match the library's C struct, because its records are read directly
  // through this one. The fields unused here still hold their place in the layout.
  const char* name;
  const char* languages;  // (priority byte, tag, NUL) repeated, ended by a priority of 0
  const char* identifier;
  unsigned char gender;
  unsigned char age;
  unsigned char variant;
  unsigned char spare1;
  int score;
  void* spare2;
};
using EspeakSynthCallback = int(short* samples, int count, void* events);
using InitializeFunction = int (*)(int output, int bufferMs, const char* path, int options);
using SetSynthCallbackFunction = void (*)(EspeakSynthCallback* callback);
using SetVoiceByNameFunction = int (*)(const char* name);
using SetParameterFunction = int (*)(int parameter, int value, int relative);
using SynthFunction = int (*)(const void* text, size_t size, unsigned int position, int positionType,
                              unsigned int endPosition, unsigned int flags, unsigned int* uniqueId, void* userData);
using SynchronizeFunction = int (*)();
using ListVoicesFunction = const EspeakVoiceRecord** (*)(EspeakVoiceRecord* spec);

// In this mode the samples go to the callback instead of a sound device, and the synthesis call
// returns once they have been delivered.
constexpr int kOutputSynchronous = 2;
constexpr int kInitializeDontExit = 0x8000;  // report a failure instead of ending the process
constexpr int kParameterRate = 1;
constexpr int kPositionCharacter = 1;
constexpr unsigned int kCharsUtf8 = 1;  // no SSML, no phoneme input
constexpr int kStatusOk = 0;

// One library as loaded and started; never unloaded, since the library keeps its own state.
struct Espeak {
  QLibrary library;
  bool ready = false;
  // Reported by the library at start and used as the rate of the written file.
  int sampleRate = 0;
  InitializeFunction initialize = nullptr;
  SetSynthCallbackFunction setSynthCallback = nullptr;
  SetVoiceByNameFunction setVoiceByName = nullptr;
  SetParameterFunction setParameter = nullptr;
  SynthFunction synth = nullptr;
  SynchronizeFunction synchronize = nullptr;
  ListVoicesFunction listVoices = nullptr;
  std::vector<SystemVoice> voices;
};

// Guards everything below and every call into a library.
std::mutex& espeakMutex() {
  // Not recursive: code that already holds it must not call the public functions below, which lock
  // it themselves.
  static std::mutex mutex;
  return mutex;
}
QString& espeakLibraryName() {
  static QString name = QStringLiteral("espeak-ng");
  return name;
}
// Where the synthesis callback puts the samples of the call in progress.
std::vector<short>*& collectingSamples() {
  // Null except while speakWithSystemVoice is synthesising. It is returned by reference so that
  // the speaker can set and clear it.
  static std::vector<short>* samples = nullptr;
  return samples;
}

// The library may call this many times for one text, so blocks are appended in order. A null block
// marks the end and adds nothing; returning 0 tells the library to continue.
int collectSamples(short* samples, int count, void*) {
  std::vector<short>* into = collectingSamples();
  if (into && samples && count > 0) into->insert(into->end(), samples, samples + count);
  return 0;
}

std::vector<SystemVoice> listedVoices(Espeak& e) {
  std::vector<SystemVoice> voices;
  // The list ends with a null pointer. Names are copied into QStrings, so nothing here depends on
  // the library's records afterwards.
  const EspeakVoiceRecord** list = e.listVoices(nullptr);
  for (; list && *list; ++list) {
    const EspeakVoiceRecord* voice = *list;
    if (!voice->identifier || !voice->name) continue;
    QString language;
    // The first byte is a priority, not text, so reading starts one byte later and stops at the
    // NUL: the bytes 5, 'd', 'e', 0 give "de".
    if (voice->languages && voice->languages[0] != 0) language = QString::fromUtf8(voice->languages + 1);
    voices.push_back({QString::fromUtf8(voice->identifier), QString::fromUtf8(voice->name), language, false});
  }
  return voices;
}

bool startEspeak(Espeak& e, const QString& name) {
  // Asks for major version 1, which on Linux means a file such as libespeak-ng.so.1.
  e.library.setFileNameAndVersion(name, 1);
  if (!e.library.load()) return false;
  e.initialize = reinterpret_cast<InitializeFunction>(e.library.resolve("espeak_Initialize"));
  e.setSynthCallback = reinterpret_cast<SetSynthCallbackFunction>(e.library.resolve("espeak_SetSynthCallback"));
  e.setVoiceByName = reinterpret_cast<SetVoiceByNameFunction>(e.library.resolve("espeak_SetVoiceByName"));
  e.setParameter = reinterpret_cast<SetParameterFunction>(e.library.resolve("espeak_SetParameter"));
  e.synth = reinterpret_cast<SynthFunction>(e.library.resolve("espeak_Synth"));
  e.synchronize = reinterpret_cast<SynchronizeFunction>(e.library.resolve("espeak_Synchronize"));
  e.listVoices = reinterpret_cast<ListVoicesFunction>(e.library.resolve("espeak_ListVoices"));
  // resolve gives null for a missing symbol, so one absent function rejects the library before
  // anything in it is called.
  if (!e.initialize || !e.setSynthCallback || !e.setVoiceByName || !e.setParameter || !e.synth || !e.synchronize ||
      !e.listVoices)
    return false;
  // Must come before the other calls into the library. The null path selects its default data
  // folder, and the result is the sample rate, or negative on failure.
  e.sampleRate = e.initialize(kOutputSynchronous, 0, nullptr, kInitializeDontExit);
  if (e.sampleRate <= 0) return false;
  e.setSynthCallback(&collectSamples);
  e.voices = listedVoices(e);
  // A library that starts but lists no voice counts as unavailable.
  return !e.voices.empty();
}

// The library of the current name, loaded and started on its first use; null when that failed. The
// caller holds the mutex.
Espeak* readyEspeak() {
  static std::map<QString, std::unique_ptr<Espeak>> tried;
  std::unique_ptr<Espeak>& entry = tried[espeakLibraryName()];
  // A failed start also leaves an entry, with ready false, so it is not retried: a library
  // installed later is found only after a restart.
  if (!entry) {
    entry = std::make_unique<Espeak>();
    entry->ready = startEspeak(*entry, espeakLibraryName());
  }
  return entry->ready ? entry.get() : nullptr;
}

QString noSystemVoiceText() { return kd::tr("Voice from text needs Windows."); }

}  // namespace

int systemVoiceRate(int position) {
  // Position 0 gives 175, 6 gives 338 and -6 gives 91. Positions outside the range act like the
  // nearest end.
  return static_cast<int>(std::lround(175.0 * std::pow(3.0, std::clamp(position, -6, 6) / 10.0)));
}

bool systemVoicesAvailable() {
  std::lock_guard<std::mutex> lock(espeakMutex());
  // The first call for a name does the loading and may therefore take noticeably longer.
  return readyEspeak() != nullptr;
}

std::vector<SystemVoice> systemVoices() {
  std::lock_guard<std::mutex> lock(espeakMutex());
  const Espeak* e = readyEspeak();
  // Returns a copy, which the caller can use without the mutex.
  return e ? e->voices : std::vector<SystemVoice>{};
}

bool speakWithSystemVoice(const SystemVoiceRequest& request, const QString& path, QString* error) {
  // Declared outside the locked block, because the file is written from it after the mutex is
  // released.
  std::vector<short> samples;
  int sampleRate = 0;
  {
    std::lock_guard<std::mutex> lock(espeakMutex());
    Espeak* ready = readyEspeak();
    if (!ready) {
      if (error) *error = noSystemVoiceText();
      return false;
    }
    Espeak& e = *ready;
    // The library also takes names that lead to files; only an identifier it listed is passed on.
    const bool listed = std::any_of(e.voices.begin(), e.voices.end(),
                                    [&](const SystemVoice& voice) { return voice.id == request.voiceId; });
    if (!listed) {
      if (error) *error = kd::tr("This voice is not on this computer. Choose another voice.");
      return false;
    }
    // Named variables keep the UTF-8 bytes alive for as long as the library is given pointers to
    // them.
    const QByteArray id = request.voiceId.toUtf8();
    const QByteArray text = request.text.toUtf8();
    // Voice and rate stay set inside the library between calls, so both are set again for every
    // request.
    if (e.setVoiceByName(id.constData()) != kStatusOk ||
        e.setParameter(kParameterRate, systemVoiceRate(request.speed), 0) != kStatusOk) {
      if (error) *error = kd::tr("eSpeak NG cannot use this voice.");
      return false;
    }
    // Set before synthesis and cleared before any return, failures included; otherwise the
    // callback could later write into a destroyed vector.
    collectingSamples() = &samples;
    // The size includes the terminating NUL, and an end position of 0 means no early stop.
    const int status = e.synth(text.constData(), size_t(text.size()) + 1, 0, kPositionCharacter, 0, kCharsUtf8,
                               nullptr, nullptr);
    // Waits until the library has finished speaking, so no callback is still due when the target
    // is cleared.
    e.synchronize();
    collectingSamples() = nullptr;
    if (status != kStatusOk) {
      if (error) *error = kd::tr("eSpeak NG could not speak this text.");
      return false;
    }
    sampleRate = e.sampleRate;
  }
  // Synthesis can report success without delivering a sample; this is treated as a failure, before
  // any file is written.
  if (samples.empty()) {
    if (error) *error = kd::tr("eSpeak NG made no sound for this text.");
    return false;
  }
  std::vector<float> stereo(samples.size() * 2);
  // The library's mono sample goes to both channels. Dividing by 32768 maps -32768 to -1.0 and
  // keeps 32767 just below 1.0.
  for (size_t i = 0; i < samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = float(samples[i]) / 32768.0f;
  return writeWavFile(path, stereo, sampleRate, error);
}

void setSystemVoiceLibraryForTesting(const QString& name) {
  std::lock_guard<std::mutex> lock(espeakMutex());
  // Only the name changes here. Libraries already started stay in the map, so switching back
  // reuses them.
  espeakLibraryName() = name.isEmpty() ? QStringLiteral("espeak-ng") : name;
}

}  // namespace kd
