/*
 * Builds the list of tools an AI program is offered and finds a tool in it by name. Constant
 * tables describe the arguments, kTools ties them to names and descriptions, and buildCatalogue
 * turns each row into a ToolSpec with a schema from toolInputSchema. This happens once, at the
 * first use of toolCatalogue, and the list stays unchanged afterwards. No tool is carried out
 * here, so names and arguments must match what the code that runs the tools reads.
 */
#include "ai/tool_catalogue.h"

#include <iterator>

#include "ai/tool_schema.h"

namespace kd::ai {
namespace {

// The argument tables, one per tool that takes arguments, in catalogue order. The texts are
// part of the contract with AI models: they are written for a model to read and are never
// translated.

constexpr const char* kClipId = "The clip's id.";

// A row gives the argument's name, its JSON type, the text for the model and whether it is
// required. The two times select by overlap, not by containment: with 10 and 20, a clip from 8 to
// 12 is listed, while one from 20 to 25 is not.
const ToolParam kListClips[] = {
    {"track", "string", "A track's name, for example V1 or A2. Without it: all tracks.", false},
    {"from_seconds", "number", "Only clips that end after this time on the timeline.", false},
    {"to_seconds", "number", "Only clips that start before this time on the timeline.", false},
};

// The guide text for connected programs sends the model to the category Looks by name, so that
// name has to stay valid here.
const ToolParam kListEffects[] = {
    {"category", "string", "Only this category, for example Color, Looks, Stylize, Glitch, Light, Distort.",
     false},
    {"search", "string", "Only effects whose name or description holds this word.", false},
    {"audio", "boolean", "true: the audio effects instead of the video effects.", false},
};

// words changes the detail, not the range: sentences keep the answer short, while a cut at a
// single word needs that word's own times.
const ToolParam kGetTranscript[] = {
    {"from_seconds", "number", "Only what is said after this time on the timeline.", false},
    {"to_seconds", "number", "Only what is said before this time on the timeline.", false},
    {"words", "boolean", "true: every word with its own times instead of sentences.", false},
};

// The limits and the default of width stand only in the text for the model. No value in the row
// carries them, so the schema tables alone do not hold a caller to 160 to 1280.
const ToolParam kGetFrame[] = {
    {"seconds", "number", "The time on the timeline.", true},
    {"width", "integer", "The picture's width in pixels, 160 to 1280. Without it: 640.", false},
};

// Gives no element type, unlike the array of keep_only; the example in the text shows the model
// that plain numbers are meant.
const ToolParam kGetFrames[] = {
    {"seconds", "array", "The times on the timeline, up to 12 of them, for example [1.5, 3.2, 7].", true},
};

// With nothing required, a bare call covers the whole timeline. The tool is meant for narrowing
// down: 12 pictures over 60 s lie about 5 s apart, and 12 more between two neighbours lie about
// half a second apart.
const ToolParam kLookThrough[] = {
    {"from_seconds", "number", "Where the stretch begins. Without it: the start of the timeline.", false},
    {"to_seconds", "number", "Where it ends. Without it: the end of the timeline.", false},
    {"pictures", "integer", "How many pictures, 2 to 12. Without it: 12.", false},
};

// The three words for what are also explained in the tool's description in kTools, so both places
// have to change together. One sensitivity scale serves all three searches.
const ToolParam kFindInClip[] = {
    {"clip", "string", kClipId, true},
    {"what", "string", "loud_sounds, silences or scene_changes.", true},
    {"sensitivity", "number",
     "0 to 1. Higher finds more (quieter sounds, shorter silences, softer cuts). Without it: 0.5.", false},
};

// The defaults work together: 30 s made of moments between 2 and 7 s long takes at least five of
// them (4 x 7 is only 28) and at most fifteen.
const ToolParam kFindHighlights[] = {
    {"seconds", "number", "How long the moments shall be together. Without it: 30.", false},
    {"shortest_seconds", "number", "One moment is at least this long. Without it: 2.", false},
    {"longest_seconds", "number", "One moment is at most this long. Without it: 7.", false},
};

// The search word is also held against the group, so it does the work of a separate category
// argument.
const ToolParam kListSounds[] = {
    {"search", "string", "Only sounds whose name, group or description holds this word, for example whoosh.",
     false},
};

// The id can be left out for a question that follows straight on export_video. Once a second
// export has been started, asking about the first one needs its id.
const ToolParam kExportStatus[] = {
    {"export", "string", "The export's id, as export_video gave it. Without it: the last one started.",
     false},
};

// The text says where an id comes from, because the model has to fetch one with list_clips before
// this call can work.
const ToolParam kGetClip[] = {
    {"clip", "string", "The clip's id, as list_clips gives it.", true},
};

// Both ends are required, so a removal cannot run on to the end of the timeline by omission.
// Cutting 10 to 12 brings what began at 15 to 13; with close_gap false it stays at 15.
const ToolParam kCutOut[] = {
    {"from_seconds", "number", "Where the part to remove begins.", true},
    {"to_seconds", "number", "Where it ends.", true},
    {"close_gap", "boolean", "false: leave a gap instead of moving up what follows. Without it: true.",
     false},
};

// Leaving out clip widens the call: every clip that crosses the time is split, on whatever track
// it lies.
const ToolParam kSplitClip[] = {
    {"seconds", "number", "Where on the timeline to split.", true},
    {"clip", "string", "Only this clip. Without it: all clips at that time.", false},
};

// Both edges are times on the timeline, not amounts to take off: for a clip from 10 to 20, a
// new_end of 18 removes its last 2 s. Each is optional so that one edge can move alone; a flag per
// argument cannot say that at least one is needed.
const ToolParam kTrimClip[] = {
    {"clip", "string", kClipId, true},
    {"new_start", "number", "The time on the timeline where the clip shall begin.", false},
    {"new_end", "number", "The time on the timeline where the clip shall end.", false},
};

// The two targets are independent: a time alone keeps the track, and a track alone keeps the time.
const ToolParam kMoveClip[] = {
    {"clip", "string", kClipId, true},
    {"to_seconds", "number", "Where the clip shall begin. Without it: it stays at its time.", false},
    {"track", "string",
     "The track to move it to, for example V2. Video clips go to video tracks, sound to audio tracks.",
     false},
};

// close_gap has the same default as in cut_out, so the model can rely on one habit for both ways
// of removing.
const ToolParam kDeleteClip[] = {
    {"clip", "string", kClipId, true},
    {"close_gap", "boolean", "false: leave its place empty. Without it: true.", false},
};

// settings is an open object because its keys differ from effect to effect. The valid names and
// units come from list_effects, and what is left out keeps its default.
const ToolParam kAddEffect[] = {
    {"clip", "string", kClipId, true},
    {"effect", "string", "The effect's name, for example Vignette.", true},
    {"settings", "object",
     "Settings by their names with values in the units list_effects shows, for example {\"Amount\": 60}.",
     false},
};

// The same arguments as for adding, but settings is required here, since without it there would be
// nothing to change.
const ToolParam kSetEffect[] = {
    {"clip", "string", kClipId, true},
    {"effect", "string", "The effect's name.", true},
    {"settings", "object", "The settings to change, by their names.", true},
};

// The effect is addressed by its name, as in set_effect, so the model needs no further id besides
// the clip's.
const ToolParam kRemoveEffect[] = {
    {"clip", "string", kClipId, true},
    {"effect", "string", "The effect's name.", true},
};

// The one table with a fifth value: it tells the schema that the array holds objects. Keeping 5 to
// 8 and 20 to 24 leaves a timeline of 7 s on which the second part begins at 3, which is why the
// model needs new times afterwards.
const ToolParam kKeepOnly[] = {
    {"parts", "array", "The stretches to keep, each {\"from_seconds\": .., \"to_seconds\": ..}.", true,
     "object"},
};

// A transition belongs to two clips, so it is found by the time of the cut and not by a clip id.
// Without a track one call can lay several, where cuts on different video tracks fall on the same
// time.
const ToolParam kAddTransition[] = {
    {"at_seconds", "number", "The time of the cut.", true},
    {"transition", "string", "The transition's name, as list_transitions gives it.", true},
    {"duration_seconds", "number", "How long it lasts. Without it: 0.5.", false},
    {"track", "string", "Only on this track, for example V1. Without it: every video track with a cut there.",
     false},
};

// Uses the same time and track as add_transition, so the values that laid a transition also find
// it again.
const ToolParam kRemoveTransition[] = {
    {"at_seconds", "number", "The time of the cut.", true},
    {"track", "string", "Only on this track. Without it: every video track with a cut there.", false},
};

// The clip's length changes inversely to speed: 4 s of film last 8 s at 0.5 and 2 s at 2. reverse
// is separate, so a clip can run backwards at its present speed.
const ToolParam kSetSpeed[] = {
    {"clip", "string", kClipId, true},
    {"speed", "number", "0.1 to 16; 1 is as filmed, 0.5 half speed, 2 double.", false},
    {"reverse", "boolean", "true: plays backwards.", false},
};

// at_seconds is a time on the timeline, not an offset into the clip: for a clip that begins at 10,
// its third second is asked for as 13. What follows moves later by the time held.
const ToolParam kFreezeFrame[] = {
    {"clip", "string", kClipId, true},
    {"at_seconds", "number", "The moment on the timeline, inside the clip.", true},
    {"hold_seconds", "number", "How long it is held. Without it: 2.", false},
};

// percent is measured against the recording, so the limit of 200 means twice the recorded level.
// The three values are optional, which lets a fade be set without touching the volume.
const ToolParam kSetVolume[] = {
    {"clip", "string", kClipId, true},
    {"percent", "number", "0 is silent, 100 as recorded, up to 200.", false},
    {"fade_in_seconds", "number", "The sound rises over this long at the clip's start.", false},
    {"fade_out_seconds", "number", "The sound falls over this long at the clip's end.", false},
};

// Takes a library name, not a path. A file from the disk has to go through import_file first,
// which takes the path.
const ToolParam kAddMedia[] = {
    {"name", "string", "The file's name, as list_media gives it.", true},
    {"at_seconds", "number", "Where it begins. Without it: after everything else on the timeline.", false},
};

// Positions count from the middle with y growing downwards: x 100 and y -50 mean 100 pixels to the
// right and 50 up. What is left out stays, so one value can change without reading the others
// first.
const ToolParam kSetPicture[] = {
    {"clip", "string", kClipId, true},
    {"x", "number", "Pixels to the right of the middle (negative: left).", false},
    {"y", "number", "Pixels below the middle (negative: above).", false},
    {"scale_percent", "number", "100 is as it is, 50 half the size.", false},
    {"rotation", "number", "Degrees clockwise.", false},
    {"opacity_percent", "number", "100 is solid, 0 invisible.", false},
    {"flip", "boolean", "true: mirrored left to right.", false},
};

// "The names above" are those in the tool's description in kTools, which comes before the
// arguments in a ToolSpec. Moving that list elsewhere would leave this text pointing at nothing.
const ToolParam kAnimateClip[] = {
    {"clip", "string", kClipId, true},
    {"animation", "string", "One of the names above.", true},
    {"seconds", "number", "How long the coming in or going out takes. Without it: 0.5.", false},
};

// The time is required, unlike in add_media, because a sound of this kind is placed to match a
// moment in the picture.
const ToolParam kAddSound[] = {
    {"sound", "string", "The sound's name, as list_sounds gives it.", true},
    {"at_seconds", "number", "When it begins.", true},
};

// The doubled backslashes are C++ escapes; the text itself holds single ones, and JSON doubles
// them again when it is written out.
const ToolParam kImportFile[] = {
    {"path", "string", "The file's full path, for example C:\\Videos\\clip.mp4.", true},
};

// Both are optional, so a bare call is valid. file_name excludes a folder because exports go to
// the user's folder for exported videos, and a name already in use there gets a number.
const ToolParam kExportVideo[] = {
    {"made_for", "string",
     "What it is for, as list_export_targets names it, for example youtube. Without it: as the project was "
     "exported last, or as its timeline is.",
     false},
    {"file_name", "string", "The file's name without folder and ending. Without it: the project's name.",
     false},
};

// Both times are required here, while add_sticker can do without an end. The default of position
// depends on style: plain text goes to the middle, a styled title to where its style puts it.
const ToolParam kAddTitle[] = {
    {"text", "string", "The words.", true},
    {"from_seconds", "number", "When it appears.", true},
    {"to_seconds", "number", "When it goes.", true},
    {"position", "string", "top, middle or bottom. Without it: middle, or where the style puts it.", false},
    {"style", "string", "A title style, as list_title_styles names it. Without it: plain white.", false},
};

// As with the sounds, a group's name works as the search word, which keeps a long list short.
const ToolParam kListTitleStyles[] = {
    {"search", "string", "Only styles whose name, group or description holds this word.", false},
};

// aspect is width to height, so 9:16 is upright: 1080 pixels wide means 1920 high. It is a string
// because a ratio written this way is not a JSON number.
const ToolParam kReframe[] = {
    {"aspect", "string", "9:16, 1:1, 4:5 or 16:9.", true},
    {"follow", "string",
     "slow, normal or fast: how quickly the frame follows the action. Without it: normal.", false},
};

// One tool works in both directions: without on it removes the background, and with false it
// restores it.
const ToolParam kRemoveBackground[] = {
    {"clip", "string", kClipId, true},
    {"on", "boolean", "false brings the background back. Without it: true.", false},
};

// With the defaults a pause of 1 s shrinks to 0.25 s and the film gets 0.75 s shorter, while a
// pause of 0.5 s stays as it is because it does not exceed 0.6.
const ToolParam kShortenPauses[] = {
    {"longer_than_seconds", "number", "Pauses longer than this are shortened. Without it: 0.6.", false},
    {"keep_seconds", "number", "How much of each pause stays. Without it: 0.25.", false},
};

// file does two things at once: it limits the work to one file, and it has that file written down
// again even when a transcript exists.
const ToolParam kTranscribe[] = {
    {"file", "string", "Only this file of the library (its name), also when it is written down already.",
     false},
    {"language", "string", "de, en, fr ... Without it: recognised by itself.", false},
};

// The defaults of look and layout depend on the project, on an empty subtitle track and on a
// vertical picture, so the same bare call can give different captions. The looks are explained in
// the tool's description; a new one has to be added in both places.
const ToolParam kAddCaptions[] = {
    {"look", "string",
     "classic, karaoke, box, pop, reveal, bounce or single. Without it: classic, or the look of an empty "
     "subtitle track that is there.",
     false},
    {"layout", "string",
     "short (one to three words at a time, for vertical videos) or standard (up to two lines). Without it: "
     "short for a vertical video.",
     false},
    {"from_seconds", "number", "Only words from this time on.", false},
    {"to_seconds", "number", "Only words until this time.", false},
};

// The category matches a group alone, while search looks in names and descriptions, so the two
// narrow the list in different ways.
const ToolParam kListStickers[] = {
    {"category", "string", "Only this group.", false},
    {"search", "string", "Only stickers whose name or description holds this word, for example arrow.",
     false},
};

// Without to_seconds a sticker that comes at 6 goes at 10. text matters for stickers that show
// words, and list_stickers says which ones do.
const ToolParam kAddSticker[] = {
    {"sticker", "string", "The sticker, as list_stickers names it.", true},
    {"from_seconds", "number", "When it comes.", true},
    {"to_seconds", "number", "When it goes. Without it: 4 s later.", false},
    {"text", "string", "Its words, for a sticker that shows words.", false},
    {"color", "string", "Its colour as #rrggbb.", false},
};

// at_seconds and values are read in pairs and so need the same length: [0, 4] with [100, 115]
// means 100 at 0 s and 115 at 4 s. Neither is marked required, because a call with clear has no
// use for them.
const ToolParam kSetKeyframes[] = {
    {"clip", "string", kClipId, true},
    {"setting", "string",
     "x, y (pixels from the middle), scale_percent, rotation (degrees), opacity_percent, or volume_percent "
     "for a sound clip.",
     true},
    {"at_seconds", "array", "Times on the timeline, inside the clip.", false},
    {"values", "array", "The value at each of those times, in the same order.", false},
    {"smooth", "boolean", "Gentle starts and stops between the values. Without it: true.", false},
    {"clear", "boolean", "Takes the setting's keyframes away.", false},
};

// Without a file the music on the timeline is examined. cut_to_beats and pulse_on_beats need the
// result, so this tool comes before them.
const ToolParam kDetectBeats[] = {
    {"file", "string", "Only this file of the library (its name).", false},
};

// At 120 beats a minute a beat lasts 0.5 s, so every_beats 4 puts the cuts 2 s apart. bars takes
// the place of that count and follows the first beat of each bar.
const ToolParam kCutToBeats[] = {
    {"track", "string", "The video track whose clips are cut. Without it: V1.", false},
    {"every_beats", "integer", "A cut every 1, 2 or 4 beats. Without it: 1.", false},
    {"bars", "boolean", "A cut on the first beat of every bar instead.", false},
};

// The amount is growth, not final size: 8 means the picture reaches 108 percent of its size on the
// beat and then settles back.
const ToolParam kPulseOnBeats[] = {
    {"clip", "string", kClipId, true},
    {"amount_percent", "number", "How much bigger on each beat. Without it: 8.", false},
    {"bars", "boolean", "Only on the first beat of every bar.", false},
};

// The two arguments are looked up differently: the placeholder by its id from list_clips, the file
// by its name from list_media.
const ToolParam kFillPlaceholder[] = {
    {"placeholder", "string", "The placeholder's id.", true},
    {"file", "string", "The file's name in the library.", true},
};

// Holds pointers, not copies, so whatever a row refers to has to live as long as the table. The
// literals and argument tables in this namespace do, as they have static storage.
struct ToolRow {
  const char* name;
  const char* description;
  // Null for a tool without arguments, in which case paramCount is 0.
  const ToolParam* params;
  std::size_t paramCount;
};

// Taking the array by reference lets the compiler deduce N, so the count cannot drift from the
// table: kGetFrame gives 2, and a row added to it gives 3 without a change here. A plain pointer
// parameter would lose the length.
template <std::size_t N>
constexpr ToolRow tool(const char* name, const char* description, const ToolParam (&params)[N]) {
  return {name, description, params, N};
}

// A separate overload because C++ has no array of length zero that could be handed to the template
// above.
constexpr ToolRow tool(const char* name, const char* description) {
  return {name, description, nullptr, 0};
}

// The catalogue order is part of the contract: AI programs see the tools in this order.
const ToolRow kTools[] = {
    tool("get_project",
         "The project open in Kadrelino: its name, picture size, frame rate and length, every track with "
         "what is on it, the markers, and whether a transcript exists. Start here."),
    tool("list_clips",
         "The clips on the timeline in order: id, track, kind (media, title, sticker, effect clip, "
         "compound), name, start and end in seconds, the part of the source file a media clip shows, speed, "
         "effects. Give a track or a time range to see only that part.",
         kListClips),
    tool("list_media",
         "The files in the project's library: name, kind (video, audio, image), length, picture size, frame "
         "rate, how often each is used on the timeline, and whether it has a transcript or detected beats."),
    tool("list_effects",
         "Kadrelino's effects (also those of installed plugins): name, category, what it does, and its "
         "settings with their range and default. Give a category or a search word to keep the answer short.",
         kListEffects),
    tool("get_transcript",
         "What is said, placed on the timeline: sentences with the seconds where they start and end. It "
         "exists once the recording was transcribed in Kadrelino (Transcript tab). Words that were cut out "
         "are not listed. Use it to find a place by what is said.",
         kGetTranscript),
    tool("get_frame",
         "The picture of the timeline at a time, as Kadrelino's viewer shows it (all tracks, effects, "
         "titles, subtitles). Look at it to check an edit, a title's place or a colour.",
         kGetFrame),
    tool("get_frames",
         "Several pictures of the timeline in one image, each with its time written on it: a quick way to "
         "check many places at once, for example every place you are about to cut at, or one picture a "
         "second across a clip.",
         kGetFrames),
    tool("look_through",
         "Pictures spread evenly over a stretch of the timeline, in one image, each with its time: how you "
         "watch a clip. To find a moment by what is seen, look through the whole stretch, pick the two "
         "pictures it happens between, and look through just that part again, until the pictures are a few "
         "frames apart.",
         kLookThrough),
    tool("find_in_clip",
         "Listens to or watches a clip's file and finds places in it, with their times on the timeline. "
         "loud_sounds: sudden loud sounds such as a shot, a clap, a hit or a slammed door, each with how "
         "loud it is and how far it stands out (you cannot hear: this is how you find a sound). silences: "
         "stretches without sound. scene_changes: where the picture cuts to another shot. Check what it "
         "finds with get_frames before you cut there.",
         kFindInClip),
    tool("find_highlights",
         "Measures all the video on the timeline and names its best moments: where it gets louder than "
         "usual, where a sudden sound falls and where the picture moves most. This is how you find what is "
         "worth keeping in long footage without looking at every second. Takes a while on long footage. Look "
         "at what it names before you trust it.",
         kFindHighlights),
    tool("list_transitions", "The transitions Kadrelino has, with what each does."),
    tool("list_sounds",
         "The sounds Kadrelino brings along (whooshes, hits, risers, crowds, weather, game and cartoon "
         "sounds), with what each is and how long it lasts.",
         kListSounds),
    tool("list_export_targets",
         "What a video can be exported for (YouTube, TikTok, Instagram and so on), with the size and format "
         "each means."),
    tool("export_status",
         "How far an export is: waiting, running with percent and seconds left, done, or failed with the "
         "reason.",
         kExportStatus),
    tool("get_clip",
         "One clip in full: where it is, its effects with their settings as they are now, a title's text, a "
         "sound clip's volume, how a picture is moved or scaled.",
         kGetClip),
    tool("cut_out",
         "Removes a part of the timeline, on all tracks: from one time to another. What follows moves up to "
         "close the gap, so picture, sound, titles and subtitles stay together. Use it to take out a "
         "mistake, a pause or a boring stretch.",
         kCutOut),
    tool("split_clip",
         "Cuts clips in two at a time, without removing anything. With a clip id: that clip (and its linked "
         "sound or picture). Without: every clip that crosses that time.",
         kSplitClip),
    tool("trim_clip",
         "Makes a clip begin later or earlier, or end earlier or later, by moving one of its edges. A media "
         "clip can only grow as far as its file has material. The place it gives up stays empty.",
         kTrimClip),
    tool("move_clip",
         "Moves a clip (with its linked sound or picture) to another time, and to another track if one is "
         "named. Clips that lie there make room; nothing is overwritten.",
         kMoveClip),
    tool("delete_clip",
         "Deletes a clip (with its linked sound or picture). What follows it moves up, unless the clip "
         "stood alone, such as a title above the film.",
         kDeleteClip),
    tool("add_effect",
         "Puts an effect on a clip. Name the effect as list_effects does. Settings you do not give keep "
         "their defaults. Video clips take video effects, sound clips audio effects.",
         kAddEffect),
    tool("set_effect", "Changes settings of an effect a clip already has (get_clip shows them).", kSetEffect),
    tool("remove_effect", "Takes an effect off a clip.", kRemoveEffect),
    tool("keep_only",
         "Keeps the stretches of the timeline you name and removes everything else, on all tracks, and "
         "closes the gaps: the way to turn long footage into a montage in one step. The answer says where "
         "each part is afterwards.",
         kKeepOnly),
    tool("add_transition",
         "Lays a transition over a cut, where one clip ends and the next begins on the same track. A cut "
         "that already has one gets this one instead. It is as long as you say, or as long as the two clips "
         "allow.",
         kAddTransition),
    tool("remove_transition", "Takes the transition off a cut.", kRemoveTransition),
    tool("set_speed",
         "Slow motion, fast motion or backwards for a clip and its sound. The clip keeps showing the same "
         "part of its file, so it gets longer or shorter and what follows moves with it. For slow motion on "
         "one moment only, split the clip before and after the moment first.",
         kSetSpeed),
    tool("freeze_frame", "Holds the picture of one moment still for a while; what follows moves later.",
         kFreezeFrame),
    tool("set_volume",
         "How loud a clip's sound is, and whether it fades in and out. Name the sound clip, or the video "
         "clip whose sound is meant. Use it to put music under the film (about 20 to 40 percent under "
         "speech) and to let it end softly.",
         kSetVolume),
    tool("add_media",
         "Puts a file of the library on the timeline. Video and pictures go on V1, where clips that lie "
         "there make room. Music and sounds go on a free audio track under the film and push nothing. Files "
         "that are not in the library yet are added by the user.",
         kAddMedia),
    tool("set_picture",
         "Where a clip's picture sits: moved, scaled, turned, see-through or mirrored. What you do not give "
         "stays. For a picture in a corner over another, put the clip on a track above and scale it down.",
         kSetPicture),
    tool("animate_clip",
         "Lets a clip, title or sticker come in or go out (fade_in, fade_out, slide_in, slide_out, "
         "scale_in, scale_out, pop_in), or moves the picture slowly through the whole clip (zoom_in, "
         "zoom_out, pan_left, pan_right, ken_burns). A slow zoom_in gives a still shot life.",
         kAnimateClip),
    tool("add_sound",
         "Puts one of Kadrelino's own sounds on a free audio track: a whoosh on a fast cut or a transition, "
         "a hit on an impact, a riser before a highlight. A few well placed sounds do more than many.",
         kAddSound),
    tool("import_file",
         "Adds a video, sound or picture file from this computer to the library, when the user names a file "
         "with its full path. It does not go on the timeline by itself: add_media does that.",
         kImportFile),
    tool("save_project", "Saves the project where it was saved before. Only when the user asks for it."),
    tool("export_video",
         "Starts exporting the timeline as a video file in the background, into the user's folder for "
         "exported videos. Only when the user asks for it. A file that is there is never written over: the "
         "new one gets a number. The answer names the file.",
         kExportVideo),
    tool("add_title",
         "Shows text over the picture for a while, on a free track above the film; it cuts nothing. Plain, "
         "or in one of Kadrelino's title styles (with its font, colours and how it comes in): "
         "list_title_styles names them.",
         kAddTitle),
    tool("list_title_styles",
         "Kadrelino's title styles (lower thirds, big headlines, neon, typewriter and more), each with what "
         "it looks like.",
         kListTitleStyles),
    tool("reframe",
         "Turns the whole video into another format, for example 9:16 for Shorts, TikTok and Reels: the "
         "picture gets the new shape and each clip's frame follows where the action is. Looks at every clip "
         "first, which takes a while.",
         kReframe),
    tool("remove_background",
         "Keeps the people in a video clip or picture and removes what is behind them, worked out on this "
         "computer while the user goes on. Put another clip on the track below to show behind them.",
         kRemoveBackground),
    tool("shorten_pauses",
         "Cuts every pause in what is said down to a short one and closes the gaps (needs a transcript). "
         "Makes talking tighter without losing a word.",
         kShortenPauses),
    tool("remove_filler_words",
         "Cuts filler words such as um, uh, äh, ähm out of what is said and closes the gaps (needs a "
         "transcript)."),
    tool("transcribe",
         "Writes down what is said in the files on the timeline, word by word, on this computer (nothing is "
         "uploaded). Takes a while with long recordings. Needed before get_transcript, add_captions, "
         "shorten_pauses and remove_filler_words. Files written down already are left as they are.",
         kTranscribe),
    tool("add_captions",
         "Shows what is said as captions, timed word by word, on a subtitle track (needs a transcript). "
         "Looks: classic (white with an outline), karaoke (the spoken word turns yellow), box (a coloured "
         "box jumps from word to word), pop (big bold words, the spoken one pops), reveal (words appear as "
         "spoken), bounce (words spring in), single (only the spoken word, big).",
         kAddCaptions),
    tool("list_stickers",
         "Kadrelino's stickers: arrows, speech bubbles, emoji, subscribe buttons, camera frames and more, "
         "each with what it is and whether it shows words.",
         kListStickers),
    tool("add_sticker",
         "Puts a sticker over the picture for a while, on a free track above the film. It cuts nothing.",
         kAddSticker),
    tool("set_keyframes",
         "Makes one setting of a clip change over time: for each time the value it has then, and smooth "
         "changes in between. For a slow zoom, give scale_percent 100 at the clip's start and 115 at its "
         "end. With clear, the setting no longer changes.",
         kSetKeyframes),
    tool("detect_beats",
         "Finds the beats of the music on the timeline (or of a file named), so that cuts and pulses can "
         "follow them. Takes a few seconds.",
         kDetectBeats),
    tool("cut_to_beats",
         "Makes the clips of a video track change on the beat of the music: each clip is lengthened or "
         "shortened so that the next one begins on a beat (needs detected beats).",
         kCutToBeats),
    tool("pulse_on_beats",
         "Makes a clip's picture grow a little on each beat of the music and settle back (needs detected "
         "beats).",
         kPulseOnBeats),
    tool("fill_placeholder",
         "Puts a file of the library into a template's placeholder: it takes the placeholder's place, "
         "length, look and animation. Placeholders show in list_clips as kind placeholder.",
         kFillPlaceholder),
    tool("undo_last_change",
         "Takes back the last change to the project, as Ctrl+Z in Kadrelino does. Call it again to go "
         "further back."),
};

// Goes through kTools from top to bottom, which carries its order over into the finished
// catalogue. The conversion to QString and the schemas are made here, once, and not at each
// request.
std::vector<ToolSpec> buildCatalogue() {
  std::vector<ToolSpec> catalogue;
  catalogue.reserve(std::size(kTools));
  for (const ToolRow& row : kTools) {
    // fromUtf8 matters because descriptions hold letters beyond ASCII, such as the filler words of
    // remove_filler_words. For a tool without arguments toolInputSchema receives null and 0, so it
    // has to accept that pair.
    catalogue.push_back({QString::fromUtf8(row.name), QString::fromUtf8(row.description),
                         toolInputSchema(row.params, row.paramCount)});
  }
  return catalogue;
}

}  // namespace

// The reference stays valid until the program ends, and the list does not change after it is
// built, so callers can keep references to its entries and read them from several threads.
const std::vector<ToolSpec>& toolCatalogue() {
  // A function-local static is built exactly once even when several threads ask first.
  static const std::vector<ToolSpec> catalogue = buildCatalogue();
  return catalogue;
}

// Compares the whole name with case, so Get_Clip does not find get_clip. An unknown or empty name
// gives null, which callers must test for; the AI connection uses that to skip its approval and
// background rules for such names. The pointer leads into the shared catalogue and must not be
// deleted.
const ToolSpec* findTool(const QString& name) {
  for (const ToolSpec& spec : toolCatalogue()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace kd::ai
