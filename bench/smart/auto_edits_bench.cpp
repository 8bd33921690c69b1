// The automatic edits' GUI-thread steps: Create Slideshow of 900 photos with transitions taking turns,
// Ken Burns motion and a blurred background for the portrait ones, as the one document edit the
// command makes, beside the 100 ms a GUI-thread edit may take; and the Assistant's Apply All of 500
// silences as one edit beside the same 500 applied one by one (one edit each, the rest shifted).
// Goals: the slideshow edit <= 100 ms; Apply All at least 5 x faster than the single applies.
//
// Run by hand: auto_edits_bench.

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "model/ops/transition_kinds.h"
#include "smart/apply_suggestions.h"
#include "smart/slideshow.h"

namespace {

using namespace kd;

constexpr int kPhotos = 900;
constexpr int kSilences = 500;
// Also sets the length of the test clip: 500 silences at 60 frames each make 500 * 60 = 30,000
// frames, so changing either constant resizes the clip with it.
constexpr qint64 kEvery = 60;  // a silence of 20 frames every 60

// The order of the media matters: photo i sits at index i and the song comes last, which is how
// main picks them out again by index and with back().
Project photoProject() {
  Project project;
  project.sequence.frameRate = {30, 1};
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Audio);
  for (int i = 0; i < kPhotos; ++i) {
    MediaItem item;
    item.id = QStringLiteral("p%1").arg(i);
    item.name = QStringLiteral("photo %1.jpg").arg(i);
    item.path = QStringLiteral("/photos/%1.jpg").arg(i);
    item.info.type = MediaType::Image;
    item.info.hasVideo = true;
    // Every third photo is portrait, 300 of the 900, so both shapes go through the slideshow.
    item.info.width = i % 3 == 0 ? 1080 : 1920;
    item.info.height = i % 3 == 0 ? 1920 : 1080;
    project.media.push_back(item);
  }
  MediaItem song;
  song.id = QStringLiteral("song");
  song.name = QStringLiteral("song.mp3");
  song.path = QStringLiteral("/music/song.mp3");
  song.info.type = MediaType::Audio;
  song.info.hasAudio = true;
  song.info.durationUs = 240'000'000;
  project.media.push_back(song);
  return project;
}

// One 30 000-frame clip with linked sound, and a silence suggestion in every 60 frames.
Project silenceProject(std::vector<Suggestion>* suggestions) {
  Project project;
  project.sequence.frameRate = {30, 1};
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Audio);
  MediaItem item;
  item.id = QStringLiteral("talk");
  item.name = QStringLiteral("talk.mp4");
  item.path = QStringLiteral("/media/talk.mp4");
  item.info.type = MediaType::Video;
  item.info.hasVideo = item.info.hasAudio = true;
  // 1,100 s of source, more than the clip's 30,000 frames at 30 fps (1,000 s) use up.
  item.info.durationUs = 1'100'000'000;
  item.info.frameRate = {30, 1};
  project.media.push_back(item);
  // The picture clip and the sound clip differ only in id and track; the shared linkId ties them
  // together.
  for (int kind = 0; kind < 2; ++kind) {
    Clip clip;
    clip.id = kind == 0 ? QStringLiteral("v") : QStringLiteral("a");
    clip.mediaId = item.id;
    clip.linkId = QStringLiteral("L");
    clip.duration = kSilences * kEvery;
    (kind == 0 ? project.sequence.videoTracks : project.sequence.audioTracks)[0].clips.push_back(clip);
  }
  // These references point into the project's own vectors, so no track or clip may be added while
  // the loop below uses them.
  const Track& sound = project.sequence.audioTracks[0];
  const Clip& clip = sound.clips[0];
  for (int k = 0; k < kSilences; ++k) {
    Suggestion s;
    s.id = QStringLiteral("s%1").arg(k);
    s.kind = 0;
    s.clipId = clip.id;
    s.trackId = sound.id;
    s.mediaId = clip.mediaId;
    // The first silence covers frames 20 to 40, the second 80 to 100, the last 29,960 to 29,980:
    // in rising order, never touching, and all inside the clip.
    s.start = k * kEvery + 20;
    s.end = k * kEvery + 40;
    s.sourceUs = clip.sourceTimeAt(s.start, project.sequence.frameRate);
    suggestions->push_back(s);
  }
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Set by any run that falls short and never cleared, so one bad run is enough to fail the whole
  // bench.
  bool failed = false;

  const Project photos = photoProject();
  SlideshowSettings settings;
  settings.transitions = transitionKindIds().mid(0, 3);
  settings.motion = 1;
  settings.blurParams = {{QStringLiteral("amount"), 0.5}};
  // Each run starts from a fresh document, so filling it and listing the photos count towards the
  // time as well.
  const double slideshowMs = kd::bench::medianMs(5, [&]() {
    ProjectDocument document;
    document.replaceProject(photos, QString());
    std::vector<const MediaItem*> list;
    // Pointers into the document's own media, so they are taken after replaceProject and hold only
    // while that list stays as it is.
    for (int i = 0; i < kPhotos; ++i) list.push_back(&document.project().media[std::size_t(i)]);
    const MediaItem* song = &document.project().media.back();
    QString error;
    if (!document.edit(QStringLiteral("Create Slideshow"), [&](Sequence& sequence) {
          // An empty result makes the lambda return false, and an edit that returns false marks
          // the run as failed.
          return !ops::makeSlideshow(sequence, list, song, settings, &error).isEmpty();
        }))
      failed = true;
  });
  kd::bench::Figure slideshow;
  slideshow.name = QStringLiteral("Create Slideshow edit, 900 photos with transitions and motion");
  slideshow.value = slideshowMs;
  slideshow.peerName = QStringLiteral("GUI-thread edit limit");
  slideshow.peerValue = 100.0;
  slideshow.goal = QStringLiteral("<= 100 ms");
  slideshow.met = slideshowMs <= 100.0;
  kd::bench::printFigure(slideshow);

  std::vector<Suggestion> suggestions;
  const Project silences = silenceProject(&suggestions);
  const kd::bench::PeerTiming apply = kd::bench::timeAgainstPeer(
      3,
      [&](int) {
        ProjectDocument document;
        document.replaceProject(silences, QString());
        // A copy for each run, so that every run starts from the same 500 suggestions.
        std::vector<Suggestion> list = suggestions;
        int applied = 0;
        (void)document.edit(QStringLiteral("Apply 500 Suggestions"), [&](Sequence& sequence) {
          applied = applySuggestions(sequence, list);
          return applied > 0;
        });
        // The edit succeeds with even one silence applied, so the full count is checked
        // separately.
        if (applied != kSilences) failed = true;
      },
      [&](int) {
        ProjectDocument document;
        document.replaceProject(silences, QString());
        std::vector<Suggestion> rest = suggestions;
        int applied = 0;
        while (!rest.empty()) {
          // Copied, not referenced, because the erase below would leave a reference pointing at
          // the wrong suggestion. Erasing before the edit also lets the loop end when an edit
          // fails.
          const Suggestion next = rest.front();
          rest.erase(rest.begin());
          if (document.edit(QStringLiteral("Remove Silence"),
                            [&](Sequence& sequence) { return applySuggestion(sequence, next); })) {
            ++applied;
            // The waiting suggestions must follow the shortened timeline: with frames 20 to 40
            // gone, the silence at 80 to 100 lies at 60 to 80. Without this the next edit would
            // cut in the wrong place.
            shiftSuggestionsAfterRemoval(rest, next);
          }
        }
        if (applied != kSilences) failed = true;
      });
  kd::bench::Figure all;
  all.name = QStringLiteral("Apply All, 500 silences in one step");
  all.value = apply.ours.medianMs;
  all.peerName = QStringLiteral("500 single applies");
  all.peerValue = apply.peer.medianMs;
  all.goal = QStringLiteral(">= 5 x faster than the single applies");
  // Multiplied instead of divided, so a zero time needs no special case: 20 ms against 100 ms just
  // meets the goal.
  all.met = apply.ours.medianMs * 5.0 <= apply.peer.medianMs;
  kd::bench::printFigure(all);
  if (failed) std::fprintf(stderr, "a run did not make what it should; the figures above do not count\n");
  // The exit code tells only whether the edits did their work; a missed time goal shows in the
  // printed figures alone.
  return failed ? 1 : 0;
}
