#pragma once

// The media of the acceptance run, made once per process at test time: a talk recorded by one camera
// with a bright disc moving like a person in frame and speech with two long pauses, the same talk from
// a second camera 1.3 s later, a click track at 120 BPM, and a shaken copy of the talk. Each returns
// the file's path, or an empty string when a tool failed.

#include <QPointF>
#include <QString>

namespace kd::test::acceptance {

// The talk's length in seconds (kept short so the run fits a CI job; every check still has its
// pauses, words, beats and motion inside it).
inline constexpr double kTalkSeconds = 20.0;
// Where the two long pauses of the talk lie, in seconds (each about 3 s of silence).
inline constexpr double kFirstPause = 5.0;
inline constexpr double kSecondPause = 11.5;
// The second camera starts hearing the talk this much later.
inline constexpr double kSecondCameraDelay = 1.3;

// The spoken talk alone, 48 kHz mono WAV (espeak-ng and sox).
QString talkSpeech();
// 1920x1080 H.264 at 30 fps (testsrc2 with the disc), AAC speech.
QString talkMp4();
// The disc's true centre in talk.mp4's pixels at time t seconds.
QPointF discCentreAt(double seconds);
// 1280x720 H.264 of another picture with the same speech 1.3 s later.
QString cam2Mp4();
// Clicks at 120 BPM, 20 s, made by sox.
QString musicWav();
// 3 s at 1280x720 of the talk's first picture, shaken by a crop that jumps every frame.
QString shakenTalkMp4();

}  // namespace kd::test::acceptance
