// The clip page's Audio tab: level, fades, voice and noise, speed of a lone audio clip, audio effects.
// Everything here edits the audio clip (audioClipId_), never the picture clip.

#include <QComboBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "audio/voice_effects.h"
#include "model/document/project_document.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"

namespace kd {
namespace {

// Builds the Audio tab for one clip and keeps its voice, noise and ducking controls in step with
// the document. The page is laid out section by section, and the voice and noise part ends with a
// refresh that reads the clip again. Handlers capture the clip's id instead of a pointer, look the
// clip up inside document_->edit and return whether they changed it. Settings rows for noise
// reduction, the voice mix and the ducking amount are added while building, if the feature is on
// at that moment, so showing or dropping them later takes a new build of the page.
const EffectInstance* firstOfType(const std::vector<EffectInstance>& list, const QString& type) {
  for (const EffectInstance& e : list)
    if (e.type == type) return &e;
  return nullptr;
}

// Wraps makeParamSpec for this page and adds the decimals and the tip. Minimum, maximum and step
// are in the stored unit, and scale turns a stored value into the shown one: volume 0 to 4 with
// scale 100 reads as 0 to 400 %. Gain and the fades pass an empty paramId, while volume and pan
// pass a real one.
ParamRow::Spec audioSpec(const QString& clipId, const QString& label, const QString& paramId, const QString& unit,
                         double minimum, double maximum, double step, double scale, int decimals,
                         std::function<double(const Clip&)> get, std::function<void(Clip&, double)> set,
                         const QString& tip) {
  ParamRow::Spec spec = makeParamSpec(clipId, label, paramId, unit, std::move(get), minimum, maximum, step, scale,
                                      std::move(set));
  spec.decimals = decimals;
  spec.toolTip = tip;
  return spec;
}

}  // namespace

void ClipInspector::buildAudioPage(QWidget* page) {
  const QString id = audioClipId_;
  const FrameRate rate = document_->sequence().frameRate;
  // The cast comes before the division, so 30000/1001 gives about 29.97 and not the whole number
  // 29. A denominator of zero or less falls back to 30 frames per second.
  const double fps = rate.den > 0 ? static_cast<double>(rate.num) / rate.den : 30.0;

  auto* level = new Section(QStringLiteral("Level"), page, true);
  page->layout()->addWidget(level);
  addParamRow(level->body(),
              audioSpec(id, QStringLiteral("Volume"), param::AudioVolume, QStringLiteral("%"), 0, 4, 0.01, 100, 0,
                        [](const Clip& c) { return c.volume; }, [](Clip& c, double v) { c.volume = v; },
                        tr("How loud this clip plays. 100 % leaves it as recorded; keyframes make it rise and fall. "
                           "The finished mix is held below the point where it would distort.")));
  addParamRow(level->body(),
              audioSpec(id, QStringLiteral("Pan"), param::AudioPan, QString(), -1, 1, 0.01, 100, 0,
                        [](const Clip& c) { return c.audio.pan; }, [](Clip& c, double v) { c.audio.pan = v; },
                        tr("Where the sound sits between the speakers: -100 left only, 0 in the middle, +100 right "
                           "only.")));
  // Gain is stored in dB and shown as it is, so its scale is 1, unlike volume and pan, which are
  // stored as factors and shown times 100.
  addParamRow(level->body(),
              audioSpec(id, QStringLiteral("Gain"), QString(), QStringLiteral("dB"), -60, 24, 0.5, 1, 1,
                        [](const Clip& c) { return c.audio.gainDb; }, [](Clip& c, double v) { c.audio.gainDb = v; },
                        tr("A fixed correction for a recording that came out too quiet or too loud. Volume works on "
                           "top of it and can change over time.")));

  auto* fades = new Section(QStringLiteral("Fades"), page, true);
  page->layout()->addWidget(fades);
  // Fades are stored in frames but shown in seconds, so the ten second limit is turned into frames
  // here. At 25 fps it is 250 frames, and the row's scale of 1/25 shows that as 10.00 s.
  const double maxFrames = std::round(10 * fps);
  // Makes the setter for either fade from a pointer to the field, so both follow the same limits.
  // The field is captured by value because the returned function outlives this call.
  auto fadeSetter = [](qint64 ClipAudio::*field) {
    return [field](Clip& c, double v) {
      const qint64 frames = static_cast<qint64>(std::llround(v));
      // A fade can't be negative or longer than the clip. In a clip of 48 frames, a value of 75 is
      // stored as 48. Each fade is limited on its own, without regard to the other.
      c.audio.*field = frames < 0 ? 0 : std::min(frames, c.duration);
    };
  };
  addParamRow(fades->body(),
              audioSpec(id, QStringLiteral("Fade in"), QString(), QStringLiteral("s"), 0, maxFrames, 1, 1 / fps, 2,
                        [](const Clip& c) { return static_cast<double>(c.audio.fadeIn); }, fadeSetter(&ClipAudio::fadeIn),
                        tr("The sound rises from silence over this time")));
  addParamRow(fades->body(),
              audioSpec(id, QStringLiteral("Fade out"), QString(), QStringLiteral("s"), 0, maxFrames, 1, 1 / fps, 2,
                        [](const Clip& c) { return static_cast<double>(c.audio.fadeOut); },
                        fadeSetter(&ClipAudio::fadeOut), tr("The sound falls to silence over this time")));

  buildVoiceNoiseSection(page);
  // An empty clipId_ means that there is no picture clip beside the sound, so the speed controls
  // appear here for the audio clip itself.
  if (clipId_.isEmpty()) addSpeedSections(page, id);

  auto* effects = new Section(QStringLiteral("Audio Effects"), page, true);
  page->layout()->addWidget(effects);
  // The true marks this editor as working on the clip's audio effects. It is also kept in
  // effectEditors_, so the inspector can reach it after the page is built.
  auto* editor = new EffectStackEditor(document_, playback_, id, true, effects->body());
  effects->body()->layout()->addWidget(editor);
  effectEditors_.push_back(editor);
}

void ClipInspector::buildVoiceNoiseSection(QWidget* page) {
  const QString id = audioClipId_;
  const Clip* clip = document_->sequence().findClip(id);
  // If the id no longer leads to a clip, the whole section is left out, and the three controls it
  // would create are not made by this call.
  if (!clip) return;
  auto* section = new Section(QStringLiteral("Voice & Noise"), page, true);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  // The clip is passed by reference just for reading its present state while the rows are built.
  // Handlers that run later must not keep this reference, as edits can change the clip list, so
  // each add method copies the id.
  addNoiseRows(body, *clip);
  addVoiceChangerRows(body, *clip);
  addDuckingRows(body, *clip);
  body->layout()->addWidget(ik::makeMutedLabel(
      tr("Tip: switch on \"Duck others\" for a voice-over and the music automatically makes room for it."), body));
  refreshAudioControls();
}

// Noise reduction: a switch that adds or removes the effect, and its settings while it is on.
void ClipInspector::addNoiseRows(QWidget* body, const Clip& clip) {
  const QString id = clip.id;
  denoiseSwitch_ = new ToggleSwitch(body);
  denoiseSwitch_->setObjectName(QStringLiteral("denoiseSwitch"));
  denoiseSwitch_->setAccessibleName(tr("Noise reduction"));
  denoiseSwitch_->setToolTip(tr("Removes steady background noise such as hiss, hum, wind or room tone"));
  const EffectInstance* denoise = firstOfType(clip.audioEffects, QStringLiteral("audio.denoise"));
  // Set before the signal is connected, so showing the present state does not count as a switch by
  // the user and makes no edit.
  denoiseSwitch_->setChecked(denoise != nullptr);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Remove noise"), {denoiseSwitch_}, body));
  connect(denoiseSwitch_, &QAbstractButton::toggled, this, [this, id](bool on) {
    if (on) {
      const auto defaults = defaultEffectValues(effectCatalogue(), QStringLiteral("audio.denoise"));
      (void)document_->edit(tr("Add Noise Reduction"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        // addEffect returns the id of the new effect, and an empty id means that none was added.
        // The edit then reports no change, as it does when the clip is gone.
        return c && !c->addEffect(QStringLiteral("audio.denoise"), defaults, true).isEmpty();
      });
    } else {
      (void)document_->edit(tr("Remove Noise Reduction"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        if (!c) return false;
        // The ids are gathered first because removing an effect changes the list that the loop
        // walks through. All copies are taken, since one left behind would still make the switch
        // read as on.
        QStringList ids;
        for (const EffectInstance& e : c->audioEffects)
          if (e.type == QLatin1String("audio.denoise")) ids << e.id;
        bool removed = false;
        // removeEffect stands on the left of the || so that it runs for every id. The other way
        // round, the first success would skip the remaining removals.
        for (const QString& effectId : ids) removed = c->removeEffect(effectId) || removed;
        return removed;
      });
    }
  });
  if (denoise) {
    if (const EffectDefinition* definition = findEffect(effectCatalogue(), QStringLiteral("audio.denoise"))) {
      for (const EffectParameter& p : definition->parameters) addParamRow(body, makeEffectParamSpec(id, *denoise, p));
    }
  }
}

// The voice changer's presets, and its mix while one is chosen.
void ClipInspector::addVoiceChangerRows(QWidget* body, const Clip& clip) {
  const QString id = clip.id;
  voiceChooser_ = new QComboBox(body);
  voiceChooser_->setObjectName(QStringLiteral("voiceChanger"));
  voiceChooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  voiceChooser_->setToolTip(tr("Changes how the voice sounds: chipmunk, monster, robot, radio, phone call..."));
  // Each entry carries its preset number as data, and Off carries -1. Off takes the first place,
  // so the list position is one more than the preset: preset 0 sits at position 1. Code here must
  // therefore use the data and not the position.
  voiceChooser_->addItem(tr("Off"), -1);
  const QStringList presets = voicePresets();
  for (int i = 0; i < presets.size(); ++i) voiceChooser_->addItem(presets[i], i);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Voice changer"), {voiceChooser_}, body));
  // activated fires when the user picks an entry, not when code calls setCurrentIndex, so
  // refreshing the chooser does not write back to the clip.
  connect(voiceChooser_, &QComboBox::activated, this, [this, id](int index) {
    const int preset = voiceChooser_->itemData(index).toInt();
    if (preset < 0) {
      (void)document_->edit(tr("Remove Voice Changer"), [&](Sequence& sequence) {
        Clip* c = sequence.findClip(id);
        if (!c) return false;
        const EffectInstance* voice = firstOfType(c->audioEffects, QStringLiteral("audio.voice"));
        return voice && c->removeEffect(voice->id);
      });
      return;
    }
    (void)document_->edit(tr("Voice: %1").arg(voiceChooser_->itemText(index)), [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      if (!c) return false;
      // A voice effect that is already there is changed in place, which keeps its id and its mix.
      // Picking another preset therefore does not stack a second voice effect or reset the mix.
      for (EffectInstance& e : c->audioEffects) {
        if (e.type != QLatin1String("audio.voice")) continue;
        e.params[QStringLiteral("voice")] = preset;
        return true;
      }
      auto defaults = defaultEffectValues(effectCatalogue(), QStringLiteral("audio.voice"));
      // The chosen preset replaces the catalogue's default before the effect is added, so adding
      // and choosing are one edit.
      defaults[QStringLiteral("voice")] = preset;
      return !c->addEffect(QStringLiteral("audio.voice"), defaults, true).isEmpty();
    });
  });
  if (const EffectInstance* voice = firstOfType(clip.audioEffects, QStringLiteral("audio.voice"))) {
    if (const EffectDefinition* definition = findEffect(effectCatalogue(), QStringLiteral("audio.voice"))) {
      // The chooser above already stands for the voice parameter, so of this effect's parameters
      // just the mix gets a row.
      for (const EffectParameter& p : definition->parameters)
        if (p.id == QLatin1String("mix")) addParamRow(body, makeEffectParamSpec(id, *voice, p));
    }
  }
}

// Ducking: other sound gets quieter while this clip plays, by a chosen amount.
void ClipInspector::addDuckingRows(QWidget* body, const Clip& clip) {
  const QString id = clip.id;
  duckSwitch_ = new ToggleSwitch(body);
  duckSwitch_->setObjectName(QStringLiteral("duckSwitch"));
  duckSwitch_->setAccessibleName(tr("Lower other audio"));
  duckSwitch_->setToolTip(tr("For voice-overs: music and other sound get quieter while this clip plays"));
  // There is no separate on flag: a negative duckDb means on, and 0 means off. The refresh and the
  // amount row rely on the same rule.
  duckSwitch_->setChecked(clip.audio.duckDb < 0);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Duck others"), {duckSwitch_}, body));
  connect(duckSwitch_, &QAbstractButton::toggled, this, [this, id](bool on) {
    (void)document_->edit(on ? tr("Turn On Ducking") : tr("Turn Off Ducking"), [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      if (!c) return false;
      // Turning ducking off overwrites the amount, so it is not remembered. A clip set to -20 dB
      // comes back at -14 dB after off and on.
      c->audio.duckDb = on ? -14.0 : 0.0;
      return true;
    });
  });
  if (clip.audio.duckDb < 0) {
    addParamRow(body, audioSpec(id, QStringLiteral("Lower by"), QString(), QStringLiteral("dB"), -40, -1, 0.5, 1, 0,
                                [](const Clip& c) { return c.audio.duckDb; },
                                [](Clip& c, double v) { c.audio.duckDb = std::min(v, -1.0); },
                                tr("How much quieter the other audio gets while this clip plays")));
  }
}

// Sets the three controls from the clip as it is now, without making edits. It does not add or
// remove settings rows. With no chooser or no clip it leaves everything as it is.
void ClipInspector::refreshAudioControls() {
  if (!voiceChooser_) return;
  const Clip* clip = document_->sequence().findClip(audioClipId_);
  if (!clip) return;
  const EffectInstance* voice = firstOfType(clip->audioEffects, QStringLiteral("audio.voice"));
  int preset = -1;
  if (voice) {
    const auto it = voice->params.find(QStringLiteral("voice"));
    // -1 stands for no voice effect and matches the data of the Off entry. An effect without a
    // stored voice value counts as preset 0, the first one in the list.
    preset = it == voice->params.end() ? 0 : choiceIndex(it->second);
  }
  {
    const QSignalBlocker block(voiceChooser_);
    // findData turns the preset number back into a list position. For a number that no entry
    // carries it returns -1, which leaves the chooser with nothing selected.
    voiceChooser_->setCurrentIndex(voiceChooser_->findData(preset));
  }
  if (denoiseSwitch_) {
    // setChecked emits toggled when the state changes, and the handler would then add or remove
    // the effect again. Blocking the signals for this scope lets the switch follow the document
    // without a new edit.
    const QSignalBlocker block(denoiseSwitch_);
    denoiseSwitch_->setChecked(firstOfType(clip->audioEffects, QStringLiteral("audio.denoise")) != nullptr);
  }
  if (duckSwitch_) {
    const QSignalBlocker block(duckSwitch_);
    duckSwitch_->setChecked(clip->audio.duckDb < 0);
  }
}

}  // namespace kd
