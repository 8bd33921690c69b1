/*
 * Supplies two tables that soundDefinitions() turns into catalogue entries, the recordings before
 * the computed sounds and the music after them. The table a row stands in decides its resource
 * folder and file format, as the row itself has no field for either. The order of the rows is the
 * order in which the catalogue lists them. Being inline constexpr, the tables can be included in
 * several source files and still be one object each, with nothing to build at start-up. A row and
 * its bundled file belong together: an id without a file gives an entry whose decoding fails.
 */
#pragma once

// The rows of the library's sounds that are played from bundled files: the recordings and the music
// tracks. Plain constants, shared by the catalogue and by the build-time program that makes the files,
// so both always agree on the ids and lengths. The build reads the ids from this file as well.

namespace kd {

// Holds plain pointers to string literals, which live as long as the program, so rows can be
// copied freely and nothing is freed. Rows are filled by position, and as the id, name and group
// have the same type, swapping two of them still compiles and shows only as a wrong path or label.
struct SoundFileRow {
  // Becomes part of the resource path and is read as Latin-1, so keep it to plain ASCII. It must
  // differ from the ids of the computed sounds too, because findSound() returns the first match.
  // Changing one means renaming its file: "gong" is looked up as ":/sounds/gong.ogg".
  const char* id;
  // Read as UTF-8 and placed at the start of the WAV file's name by materializeSound(). It
  // therefore has to be unique, or two sounds would share one file, and free of characters such as
  // "/" that a file name cannot hold. Paired tracks differ by their number, as in "Sunny Pop 1"
  // and "Sunny Pop 2".
  const char* name;
  // Compared as exact text in soundGroups(), so another spelling or capital opens a second group.
  // Computed sounds use some of the same texts, for example "Impacts" and "Cartoon", and land in
  // the same groups. A group's place follows its first row: "Whooshes" leads because "whoosh"
  // opens the recordings.
  const char* group;
  // decodeSoundResource() takes the frame count from here and not from the file: 1.03 gives 1.03 x
  // 48000 = 49440 frames. A value that is too small cuts off the end of the sound, and one that is
  // too large adds silence after it.
  double length;  // seconds
  // Read as UTF-8 and copied unchanged into the catalogue; neither the resource path nor the WAV
  // file's name depends on it.
  const char* description;
};

// Stored as ":/sounds/<id>.ogg", mostly mono.
inline constexpr SoundFileRow kRecordingRows[] = {
    {"whoosh", "Whoosh", "Whooshes", 1.03, "Air rushing past, left to right."},
    {"swish", "Fast Swish", "Whooshes", 0.8, "A quick swipe for fast cuts."},
    {"punch", "Punch", "Impacts", 0.83, "A punch, hard and short."},
    {"doorslam", "Door Slam", "Impacts", 0.91, "A wooden door banging shut."},
    {"gong", "Gong", "Impacts", 10, "A big gong ringing out."},
    {"shutter", "Camera Shutter", "UI & Alerts", 0.46, "A camera taking a photo."},
    {"typing", "Typing", "UI & Alerts", 4.5, "Fingers typing on a computer keyboard."},
    {"applause", "Applause", "Reactions", 11.2, "About forty people applauding."},
    {"applause_big", "Big Applause", "Reactions", 22.5, "A hall of 150 people applauding."},
    {"cheer", "Crowd Cheer", "Reactions", 4.7, "Teens shouting \"yeah!\" and clapping."},
    {"laugh", "Laughter", "Reactions", 8, "People laughing out loud."},
    {"baby_laugh", "Baby Laugh", "Reactions", 6.4, "A toddler giggling."},
    {"crickets", "Crickets", "Reactions", 8, "Awkward silence: only the crickets."},
    {"heartbeat", "Heartbeat", "Reactions", 4.3, "A heartbeat for suspense."},
    {"drumroll", "Drum Roll", "Reactions", 4.6, "A snare roll ending in a hit."},
    {"boing", "Boing", "Cartoon", 1.19, "A wobbly cartoon spring."},
    {"rain", "Rain", "Ambience", 12, "Summer rain falling on a terrace."},
    {"thunder", "Thunder", "Ambience", 15.4, "A thunderclap rolling away."},
    {"wind", "Wind", "Ambience", 12, "Wind blowing outside."},
    {"ocean", "Ocean Waves", "Ambience", 12, "Waves rolling in on a beach."},
    {"forest", "Forest", "Ambience", 12, "Birds singing in a quiet forest."},
    {"city", "City at Night", "Ambience", 12, "Traffic and voices on a city street."},
    {"fire", "Crackling Fire", "Ambience", 12, "A wood fire crackling."},
    {"fireworks", "Fireworks", "Ambience", 14, "Rockets whistling and bursting."},
    {"footsteps", "Footsteps", "Everyday", 8, "Shoes walking on a wooden floor."},
    {"knock", "Door Knock", "Everyday", 3.6, "Knocking on a door."},
    {"doorbell", "Doorbell", "Everyday", 5, "A doorbell ringing."},
    {"phone", "Phone Ringing", "Everyday", 2.06, "An old telephone ringing."},
    {"clock", "Clock Ticking", "Everyday", 6, "A mechanical clock ticking."},
    {"typewriter", "Typewriter Bell", "Everyday", 2.52, "The typewriter's end-of-line ding."},
    {"pageturn", "Page Turn", "Everyday", 1.82, "A big page turning."},
    {"zipper", "Zipper", "Everyday", 1.01, "A zip pulled shut."},
    {"cork", "Champagne Cork", "Everyday", 2.71, "Pop! A bottle of champagne opening."},
    {"glass", "Glass Break", "Everyday", 1.9, "A glass shattering."},
    {"splash", "Splash", "Everyday", 4.09, "Something big falling into water."},
    {"kiss", "Kiss", "Everyday", 0.28, "A quick kiss."},
    {"carpass", "Car Passing", "Everyday", 14.5, "A car driving past."},
    {"carhorn", "Car Horn", "Everyday", 1.71, "A short car honk."},
    {"siren", "Siren", "Everyday", 8.1, "A two-tone emergency siren."},
    {"dog", "Dog Barking", "Animals", 7, "Dogs barking."},
    {"meow", "Cat Meow", "Animals", 2.36, "A cat meowing."},};

// Stored as ":/music/<id>.opus" in stereo, with their waveforms as ":/music/<id>.wave".
inline constexpr SoundFileRow kMusicRows[] = {
    {"lofi-chill-1", "Lo-Fi Chill 1", "Calm", 97.02, "Dusty drums, warm Rhodes chords and a mellow bass. For study videos and vlogs. 82 BPM."},
    {"lofi-chill-2", "Lo-Fi Chill 2", "Calm", 96.37, "Dusty drums, warm Rhodes chords and a mellow bass. For study videos and vlogs. 82 BPM."},
    {"acoustic-warm-1", "Acoustic Warmth 1", "Calm", 93.14, "Fingerpicked guitar, ukulele and light percussion. For family and travel videos. 100 BPM."},
    {"acoustic-warm-2", "Acoustic Warmth 2", "Calm", 97.82, "Fingerpicked guitar, ukulele and light percussion. For family and travel videos. 100 BPM."},
    {"piano-emotional-1", "Piano Memories 1", "Calm", 96.24, "Slow piano with soft strings. For memories and stories. 70 BPM."},
    {"piano-emotional-2", "Piano Memories 2", "Calm", 96.83, "Slow piano with soft strings. For memories and stories. 70 BPM."},
    {"ambient-calm-1", "Quiet Ambient 1", "Calm", 94.54, "Soft synth pads and a few piano notes. For nature and quiet scenes. 70 BPM."},
    {"ambient-calm-2", "Quiet Ambient 2", "Calm", 96.75, "Soft synth pads and a few piano notes. For nature and quiet scenes. 70 BPM."},
    {"upbeat-pop-1", "Sunny Pop 1", "Upbeat", 93.73, "Bright guitars, handclaps and punchy drums. For travel vlogs. 118 BPM."},
    {"upbeat-pop-2", "Sunny Pop 2", "Upbeat", 94.66, "Bright guitars, handclaps and punchy drums. For travel vlogs. 118 BPM."},
    {"tech-tutorial-1", "Tutorial 1", "Upbeat", 95.8, "Plucky synths, soft piano and a steady beat that leaves room for a voice. 108 BPM."},
    {"tech-tutorial-2", "Tutorial 2", "Upbeat", 96.27, "Plucky synths, soft piano and a steady beat that leaves room for a voice. 108 BPM."},
    {"funky-quirky-1", "Funny Funk 1", "Upbeat", 97.24, "Slap bass, wah guitar, pizzicato and horns. For funny videos. 105 BPM."},
    {"funky-quirky-2", "Funny Funk 2", "Upbeat", 94.99, "Slap bass, wah guitar, pizzicato and horns. For funny videos. 105 BPM."},
    {"edm-energy-1", "EDM Drop 1", "Energy", 97.7, "Four on the floor, big synth leads, build-ups and drops. For gaming montages. 128 BPM."},
    {"edm-energy-2", "EDM Drop 2", "Energy", 91.77, "Four on the floor, big synth leads, build-ups and drops. For gaming montages. 128 BPM."},
    {"hiphop-beat-1", "Hip-Hop Beat 1", "Energy", 96.46, "Hard kick and snare, deep 808 bass and a dark piano loop. 90 BPM."},
    {"hiphop-beat-2", "Hip-Hop Beat 2", "Energy", 96.99, "Hard kick and snare, deep 808 bass and a dark piano loop. 90 BPM."},
    {"phonk-drive-1", "Phonk Drive 1", "Energy", 97.31, "Cowbell melody, distorted 808 and fast hi-hats. For car and gaming shorts. 140 BPM."},
    {"phonk-drive-2", "Phonk Drive 2", "Energy", 95.21, "Cowbell melody, distorted 808 and fast hi-hats. For car and gaming shorts. 140 BPM."},
    {"cinematic-epic-1", "Epic Trailer 1", "Film", 96.95, "Strings, brass and taiko drums. For trailers and intros. 100 BPM."},
    {"cinematic-epic-2", "Epic Trailer 2", "Film", 97.95, "Strings, brass and taiko drums. For trailers and intros. 100 BPM."},
    {"suspense-dark-1", "Dark Suspense 1", "Film", 94.59, "Pulsing low synths, ticking percussion and tense strings. For true crime and documentaries. 90 BPM."},
    {"suspense-dark-2", "Dark Suspense 2", "Film", 96.43, "Pulsing low synths, ticking percussion and tense strings. For true crime and documentaries. 90 BPM."},};

}  // namespace kd
