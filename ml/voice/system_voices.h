#pragma once

// The voices of the system for voice from text. On this build they are eSpeak NG's, spoken through its
// shared library (loaded at first use, never its program) into a WAV file. When the library is absent
// or fails to start, there are no system voices and speaking answers "Voice from text needs Windows.".
//
// Thread: any. Every call into the library takes one process-wide mutex, so two speakers run one
// after the other.

#include <QString>
#include <vector>

namespace kd {

struct SystemVoice {
  QString id;        // the library's identifier ("gmw/de"); the only thing ever handed back to it
  QString name;      // its display name ("German")
  QString language;  // its first language tag ("de", "en-gb")
  bool natural = false;  // not used by this build
};

struct SystemVoiceRequest {
  QString text;     // spoken as plain text (markup is read out, not obeyed)
  QString voiceId;  // one of systemVoices()' ids
  int speed = 0;    // the dialog's speed position, -6..6 (clamped): 175 x 3^(speed / 10) words a minute
};

// True when the library loads, starts and lists at least one voice.
bool systemVoicesAvailable();
// The library's voices in its own order; empty when it is not available.
std::vector<SystemVoice> systemVoices();
// Speaks the request into a 16-bit stereo WAV file at path (22050 Hz). False with a translated reason
// in *error (when given), and no file, when the voice is not listed, the library is missing or it
// fails.
bool speakWithSystemVoice(const SystemVoiceRequest& request, const QString& path, QString* error = nullptr);
// The words a minute for a speed position: lround(175 x 3^(position / 10)).
int systemVoiceRate(int position);

// Test hook: the library name loaded instead of "espeak-ng" (a missing one makes loading fail); empty
// restores it. Each name is loaded and started once, on its first use.
void setSystemVoiceLibraryForTesting(const QString& name);

}  // namespace kd
