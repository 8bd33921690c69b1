/*
 * Checks that suggestions found by analysis turn into the right cuts and splits on a sequence. A
 * suggestion holds timeline frames plus the source time at its start, so after earlier cuts its
 * frames must be moved back before the source time can find the right piece again. The tests go
 * from a single cut, through lists applied in one call, to a real media file that is analysed,
 * cut, mixed and undone. The batch tests treat applying one by one, with a shift after each
 * success, as the reference that applying all at once must equal.
 */
#include "smart/apply_suggestions.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

#include <cmath>

#include "model/document/project_document.h"
#include "model/ops/cut_range.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "smart/smart_media.h"
#include "support/qstring_printer.h"
#include "model/ops/timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;
using Spans = std::vector<std::pair<qint64, qint64>>;

// A suggestion on clip `clipId` of the sequence at [start, end), carrying what its analysis saw.
Suggestion suggestionOn(const Sequence& seq, const QString& clipId, int kind, qint64 start, qint64 end) {
  // The clip id must exist in the sequence, because both the clip and its track are used without a
  // null check.
  const Track* track = nullptr;
  const Clip* clip = seq.findClipAndTrack(clipId, &track);
  Suggestion s;
  s.id = clipId + QString::number(start);
  s.kind = kind;
  s.clipId = clipId;
  s.trackId = track->id;
  s.mediaId = clip->mediaId;
  s.start = start;
  s.end = end;
  // The source time belongs to the start frame alone, so a later change of the end leaves it
  // valid, while a change of the start needs either a new value or a matching move of the clip.
  s.sourceUs = clip->sourceTimeAt(start, seq.frameRate);
  return s;
}

// Only the picture is named in the call, yet its linked sound loses the same 20 frames. The
// remainder closes the gap: old frames 60 to 100 end up at 40 to 80 on both tracks.
TEST(ApplySuggestions, CutRangeTakesTheStretchFromPictureAndSound) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 100, "L")}}, {{linkedClip("a", 0, 100, "L")}});
  ASSERT_TRUE(ops::cutRange(seq, QStringLiteral("v"), 40, 60));
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 40}, {40, 80}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 40}, {40, 80}}));
}

// The clip id alone is not enough to find a clip, since a cut leaves the old id on the first piece
// and gives the later piece a new one.
TEST(ApplySuggestions, FindsTheClipAgainBySourceTime) {
  Sequence seq = sequenceOf({{clipAt("c", 0, 100)}});
  const Suggestion s = suggestionOn(seq, QStringLiteral("c"), 0, 60, 70);
  EXPECT_EQ(locateSuggestionClip(seq, s), seq.findClip(QStringLiteral("c")));

  Sequence split = seq;
  ASSERT_EQ(ops::cutRange(split, QStringLiteral("c"), 10, 20), true);  // the piece at 50.. has a new id
  // Ten frames were removed ahead of the suggestion, so 60 becomes 50. The later piece now starts
  // at 10 and shows at frame 50 the source time that frame 60 had, which is what makes the match
  // succeed.
  Suggestion moved = s;
  moved.start -= 10;
  moved.end -= 10;
  const Clip* found = locateSuggestionClip(split, moved);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found->id, QStringLiteral("c"));

  Sequence shifted = seq;
  // Just over half a frame of source offset is enough to reject the clip, even though its id and
  // its place on the timeline still agree.
  shifted.videoTracks[0].clips[0].sourceInUs += framesToMicroseconds(seq.frameRate, 1) / 2 + 2;
  EXPECT_EQ(locateSuggestionClip(shifted, s), nullptr);
  Sequence shortened = seq;
  // With 61 frames left, only frame 60 of the suggested 60 to 70 is still inside the clip. The
  // suggestion is cut down to that frame rather than refused, which leaves 0 to 60.
  shortened.videoTracks[0].clips[0].duration = 61;
  EXPECT_NE(locateSuggestionClip(shortened, s), nullptr);
  EXPECT_TRUE(applySuggestion(shortened, s));
  EXPECT_EQ(spansOf(shortened.videoTracks[0]), (Spans{{0, 60}}));
}

// The list is deliberately out of time order, with the split at 150 placed after the silence at
// 200. All three entries carry frames of the uncut sequence, so the call itself has to account for
// what earlier removals took away.
TEST(ApplySuggestions, AllAtOnceWorkInTimeOrder) {
  Sequence seq = sequenceOf({{linkedClip("v", 0, 300, "L")}}, {{linkedClip("a", 0, 300, "L")}});
  std::vector<Suggestion> list{suggestionOn(seq, QStringLiteral("a"), 0, 50, 100),
                               suggestionOn(seq, QStringLiteral("a"), 0, 200, 250),
                               suggestionOn(seq, QStringLiteral("a"), 1, 150, 151)};
  EXPECT_EQ(applySuggestions(seq, list), 3);
  EXPECT_EQ(list[0].start, 50);
  // 300 frames less two silences of 50, split at 150 - 50.
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 50}, {50, 100}, {100, 150}, {150, 200}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), spansOf(seq.videoTracks[0]));

  // One at a time, the second is moved back by the panel and found by its source time.
  Sequence single = sequenceOf({{clipAt("c", 0, 300)}});
  const Suggestion first = suggestionOn(single, QStringLiteral("c"), 0, 50, 100);
  // Built before the first cut, so it still holds the old frames 200 to 250. The shift below makes
  // them 150 to 200, and cutting those from the remaining 250 frames leaves 200.
  std::vector<Suggestion> rest{suggestionOn(single, QStringLiteral("c"), 0, 200, 250)};
  ASSERT_TRUE(applySuggestion(single, first));
  shiftSuggestionsAfterRemoval(rest, first);
  EXPECT_TRUE(applySuggestion(single, rest[0]));
  EXPECT_EQ(spansOf(single.videoTracks[0]), (Spans{{0, 50}, {50, 150}, {150, 200}}));

  std::vector<Suggestion> none;
  EXPECT_EQ(applySuggestions(single, none), 0);
}

// The sequence with the ids the splits made replaced by "new" and the link ids numbered in order of
// appearance, so that two runs making the same cuts compare equal.
Sequence comparable(Sequence seq, const QSet<QString>& oldIds) {
  // Maps each link id to a number in the order it is first met, video tracks before audio. Which
  // clips are linked together still counts in the comparison, while the generated ids themselves
  // do not.
  QHash<QString, QString> links;
  for (auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        if (!oldIds.contains(clip.id)) clip.id = QStringLiteral("new");
        // Clips without a link keep their empty id, so an unlinked clip cannot compare equal to a
        // linked one.
        if (clip.linkId.isEmpty()) continue;
        if (!links.contains(clip.linkId)) links.insert(clip.linkId, QString::number(links.size()));
        clip.linkId = links.value(clip.linkId);
      }
    }
  }
  return seq;
}

// The suggestions are in the frames of the sequence as it stands here, before any cut, and both
// ways of applying them start from this same pair.
struct BatchCase {
  const char* name;
  Sequence sequence;
  std::vector<Suggestion> suggestions;
};

// Silences every 60 frames in a linked picture and sound of `count` x 60 frames, as in the benchmark.
BatchCase evenSilences(const char* name, int count, Sequence seq) {
  // The sequence is moved into the case first, so the suggestions must be built from c.sequence
  // and no longer from the parameter. The sequence needs a clip with the id "a". For k = 1 the
  // silence runs from 80 to 100.
  BatchCase c{name, std::move(seq), {}};
  for (int k = 0; k < count; ++k) c.suggestions.push_back(suggestionOn(c.sequence, QStringLiteral("a"), 0, k * 60 + 20, k * 60 + 40));
  return c;
}

std::vector<BatchCase> batchCases() {
  std::vector<BatchCase> cases;
  cases.push_back(evenSilences("the benchmark's 500", 500,
                               sequenceOf({{linkedClip("v", 0, 30000, "L")}}, {{linkedClip("a", 0, 30000, "L")}})));
  // Clips before and after on the same tracks (a linked pair after, and one alone), others elsewhere;
  // one silence no longer matches its source time, the last reaches past the clip's end.
  Sequence around = sequenceOf({{clipAt("vb", 0, 50), linkedClip("v", 100, 600, "L"), linkedClip("va", 800, 40, "N")},
                                {clipAt("other", 0, 2000)}},
                               {{linkedClip("a", 100, 600, "L"), linkedClip("aa", 750, 40, "N"), clipAt("alone", 900, 30)}});
  BatchCase c = evenSilences("neighbours, a stale one and one past the end", 10, around);
  // The silences were laid out from frame 0, but the clip "a" starts at 100 here. Moving them
  // means taking the source time again at the new start, or none of them would match the clip.
  for (Suggestion& s : c.suggestions) {
    s.start += 100;
    s.end += 100;
    s.sourceUs = c.sequence.findClip(QStringLiteral("a"))->sourceTimeAt(s.start, c.sequence.frameRate);
  }
  // One second of source offset is far beyond the half frame that already breaks a match, so this
  // entry has to be skipped in both ways of applying and must not move the later ones.
  c.suggestions[3].sourceUs += 1'000'000;
  // The clip ends at 700, so 20 of these frames lie beyond it.
  c.suggestions.back().end = 720;
  cases.push_back(std::move(c));
  // The picture ends before the sound: the later cuts leave the clip after it on V1 alone.
  Sequence shorter = sequenceOf({{linkedClip("v", 0, 300, "L"), clipAt("after", 650, 30)}},
                                {{linkedClip("a", 0, 610, "L"), clipAt("later", 700, 30)}});
  // The silence at 260 to 280 still falls within both clips, while the next, at 320 to 340, starts
  // after the picture's end at 300.
  cases.push_back(evenSilences("a picture that ends before its sound", 10, shorter));
  // An edited interview: three takes with their sound, the middle one trimmed in, keyframed and
  // filtered; a title above it and music under everything. Silences of uneven lengths, the first at
  // the take's first frame and the last ending on its last.
  Sequence interview = sequenceOf({{linkedClip("intro", 0, 300, "L1"), linkedClip("v", 300, 1500, "L2"),
                                    linkedClip("outro", 1800, 300, "L3")},
                                   {clipAt("title", 400, 200)}},
                                  {{linkedClip("intro-a", 0, 300, "L1"), linkedClip("a", 300, 1500, "L2"),
                                    linkedClip("outro-a", 1800, 300, "L3")},
                                   {clipAt("music", 0, 2100)}});
  for (auto* list : {&interview.videoTracks, &interview.audioTracks}) {
    for (Clip& clip : (*list)[0].clips) {
      if (clip.linkId != QStringLiteral("L2")) continue;
      // The source start has to be set before the suggestions are built further down, because
      // suggestionOn works out their source times from it. The keys and the effect give the field
      // by field comparison something to find if the two ways split a clip differently.
      clip.sourceInUs = 4'000'000;
      clip.keyframes[QStringLiteral("audio.volume")].setKey(310, 0.2);
      clip.keyframes[QStringLiteral("audio.volume")].setKey(1700, 1.0);
      clip.audioEffects.push_back(EffectInstance{});
      clip.audioEffects.back().type = QStringLiteral("audio.denoise");
    }
  }
  interview.videoTracks[1].clips[0].kind = ClipKind::Text;
  BatchCase talk{"an edited interview with a title and music", interview, {}};
  // The gap between 400 and 402 leaves a piece of only two frames between two cuts.
  const std::vector<std::pair<qint64, qint64>> quiet{{300, 318}, {351, 400}, {402, 440}, {700, 731},
                                                     {990, 1100}, {1290, 1303}, {1500, 1640}, {1777, 1800}};
  for (const auto& [from, to] : quiet) talk.suggestions.push_back(suggestionOn(interview, QStringLiteral("a"), 0, from, to));
  cases.push_back(std::move(talk));
  BatchCase mixed = evenSilences("a scene change among them", 10,
                                 sequenceOf({{linkedClip("v", 0, 600, "L")}}, {{linkedClip("a", 0, 600, "L")}}));
  // Takes the place of the silence at 260 to 280. It sits on the picture while its neighbours sit
  // on the sound, so the batch has to handle both kinds and both linked clips in one run.
  mixed.suggestions[4] = suggestionOn(mixed.sequence, QStringLiteral("v"), 1, 270, 271);
  cases.push_back(std::move(mixed));
  return cases;
}

TEST(ApplySuggestions, AllAtOnceGiveWhatOneByOneGives) {
  for (BatchCase& c : batchCases()) {
    SCOPED_TRACE(c.name);
    // Collected before any cut, so that comparable can tell the clips that splitting created from
    // those that were there already.
    QSet<QString> oldIds;
    for (const auto* list : {&c.sequence.videoTracks, &c.sequence.audioTracks})
      for (const Track& track : *list)
        for (const Clip& clip : std::as_const(track.clips)) oldIds.insert(clip.id);

    ProjectDocument single;
    ASSERT_TRUE(single.edit(QStringLiteral("Setup"), [&](Sequence& seq) { seq = c.sequence; return true; }));
    std::vector<Suggestion> rest = c.suggestions;
    int appliedOneByOne = 0;
    while (!rest.empty()) {
      const Suggestion next = rest.front();
      // Taken off the list before the attempt, so a refused suggestion is dropped and the loop
      // still ends. A refusal removes no frames, and therefore skips the shift of the rest.
      rest.erase(rest.begin());
      if (!single.edit(QStringLiteral("Remove Silence"), [&](Sequence& seq) { return applySuggestion(seq, next); }))
        continue;
      ++appliedOneByOne;
      shiftSuggestionsAfterRemoval(rest, next);
    }

    ProjectDocument all;
    ASSERT_TRUE(all.edit(QStringLiteral("Setup"), [&](Sequence& seq) { seq = c.sequence; return true; }));
    // Counted after the setup edit, so that the check below sees just the one step of the whole
    // batch.
    const int steps = all.history().count();
    std::vector<Suggestion> list = c.suggestions;
    int applied = 0;
    ASSERT_TRUE(all.edit(QStringLiteral("Apply All"), [&](Sequence& seq) {
      applied = applySuggestions(seq, list);
      return applied > 0;
    }));
    EXPECT_EQ(applied, appliedOneByOne);
    EXPECT_EQ(all.history().count(), steps + 1);
    // Spans first, for a readable difference; then every field.
    for (std::size_t t = 0; t < c.sequence.videoTracks.size(); ++t)
      EXPECT_EQ(spansOf(all.sequence().videoTracks[t]), spansOf(single.sequence().videoTracks[t])) << "V" << t + 1;
    for (std::size_t t = 0; t < c.sequence.audioTracks.size(); ++t)
      EXPECT_EQ(spansOf(all.sequence().audioTracks[t]), spansOf(single.sequence().audioTracks[t])) << "A" << t + 1;
    // A plain comparison would fail on the ids made by the splits, which differ between the two
    // runs.
    EXPECT_TRUE(comparable(all.sequence(), oldIds) == comparable(single.sequence(), oldIds));
    for (const auto* list : {&all.sequence().videoTracks, &all.sequence().audioTracks})
      for (const Track& track : *list) EXPECT_TRUE(track.clipsAreValid());
    all.undo();
    // Needs no renaming: one undo must bring back the original ids and links too.
    EXPECT_EQ(all.sequence(), c.sequence);
  }
}

TEST(ApplySuggestions, SplitsOnlyInsideTheClip) {
  Sequence seq = sequenceOf({{linkedClip("v", 10, 100, "L")}}, {{linkedClip("a", 10, 100, "L")}});
  const Sequence before = seq;
  // A split at the clip's first frame, 10, would leave an empty piece in front, so it is refused
  // and the sequence stays as it was.
  Suggestion onFirst = suggestionOn(seq, QStringLiteral("v"), 1, 10, 11);
  EXPECT_FALSE(applySuggestion(seq, onFirst));
  EXPECT_EQ(seq, before);
  Suggestion other = onFirst;
  // Kind 0 cuts and kind 1 splits in these tests; an unknown kind is refused.
  other.kind = 7;
  EXPECT_FALSE(applySuggestion(seq, other));
  // A split uses the start alone: the end at 41 removes nothing, and the linked sound is divided
  // at the same frame.
  EXPECT_TRUE(applySuggestion(seq, suggestionOn(seq, QStringLiteral("v"), 1, 40, 41)));
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{10, 40}, {40, 110}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{10, 40}, {40, 110}}));
}

// Longest run of 10 ms windows below the level, in ms.
double longestQuietMs(const std::vector<float>& stereo, int rate, double levelDb) {
  // Sample frames in 10 ms, for example 480 at 48000 Hz. The buffer interleaves two channels,
  // hence the doubled steps below.
  const int window = rate / 100;
  // Turns decibels into a linear peak: -50 dB gives about 0.00316.
  const double limit = std::pow(10.0, levelDb / 20.0);
  int run = 0;
  int longest = 0;
  for (size_t at = 0; at + size_t(window) * 2 <= stereo.size(); at += size_t(window) * 2) {
    float peak = 0.f;
    for (size_t i = at; i < at + size_t(window) * 2; ++i) peak = std::max(peak, std::fabs(stereo[i]));
    // The peak covers both channels, so one loud sample on either side ends the run. An incomplete
    // window at the end of the buffer is not looked at.
    run = peak < limit ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest * 10.0;
}

TEST(ApplySuggestions, EndToEndThePausesLeaveTheMixAndOneUndoBringsThemBack) {
  const QString sil = test::silenceWav();
  const QString path = test::makeMedia(
      QStringLiteral("silclip.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=160x90:r=25:d=8"),
       QStringLiteral("-i"), sil, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
       QStringLiteral("128k"), QStringLiteral("-shortest")});
  ASSERT_FALSE(path.isEmpty());
  ProjectDocument document;
  const MediaItem media = test::probedMedia(path, QStringLiteral("clipmedia"));
  document.addMedia(media);
  QStringList placed;
  ASSERT_TRUE(document.edit(QStringLiteral("Place"), [&](Sequence& seq) {
    // The rate is set before placing, so that the 8 second clip is laid out as 200 frames.
    seq.frameRate = {25, 1};
    placed = ops::placeMedia(seq, media, 0, 0, 0, nullptr);
    return !placed.isEmpty();
  }));
  ASSERT_EQ(placed.size(), 2);
  const Sequence before = document.sequence();
  const int steps = document.history().count();

  LocalAnalysisOptions options;
  // A fixed level and no padding make the result predictable: a pause of at least 300 ms goes
  // entirely. The check on the mix uses the same level and length.
  options.fixedThreshold = true;
  options.thresholdDb = -50.0;
  options.minSilenceUs = 300'000;
  options.paddingUs = 0;
  const std::shared_ptr<const Project> snapshot = document.snapshot();
  // The worker holds its own shared pointer to the snapshot, which keeps the project alive while
  // the analysis runs.
  QFuture<std::vector<Suggestion>> job = QtConcurrent::run([snapshot, id = placed[1], options] {
    return analyzeClipLocally(*snapshot, id, options, {}, nullptr);
  });
  std::vector<Suggestion> found = job.result();
  ASSERT_EQ(found.size(), 2u);
  int applied = 0;
  ASSERT_TRUE(document.edit(QStringLiteral("Apply 2 Suggestions"), [&](Sequence& seq) {
    applied = applySuggestions(seq, found);
    return applied > 0;
  }));
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(document.history().count(), steps + 1);

  const Sequence& after = document.sequence();
  ASSERT_EQ(after.videoTracks[0].clips.size(), after.audioTracks[0].clips.size());
  for (size_t i = 0; i < after.videoTracks[0].clips.size(); ++i) {
    EXPECT_EQ(after.videoTracks[0].clips[i].start, after.audioTracks[0].clips[i].start);
    EXPECT_EQ(after.videoTracks[0].clips[i].duration, after.audioTracks[0].clips[i].duration);
  }
  const qint64 length = after.duration();
  // The two pauses add up to 2.5 s, so about 137.5 of the 200 frames remain, give or take 2 for
  // rounding to whole frames.
  EXPECT_NEAR(double(length), 200.0 - 25.0 * 2.5, 2.0);
  // Counts audio sample frames, not picture frames: 138 picture frames last 5.52 s, which at 48000
  // Hz would be 264960.
  const int frames = int(framesToMicroseconds(after.frameRate, length) * after.sampleRate / 1'000'000);
  DecoderPool pool(2, 4);
  TimelineAudio mixer(&pool);
  std::vector<float> mix(size_t(frames) * 2);
  const std::shared_ptr<const Project> edited = document.snapshot();
  for (int done = 0; done < frames; done += 4096)
    mixer.mix(*edited, done, std::min(4096, frames - done), mix.data() + size_t(done) * 2, nullptr, nullptr);
  // Allow for the encoder's priming at the very start and the ends of each cut.
  EXPECT_LE(longestQuietMs(mix, after.sampleRate, -50.0), 300.0);

  document.undo();
  EXPECT_EQ(document.sequence(), before);
}

// The suggestion names the sound, which is not locked. The lock on its linked picture must still
// stop the whole cut, since cutting the sound alone would put the pair out of step.
TEST(ApplySuggestions, ALockedPictureRefusesTheCutWithoutAStep) {
  ProjectDocument document;
  ASSERT_TRUE(document.edit(QStringLiteral("Setup"), [](Sequence& seq) {
    seq = sequenceOf({{linkedClip("v", 0, 100, "L")}}, {{linkedClip("a", 0, 100, "L")}});
    seq.videoTracks[0].locked = true;
    return true;
  }));
  const Sequence before = document.sequence();
  const int steps = document.history().count();
  const Suggestion s = suggestionOn(before, QStringLiteral("a"), 0, 40, 60);
  EXPECT_FALSE(document.edit(QStringLiteral("Remove Silence"), [&](Sequence& seq) { return applySuggestion(seq, s); }));
  EXPECT_EQ(document.history().count(), steps);
  EXPECT_EQ(document.sequence(), before);
}

}  // namespace
}  // namespace kd
