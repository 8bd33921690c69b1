#pragma once

// Speech for the tests that run the real library: spoken by espeak-ng and made 16 kHz mono by sox
// once per test process, and the random-weight model the ctest fixture generates.

#include <QString>
#include <vector>

namespace kd::test {

// "Umm, so I went to the, so I went to the store. Sorry, again." (about 5 s); empty on failure.
QString spokenWav();
// The same six times over (over 30 s).
QString longSpokenWav();
// The samples of a 16-bit PCM WAV file as floats; empty when it is not one.
std::vector<float> wavSamples(const QString& path);

// The generated "ggml-tiny.bin" (in KD_SPEECH_MODEL_DIR, the speech tests' build folder) as the
// only row of the model table, found through KADRELINO_WHISPER_MODELS; empty when the fixture did
// not run. Undo with forgetGeneratedModel().
QString installGeneratedModel();
void forgetGeneratedModel();

}  // namespace kd::test
