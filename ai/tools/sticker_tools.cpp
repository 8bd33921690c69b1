// add_sticker and fill_placeholder: an element of the catalogue over the picture on a free track
// above the film, and a library file put into a template placeholder.

#include <QColor>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/new_clips.h"
#include "model/ops/template_placeholders.h"
#include "model/project.h"
#include "render/titles/element_catalogue.h"

namespace kd::ai {

namespace {

// Finds a sticker by id or name, ignoring case; the first match in catalogue order wins. Hidden
// elements are passed over in both searches, so they are answered like names that do not exist.
// Returns null when nothing fits.
const ElementDefinition* findSticker(const QString& text) {
  if (text.isEmpty()) return nullptr;
  for (const ElementDefinition& element : elementCatalogue()) {
    if (element.hidden) continue;
    if (element.id.compare(text, Qt::CaseInsensitive) == 0 || element.name.compare(text, Qt::CaseInsensitive) == 0) {
      return &element;
    }
  }
  // Elements registered beside the catalogue are found by their exact id.
  const ElementDefinition* registered = findElement(text);
  return registered && !registered->hidden ? registered : nullptr;
}

}  // namespace

// Adds the sticker to the sequence it is given and returns the new clip's id, or an empty one with
// the reason in error. It makes no undo step of its own, so it has to be called from within an
// edit.
QString placeSticker(Sequence& sequence, const ElementDefinition& element, qint64 start, qint64 end,
                     const QString& text, const QString& color, QString* error) {
  // Without words from the caller the sticker shows its own default text, translated for the user.
  const QString words = text.isEmpty() ? translate(element.defaultText) : text;
  // At least one frame long, for the case that both times fall on the same frame.
  const QString id = ops::addStickerClip(sequence, 1, start, std::max<qint64>(1, end - start), element.id, element.name,
                                         words, error);
  // Leaves early for two reasons: the clip could not be added, or no colour was asked for and the
  // sticker keeps the one it has.
  if (id.isEmpty() || color.isEmpty()) return id;
  if (Clip* clip = sequence.findClip(id)) clip->element.color = color;
  return id;
}

// Checks all arguments before the edit starts, so a refused call leaves no trace on the timeline.
ToolResult addSticker(const QJsonObject& arguments, const ToolContext& context) {
  const QString name = textArg(arguments, "sticker");
  const ElementDefinition* element = findSticker(name);
  if (!element) {
    return ToolResult::error(name.isEmpty() ? QStringLiteral("sticker is missing: a name from list_stickers.")
                                            : QStringLiteral("There is no sticker \"%1\". list_stickers names them; a "
                                                             "search word narrows the list.")
                                                  .arg(name));
  }
  bool valid = true;
  const double fromSeconds = numberArg(arguments, "from_seconds", &valid, -1);
  // The end defaults to 4 seconds after the start, so from_seconds has to be read first. If that
  // is missing too, it is -1 and the next check refuses the call.
  const double toSeconds = numberArg(arguments, "to_seconds", &valid, fromSeconds + 4);
  if (!valid || !(fromSeconds >= 0) || !(toSeconds > fromSeconds)) {
    return ToolResult::error(QStringLiteral("from_seconds is when the sticker comes, to_seconds (after it) when it goes."));
  }
  const QString colorText = textArg(arguments, "color");
  QString color;
  if (!colorText.isEmpty()) {
    const QColor parsed(colorText);
    if (!QColor::isValidColor(colorText)) {
      return ToolResult::error(QStringLiteral("color is a colour as #rrggbb, for example #ff3b30."));
    }
    // Only "#rrggbb" is stored, so a see-through colour would come out solid (and "transparent" black).
    if (parsed.alpha() != 255) {
      return ToolResult::error(
          QStringLiteral("%1 is see-through; a sticker's colour is solid, as #rrggbb, for example #ff3b30.").arg(colorText));
    }
    // Brings every accepted spelling into one form: "red" is stored as "#ff0000".
    color = parsed.name(QColor::HexRgb);
  }
  const QJsonValue textValue = arguments.value(QStringLiteral("text"));
  const QString text = textValue.isString() ? textValue.toString() : QString();
  if (text.size() > kMaxToolTextCharacters) {
    return ToolResult::error(QStringLiteral("text is at most %1 characters; this one has %2.")
                                 .arg(kMaxToolTextCharacters)
                                 .arg(text.size()));
  }
  // Refused instead of dropped: the model would otherwise believe its words can be seen on a
  // sticker that shows none.
  if (!text.isEmpty() && element->defaultText.isEmpty()) {
    return ToolResult::error(
        QStringLiteral("The sticker %1 shows no words. Stickers that do say so in list_stickers.").arg(element->name));
  }
  const FrameRate rate = context.project->sequence.frameRate;
  const qint64 start = secondsToFrames(fromSeconds, rate);
  const qint64 end = secondsToFrames(toSeconds, rate);
  QString placeError;
  QString shortId;
  const bool changed = context.applyEdit(undoName(tr("Add Sticker")), [&](Sequence& sequence) {
    placeError.clear();
    const QString id = placeSticker(sequence, *element, start, end, text, color, &placeError);
    if (id.isEmpty()) return false;
    // Worked out on the edited sequence, because the snapshot does not have the new clip.
    shortId = shortClipId(sequence, id);
    return true;
  });
  if (!changed) {
    return ToolResult::error(placeError.isEmpty() ? QStringLiteral("The sticker could not be placed.") : placeError);
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("clip"), shortId},
      {QStringLiteral("done"),
       QStringLiteral("Put the sticker %1 on the timeline. Move or size it with set_picture.").arg(element->name)}});
}

// Both the placeholder and the file are settled on the snapshot first. The edit then works with
// the clip's id and a copy of the media item.
ToolResult fillPlaceholder(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  ToolResult error;
  // findClipArg is given the placeholder argument under the key "clip", so placeholders are looked
  // up in the same way as clips in the other tools.
  const Clip* clip = findClipArg(project.sequence, QJsonObject{{QStringLiteral("clip"), arguments.value(QStringLiteral("placeholder"))}},
                                 nullptr, &error);
  if (!clip) return error;
  if (clip->kind != ClipKind::Element || clip->element.id != QLatin1String("slot")) {
    return ToolResult::error(
        QStringLiteral("That clip is no placeholder. list_clips shows placeholders as kind \"placeholder\"."));
  }
  const QString file = textArg(arguments, "file");
  const MediaItem* item = nullptr;
  for (const MediaItem& candidate : project.media) {
    // A name matches in any case, an id only exactly. The first item that fits either way is
    // taken, so of two files with the same name the earlier one in the library wins.
    if (candidate.name.compare(file, Qt::CaseInsensitive) == 0 || candidate.id == file) {
      item = &candidate;
      break;
    }
  }
  // The test for an empty name keeps a missing argument from matching a library item that has no
  // name.
  if (!item || file.isEmpty()) {
    return ToolResult::error(
        QStringLiteral("There is no file \"%1\" in the library. list_media names them; import_file adds one.").arg(file));
  }
  if (item->info.type == MediaType::Audio) {
    return ToolResult::error(QStringLiteral("A placeholder takes a video or a picture, not a sound."));
  }
  const QString placeholderId = clip->id;
  // Copied, so the edit and the answer after it do not depend on the pointer into the project's
  // library.
  const MediaItem media = *item;
  QString fillError;
  QString shortId;
  const bool changed = context.applyEdit(undoName(tr("Fill Placeholder")), [&](Sequence& sequence) {
    fillError.clear();
    const QString id = fillTemplatePlaceholder(sequence, placeholderId, media, &fillError);
    // An empty id cancels the edit; the reason, if one was given, goes into the answer.
    if (id.isEmpty()) return false;
    shortId = shortClipId(sequence, id);
    return true;
  });
  if (!changed) {
    return ToolResult::error(fillError.isEmpty() ? QStringLiteral("The placeholder could not be filled.") : fillError);
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("clip"), shortId},
      {QStringLiteral("done"), QStringLiteral("%1 now fills the placeholder, in its place and look.").arg(media.name)}});
}

}  // namespace kd::ai
