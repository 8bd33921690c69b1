// The built-in templates: the catalogue and its rules, building a template into clips, adding one as
// an undo step and the pictures of its card.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <map>

#include "model/clip.h"
#include "model/document/project_document.h"
#include "model/project.h"
#include "model/ops/template_placeholders.h"
#include "model/sequence.h"
#include "render/effects/built_in_effects.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/templates/add_template.h"
#include "ui/library/templates/template_build.h"
#include "ui/library/templates/template_catalogue.h"
#include "ui/library/templates/template_previews.h"

namespace kd {
namespace {

// What the catalogue must say about one template; the length is in seconds and `layers` counts
// sounds and effects too.
struct Row {
  const char* id;
  const char* name;
  const char* category;
  double length;
  int layers;
};

// The rows are compared with the catalogue by position, so a template added in the middle needs
// its row at the same place here.
const Row kRows[] = {
    {"gaming_intro", "Gaming Intro", "Intros", 4, 6},
    {"vlog_intro", "Vlog Intro", "Intros", 5, 5},
    {"cinematic_intro", "Cinematic Intro", "Intros", 6, 6},
    {"countdown", "Countdown", "Intros", 4.2, 9},
    {"minimal_intro", "Minimal Intro", "Intros", 4, 3},
    {"subscribe_outro", "Subscribe End Screen", "Outros", 8, 8},
    {"gaming_outro", "Gaming Outro", "Outros", 6, 4},
    {"follow_outro", "Follow for More", "Outros", 5, 7},
    {"vlog_outro", "Vlog Outro", "Outros", 5, 5},
    {"travel_intro", "Travel Intro", "Intros", 5, 5},
    {"sports_intro", "Match Day", "Intros", 5, 5},
    {"news_intro", "News Flash", "Intros", 4.5, 5},
    {"podcast_intro", "Podcast Intro", "Intros", 5, 5},
    {"retro_intro", "Retro VHS Intro", "Intros", 4.5, 5},
    {"product_reveal", "Product Reveal", "Intros", 5, 6},
    {"channel_trailer", "Channel Trailer", "Intros", 8, 18},
    {"hook_wait", "Wait For It", "Social", 3, 4},
    {"pov_hook", "POV Hook", "Social", 4, 3},
    {"like_reminder", "Like & Subscribe Reminder", "Social", 4, 5},
    {"reaction_combo", "Reaction Combo", "Social", 3, 6},
    {"top_five", "Top 5", "Social", 10, 26},
    {"how_to_steps", "Step by Step", "Social", 9, 16},
    {"expectation_reality", "Expectation vs Reality", "Social", 6, 11},
    {"day_in_life", "Day in the Life", "Social", 9, 13},
    {"would_you_rather", "Would You Rather", "Social", 6, 10},
    {"review_score", "Review Score", "Social", 7, 10},
    {"word_slam", "Word Slam", "Social", 5, 14},
    {"then_vs_now", "Then and Now", "Social", 6, 9},
    {"new_video_teaser", "New Video Teaser", "Social", 6, 9},
    {"caught_on_camera", "Caught on Camera", "Social", 5, 6},
    {"birthday", "Happy Birthday", "Celebrations", 5, 5},
    {"wedding_intro", "Wedding", "Celebrations", 6, 5},
    {"winner", "Winner!", "Celebrations", 4.5, 5},
    {"credits", "Rolling Credits", "Outros", 10, 3},
    {"velocity_edit", "Velocity Edit", "Gaming", 6, 14},
    {"multi_kill", "Multi-Kill", "Gaming", 5, 15},
    {"clutch_1hp", "1 HP Clutch", "Gaming", 6, 10},
    {"boss_intro", "Boss Intro", "Gaming", 6, 9},
    {"character_select", "Character Select", "Gaming", 6, 14},
    {"versus_match", "1 vs 1", "Gaming", 5, 9},
    {"loading_screen", "Loading Screen", "Gaming", 6, 10},
    {"instant_replay", "Instant Replay", "Gaming", 7, 8},
    {"match_stats", "Match Stats", "Gaming", 7, 13},
    {"rage_quit", "Rage Quit", "Gaming", 5, 8},
    {"achievement_unlocked", "Achievement Unlocked", "Gaming", 5, 8},
    {"starting_soon", "Starting Soon", "Stream", 10, 5},
    {"be_right_back", "Be Right Back", "Stream", 8, 5},
    {"stream_highlight", "Stream Highlight", "Stream", 8, 6},
};

// These four lists are compared as sets, so their order is free. Each must name exactly the ids
// that the templates use: an id that no template uses any more fails just as a new one does.
const QStringList kTitleStyles = {QStringLiteral("letters_drop"), QStringLiteral("letters_neon"), QStringLiteral("letters_rise"), QStringLiteral("lower_modern"), QStringLiteral("cine_credit"), QStringLiteral("cine_title"), QStringLiteral("big_bold"), QStringLiteral("game_victory"), QStringLiteral("letters_type"), QStringLiteral("letters_wave"), QStringLiteral("letters_pop"), QStringLiteral("elegant_serif"), QStringLiteral("sport_score"), QStringLiteral("sport_goal"), QStringLiteral("tech_hud"), QStringLiteral("lower_news"), QStringLiteral("lower_podcast"), QStringLiteral("retro_synthwave"), QStringLiteral("tech_future"), QStringLiteral("retro_chrome"), QStringLiteral("lower_accent"), QStringLiteral("social_wait"), QStringLiteral("social_pov"), QStringLiteral("title_countdown"), QStringLiteral("caption_box"), QStringLiteral("caption_glow"), QStringLiteral("fun_comic"), QStringLiteral("cine_location"), QStringLiteral("social_hook_stack"), QStringLiteral("game_stat_slam"), QStringLiteral("retro_camcorder"), QStringLiteral("title_impact_slam"), QStringLiteral("fun_party"), QStringLiteral("elegant_wedding"), QStringLiteral("elegant_thin"), QStringLiteral("game_streak"), QStringLiteral("game_clutch"), QStringLiteral("game_boss"), QStringLiteral("game_caster"), QStringLiteral("sport_player"), QStringLiteral("sport_final"), QStringLiteral("game_over"), QStringLiteral("game_achievement"), QStringLiteral("letters_neon_flicker")};
// Covers the ids of placeholder layers as well as those of elements, because the check joins both
// kinds.
const QStringList kElements = {QStringLiteral("bg_neon"), QStringLiteral("cinebars"), QStringLiteral("bg_gradient"), QStringLiteral("subscribe"), QStringLiteral("like"), QStringLiteral("hearts_rise"), QStringLiteral("location"), QStringLiteral("spotlight"), QStringLiteral("sparkles"), QStringLiteral("eyes"), QStringLiteral("burst"), QStringLiteral("badge"), QStringLiteral("cursor"), QStringLiteral("keys"), QStringLiteral("check"), QStringLiteral("day"), QStringLiteral("time_skip"), QStringLiteral("poll"), QStringLiteral("stars"), QStringLiteral("bell"), QStringLiteral("circle"), QStringLiteral("confetti_pop"), QStringLiteral("victory"), QStringLiteral("crown"), QStringLiteral("crosshair"), QStringLiteral("damage"), QStringLiteral("hitmarker"), QStringLiteral("killfeed"), QStringLiteral("health"), QStringLiteral("lockon"), QStringLiteral("vs"), QStringLiteral("progress"), QStringLiteral("loading"), QStringLiteral("live"), QStringLiteral("rank"), QStringLiteral("xpbar"), QStringLiteral("anger"), QStringLiteral("trophy"), QStringLiteral("coins"), QStringLiteral("chat"), QStringLiteral("bubble"), QStringLiteral("follower"), QStringLiteral("slot")};
// Ids are unique only within their kind: "sparkles" is an element and an effect, "glitch" an
// effect and a sound.
const QStringList kEffects = {QStringLiteral("glitch"), QStringLiteral("vhs"), QStringLiteral("zoom_blur"), QStringLiteral("camera_shake"), QStringLiteral("golden_hour"), QStringLiteral("black_white"), QStringLiteral("sparkles"), QStringLiteral("impact_frames"), QStringLiteral("camcorder"), QStringLiteral("hdr_pop"), QStringLiteral("blur"), QStringLiteral("vignette"), QStringLiteral("security_cam"), QStringLiteral("esports_vivid"), QStringLiteral("low_hp"), QStringLiteral("lightning"), QStringLiteral("replay_cam"), QStringLiteral("cracked_screen")};
const QStringList kSounds = {QStringLiteral("whoosh"), QStringLiteral("impact"), QStringLiteral("pop"), QStringLiteral("swish"), QStringLiteral("riser"), QStringLiteral("click"), QStringLiteral("airhorn"), QStringLiteral("ding"), QStringLiteral("success"), QStringLiteral("softswipe"), QStringLiteral("deepwhoosh"), QStringLiteral("cheer"), QStringLiteral("epic_hit"), QStringLiteral("sting_suspense"), QStringLiteral("rewind"), QStringLiteral("tapestop"), QStringLiteral("boom"), QStringLiteral("boing"), QStringLiteral("thud"), QStringLiteral("sting_success"), QStringLiteral("scratch"), QStringLiteral("crickets"), QStringLiteral("pageturn"), QStringLiteral("clock"), QStringLiteral("applause"), QStringLiteral("bassdrop"), QStringLiteral("notify"), QStringLiteral("warning"), QStringLiteral("tada"), QStringLiteral("punch"), QStringLiteral("heartbeat"), QStringLiteral("thunder"), QStringLiteral("gong"), QStringLiteral("laser"), QStringLiteral("powerup"), QStringLiteral("toggle"), QStringLiteral("glitch"), QStringLiteral("glass"), QStringLiteral("fail"), QStringLiteral("coin")};

// GoogleTest runs this once before the first test, so the built-in effects are installed by the
// time templates are built and previews rendered.
class BuiltInEffects : public testing::Environment {
 public:
  void SetUp() override { installBuiltInEffectParts(); }
};
// The variable exists only so that its initialiser registers the environment before the tests run.
// GoogleTest takes ownership and deletes the object.
[[maybe_unused]] testing::Environment* const builtInEffects = testing::AddGlobalTestEnvironment(new BuiltInEffects);

TEST(TemplateCatalogue, FortyEightEntriesInOrderWithTheirCounts) {
  const std::vector<TemplateInfo>& catalogue = templateCatalogue();
  // Fatal, because the loop below uses one index for both the catalogue and the table.
  ASSERT_EQ(catalogue.size(), std::size(kRows));
  std::map<int, int> kinds;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    SCOPED_TRACE(kRows[i].id);
    EXPECT_EQ(catalogue[i].id, QLatin1String(kRows[i].id));
    EXPECT_EQ(catalogue[i].name, QString::fromUtf8(kRows[i].name));
    EXPECT_EQ(catalogue[i].category, QLatin1String(kRows[i].category));
    EXPECT_DOUBLE_EQ(catalogue[i].length, kRows[i].length);
    EXPECT_EQ(int(catalogue[i].layers.size()), kRows[i].layers);
    EXPECT_FALSE(catalogue[i].description.isEmpty());
    // Tallies the layers of the whole catalogue by kind for the totals below.
    for (const TemplateLayer& layer : catalogue[i].layers) ++kinds[layer.kind];
  }
  // The five totals add up to 396, the sum of the layer column in the table. Adding a layer means
  // changing its row and one of these.
  EXPECT_EQ(kinds[TemplateLayer::Title], 95);
  EXPECT_EQ(kinds[TemplateLayer::Element], 79);
  EXPECT_EQ(kinds[TemplateLayer::Placeholder], 54);
  EXPECT_EQ(kinds[TemplateLayer::Sound], 127);
  EXPECT_EQ(kinds[TemplateLayer::Effect], 41);
  // The categories come in the order in which the catalogue first uses them; the late "Rolling
  // Credits" does not move Outros.
  EXPECT_EQ(templateCategories(), QStringList({QStringLiteral("Intros"), QStringLiteral("Outros"), QStringLiteral("Social"),
                                               QStringLiteral("Celebrations"), QStringLiteral("Gaming"),
                                               QStringLiteral("Stream")}));
  // The result points into the catalogue itself, so addresses can be compared. Ids must match in
  // case, and an empty id finds nothing.
  EXPECT_EQ(findTemplate(QStringLiteral("gaming_intro")), &catalogue.front());
  EXPECT_EQ(findTemplate(QStringLiteral("Gaming_intro")), nullptr);
  EXPECT_EQ(findTemplate(QString()), nullptr);
  EXPECT_EQ(&templateCatalogue(), &catalogue);
  // Another thread must get the very same entry, so the catalogue is shared and not built per
  // thread.
  const QFuture<const TemplateInfo*> other =
      QtConcurrent::run([] { return findTemplate(QStringLiteral("credits")); });
  EXPECT_EQ(other.result(), findTemplate(QStringLiteral("credits")));

  const TemplateInfo* topFive = findTemplate(QStringLiteral("top_five"));
  ASSERT_NE(topFive, nullptr);
  double lastCaption = 0;
  double lastThud = 0;
  // Each match overwrites the one before, so what remains is the start of the last caption and of
  // the last thud. The thud comes 0.15 s ahead of its caption.
  for (const TemplateLayer& layer : topFive->layers) {
    if (layer.id == QLatin1String("caption_box")) lastCaption = layer.start;
    if (layer.id == QLatin1String("thud")) lastThud = layer.start;
  }
  EXPECT_DOUBLE_EQ(lastCaption, 8.3);
  EXPECT_DOUBLE_EQ(lastThud, 8.15);
}

TEST(TemplateCatalogue, EveryEntryKeepsTheRules) {
  // Every template outside this set needs at least one placeholder. The check works both ways, so
  // a template that gains its first placeholder must leave the set.
  const QSet<QString> withoutSlots{"gaming_intro", "countdown", "minimal_intro", "gaming_outro", "follow_outro",
                                   "news_intro", "podcast_intro", "retro_intro", "like_reminder", "birthday",
                                   "credits", "starting_soon", "be_right_back"};
  // Counts how often each animation preset is used, keyed by its number.
  std::map<int, int> animations;
  std::map<int, QSet<QString>> used;
  int highestRow = 0;
  QString highestIn;
  int bothTextAndColour = 0;
  for (const TemplateInfo& info : templateCatalogue()) {
    SCOPED_TRACE(info.id.toStdString());
    bool slots = false;
    for (const TemplateLayer& layer : info.layers) {
      used[layer.kind].insert(layer.id);
      for (int preset : layer.animations) ++animations[preset];
      // Sound layers carry a fixed row and length, and the `continue` keeps them out of the checks
      // below. A sound that starts less than a second before the end of the template is therefore
      // accepted.
      if (layer.kind == TemplateLayer::Sound) {
        EXPECT_EQ(layer.row, 0);
        EXPECT_DOUBLE_EQ(layer.length, 1.0);
        continue;
      }
      // The small allowance absorbs rounding in sums of decimal fractions such as 8.3 + 1.7.
      EXPECT_LE(layer.start + layer.length, info.length + 1e-9) << layer.id.toStdString();
      // The comparison is strict, so the first template to reach the highest row keeps its name in
      // `highestIn` when a later one merely equals it.
      if (layer.row > highestRow) {
        highestRow = layer.row;
        highestIn = info.id;
      }
      // Elements take no animation presets. One that sets both a text and a colour is counted, as
      // exactly one such layer is expected.
      if (layer.kind == TemplateLayer::Element) {
        EXPECT_TRUE(layer.animations.empty());
        if (!layer.text.isEmpty() && !layer.color.isEmpty()) ++bothTextAndColour;
      }
      // Effects have neither text nor colour, and only three of them may override a parameter:
      // `amount` for "zoom_blur" and "vignette", `radius` for "blur".
      if (layer.kind == TemplateLayer::Effect) {
        EXPECT_TRUE(layer.text.isEmpty() && layer.color.isEmpty());
        for (const auto& [parameter, value] : layer.values)
          EXPECT_TRUE((parameter == QLatin1String("amount") &&
                       (layer.id == QLatin1String("zoom_blur") || layer.id == QLatin1String("vignette"))) ||
                      (parameter == QLatin1String("radius") && layer.id == QLatin1String("blur")))
              << layer.id.toStdString();
      } else {
        EXPECT_TRUE(layer.values.empty());
      }
      slots = slots || layer.kind == TemplateLayer::Placeholder;
    }
    EXPECT_EQ(slots, !withoutSlots.contains(info.id));
  }
  // Rows count from 0, so the tallest template is nine rows high.
  EXPECT_EQ(highestRow, 8);
  EXPECT_EQ(highestIn, QStringLiteral("character_select"));
  EXPECT_EQ(bothTextAndColour, 1);  // "vs" in "versus_match"
  // Pairs of preset number and number of uses, 84 in all. A preset not listed here fails the
  // comparison as soon as a template uses it.
  EXPECT_EQ(animations, (std::map<int, int>{{0, 4}, {1, 1}, {2, 12}, {7, 32}, {8, 10}, {9, 22}, {10, 2}, {12, 1}}));
  const auto asSet = [](const QStringList& list) { return QSet<QString>(list.begin(), list.end()); };
  EXPECT_EQ(used[TemplateLayer::Title], asSet(kTitleStyles));
  QSet<QString> elements = used[TemplateLayer::Element];
  elements += used[TemplateLayer::Placeholder];
  EXPECT_EQ(elements, asSet(kElements));
  EXPECT_EQ(used[TemplateLayer::Effect], asSet(kEffects));
  EXPECT_EQ(used[TemplateLayer::Sound], asSet(kSounds));
}

// An empty sequence: `video` video tracks and `audio` audio tracks at that rate.
Sequence emptySequence(int video, int audio, int fps = 30) {
  // The tests count tracks afterwards and rely on a new sequence starting with none of its own.
  Sequence sequence;
  sequence.frameRate = FrameRate{fps, 1};
  for (int i = 0; i < video; ++i) sequence.addTrack(TrackKind::Video);
  for (int i = 0; i < audio; ++i) sequence.addTrack(TrackKind::Audio);
  return sequence;
}

// Describes a sound without any file behind it: the path leads nowhere, and the build has to
// manage with the details given here.
MediaItem soundMedia(const QString& id, qint64 durationUs) {
  MediaItem item;
  item.id = QStringLiteral("media-") + id;
  item.name = id;
  item.path = QStringLiteral("/nowhere/") + id + QStringLiteral(".wav");
  item.info.type = MediaType::Audio;
  item.info.hasAudio = true;
  item.info.durationUs = durationUs;
  return item;
}

// A ten-second video without sound, likewise only described. The id doubles as the name, which
// lets the tests find the clips made from it.
MediaItem pictureMedia(const char* id) {
  MediaItem item;
  item.id = QString::fromLatin1(id);
  item.name = item.id;
  item.path = QStringLiteral("/nowhere/") + item.id + QStringLiteral(".mp4");
  item.info.type = MediaType::Video;
  item.info.hasVideo = true;
  item.info.width = 1920;
  item.info.height = 1080;
  item.info.durationUs = 10'000'000;
  return item;
}

const Clip* clipById(const Sequence& sequence, const QString& id) {
  return sequence.findClip(id);
}

// Traces one template through the build at 30 fps, from seconds in the layers to frames on the
// tracks.
TEST(TemplateBuild, CountdownLandsWhereItsLayersSay) {
  Sequence sequence = emptySequence(2, 1);
  const MediaItem click = soundMedia(QStringLiteral("click"), 60'000);
  const MediaItem horn = soundMedia(QStringLiteral("airhorn"), 2'300'000);
  // Returns null for a sound it does not know. Both items are captured by reference, so they have
  // to outlive the build.
  const TemplateSoundLookup lookup = [&](const QString& id) -> const MediaItem* {
    return id == QLatin1String("click") ? &click : id == QLatin1String("airhorn") ? &horn : nullptr;
  };
  const QStringList ids =
      buildTemplateClips(sequence, *findTemplate(QStringLiteral("countdown")), 100, lookup, {}, nullptr);
  // One background, four titles and four sounds. The ids follow the order of the layers, which is
  // why the background is `ids[0]` and the titles are `ids[1]` to `ids[4]`.
  ASSERT_EQ(ids.size(), 9);
  EXPECT_EQ(sequence.videoTracks.size(), 2u);
  EXPECT_EQ(sequence.audioTracks.size(), 1u);
  const Clip* background = clipById(sequence, ids[0]);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->start, 100);
  // 4.2 s * 30 = 126 frames, so the background covers frames 100 to 225.
  EXPECT_EQ(background->duration, 126);
  EXPECT_EQ(sequence.videoTracks[0].clips.size(), 1u);
  // One title a second, each offset by the insertion point of 100. The last lasts 1.2 s, or 36
  // frames, and ends at 226 together with the background.
  const qint64 starts[] = {100, 130, 160, 190};
  const qint64 lengths[] = {30, 30, 30, 36};
  for (int i = 0; i < 4; ++i) {
    const Clip* title = clipById(sequence, ids[1 + i]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->kind, ClipKind::Text);
    EXPECT_EQ(title->start, starts[i]);
    EXPECT_EQ(title->duration, lengths[i]);
  }
  // The titles follow one another and share a track. Two rows therefore fit the two existing video
  // tracks, and none is added.
  EXPECT_EQ(sequence.videoTracks[1].clips.size(), 4u);
  EXPECT_EQ(sequence.audioTracks[0].clips.size(), 4u);
}

TEST(TemplateBuild, TheBlockFindsFreeTracks) {
  // At 30 fps this template spans 150 frames.
  const TemplateInfo& vlog = *findTemplate(QStringLiteral("vlog_intro"));  // three rows, 5 s
  {
    // The clip at 40 to 60 lies inside the span 0 to 150, so the first track is out. The block
    // moves up as a whole instead of skipping a row: with three rows it takes the second to fourth
    // tracks, two of them new.
    Sequence sequence = emptySequence(2, 1);
    Clip blocker;
    blocker.id = QStringLiteral("mine");
    blocker.start = 40;
    blocker.duration = 20;
    sequence.videoTracks[0].clips.push_back(blocker);
    (void)buildTemplateClips(sequence, vlog, 0, {}, {}, nullptr);
    EXPECT_EQ(sequence.videoTracks.size(), 4u);  // V2..V4
    EXPECT_EQ(sequence.videoTracks[0].clips.size(), 1u);
  }
  // One clip ends at 100 where the span starts, the other starts at 250 where it ends. Ends are
  // exclusive, so neither overlaps and the first track gets a second clip.
  for (const auto& [start, duration] : std::vector<std::pair<qint64, qint64>>{{0, 100}, {250, 50}}) {
    Sequence sequence = emptySequence(3, 1);
    Clip edge;
    edge.id = QStringLiteral("edge");
    edge.start = start;
    edge.duration = duration;
    sequence.videoTracks[0].clips.push_back(edge);
    (void)buildTemplateClips(sequence, vlog, 100, {}, {}, nullptr);  // span 100 .. 250
    EXPECT_EQ(sequence.videoTracks[0].clips.size(), 2u) << start;  // touching clips block nothing
  }
  {
    // Two rules at once: a locked track takes no clips even when it is empty, and a negative start
    // is moved to frame 0.
    Sequence sequence = emptySequence(1, 1);
    sequence.videoTracks[0].locked = true;
    const QStringList ids = buildTemplateClips(sequence, vlog, -50, {}, {}, nullptr);
    EXPECT_TRUE(sequence.videoTracks[0].clips.empty());
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(clipById(sequence, ids[0])->start, 0);
  }
  {
    // A template made by hand to pin the rounding: 1.3 s * 30 = 39 and 3.7 s * 30 = 111 frames,
    // ending at 150. The products of such fractions may lie a hair off a whole number, and cutting
    // them down could lose a frame.
    TemplateInfo timed;
    timed.length = 6;
    timed.layers.push_back(TemplateLayer::element(0, "badge", "", "", 1.3, 3.7, 0, 0, 1));
    Sequence sequence = emptySequence(1, 0);
    const QStringList ids = buildTemplateClips(sequence, timed, 0, {}, {}, nullptr);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(clipById(sequence, ids[0])->start, 39);
    EXPECT_EQ(clipById(sequence, ids[0])->duration, 111);
    // Without a lookup a sound has no media and gives no clip. A template of nothing but sounds
    // then yields no ids and must not add a video track either.
    TemplateInfo sounds;
    sounds.length = 2;
    sounds.layers.push_back(TemplateLayer::sound("pop", 0));
    Sequence audioOnly = emptySequence(0, 1);
    EXPECT_TRUE(buildTemplateClips(audioOnly, sounds, 0, {}, {}, nullptr).isEmpty());
    EXPECT_TRUE(audioOnly.videoTracks.empty());
    // A template without layers gives no clips either.
    Sequence untouched = emptySequence(1, 1);
    EXPECT_TRUE(buildTemplateClips(untouched, TemplateInfo(), 0, {}, {}, nullptr).isEmpty());
  }
}

TEST(TemplateBuild, PlaceholdersTakeTheMediaInOrder) {
  const TemplateInfo& expectation = *findTemplate(QStringLiteral("expectation_reality"));  // two placeholders
  {
    // One picture for two placeholders: the first takes it and the second stays open.
    Sequence sequence = emptySequence(2, 1);
    const QStringList ids =
        buildTemplateClips(sequence, expectation, 0, {}, {pictureMedia("first")}, nullptr);
    int filled = 0;
    int empty = 0;
    for (const QString& id : ids) {
      const Clip* clip = clipById(sequence, id);
      ASSERT_NE(clip, nullptr);
      filled += clip->mediaId == QLatin1String("first") ? 1 : 0;
      // An unfilled placeholder is an element clip with the id "slot", which is how it can be
      // recognised and filled later.
      empty += clip->kind == ClipKind::Element && clip->element.id == QLatin1String("slot") ? 1 : 0;
    }
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(empty, 1);
  }
  {
    // The sound cannot fill a placeholder and is reported, but it does not stop the build: the
    // picture after it still lands in exactly one clip.
    Sequence sequence = emptySequence(2, 1);
    QString error;
    const QStringList ids = buildTemplateClips(sequence, expectation, 0, {},
                                               {soundMedia(QStringLiteral("voice"), 5'000'000), pictureMedia("second")},
                                               &error);
    EXPECT_EQ(error, QStringLiteral("A placeholder needs a video or image."));
    int second = 0;
    for (const QString& id : ids)
      if (const Clip* clip = clipById(sequence, id)) second += clip->mediaId == QLatin1String("second") ? 1 : 0;
    EXPECT_EQ(second, 1);
  }
}

TEST(TemplateBuild, AnEndRoundedOnItsOwnNeverPassesTheSpan) {
  // At 25 fps "top_five"'s captions start at t + 0.3 s (7.5 frames) and last 1.7 s (42.5 frames).
  Sequence sequence = emptySequence(5, 1, 25);
  // Stands directly behind the span, 10 s * 25 = 250 frames. The last caption starts at 8.3 s,
  // frame 207.5, and lasts 42.5 frames. Rounding both up would give 208 + 43 = 251, one frame into
  // this clip.
  Clip mine;
  mine.id = QStringLiteral("mine");
  mine.start = 250;
  mine.duration = 50;
  sequence.videoTracks[4].clips.push_back(mine);
  const QStringList ids = buildTemplateClips(sequence, *findTemplate(QStringLiteral("top_five")), 0, {}, {}, nullptr);
  ASSERT_FALSE(ids.isEmpty());
  const Clip* kept = clipById(sequence, QStringLiteral("mine"));
  // The user's clip must come through whole, neither trimmed nor pushed along.
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->start, 250);
  EXPECT_EQ(kept->duration, 50);
  for (const QString& id : ids) {
    const Clip* clip = clipById(sequence, id);
    ASSERT_NE(clip, nullptr);
    // Holds for every clip of the template: the end may touch frame 250 but not pass it.
    EXPECT_LE(clip->start + clip->duration, 250) << clip->name.toStdString();
  }
}

// The template has two slots that belong together. Filling one has to fill its partner from the
// same insertion and leave the slots of another insertion alone.
TEST(TemplateBuild, AReplaySlotIsFilledOnlyWithTheSlotsOfItsOwnInsertion) {
  Sequence sequence = emptySequence(2, 1);
  const TemplateInfo& replay = *findTemplate(QStringLiteral("instant_replay"));
  (void)buildTemplateClips(sequence, replay, 0, {}, {}, nullptr);
  // The template lasts 7 s, or 210 frames, so an insertion at 300 lies clear of the first. Only
  // the ids of the second one are kept.
  const QStringList second = buildTemplateClips(sequence, replay, 300, {}, {}, nullptr);
  // Ends up as the last open slot of the second insertion.
  QString slot;
  for (const QString& id : second)
    if (const Clip* clip = clipById(sequence, id); clip && clip->element.id == QLatin1String("slot")) slot = id;
  ASSERT_FALSE(slot.isEmpty());
  ASSERT_FALSE(fillTemplatePlaceholder(sequence, slot, pictureMedia("shot")).isEmpty());
  int filledEarly = 0;
  int filledLate = 0;
  int slotsLeft = 0;
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips) {
      // The condition picks which counter goes up: clips before frame 300 belong to the first
      // insertion, the others to the second.
      if (clip.mediaId == QLatin1String("shot")) (clip.start < 300 ? filledEarly : filledLate) += 1;
      if (clip.element.id == QLatin1String("slot")) ++slotsLeft;
    }
  EXPECT_EQ(filledEarly, 0);
  // One call filled both slots of the second insertion; the two that are left are those of the
  // first.
  EXPECT_EQ(filledLate, 2);
  EXPECT_EQ(slotsLeft, 2);
}

TEST(AddTemplate, OneUndoStepAndTheSoundsMadeOnce) {
  // Sound files already in the folder are kept and reused, so leftovers would be measured below in
  // place of newly made ones.
  QDir(soundsFolder()).removeRecursively();
  ProjectDocument document;
  QString error;
  EXPECT_TRUE(ops::addTemplate(document, QStringLiteral("nope"), 0, {}, &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Unknown template."));
  EXPECT_TRUE(ops::addTemplate(document, QStringLiteral("nope"), 0, {}, nullptr).isEmpty());
  // An unknown template must fail before anything is recorded, so that there is no empty step to
  // undo. The call just above shows that the error pointer may be null.
  EXPECT_EQ(document.history().index(), 0);

  const int videoTracks = int(document.sequence().videoTracks.size());
  const QStringList ids = ops::addTemplate(document, QStringLiteral("countdown"), 0, {}, &error);
  ASSERT_EQ(ids.size(), 9);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Add Template: Countdown"));
  // The four sound clips share two media items, the click and the air horn.
  EXPECT_EQ(document.project().media.size(), 2u);
  const QFileInfo horn(QDir(soundsFolder()).filePath(QStringLiteral("Air Horn (Kadrelino v3).wav")));
  ASSERT_TRUE(horn.exists());
  // 44 + 4 * 110400 bytes, which is 2.3 s.
  EXPECT_EQ(horn.size(), 441644);
  EXPECT_TRUE(QFileInfo::exists(QDir(soundsFolder()).filePath(QStringLiteral("Click (Kadrelino v3).wav"))));
  const QDateTime written = horn.lastModified();

  // The second insertion starts after the first, which ends at frame 126. It finds the media and
  // the files already there, so the count stays at two and the file keeps its time.
  EXPECT_EQ(ops::addTemplate(document, QStringLiteral("countdown"), 300, {}, &error).size(), 9);
  EXPECT_EQ(document.project().media.size(), 2u);
  // Asks through a new QFileInfo because `horn` may answer from the values it has already cached.
  EXPECT_EQ(QFileInfo(horn.filePath()).lastModified(), written);
  // Two additions, two undos: all clips of one template go in a single step, together with the
  // tracks that were added for them.
  document.undo();
  document.undo();
  int clips = 0;
  for (const Track& track : document.sequence().videoTracks) clips += int(track.clips.size());
  EXPECT_EQ(clips, 0);
  EXPECT_EQ(int(document.sequence().videoTracks.size()), videoTracks);
  // The media items stay after the undo; only the changes to the sequence are taken back.
  EXPECT_EQ(document.project().media.size(), 2u);
}

TEST(TemplatePreviews, FramesAreClampedAndTheProjectBuiltOnce) {
  const QSize size(192, 108);
  // The counter runs for the whole process and other tests may have raised it, so only the
  // difference is checked.
  const int before = templatePreviewBuilds();
  // 4.2 s is frame 126, one past the last of the 126 frames. It is moved back to frame 125 and
  // must match the picture requested for that frame just below.
  const QImage end = renderTemplatePreview(QStringLiteral("countdown"), size, 4.2);
  ASSERT_FALSE(end.isNull());
  EXPECT_EQ(end.size(), size);
  EXPECT_EQ(end, renderTemplatePreview(QStringLiteral("countdown"), size, 125.0 / 30));
  // A time before the start is treated as 0.
  EXPECT_EQ(renderTemplatePreview(QStringLiteral("countdown"), size, -1),
            renderTemplatePreview(QStringLiteral("countdown"), size, 0));
  // Four pictures were rendered, but the project behind them was built just once.
  EXPECT_EQ(templatePreviewBuilds(), before + 1);
  // An unknown id gives a null image and does not count as a build.
  EXPECT_TRUE(renderTemplatePreview(QStringLiteral("nope"), size, 1).isNull());
  EXPECT_EQ(templatePreviewBuilds(), before + 1);
}

}  // namespace
}  // namespace kd
