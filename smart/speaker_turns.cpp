// Who speaks when, from each voice's levels, and the camera cuts that follow the talking.

#include "smart/speaker_turns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/time_base.h"
#include "smart/voice_analysis.h"

namespace kd {

namespace {

// Turns per-voice loudness into camera cuts, and lists the voices and builds the sequences from
// which such loudness can be measured. speakerTurnCuts runs the chain: profiles set each voice's
// own threshold, marks say which camera's voices talk in each 50 ms window, turns bridge short
// pauses, windows get one camera, runs of windows become shots, and shots become cuts in frames.
// The steps up to the shots count windows from the start of the range; only the last one converts
// to timeline frames. Each step passes its result on by value, and nothing is kept between calls.
constexpr double kWindowUs = 50000.0;
constexpr int kWindowsPerSecond = 20;
constexpr float kMeasured = -100.0f;
constexpr float kPastTheEnd = -120.0f;
// A voice whose loud and quiet levels lie closer than this is skipped, as its talking can't be
// told from its background.
constexpr double kLeastSpreadDb = 12.0;
constexpr double kClosenessDb = 6.0;
// In windows of 50 ms: a pause of 10 (0.5 s) ends a turn, while 9 are bridged.
constexpr int kPauseEndingTurn = 10;
constexpr int kShortestTurn = 20;
constexpr int kShortestOverlap = 20;
// A cut comes up to 4 windows (200 ms) before the new speaker starts.
constexpr int kCutLead = 4;
// Taken off before rounding up, so that a product a hair above a whole number doesn't gain an
// extra window or frame.
constexpr double kTolerance = 0.000001;

struct Profile {
  std::size_t voice = 0;
  int camera = 0;
  double loud = 0.0;
  double threshold = 0.0;
};

struct Shot {
  int start = 0;
  int camera = -1;
  int end = 0;
};

bool isPieceOf(const Clip& clip, const QString& multicamId) {
  return clip.kind == ClipKind::Compound && clip.compound == multicamId;
}

// Entry i of voiceCameras belongs to entry i of levels; voices without an entry or with a negative
// camera are left out. *rows is only ever raised, so that every kept camera has a row in the
// marks.
std::vector<Profile> voiceProfiles(const std::vector<std::vector<float>>& levels, const SpeakerCutOptions& options,
                                   int windows, int* rows) {
  std::vector<Profile> profiles;
  std::vector<float> collected;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i >= options.voiceCameras.size()) break;
    const int camera = options.voiceCameras[i];
    if (camera < 0) continue;
    collected.clear();
    const std::size_t count = std::min(levels[i].size(), std::size_t(windows));
    for (std::size_t k = 0; k < count; ++k)
      if (levels[i][k] > kMeasured) collected.push_back(levels[i][k]);
    if (collected.empty()) continue;
    // Low and high quantiles instead of the minimum and maximum keep single clicks or dropouts
    // from setting the range. quantile only reorders the list, so the second call still sees the
    // same values.
    const double quiet = quantile(collected, 0.1);
    const double loud = quantile(collected, 0.98);
    if (loud - quiet < kLeastSpreadDb) continue;
    // The threshold lies halfway: quiet -50 dB and loud -20 dB give -35 dB.
    profiles.push_back({i, camera, loud, quiet + (loud - quiet) * 0.5});
    *rows = std::max(*rows, camera + 1);
  }
  return profiles;
}

// Kept turns [a, b) of one camera's row of talking marks.
std::vector<std::pair<int, int>> turnsOf(const std::vector<char>& marks) {
  std::vector<std::pair<int, int>> turns;
  const int windows = int(marks.size());
  int k = 0;
  while (k < windows) {
    if (!marks[std::size_t(k)]) {
      ++k;
      continue;
    }
    const int a = k;
    int lastMarked = k;
    int gap = 0;
    ++k;
    while (k < windows && gap < kPauseEndingTurn) {
      if (marks[std::size_t(k)]) {
        lastMarked = k;
        gap = 0;
      } else {
        ++gap;
      }
      ++k;
    }
    const int b = lastMarked + 1;
    if (b - a >= kShortestTurn) turns.emplace_back(a, b);
    // Scanning resumes right after the last marked window, so b can't fall behind a and the loop
    // moves on even when the turn was too short to keep.
    k = b;
  }
  return turns;
}

// Neighbouring shots on one camera must become one, keeping the earlier start, or a shot would be
// followed by a cut to itself.
void appendMerged(std::vector<Shot>& shots, const Shot& shot) {
  if (!shots.empty() && shots.back().camera == shot.camera) {
    shots.back().end = shot.end;
  } else {
    shots.push_back(shot);
  }
}

// Who talks in each window, a row per camera: loud for that voice and close to the strongest voice.
std::vector<std::vector<char>> speakingMarks(const std::vector<std::vector<float>>& levels,
                                             const std::vector<Profile>& profiles, int rows, int windows) {
  std::vector<std::vector<char>> marks(std::size_t(rows), std::vector<char>(std::size_t(windows), 0));
  for (int k = 0; k < windows; ++k) {
    const auto levelOf = [&](const Profile& p) {
      const auto& voice = levels[p.voice];
      return std::size_t(k) < voice.size() ? double(voice[std::size_t(k)]) : double(kPastTheEnd);
    };
    double strongest = -std::numeric_limits<double>::infinity();
    for (const Profile& p : profiles) {
      // Each voice is measured against its own loud level, so a quietly recorded microphone
      // competes fairly with a hot one. At 2 dB below its loud level the strongest voice lets in
      // others down to 8 dB below theirs; one at 9 dB is taken for spill. Voices that share a
      // camera share its row.
      const double level = levelOf(p);
      if (level > p.threshold) strongest = std::max(strongest, level - p.loud);
    }
    for (const Profile& p : profiles) {
      const double level = levelOf(p);
      if (level > p.threshold && level - p.loud >= strongest - kClosenessDb)
        marks[std::size_t(p.camera)][std::size_t(k)] = 1;
    }
  }
  return marks;
}

// The camera of each window (-1: nobody): each window goes to the turn that ends latest; long
// overlaps go wide.
std::vector<int> windowCameras(const std::vector<std::vector<char>>& marks, int rows, int windows, int wideCamera) {
  std::vector<int> count(std::size_t(windows), 0), owner(std::size_t(windows), -1), ownerEnd(std::size_t(windows), -1);
  for (int j = 0; j < rows; ++j) {
    for (const auto& [a, b] : turnsOf(marks[std::size_t(j)])) {
      for (int k = a; k < b; ++k) {
        ++count[std::size_t(k)];
        // The strict comparison leaves a tie with the lower camera index. With camera 0 talking
        // over [0, 60) and camera 1 over [40, 100), windows 40 to 59 go to camera 1.
        if (b > ownerEnd[std::size_t(k)]) {
          owner[std::size_t(k)] = j;
          ownerEnd[std::size_t(k)] = b;
        }
      }
    }
  }
  std::vector<int> camera(owner);
  for (int k = 0; k < windows;) {
    if (count[std::size_t(k)] <= 1) {
      ++k;
      continue;
    }
    int stop = k;
    while (stop < windows && count[std::size_t(stop)] >= 2) ++stop;
    // In that example the overlap is 20 windows long, just enough for the wide shot. Shorter
    // overlaps, or a missing wide camera, keep the owner chosen above.
    if (wideCamera >= 0 && stop - k >= kShortestOverlap)
      std::fill(camera.begin() + k, camera.begin() + stop, wideCamera);
    k = stop;
  }
  return camera;
}

// Runs of windows on one camera, the first from window 0; windows of nobody end no shot.
std::vector<Shot> shotsOfWindows(const std::vector<int>& camera, int windows) {
  std::vector<Shot> shots;
  for (int k = 0; k < windows; ++k) {
    const int c = camera[std::size_t(k)];
    if (c < 0) continue;
    if (shots.empty()) {
      // Starting at 0 gives the silence before the first speaker to that speaker's camera.
      shots.push_back({0, c, k + 1});
    } else if (shots.back().camera == c) {
      shots.back().end = k + 1;
    } else {
      shots.push_back({k, c, k + 1});
    }
  }
  return shots;
}

// Runs of two or more shots shorter than m windows become one wide shot.
std::vector<Shot> shortShotsGoWide(const std::vector<Shot>& shots, int windows, int m, int wideCamera) {
  const auto isLong = [&](std::size_t t) {
    // The length runs to the next shot's start, so silence after a shot counts towards it. The
    // last shot runs to the end of the range.
    const int next = t + 1 < shots.size() ? shots[t + 1].start : windows;
    return next - shots[t].start >= m;
  };
  std::vector<Shot> merged;
  std::size_t r = 0;
  while (r < shots.size()) {
    std::size_t t = r;
    while (t < shots.size() && !isLong(t)) ++t;
    // A long shot, or a single short one, is kept as it is. With m = 40 and starts at 0, 100, 120
    // and 135 in 300 windows, the lengths are 100, 20, 15 and 165, so only the middle two turn
    // into a wide shot.
    if (t == r || t == r + 1) {
      appendMerged(merged, shots[r]);
      ++r;
    } else {
      appendMerged(merged, {shots[r].start, wideCamera, shots[t - 1].end});
      r = t;
    }
  }
  return merged;
}

// The cuts between the shots' cameras, each shot at least shortestFrames long: a cut that comes too
// soon waits, and is dropped when less than half the shortest shot would be left of it.
std::vector<AngleCut> cutsOfShots(const std::vector<Shot>& shots, qint64 first, qint64 end, qint64 t0,
                                  qint64 shortestFrames, const FrameRate& rate) {
  const qint64 half = (shortestFrames + 1) / 2;
  const auto frameOfWindow = [&](qint64 window) {
    const qint64 frame = microsecondsToFrames(rate, qint64(double(window) * kWindowUs) + t0);
    return std::clamp(frame, first, end);
  };
  // Needs at least one shot, which the caller checks. The first cut lies on the range's first
  // frame, so the whole range has a camera.
  std::vector<AngleCut> cuts{{first, shots.front().camera}};
  for (std::size_t k = 1; k < shots.size(); ++k) {
    if (shots[k].camera == cuts.back().angle) continue;
    // The lead never reaches back into the previous speaker's last talking window.
    const qint64 x = frameOfWindow(std::max(shots[k].start - kCutLead, shots[k - 1].end));
    const qint64 n = k + 1 < shots.size() ? frameOfWindow(shots[k + 1].start) : end;
    const qint64 y = cuts.back().frame + shortestFrames;
    if (x < y) {
      // With shortestFrames = 50, a last cut at 100 and x = 130, the cut waits until y = 150. If
      // the next shot starts at 180, 30 frames remain and it is made; at 170 only 20 remain, fewer
      // than 25, and it is dropped.
      if (n - y < half) continue;
      cuts.push_back({y, shots[k].camera});
    } else {
      if (x >= n) continue;
      cuts.push_back({x, shots[k].camera});
    }
  }
  // A final shot that is too short goes to the camera before it. The opening cut is never removed.
  if (cuts.size() >= 2 && end - cuts.back().frame < shortestFrames) cuts.pop_back();
  return cuts;
}

}  // namespace

float quantile(std::vector<float>& values, double q) {
  // Rounds down: 11 values at q = 0.98 give index floor(9.8) = 9, the second largest. An empty
  // list would make size() - 1 wrap around.
  const std::size_t index = std::size_t(std::floor(double(values.size() - 1) * q));
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
  return values[index];
}

std::vector<SpeakerVoice> speakerVoices(const Project& project, const QString& multicamId, qint64 first, qint64 end) {
  std::vector<SpeakerVoice> voices;
  const Sequence& main = project.sequence;
  if (const Sequence* multicam = main.findCompound(multicamId)) {
    for (std::size_t i = 0; i < multicam->audioTracks.size(); ++i) {
      const auto& clips = multicam->audioTracks[i].clips;
      if (std::any_of(clips.begin(), clips.end(), [&](const Clip& c) { return project.clipHasSound(c); }))
        voices.push_back({int(i), QString()});
    }
  }
  for (const Track& track : main.audioTracks) {
    if (std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& c) {
          return !isPieceOf(c, multicamId) && c.start < end && c.end() > first && project.clipHasSound(c);
        })) {
      voices.push_back({-1, track.id});
    }
  }
  return voices;
}

Sequence speakerVoiceSequence(const Sequence& main, const QString& pictureTrackId, const QString& multicamId,
                              qint64 first, qint64 end, const SpeakerVoice& voice) {
  Sequence sound;
  sound.width = main.width;
  sound.height = main.height;
  sound.frameRate = main.frameRate;
  sound.sampleRate = main.sampleRate;
  // The copied pieces refer to compounds by id, so the definitions must come along.
  sound.compounds = main.compounds;
  Track track(TrackKind::Audio, 0);
  if (voice.cameraSound < 0) {
    if (const Track* own = main.findTrack(voice.trackId)) {
      track = *own;
      // The ids are gathered first because the transitions that touch a removed piece have to go
      // too, and by then the clips are gone.
      QSet<QString> removed;
      for (const Clip& clip : track.clips)
        if (isPieceOf(clip, multicamId)) removed.insert(clip.id);
      erase_if(track.clips, [&](const Clip& clip) { return removed.contains(clip.id); });
      std::erase_if(track.transitions,
                    [&](const Transition& t) { return removed.contains(t.from) || removed.contains(t.to); });
      // Mixing settings are reset so that the measured level doesn't depend on the user's mute,
      // solo, fader, pan, effects or ducking.
      track.muted = false;
      track.solo = false;
      track.volume = 1.0;
      track.pan = 0.0;
      for (Clip& clip : track.clips) {
        clip.audioEffects.clear();
        clip.audio.duckDb = 0.0;
      }
    }
  } else if (const Track* picture = main.findTrack(pictureTrackId)) {
    for (const Clip& clip : picture->clips) {
      if (!isPieceOf(clip, multicamId) || !(clip.start < end && clip.end() > first)) continue;
      Clip copy = clip;
      // The copy stands for the camera's sound alone: it is unlinked, enabled even if the picture
      // piece isn't, and set to the voice's camera. If no track is found, the sequence keeps one
      // empty track.
      copy.linkId.clear();
      copy.enabled = true;
      copy.angle = voice.cameraSound;
      track.clips.push_back(copy);
    }
  }
  sound.audioTracks.push_back(std::move(track));
  return sound;
}

std::vector<AngleCut> speakerTurnCuts(const std::vector<std::vector<float>>& levels, const SpeakerCutOptions& options,
                                      qint64 first, qint64 end, const FrameRate& rate) {
  const int windows = speakerWindowCount(first, end, rate);
  if (windows <= 0) return {};
  const qint64 t0 = framesToMicroseconds(rate, first);

  int rows = options.wideCamera + 1;
  const std::vector<Profile> profiles = voiceProfiles(levels, options, windows, &rows);
  // A wide camera below -1 would leave a negative count, which must not become a vector size.
  rows = std::max(rows, 0);

  const std::vector<std::vector<char>> marks = speakingMarks(levels, profiles, rows, windows);
  const std::vector<int> camera = windowCameras(marks, rows, windows, options.wideCamera);
  std::vector<Shot> shots = shotsOfWindows(camera, windows);
  if (shots.empty()) return {};

  const double shortest = options.shortestShotSeconds;
  // Two seconds give 40 windows here and, at 30000/1001 frames per second, 59.94 rounded up to 60
  // frames below. Both are at least 1.
  const int m = std::max(1, int(std::ceil(shortest * kWindowsPerSecond - kTolerance)));
  if (options.wideCamera >= 0) shots = shortShotsGoWide(shots, windows, m, options.wideCamera);

  const qint64 shortestFrames =
      std::max<qint64>(1, qint64(std::ceil(shortest * double(rate.num) / double(rate.den) - kTolerance)));
  return cutsOfShots(shots, first, end, t0, shortestFrames, rate);
}

}  // namespace kd
