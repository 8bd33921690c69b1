// Shared pieces of the inspector tests.

#include "inspector_fixture.h"

#include <gtest/gtest.h>

#include "audio/voice_effects.h"
#include "model/new_id.h"
#include "render/effect_catalogue.h"
#include "smart/motion/stabilize_effect.h"
#include "smart/tracking_effects.h"

namespace kd::test {
namespace {

// Supplies the effect catalogue and the small project that the inspector tests run on, and carries
// out the refresh rule they share. The two catalogue builders are registered as parts when the
// program starts, and each Fixture asks for the same installation, which happens once. A Fixture
// then fills a project and hands it to a document, which tests change through outsideEdit and
// observe through clip, lastStep and steps. checkRefreshRule combines these with the closures of a
// rule to take one control through change, undo, redo and an outside edit.
EffectCatalogue videoFixtureEffects() {
  EffectCatalogue out;
  EffectDefinition blur;
  blur.id = QStringLiteral("blur");
  blur.name = QStringLiteral("Blur");
  blur.category = QStringLiteral("Blur");
  blur.description = QStringLiteral("Softens the picture");
  blur.parameters = {numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), QStringLiteral("%"), 0, 1,
                                     0.5, 100),
                     numberParameter(QStringLiteral("radius"), QStringLiteral("Radius"), QStringLiteral("px"), 0, 50,
                                     4, 0.5, 1)};
  out.push_back(blur);
  EffectDefinition lut;
  lut.id = QStringLiteral("lut");
  lut.name = QStringLiteral("LUT");
  lut.category = QStringLiteral("Color");
  lut.parameters = {fileParameter(QStringLiteral("file"), QStringLiteral("File"), QStringLiteral("3D LUT (*.cube)")),
                    numberParameter(QStringLiteral("mix"), QStringLiteral("Mix"), QStringLiteral("%"), 0, 1, 1, 100)};
  out.push_back(lut);
  EffectDefinition mode;
  mode.id = QStringLiteral("mode_fx");
  mode.name = QStringLiteral("Mode Effect");
  mode.category = QStringLiteral("Stylize");
  EffectParameter choice = choiceParameter(QStringLiteral("mode"), QStringLiteral("Mode"),
                                           {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
  // The middle choice, so a parameter without a value shows index 1 and cannot be confused with a
  // plain zero.
  choice.defaultValue = 1;
  mode.parameters = {choice};
  out.push_back(mode);
  EffectDefinition flat;
  flat.id = QStringLiteral("flat_fx");
  flat.name = QStringLiteral("Flat");
  flat.category = QStringLiteral("Stylize");
  // Minimum, maximum and default are all 2, giving a parameter with an empty range, for code that
  // divides by the range or draws a slider.
  EffectParameter fixed = numberParameter(QStringLiteral("level"), QStringLiteral("Level"), QString(), 2, 2, 2, 0);
  flat.parameters = {fixed};
  out.push_back(flat);
  EffectDefinition hidden;
  hidden.id = QStringLiteral("hidden_fx");
  hidden.name = QStringLiteral("Hidden");
  // The same category as the visible blur, so that only the hidden flag can keep it out of that
  // submenu.
  hidden.category = QStringLiteral("Blur");
  hidden.hidden = true;
  out.push_back(hidden);
  EffectDefinition chroma;
  chroma.id = QStringLiteral("chroma_key");
  chroma.name = QStringLiteral("Chroma Key");
  chroma.category = QStringLiteral("Keying");
  chroma.parameters = {
      choiceParameter(QStringLiteral("color"), QStringLiteral("Key colour"),
                      {QStringLiteral("Green"), QStringLiteral("Blue"), QStringLiteral("Custom")}),
      numberParameter(QStringLiteral("hue"), QStringLiteral("Hue"), QStringLiteral("°"), 0, 360, 120, 1, 1),
      numberParameter(QStringLiteral("tolerance"), QStringLiteral("Tolerance"), QStringLiteral("%"), 0, 1, 0.3, 100),
      numberParameter(QStringLiteral("softness"), QStringLiteral("Softness"), QStringLiteral("%"), 0, 1, 0.1, 100),
      numberParameter(QStringLiteral("spill"), QStringLiteral("Spill"), QStringLiteral("%"), 0, 1, 0.5, 100),
      numberParameter(QStringLiteral("view"), QStringLiteral("View"), QString(), 0, 1, 0, 1, 1)};
  out.push_back(chroma);
  // Three effects that differ only in id and name; the name is the id with spaces for underscores,
  // such as "color wheels".
  for (const char* id : {"color_correction", "curves", "color_wheels"}) {
    EffectDefinition d;
    d.id = QString::fromLatin1(id);
    d.name = QString::fromLatin1(id).replace(QLatin1Char('_'), QLatin1Char(' '));
    d.category = QStringLiteral("Color");
    d.parameters = {numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), QStringLiteral("%"), 0, 1,
                                    1, 100)};
    out.push_back(d);
  }
  return out;
}

EffectCatalogue audioFixtureEffects() {
  EffectCatalogue out;
  EffectDefinition compressor;
  compressor.id = QStringLiteral("audio.compressor");
  compressor.name = QStringLiteral("Compressor");
  compressor.category = QStringLiteral("Dynamics");
  // The kind decides which of a clip's two lists an added effect goes to. The picture effects
  // above leave it at its default.
  compressor.kind = EffectDefinition::Audio;
  compressor.parameters = {numberParameter(QStringLiteral("threshold"), QStringLiteral("Threshold"),
                                           QStringLiteral("dB"), -60, 0, -18, 0.5, 1)};
  out.push_back(compressor);
  // These are the application's own definitions, not copies, so tests meet the same ids and
  // parameters as the program.
  for (EffectDefinition& d : voiceAndNoiseEffectDefinitions()) out.push_back(d);
  return out;
}

}  // namespace

void installFixtureCatalogue() {
  // A function-local static is initialised on the first call only, so repeated calls register
  // nothing again.
  static const bool installed = [] {
    setEffectCataloguePart(EffectCataloguePartSlot::Pack4, &videoFixtureEffects);
    setEffectCataloguePart(EffectCataloguePartSlot::Audio, &audioFixtureEffects);
    setEffectCataloguePart(EffectCataloguePartSlot::Stabilize, &stabilizeEffectDefinition);
    setEffectCataloguePart(EffectCataloguePartSlot::AutoColor, &autoColorEffectDefinition);
    return true;
  }();
  (void)installed;
}

namespace {
// Before any test reads the catalogue.
const bool gCatalogue = (installFixtureCatalogue(), true);
}  // namespace

Fixture::Fixture() {
  installFixtureCatalogue();
  document = std::make_unique<ProjectDocument>();
  // Playback keeps working on the document it is given here, so the document is made first. It is
  // also declared first in Fixture, and is therefore destroyed after playback.
  playback = std::make_unique<PlaybackController>(document.get());
  Project project;
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  project.sequence.frameRate = {30, 1};
  MediaItem still;
  // The new id goes to both the item and the fixture's ids, which is how tests find the parts
  // later.
  still.id = ids.stillMedia = newId();
  still.name = QStringLiteral("photo.png");
  // No such file is expected to exist; the type and size below are filled in by hand instead of
  // being read from it.
  still.path = QStringLiteral("/nonexistent/photo.png");
  still.info.type = MediaType::Image;
  still.info.width = 1440;
  still.info.height = 1080;
  MediaItem video;
  video.id = ids.videoMedia = newId();
  video.name = QStringLiteral("clip.mp4");
  video.path = QStringLiteral("/nonexistent/clip.mp4");
  video.info.type = MediaType::Video;
  video.info.width = 1920;
  video.info.height = 1080;
  // In microseconds: 10 seconds, or 300 frames at 30 per second.
  video.info.durationUs = 10'000'000;
  video.info.frameRate = {30, 1};
  project.media = {still, video};

  // A track has its id as soon as it is constructed, unlike the clips and media here, which get
  // theirs from newId().
  Track v1(TrackKind::Video, 0), v2(TrackKind::Video, 1), a1(TrackKind::Audio, 0);
  ids.v1 = v1.id;
  ids.v2 = v2.id;
  ids.a1 = a1.id;
  Clip s;
  s.id = ids.still = newId();
  s.kind = ClipKind::Media;
  s.mediaId = ids.stillMedia;
  s.name = QStringLiteral("photo");
  // Times on the sequence are in frames: the still covers 0 to 90, and the video clip starts at
  // 100, leaving a gap of 10 frames.
  s.start = 0;
  s.duration = 90;
  Clip t;
  t.id = ids.title = newId();
  t.kind = ClipKind::Text;
  t.name = QStringLiteral("Title");
  t.start = 0;
  t.duration = 90;
  const QString link = newId();
  Clip v;
  v.id = ids.video = newId();
  v.mediaId = ids.videoMedia;
  v.name = QStringLiteral("clip");
  v.linkId = link;
  v.start = 100;
  v.duration = 90;
  // Copied after the video clip is complete, so media, name, start, duration and link id are all
  // shared. Only the id must differ, and the common link id is what pairs the two.
  Clip a = v;
  a.id = ids.audio = newId();
  // The lists take copies, so clips must be finished before they go into tracks, and tracks before
  // they go into the project.
  v1.clips = {s, v};
  v2.clips = {t};
  a1.clips = {a};
  project.sequence.videoTracks = {v1, v2};
  project.sequence.audioTracks = {a1};
  document->replaceProject(project, QString());
}

Fixture::~Fixture() = default;

// An unknown id fails the test with that id in the message, then yields an empty clip. The
// fallback is static so that the returned reference stays valid.
const Clip& Fixture::clip(const QString& id) const {
  const Clip* c = document->sequence().findClip(id);
  EXPECT_NE(c, nullptr) << id.toStdString();
  static const Clip none;
  return c ? *c : none;
}

QString Fixture::lastStep() const { return document->history().undoText(); }

int Fixture::steps() const { return document->history().index(); }

// Works on the sequence that edit passes in, not on the one clip() reads. A missing clip makes the
// change report false, and the outcome of edit is handed back to the caller.
bool Fixture::outsideEdit(const QString& clipId, const std::function<void(Clip&)>& change) {
  return document->edit(QStringLiteral("AI: change"), [&](Sequence& sequence) {
    Clip* c = sequence.findClip(clipId);
    if (!c) return false;
    change(*c);
    return true;
  });
}

void Fixture::seek(qint64 frame) { playback->seek(frame); }

// The responder is registered by address, so answers set on it later are seen too. There is one
// slot: a second object alive at the same time would replace the first.
InspectorPrompts::InspectorPrompts() { setInspectorPromptResponder(&responder); }

// Removes the pointer before the responder it refers to is destroyed.
InspectorPrompts::~InspectorPrompts() { setInspectorPromptResponder(nullptr); }

// The order matters, as each stage starts from the state the one before left. An ASSERT that fails
// here leaves only this function; the calling test carries on.
void checkRefreshRule(Fixture& f, const QString& clipId, const RefreshRule& rule) {
  SCOPED_TRACE(rule.label.toStdString());
  const QString before = rule.shown();
  const int steps = f.steps();
  rule.change();
  // Must hold before going on: with no step or two, the undo below would not take back exactly
  // this change.
  ASSERT_EQ(f.steps(), steps + 1);
  EXPECT_EQ(f.lastStep(), rule.label);
  const QString after = rule.shown();
  // A change that is not visible would make the undo and redo checks pass without proving
  // anything, so a rule must pick a value that reads differently.
  EXPECT_NE(after, before);
  f.doc().undo();
  EXPECT_EQ(rule.shown(), before) << "after undo";
  f.doc().redo();
  EXPECT_EQ(rule.shown(), after) << "after redo";
  // When this closure is set it takes the place of the clip edit, and neither the clip id nor
  // rule.outside is used.
  if (rule.outsideSequence) {
    ASSERT_TRUE(f.doc().edit(QStringLiteral("AI: change"), [&](Sequence& s) {
      rule.outsideSequence(s);
      return true;
    }));
  } else {
    ASSERT_TRUE(f.outsideEdit(clipId, rule.outside));
  }
  EXPECT_EQ(rule.shown(), rule.outsideShown) << "after an outside edit";
  // An empty std::function tests false, and calling it would throw, so rules without a repeat skip
  // this part.
  if (rule.repeat) {
    // Counted anew, because the outside edit has added to the history since the first count.
    const int now = f.steps();
    rule.repeat();
    EXPECT_EQ(f.steps(), now) << "setting the shown value again";
  }
}

}  // namespace kd::test
