#include "ai/agent/step_summary.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <functional>

#include "app/core/translation.h"

namespace kd::ai {
namespace {

// What one summary rule reads: the call's arguments and the tool's parsed answer.
struct StepInput {
  const QJsonObject& arguments;
  const QJsonObject& answer;

  QString text(const char* key) const { return arguments.value(QLatin1String(key)).toString(); }
  double number(const char* key) const { return jsonNumber(arguments, key); }
  bool has(const char* key) const { return arguments.contains(QLatin1String(key)); }
  bool flag(const char* key) const { return arguments.value(QLatin1String(key)).toBool(); }
  int count(const char* key) const { return int(arguments.value(QLatin1String(key)).toArray().size()); }
  int answerCount(const char* key) const { return int(answer.value(QLatin1String(key)).toArray().size()); }
  bool answerHas(const char* key) const {
    const QJsonValue value = answer.value(QLatin1String(key));
    return value.isDouble() && std::isfinite(value.toDouble());
  }
  // The answer's number under key, else the argument's under fallback (nullptr: no moment).
  double answerOr(const char* key, const char* fallback) const {
    if (answerHas(key)) return jsonNumber(answer, key);
    return fallback ? number(fallback) : -1;
  }
};

QString general(double value) { return QString::asprintf("%g", std::isfinite(value) ? value : 0.0); }

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

using Rule = std::function<StepSummary(const StepInput&)>;

StepSummary fixed(const char* sentence) { return {kd::tr(sentence), -1, false}; }

StepSummary at(const QString& text, double seconds) { return {text, seconds, false}; }

StepSummary fixedWith(const QString& sentence, int count) { return {sentence.arg(count), -1, false}; }

const QHash<QString, Rule>& rules() {
  static const QHash<QString, Rule> table = [] {
    QHash<QString, Rule> r;
    auto simple = [&r](const char* tool, const char* sentence) {
      r.insert(QLatin1String(tool), [sentence](const StepInput&) { return fixed(sentence); });
    };
    simple("get_project", "Looked at the project");
    simple("list_clips", "Read the clips on the timeline");
    simple("list_media", "Read the library");
    simple("list_effects", "Looked up effects");
    simple("get_transcript", "Read what is said");
    simple("get_clip", "Looked at a clip's settings");
    simple("list_transitions", "Looked up transitions");
    simple("set_volume", "Set how loud a clip is");
    simple("set_picture", "Changed where a picture sits");
    simple("animate_clip", "Animated a clip");
    simple("list_sounds", "Looked up sounds");
    simple("list_export_targets", "Looked up what a video can be exported for");
    simple("save_project", "Saved the project");
    simple("export_status", "Looked how far the export is");
    simple("delete_clip", "Deleted a clip");
    simple("shorten_pauses", "Shortened the pauses");
    simple("remove_filler_words", "Cut out filler words");
    simple("undo_last_change", "Took back its last change");
    simple("transcribe", "Wrote down what is said");
    simple("add_captions", "Added captions");
    simple("list_stickers", "Looked up stickers");
    simple("detect_beats", "Found the beats of the music");
    simple("cut_to_beats", "Cut the clips to the beat");
    simple("pulse_on_beats", "Made a clip pulse on the beat");
    simple("list_title_styles", "Looked up title styles");

    r.insert("get_frame", [](const StepInput& in) {
      return at(kd::tr("Looked at the picture at %1").arg(formatStepTime(in.number("seconds"))), in.number("seconds"));
    });
    r.insert("get_frames", [](const StepInput& in) {
      const QJsonArray seconds = in.arguments.value(QLatin1String("seconds")).toArray();
      const QString text = seconds.size() == 1 ? kd::tr("Looked at one picture")
                                               : kd::tr("Looked at %1 pictures").arg(seconds.size());
      const QJsonValue first = seconds.first();
      return at(text, seconds.isEmpty() ? -1 : (first.isDouble() && std::isfinite(first.toDouble()) ? first.toDouble() : 0));
    });
    r.insert("look_through", [](const StepInput& in) {
      if (!in.has("from_seconds") && !in.has("to_seconds"))
        return at(kd::tr("Looked through the whole video"), in.number("from_seconds"));
      const QString to = in.has("to_seconds") ? formatStepTime(in.number("to_seconds")) : kd::tr("the end");
      return at(kd::tr("Looked through %1 to %2").arg(formatStepTime(in.number("from_seconds")), to),
                in.number("from_seconds"));
    });
    r.insert("find_in_clip", [](const StepInput& in) {
      const QString what = in.text("what");
      const int found = in.answerCount("found");
      if (what == QLatin1String("loud_sounds")) return fixedWith(kd::tr("Listened for sudden loud sounds: %1 found"), found);
      if (what == QLatin1String("silences")) return fixedWith(kd::tr("Listened for silences: %1 found"), found);
      return fixedWith(kd::tr("Watched for scene changes: %1 found"), found);
    });
    r.insert("find_highlights", [](const StepInput& in) {
      return fixedWith(kd::tr("Measured the video for its best moments: %1 found"), in.answerCount("found"));
    });
    r.insert("keep_only", [](const StepInput& in) {
      const int parts = in.count("parts");
      return StepSummary{parts == 1 ? kd::tr("Kept one part and removed the rest")
                                    : kd::tr("Kept %1 parts and removed the rest").arg(parts),
                         -1, false};
    });
    r.insert("add_transition", [](const StepInput& in) {
      const double moment = in.answerOr("cut", "at_seconds");
      return at(kd::tr("Laid the transition %1 over the cut at %2").arg(in.text("transition"), formatStepTime(moment)),
                moment);
    });
    r.insert("remove_transition", [](const StepInput& in) {
      return at(kd::tr("Took the transition off the cut at %1").arg(formatStepTime(in.number("at_seconds"))),
                in.number("at_seconds"));
    });
    r.insert("set_speed", [](const StepInput& in) {
      const QString text = in.flag("reverse") ? kd::tr("Made a clip play backwards")
                                              : kd::tr("Set a clip's speed to %1x").arg(general(in.number("speed")));
      return at(text, in.answerOr("start", nullptr));
    });
    r.insert("freeze_frame", [](const StepInput& in) {
      return at(kd::tr("Held the picture at %1").arg(formatStepTime(in.number("at_seconds"))), in.number("at_seconds"));
    });
    r.insert("add_media", [](const StepInput& in) {
      return at(kd::tr("Put %1 on the timeline").arg(in.text("name")), in.answerOr("start", nullptr));
    });
    r.insert("add_sound", [](const StepInput& in) {
      return at(kd::tr("Put the sound %1 at %2").arg(in.text("sound"), formatStepTime(in.number("at_seconds"))),
                in.number("at_seconds"));
    });
    r.insert("import_file", [](const StepInput& in) {
      return StepSummary{kd::tr("Added %1 to the library").arg(fileName(in.text("path"))), -1, false};
    });
    r.insert("export_video", [](const StepInput& in) {
      return StepSummary{
          kd::tr("Started the export to %1").arg(fileName(in.answer.value(QLatin1String("file")).toString())), -1,
          false};
    });
    r.insert("cut_out", [](const StepInput& in) {
      const double from = in.number("from_seconds");
      const double length = std::round((in.number("to_seconds") - from) * 1000.0) / 1000.0;
      return at(kd::tr("Cut out %1 s at %2").arg(general(length), formatStepTime(from)), from);
    });
    r.insert("split_clip", [](const StepInput& in) {
      return at(kd::tr("Cut at %1").arg(formatStepTime(in.number("seconds"))), in.number("seconds"));
    });
    r.insert("trim_clip", [](const StepInput& in) {
      if (in.has("new_start"))
        return at(kd::tr("Made a clip begin at %1").arg(formatStepTime(in.number("new_start"))), in.number("new_start"));
      return at(kd::tr("Made a clip end at %1").arg(formatStepTime(in.number("new_end"))), in.number("new_end"));
    });
    r.insert("move_clip", [](const StepInput& in) {
      const double moment = in.answerOr("start", "to_seconds");
      return at(kd::tr("Moved a clip to %1").arg(formatStepTime(moment)), moment);
    });
    r.insert("add_effect", [](const StepInput& in) {
      return StepSummary{kd::tr("Added the effect %1").arg(in.text("effect")), -1, false};
    });
    r.insert("set_effect", [](const StepInput& in) {
      return StepSummary{kd::tr("Changed the effect %1").arg(in.text("effect")), -1, false};
    });
    r.insert("remove_effect", [](const StepInput& in) {
      return StepSummary{kd::tr("Removed the effect %1").arg(in.text("effect")), -1, false};
    });
    r.insert("add_title", [](const StepInput& in) {
      return at(kd::tr("Added the title \"%1\" at %2").arg(in.text("text"), formatStepTime(in.number("from_seconds"))),
                in.number("from_seconds"));
    });
    r.insert("add_sticker", [](const StepInput& in) {
      return at(kd::tr("Put the sticker %1 at %2").arg(in.text("sticker"), formatStepTime(in.number("from_seconds"))),
                in.number("from_seconds"));
    });
    r.insert("set_keyframes", [](const StepInput& in) {
      return StepSummary{in.flag("clear") ? kd::tr("Took the keyframes off a clip") : kd::tr("Set keyframes on a clip"),
                         -1, false};
    });
    r.insert("reframe", [](const StepInput& in) {
      return StepSummary{kd::tr("Turned the video into %1").arg(in.text("aspect")), -1, false};
    });
    r.insert("remove_background", [](const StepInput& in) {
      const QJsonValue on = in.arguments.value(QLatin1String("on"));
      const bool remove = !on.isBool() || on.toBool();
      return StepSummary{remove ? kd::tr("Removed the background of a clip") : kd::tr("Brought a clip's background back"),
                         -1, false};
    });
    r.insert("fill_placeholder", [](const StepInput& in) {
      return StepSummary{kd::tr("Put %1 into a placeholder").arg(in.text("file")), -1, false};
    });
    return r;
  }();
  return table;
}

}  // namespace

StepSummary stepSummary(const QString& tool, const QJsonObject& arguments, const ToolResult& answer) {
  const QJsonObject parsed = QJsonDocument::fromJson(answer.text.toUtf8()).object();
  const StepInput input{arguments, parsed};
  const auto rule = rules().constFind(tool);
  StepSummary summary = rule == rules().constEnd() ? StepSummary{tool, -1, false} : (*rule)(input);
  if (answer.isError) {
    summary.text = kd::tr("Not done: %1").arg(summary.text);
    summary.seconds = -1;
    summary.warning = true;
  }
  return summary;
}

QString formatStepTime(double seconds) {
  const double tenths = std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 10.0) : 0.0;
  const qint64 whole = qint64(std::min(tenths, 1e15));
  const qint64 minutes = whole / 600;
  const qint64 rest = whole % 600;
  return QStringLiteral("%1:%2.%3").arg(minutes).arg(rest / 10, 2, 10, QLatin1Char('0')).arg(rest % 10);
}

double jsonNumber(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) return 0;
  const double number = value.toDouble();
  return std::isfinite(number) ? number : 0;
}

}  // namespace kd::ai
