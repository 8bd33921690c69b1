#pragma once

// The natural voice: on-device text to speech with the published ONNX export of a multilingual speech
// model, in four ONNX Runtime sessions (speech encoder, token embedding, language model, conditional
// decoder) and a byte-pair tokenizer. A request cuts the text into pieces, encodes the reference voice
// (a user's clip or the built-in one) once, generates each piece's speech tokens with the language
// model and its key/value cache, decodes them to sound, joins the pieces with 0.2 s of silence and
// changes the tempo, keeping the pitch, when asked. The result is mono float samples at 24 kHz.
//
// Ownership: the object owns its tables and sessions and is not copied (callers share one through a
// shared pointer). Thread: no lock; load and speak run on one background thread at a time (never two
// calls at once). The progress callback runs on the speaking thread. Failures are return values with a
// translated message; runtime exceptions and exhausted memory never leave the object.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kd {

class NaturalVoice {
 public:
  struct Request {
    QString text;
    QString language;       // one of naturalVoiceLanguages(), compared exactly
    QString referenceClip;  // the user's clip to imitate; empty for the built-in voice
    double speed = 1.0;     // tempo factor; clamped to 0.25..4, a value that is not finite counts as 1
  };
  // What the speech encoder makes of the reference voice; shared by every piece of a request.
  struct Conditioning {
    std::vector<float> audioFeatures;  // frameCount x embedding width values
    int64_t frameCount = 0;
    std::vector<int64_t> audioTokens;
    std::vector<float> speakerEmbeddings;
    std::vector<float> speakerFeatures;
    std::vector<int64_t> speakerFeaturesShape;
  };
  // (piece index, piece count) before each piece and (count, count) at the end; false stops.
  using Progress = std::function<bool(int index, int count)>;

  NaturalVoice();
  ~NaturalVoice();
  NaturalVoice(const NaturalVoice&) = delete;
  NaturalVoice& operator=(const NaturalVoice&) = delete;

  bool isLoaded() const;
  // Reads the tokenizer and opens the four sessions from the installed, verified files.
  bool load(QString* error = nullptr);
  // The request spoken: mono samples at 24 kHz; empty on failure (reason in *error) or when the
  // progress callback stopped it (no message). Loads first when not loaded.
  std::vector<float> speak(const Request& request, const Progress& progress = {}, QString* error = nullptr);

  // The tokenizer's tables from tokenizer.json; false (tables unchanged) when it is no byte-pair file.
  bool loadTokenizer(const QString& path, QString* error = nullptr);
  // The token ids of one speech piece in a language: 6563, 255, the language tag, the text, 0, 6561, 6561.
  std::vector<int64_t> encode(const QString& piece, const QString& language) const;

  // The stages of speak, for callers that test them; they throw Ort::Exception and std::bad_alloc.
  Conditioning encodeReferenceVoice(const std::vector<float>& samples);
  std::vector<int64_t> generateSpeechTokens(const QString& piece, const QString& language,
                                            const Conditioning& conditioning);
  std::vector<float> decodeSpeechTokens(const std::vector<int64_t>& tokens, const Conditioning& conditioning);

  // For each language-model input, the output carrying its next value (-1 when none); empty before load.
  std::vector<int> presentIndex() const;
  // The language-model runs of the last generateSpeechTokens call.
  int lastLanguageModelRuns() const;

  struct State;

 private:
  void applyMerges(std::vector<QString> pieces, std::vector<int64_t>* ids) const;
  std::unique_ptr<State> state_;
};

// samples at a new tempo with the same pitch (24 kHz): length n / speed, rounded; unchanged when the
// speed is within 0.001 of 1. The speed is clamped to 0.25..4, and one that is not finite counts as 1.
std::vector<float> changeSpeechSpeed(const std::vector<float>& samples, double speed);

// The repetition penalty of a token already generated: a negative logit is multiplied by 1.2, any
// other divided by 1.2.
float penalisedLogit(float logit);
// The id of the largest logit of a row after the penalty of the seen ids (seen may be null): the lowest
// id wins a tie, NaN is never chosen, and 0 when nothing could be.
int64_t chooseSpeechToken(const float* logits, int64_t count, const unsigned char* seen);

}  // namespace kd
