// The catalogue's rows and the generators bound to them: the recordings first, then the sounds
// computed in code, then the music tracks. Recordings and music are decoded from bundled files that the
// build makes with the program's own generator (ui/library/sounds/assets).

#include "ui/library/sounds/sound_catalogue.h"

#include "ui/library/sounds/sound_file_rows.h"
#include "ui/library/sounds/sound_generators.h"

namespace kd {

namespace {

// Rows are filled by position, so a field added or moved here must also be moved in each brace
// list of synthesisedRows().
struct SynthRow {
  const char* id;
  const char* name;
  const char* group;
  // Seconds; soundSamples() sizes the buffer from it, and a reverb tail that would run past the
  // end is cut. "pop" with 0.15 gets 0.15 x 48000 = 7200 frames.
  double length;
  const char* description;
  SynthFunction synthesize;
};

// A generator that takes only the buffer and the state.
SynthFunction plain(void (*generator)(SynthBuffer&, uint32_t&)) { return generator; }

// For generators that are plain functions. Those with an argument bound in a lambda, such as the
// boom and the ding, are SynthFunction objects already and go to withReverb() directly.
SynthFunction reverb(void (*generator)(SynthBuffer&, uint32_t&), double room, double damping, double wet) {
  return withReverb(SynthFunction(generator), room, damping, wet);
}

// Makes the rows anew on each call, so the caller owns them and may move the generators out. Their
// order here is their order in the catalogue.
std::vector<SynthRow> synthesisedRows() {
  // `falling` is captured by value because the returned function outlives this call.
  const auto sweep = [](bool falling) {
    return SynthFunction([falling](SynthBuffer& b, uint32_t& s) { synthSweep(b, s, falling); });
  };
  const auto boom = [](bool ring) {
    return SynthFunction([ring](SynthBuffer& b, uint32_t& s) { synthBoom(b, s, ring); });
  };
  const SynthFunction ding = [](SynthBuffer& b, uint32_t&) { synthBell(b, 1320.0, 1.0); };
  // The three numbers after a generator are room size, damping and wet share. For "boom", 0.9, 0.5
  // and 0.3 become a comb feedback of 0.7 + 0.28 x 0.9 = 0.952, a damping of 0.2 and a wet gain of
  // 0.9 in synthReverb().
  return {
      {"riser", "Riser", "Whooshes", 2.5, "Tension building up to a cut.", sweep(false)},
      {"downer", "Downlifter", "Whooshes", 2, "Falling away after a big moment.", sweep(true)},
      {"revcymbal", "Reverse Cymbal", "Whooshes", 1.6, "A cymbal played backwards into the next scene.",
       plain(synthRevCymbal)},
      {"boom", "Boom", "Impacts", 2.6, "A deep, rumbling boom.", withReverb(boom(false), 0.9, 0.5, 0.3)},
      {"impact", "Cinematic Impact", "Impacts", 3, "A trailer-style slam with a metallic ring.",
       withReverb(boom(true), 0.95, 0.35, 0.35)},
      {"bassdrop", "Bass Drop", "Impacts", 2, "A falling sub-bass drop.", plain(synthBassDrop)},
      {"pop", "Pop", "UI & Alerts", 0.15, "A bubbly pop for things appearing.", plain(synthPop)},
      {"click", "Click", "UI & Alerts", 0.06, "A crisp mouse or button click.", plain(synthClick)},
      {"ding", "Ding", "UI & Alerts", 1.8, "A clear bell ding.", withReverb(ding, 0.5, 0.3, 0.18)},
      {"notify", "Notification", "UI & Alerts", 0.8, "A friendly two-tone message sound.", plain(synthNotify)},
      {"coin", "Coin", "Game", 0.55, "Collect a coin.", plain(synthCoin)},
      {"levelup", "Level Up", "Game", 1.2, "A cheerful rising arpeggio.", reverb(synthLevelUp, 0.4, 0.4, 0.15)},
      {"laser", "Laser", "Game", 0.4, "Pew! A retro laser shot.", plain(synthLaser)},
      {"powerup", "Power Up", "Game", 0.9, "A wobbling rise for a power-up.", plain(synthPowerUp)},
      {"error", "Error", "Game", 0.55, "Wrong! Two low buzzes.", plain(synthError)},
      {"glitch", "Glitch", "Game", 0.6, "Digital glitch noises.", plain(synthGlitch)},
      {"scratch", "Record Scratch", "Reactions", 0.7, "Wait, what? The record stops.", plain(synthScratch)},
      {"airhorn", "Air Horn", "Reactions", 2.3, "Three blasts for the big play.", reverb(synthAirHorn, 0.9, 0.4, 0.3)},
      {"tada", "Ta-da!", "Reactions", 2, "A little fanfare for a reveal.", reverb(synthTada, 0.75, 0.35, 0.3)},
      {"fail", "Fail Trombone", "Reactions", 2.6, "Wah wah waaah - for the fails.", reverb(synthFail, 0.6, 0.45, 0.25)},
      {"tapestop", "Tape Stop", "Whooshes", 1.2, "Everything slowing down to a halt.", plain(synthTapeStop)},
      {"rewind", "Rewind", "Whooshes", 1.4, "A tape winding back - for flashbacks.", plain(synthRewind)},
      {"deepwhoosh", "Deep Whoosh", "Whooshes", 1.3, "A low, heavy pass-by.", plain(synthDeepWhoosh)},
      {"thud", "Thud", "Impacts", 0.6, "A soft, low thump.", reverb(synthThud, 0.3, 0.6, 0.18)},
      {"success", "Success", "UI & Alerts", 1.2, "A bright little chime: done!", reverb(synthSuccess, 0.45, 0.3, 0.22)},
      {"warning", "Warning Beeps", "UI & Alerts", 1, "Three urgent beeps.", plain(synthWarning)},
      {"toggle", "Toggle", "UI & Alerts", 0.12, "A switch flipping on.", plain(synthToggle)},
      {"softswipe", "Soft Swipe", "UI & Alerts", 0.35, "A gentle swipe for slides and menus.", plain(synthSoftSwipe)},
      {"jump", "Jump", "Game", 0.25, "A springy 8-bit jump.", plain(synthJump)},
      {"explosion8bit", "8-bit Explosion", "Game", 1, "A crunchy retro explosion.", plain(synthExplosion8bit)},
      {"gem", "Gem", "Game", 0.8, "A sparkling collectable.", plain(synthGem)},
      {"gameover", "Game Over", "Game", 2, "Four sad tones - try again.", plain(synthGameOver)},
      {"slidewhistle", "Slide Whistle", "Cartoon", 1.2, "Up and down, for silly moments.", plain(synthSlideWhistle)},
      {"bonk", "Bonk", "Cartoon", 0.3, "A hollow knock on the head.", plain(synthBonk)},
      {"zip", "Zip", "Cartoon", 0.4, "Zooming out of the picture.", plain(synthZip)},
      {"sting_suspense", "Suspense", "Music Stingers", 3.2, "A tense, rising swell that cuts off.",
       reverb(synthStingSuspense, 0.85, 0.35, 0.35)},
      {"sting_success", "Victory Brass", "Music Stingers", 2.4, "A bright fanfare chord.",
       reverb(synthStingSuccess, 0.8, 0.35, 0.32)},
      {"sting_sad", "Sad Moment", "Music Stingers", 3.4, "A slow, falling melody.",
       reverb(synthStingSad, 0.8, 0.45, 0.35)},
      {"epic_hit", "Epic Hit", "Music Stingers", 3.5, "A trailer boom with a big chord.",
       reverb(synthEpicHit, 0.95, 0.3, 0.4)},
  };
}

}  // namespace

// The lambda fills the list while the static is initialised, which C++ does once even when several
// threads arrive together. Nothing changes the vector afterwards, so pointers to its elements stay
// good.
const std::vector<SoundDefinition>& soundDefinitions() {
  static const std::vector<SoundDefinition> definitions = [] {
    std::vector<SoundDefinition> list;
    const auto appendFileRow = [&list](const SoundFileRow& row, bool music) {
      const QString id = QString::fromLatin1(row.id);
      // "whoosh" becomes ":/sounds/whoosh.ogg" and "lofi-chill-1" becomes
      // ":/music/lofi-chill-1.opus", so moving a row between the two tables changes the path it is
      // read from.
      const QString path = music ? QStringLiteral(":/music/%1.opus").arg(id) : QStringLiteral(":/sounds/%1.ogg").arg(id);
      // Filled by position: `true` is fromFile. The generator stays empty, since a non-empty path
      // is what makes soundSamples() decode; computed rows have it the other way round.
      list.push_back(SoundDefinition{id, QString::fromUtf8(row.name), QString::fromUtf8(row.group),
                                     QString::fromUtf8(row.description), row.length, true, music, SynthFunction(),
                                     path});
    };
    for (const SoundFileRow& row : kRecordingRows) appendFileRow(row, false);
    // The reference is not const so that the generator can really be moved; from a const row
    // std::move would quietly copy. The temporary vector lives until the loop ends.
    for (SynthRow& row : synthesisedRows()) {
      list.push_back(SoundDefinition{QString::fromLatin1(row.id), QString::fromUtf8(row.name),
                                     QString::fromUtf8(row.group), QString::fromUtf8(row.description), row.length,
                                     false, false, std::move(row.synthesize), QString()});
    }
    for (const SoundFileRow& row : kMusicRows) appendFileRow(row, true);
    return list;
  }();
  return definitions;
}

// Copies what a listing needs and leaves out the generator and the path. Walking
// soundDefinitions() in order, with no row skipped, keeps the indexes of the two lists equal.
const std::vector<SoundInfo>& soundCatalogue() {
  static const std::vector<SoundInfo> catalogue = [] {
    std::vector<SoundInfo> list;
    for (const SoundDefinition& d : soundDefinitions())
      list.push_back(SoundInfo{d.id, d.name, d.group, d.description, d.length, d.fromFile, d.isMusic});
    return list;
  }();
  return catalogue;
}

// Searches from the front, so of two rows with one id only the first could be found. The loop
// variable must stay a reference: the address returned is that of the element in the static list,
// not of a copy.
const SoundInfo* findSound(const QString& id) {
  for (const SoundInfo& sound : soundCatalogue())
    if (sound.id == id) return &sound;
  return nullptr;
}

// Collects the groups on each call. Computed rows in "Whooshes" add nothing, as the recordings
// brought that group first, while "Game" first appears with "coin" and so comes after "Animals".
QStringList soundGroups() {
  QStringList groups;
  for (const SoundInfo& sound : soundCatalogue())
    if (!groups.contains(sound.group)) groups << sound.group;
  return groups;
}

}  // namespace kd
