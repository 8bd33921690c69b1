#pragma once

// The steps of the acceptance run, in the order a person takes them; each runs on the window the
// earlier steps left (acceptance_fixture.h).

#include "acceptance_fixture.h"

namespace kd::test::acceptance {

// Step 1: a new project, the talk, the second camera, the music and a still imported by File > Import.
void importByTheFileMenu();
// Step 2: the talk on the timeline, transcribed by the Transcript panel, a word clicked, three cut.
void transcribeClickAndCutWords();

// Step 3: a project whose talk carries a stored transcript opened by File > Open; Remove Filler Words
// and Shorten Pauses in the Transcript panel.
void editsByTheStoredTranscript();
// Step 4: Auto Captions in a chosen look, the caption in the viewer, File > Export Subtitles and
// Translate Captions on the stand-in models.
void captionsExportAndTranslate();

// Step 5: the talk and cam2 made one multicam clip by their sound, Cut by Who Speaks, an angle
// switched by a click in the Multicam panel.
void multicamSyncCutAndSwitch();
// Step 6: the music's beats detected at 120 BPM and the talk cut on them.
void beatsDetectedAndCutTo();

// Step 7: Remove Background on a piece of the talk, worked out in the background, and the piece
// exported as ProRes with an alpha channel that is clear where the background was.
void removeBackgroundAndExportWithAlpha();

// Step 8: Stabilize on a shaken copy of the talk takes most of its shake out of the rendered picture.
void stabilizeTheShakenCopy();

// Step 9: the talk again, made a 9:16 short that follows the disc with captions, exported for YouTube
// Shorts.
void makeAShortAndExportIt();

// Step 10: the AI chat asked to shorten the pauses: an approval card, one "AI: ..." step, the
// panel's undo.
void aiChatShortensThePauses();

// Step 11: File > Record Screen records the test's X server with the microphone for ten seconds
// into the project; a voice-over recorded at the playhead lands on an audio track.
void recordScreenAndVoiceOver();

// Step 12: the short uploaded to the fake video site, signed in through the loopback redirect, its
// first transfer cut halfway and resumed, with the chapters of the markers in its description.
void publishTheShort();

// Step 13: Help > Check for Updates offers the signed newer version and refuses a flipped signature
// byte; Help > Plugins lists the signed plugin in use and the tampered copy refused; the plugin's
// effect renders.
void updatesAndPlugins();
// Step 14: Help > Help for Beginners on a new project runs the first-video tour to its end card.
void beginnersTourToItsEnd();
// Step 14: Help > Report a Problem sends the report with the log; Help > About shows the version and
// the credits.
void helpReportAndAbout();

}  // namespace kd::test::acceptance
