/*
 * Keeps one whisper context, runs recognition passes on it and copies what the library found into
 * plain answer structures. A successful load() has to come first: without a context, run() answers
 * with code -1 and endOfTextToken() with 0. A pass becomes library parameters, while progress and
 * cancelling travel through two callbacks that share a RunHooks on the stack of run(). Segments,
 * tokens and language are read back from the context after the run, and exceptions of the standard
 * kind become text for the caller.
 */
#include "ml/speech/whisper_runner.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <mutex>

#include "app/core/translation.h"

namespace kd {
namespace {

// The library's log would flood standard error with every load and run.
void discardLog(ggml_log_level, const char*, void*) {}

// No default label, so a compiler can warn when a new kind lacks its case; the return after the
// switch serves values outside the enumeration.
whisper_alignment_heads_preset preset(SpeechAlignmentHeads heads) {
  switch (heads) {
    case SpeechAlignmentHeads::None: return WHISPER_AHEADS_NONE;
    case SpeechAlignmentHeads::TinyEn: return WHISPER_AHEADS_TINY_EN;
    case SpeechAlignmentHeads::Tiny: return WHISPER_AHEADS_TINY;
    case SpeechAlignmentHeads::BaseEn: return WHISPER_AHEADS_BASE_EN;
    case SpeechAlignmentHeads::Base: return WHISPER_AHEADS_BASE;
    case SpeechAlignmentHeads::SmallEn: return WHISPER_AHEADS_SMALL_EN;
    case SpeechAlignmentHeads::Small: return WHISPER_AHEADS_SMALL;
    case SpeechAlignmentHeads::MediumEn: return WHISPER_AHEADS_MEDIUM_EN;
    case SpeechAlignmentHeads::Medium: return WHISPER_AHEADS_MEDIUM;
    case SpeechAlignmentHeads::LargeV3Turbo: return WHISPER_AHEADS_LARGE_V3_TURBO;
  }
  return WHISPER_AHEADS_NONE;
}

// Both callbacks receive this as untyped user data and cast it back, so the two registrations must
// pass the same type. It borrows the arguments of run(), which outlive the blocking library call.
struct RunHooks {
  const std::function<void(int)>* percent = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

void onProgress(whisper_context*, whisper_state*, int progress, void* data) {
  (*static_cast<RunHooks*>(data)->percent)(progress);
}

// The library polls this during the computation and gives up when it returns true. A null flag
// means that the run cannot be cancelled.
bool shouldAbort(void* data) {
  const std::atomic<bool>* cancel = static_cast<RunHooks*>(data)->cancel;
  return cancel && cancel->load();
}

}  // namespace

whisper_context_params speechContextParams(SpeechAlignmentHeads heads) {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  if (heads != SpeechAlignmentHeads::None) {
    // The alignment reads the attention weights, which flash attention does not provide, so the
    // two cannot be on together.
    params.flash_attn = false;
    params.dtw_token_timestamps = true;
    params.dtw_aheads_preset = preset(heads);
  } else {
    params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  }
  return params;
}

WhisperRunner::~WhisperRunner() {
  if (context_) whisper_free(context_);
}

bool WhisperRunner::load(const QString& modelPath, SpeechAlignmentHeads heads, QString* error) {
  // The log callback is global to the process, so one registration serves all runners. It comes
  // before the first load to silence that one too.
  static std::once_flag logRouted;
  std::call_once(logRouted, [] { whisper_log_set(discardLog, nullptr); });
  // The old model goes before the new one is read, so this runner never holds two in memory. After
  // a failed load it is therefore empty, not back on the earlier model.
  if (context_) {
    whisper_free(context_);
    context_ = nullptr;
  }
  const QByteArray path = QDir::toNativeSeparators(modelPath).toUtf8();
  try {
    context_ = whisper_init_from_file_with_params(path.constData(), speechContextParams(heads));
  } catch (const std::exception& failure) {
    context_ = nullptr;
    if (error)
      *error = kd::tr("The speech model could not be loaded: %1").arg(QString::fromLocal8Bit(failure.what()));
    return false;
  }
  // The library can also fail by returning null without throwing.
  if (!context_) {
    if (error) *error = kd::tr("The speech model could not be loaded (damaged download?).");
    return false;
  }
  return true;
}

int WhisperRunner::endOfTextToken() const { return context_ ? whisper_token_eot(context_) : 0; }

// Callers need both code and exceptionText: an exception while the results are being read leaves
// code at 0, with the text set and no segments.
SpeechRunAnswer WhisperRunner::run(const float* samples, size_t count, const SpeechPass& pass,
                                   const std::function<void(int)>& percent, const std::atomic<bool>* cancel) {
  SpeechRunAnswer answer;
  if (!context_) {
    answer.code = -1;
    return answer;
  }
  whisper_full_params params =
      whisper_full_default_params(pass.beamSize > 0 ? WHISPER_SAMPLING_BEAM_SEARCH : WHISPER_SAMPLING_GREEDY);
  // A beam size of 5 searches with five beams; 0 or less chooses greedy sampling and leaves the
  // library's beam setting alone.
  if (pass.beamSize > 0) params.beam_search.beam_size = pass.beamSize;
  params.n_threads = pass.threads;
  params.translate = false;
  // Text from an earlier pass on this context must not act as a prompt for this one.
  params.no_context = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  // The library splits segments by max_len only when token times are on, so this and the next two
  // settings belong together.
  params.token_timestamps = true;
  params.max_len = 1;  // with split_on_word: one word per segment
  params.split_on_word = true;
  params.suppress_nst = true;
  // Points into the byte array of pass, which must stay unchanged until the run returns.
  params.language = pass.language.constData();
  params.initial_prompt = pass.prompt;
  RunHooks hooks{&percent, cancel};
  params.progress_callback = onProgress;
  params.progress_callback_user_data = &hooks;
  params.abort_callback = shouldAbort;
  params.abort_callback_user_data = &hooks;

  try {
    answer.code = whisper_full(context_, params, samples, int(count));
    if (answer.code != 0) return answer;
    // Text tokens have ids below end-of-text, special ones start at it; the loop below compares
    // against this.
    const int eot = whisper_token_eot(context_);
    const int segments = whisper_full_n_segments(context_);
    answer.segments.reserve(size_t(std::max(0, segments)));
    for (int i = 0; i < segments; ++i) {
      SpeechSegment segment;
      // Times stay in the library's unit of 10 ms: 150 means 1.5 s.
      segment.t0 = whisper_full_get_segment_t0(context_, i);
      segment.t1 = whisper_full_get_segment_t1(context_, i);
      segment.text = QString::fromUtf8(whisper_full_get_segment_text(context_, i));
      const int tokens = whisper_full_n_tokens(context_, i);
      segment.tokens.reserve(size_t(std::max(0, tokens)));
      for (int t = 0; t < tokens; ++t) {
        const whisper_token_data data = whisper_full_get_token_data(context_, i, t);
        SpeechToken token;
        token.id = whisper_full_get_token_id(context_, i, t);
        token.probability = whisper_full_get_token_p(context_, i, t);
        // Meaningful only if the model was loaded with alignment heads.
        token.alignedTime = data.t_dtw;
        // Special tokens are never read as text.
        if (token.id < eot) token.text = QString::fromUtf8(whisper_full_get_token_text(context_, i, t));
        segment.tokens.push_back(std::move(token));
      }
      answer.segments.push_back(std::move(segment));
    }
    const char* language = whisper_lang_str(whisper_full_lang_id(context_));
    answer.language = language ? QString::fromLatin1(language) : QString();
  } catch (const std::exception& failure) {
    answer.exceptionText = QString::fromLocal8Bit(failure.what());
    // A transcript cut off by the exception must not pass for a complete one.
    answer.segments.clear();
  }
  return answer;
}

}  // namespace kd
