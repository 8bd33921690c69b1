"""From a recording to a finished short on the built editor, driven from outside like a person, on a
private desktop with a sound server (desktop_session.py):
  - the Transcript panel's Transcribe runs speech recognition on the clip (the real whisper engine on a
    random-weight stand-in model), the words get times, and a word selected and deleted is cut from
    picture and sound;
  - Remove Background (the real ONNX code on stand-in models that see red as the person) runs, and an
    export to ProRes 4444 with a transparent background has an alpha channel that is clear around the
    person and opaque on it;
  - Make a Short turns the project into a 9:16 short whose export is 1080x1920 H.264 with AAC;
  - Record Screen records the X screen for ten seconds with the microphone (a source fed by the null
    sink's monitor, into which a tone is played); the file holds picture and the tone, and lands in the
    project; then a voice-over take recorded at the playhead lands on an audio track.
The stand-in model files are installed with their digests through KADRELINO_TEST_MODELS. Media is made
here by the ffmpeg tool and espeak-ng. Screenshots of each step go to the artefact folder.
KD_EDITOR, KD_FIXTURE_PROJECT, KD_SPEECH_MODEL, KD_OBJECT_MODELS and KD_ARTEFACTS come from CMake."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import desktop, tone_strength  # noqa: E402

EDITOR = os.environ.get("KD_EDITOR", "")
FIXTURE = os.environ.get("KD_FIXTURE_PROJECT", "")
SPEECH_MODEL = os.environ.get("KD_SPEECH_MODEL", "")
OBJECT_MODELS = os.environ.get("KD_OBJECT_MODELS", "")
ARTEFACTS = os.path.join(os.environ.get("KD_ARTEFACTS", os.getcwd()), "recording_to_short")

CLIP_SECONDS = 4
FPS = 30
# Points of the default layout in the 1600 x 960 window, relative to its top left corner.
V1_CLIP = (300, 633)
TRANSCRIPT_TAB = (112, 57)
TRANSCRIBE_BUTTON = (58, 146)
TRANSCRIPT_TITLE = (15, 76, 95, 16)  # the Transcript panel's title: the followed clip's name
TRANSCRIPT_HINT = (150, 76, 200, 16)  # where "Select a clip with speech..." runs on, past a clip's name
FIRST_WORD = (48, 238)
VIEWER = (800, 250)
# Points inside dialogs, relative to the dialog's top left corner.
EXPORT_PRORES = (678, 247)
EXPORT_TRANSPARENT = (464, 500)
EXPORT_YOUTUBE_SHORTS = (624, 88)  # the "Made for" chip
RECORD_MICROPHONE = (93, 110)
RECORD_START = (79, 316)
VOICE_RECORD = (47, 200)
VOICE_FRAME = 15  # the playhead's frame for the voice-over

OBJECT_FILES = ["dfine-s-coco.onnx", "prompt_encoder_mask_decoder.onnx", "prompt_encoder_mask_decoder.onnx_data",
                "sam2-vision_encoder.onnx", "sam2-mask_decoder.onnx", "sam2-memory_attention.onnx",
                "sam2-memory_encoder.onnx", "sam2-pointer_tpos.onnx", "sam2-constants.json"]


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, text=True, **kwargs)


def probe_streams(path):
    out = run("ffprobe", "-v", "error", "-show_entries",
              "stream=codec_type,codec_name,pix_fmt,width,height,duration:format=duration", "-of", "json", path)
    return json.loads(out.stdout)


def alpha_levels(path, seconds):
    """Shares of clear (alpha < 16) and opaque (alpha > 240) pixels of one frame's alpha plane."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", path, "-vf",
                          "alphaextract,format=gray,scale=96:54", "-frames:v", "1", "-f", "rawvideo", "-"],
                         check=True, capture_output=True).stdout
    if not raw:
        return 0.0, 0.0
    return sum(1 for v in raw if v < 16) / len(raw), sum(1 for v in raw if v > 240) / len(raw)


def red_share(path, seconds):
    """The share of clearly red pixels in one frame."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", path, "-vf", "scale=54:96",
                          "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    pixels = len(raw) // 3
    red = sum(1 for i in range(0, pixels * 3, 3) if raw[i] > 180 and raw[i + 1] < 80 and raw[i + 2] < 80)
    return red / max(1, pixels)


def make_media(root):
    """talk.mp4: a red upright block (the "person" the stand-in finder sees) on blue, with espeak-ng speech."""
    speech = os.path.join(root, "speech.wav")
    run("espeak-ng", "-w", speech, "Hello and welcome. Today we make a short video.")
    talk = os.path.join(root, "talk.mp4")
    run("ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
        f"color=c=0x203050:s=960x540:r={FPS}:d={CLIP_SECONDS}", "-i", speech, "-filter_complex",
        "[0]drawbox=x=60:y=30:w=300:h=480:color=red:t=fill[v];[1]aresample=48000,apad[a]", "-map", "[v]",
        "-map", "[a]", "-t", str(CLIP_SECONDS), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        "-c:a", "aac", talk)
    tone = os.path.join(root, "tone.wav")
    run("ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
        "-ac", "2", tone)
    return talk, tone


def install_models(root):
    """The stand-ins in folders of their own and the table with their digests. Background removal's
    person finder is the stand-in that sees a person where the picture is red."""
    models = os.path.join(root, "models")
    objects = os.path.join(models, "object")
    os.makedirs(objects)
    for name in OBJECT_FILES:
        source = os.path.join(OBJECT_MODELS, "object", name)
        if name == "dfine-s-coco.onnx":
            source = os.path.join(OBJECT_MODELS, "variants", "finder-probe.onnx")
        run("cp", "--sparse=always", source, os.path.join(objects, name))  # the padding stays a hole
    speech = os.path.join(root, "whisper")
    os.makedirs(speech)
    whisper = os.path.join(speech, "ggml-tiny.bin")
    shutil.copyfile(SPEECH_MODEL, whisper)

    def row(path, name):
        return {"file": name, "url": "http://127.0.0.1:9/" + name, "sha256": sha256(path),
                "size": os.path.getsize(path)}

    table = {"speech": [dict(row(whisper, "ggml-tiny.bin"), id="base", label="Stand-in")],
             "object": [row(os.path.join(objects, name), name) for name in OBJECT_FILES]}
    path = os.path.join(root, "models.json")
    with open(path, "w") as f:
        json.dump(table, f)
    return {"KADRELINO_TEST_MODELS": path, "KADRELINO_MODELS": models, "KADRELINO_WHISPER_MODELS": speech}


def clips(project_file, kind):
    with open(project_file) as f:
        project = json.load(f)
    return [c for t in project["sequence"][kind] for c in t.get("clips", [])], project


class RecordingToShort(unittest.TestCase):
    def setUp(self):
        for name, value in (("KD_EDITOR", EDITOR), ("KD_FIXTURE_PROJECT", FIXTURE), ("KD_SPEECH_MODEL", SPEECH_MODEL),
                            ("KD_OBJECT_MODELS", OBJECT_MODELS)):
            self.assertTrue(value and os.path.exists(value), f"{name} names no file: {value!r}")
        os.makedirs(ARTEFACTS, exist_ok=True)

    # --- helpers ------------------------------------------------------------------------------------
    def shot(self, name):
        return self.d.screenshot(os.path.join(ARTEFACTS, name + ".png"))

    def geometry(self, window):
        shell = self.d.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in shell.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y, repeat=1):
        self.d.xdotool("mousemove", int(x), int(y))
        self.d.xdotool("click", "--repeat", repeat, "1")
        time.sleep(0.4)

    def at(self, point):
        return self.wx + point[0], self.wy + point[1]

    def log_text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_for_log(self, pattern, seconds, after=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            match = re.search(pattern, self.log_text()[after:])
            if match:
                return match
            self.assertIsNone(self.editor.poll(), "the editor ended")
            time.sleep(0.5)
        self.shot("timed_out")
        self.fail(f"the log never showed {pattern!r}")

    def focus_window(self):
        """With no window manager the keyboard focus is not given back when a dialog closes: the
        window is focused and clicked, as a person clicks into it."""
        self.d.xdotool("windowfocus", "--sync", self.window, check=False)
        self.click(*self.at(VIEWER))

    def command(self, name):
        """Help > Find a Command (Ctrl+F): the name typed, Enter runs it."""
        self.focus_window()
        self.d.xdotool("key", "ctrl+f")
        time.sleep(0.8)
        self.d.xdotool("type", "--delay", "20", name)
        time.sleep(0.4)
        self.d.xdotool("key", "Return")
        time.sleep(1.0)

    def save(self):
        mark = len(self.log_text())
        self.focus_window()
        self.d.xdotool("key", "ctrl+s")
        self.wait_for_log(r"Saved ", 20, mark)

    # --- the run ------------------------------------------------------------------------------------
    def test_transcribe_cut_out_make_a_short_and_record_the_screen(self):
        started = time.monotonic()
        with desktop() as d:
            self.d = d
            # The microphone: a source fed by the null sink's monitor (a monitor itself is no input).
            run("pactl", "load-module", "module-remap-source", "master=nullsink.monitor", "source_name=virtmic",
                "source_properties=device.description=VirtualMic", env=d.env)
            run("pactl", "set-default-source", "virtmic", env=d.env)
            talk, tone = make_media(d.root)
            d.env.update(install_models(d.root))
            project = os.path.join(d.root, "home", "Talk")
            run(FIXTURE, project, talk, env=d.env)
            project_file = os.path.join(project, "project.json")
            settings = os.path.join(d.env["XDG_CONFIG_HOME"], "Kadrelino")
            os.makedirs(settings, exist_ok=True)
            with open(os.path.join(settings, "Kadrelino.conf"), "w") as f:
                f.write("[tutorial]\noffered=true\n")

            self.log_path = os.path.join(ARTEFACTS, "editor.log")
            log = open(self.log_path, "w")
            self.addCleanup(log.close)
            self.editor = subprocess.Popen([EDITOR, "--no-splash", project], env=d.env, stdout=log,
                                           stderr=subprocess.STDOUT, start_new_session=True)
            try:
                self.run_steps(project, project_file, tone)
            finally:
                if self.editor.poll() is None:
                    self.editor.terminate()
                    try:
                        self.editor.wait(15)
                    except subprocess.TimeoutExpired:
                        self.editor.kill()
                        self.editor.wait()
        print(f"recording to short: {time.monotonic() - started:.0f} s", file=sys.stderr)

    def run_steps(self, project, project_file, tone):
        d = self.d
        window = self.window = d.wait_for_window("Kadrelino", 90)
        time.sleep(4)  # clicks before the first frames and the bin's poster can be lost
        d.xdotool("windowactivate", "--sync", window, check=False)
        self.wx, self.wy, ww, wh = self.geometry(window)
        self.assertEqual((ww, wh), (1600, 960), "the default window size changed: update the points")
        self.shot("1_opened")

        # --- Transcript: Transcribe, the words get times, a word deleted is cut --------------------
        self.follow_talk_clip()
        mark = len(self.log_text())
        self.click(*self.at(TRANSCRIBE_BUTTON))
        time.sleep(0.5)
        self.shot("2_transcribing")
        self.wait_for_log(r"speech: ggml-tiny\.bin", 180, mark)
        time.sleep(1)
        self.shot("2_transcribed")
        self.save()
        _, saved = clips(project_file, "videoTracks")
        words = saved["media"][0].get("transcript", {}).get("words", [])
        self.assertTrue(words, "the transcription stored no words")
        for word in words:
            self.assertTrue(0 <= word[1] < word[2] <= CLIP_SECONDS * 1000, f"a word's times are off: {word}")
        first = words[0]
        # A double click selects the first word, Delete cuts it from picture and sound.
        mark = len(self.log_text())
        self.click(*self.at(FIRST_WORD), repeat=2)
        d.xdotool("key", "Delete")
        self.wait_for_log(r"edit: Cut Words", 20, mark)
        self.shot("2_word_cut")
        self.save()
        video, _ = clips(project_file, "videoTracks")
        audio, _ = clips(project_file, "audioTracks")
        cut_frames = round(first[2] * FPS / 1000) - round(first[1] * FPS / 1000)
        for kind, placed in (("picture", video), ("sound", audio)):
            self.assertEqual(sum(c["duration"] for c in placed), CLIP_SECONDS * FPS - cut_frames,
                             f"the word was not cut from the {kind}")
        # The cut was one undo step: Ctrl+Z brings the word back to picture and sound.
        self.focus_window()
        d.xdotool("key", "ctrl+z")
        time.sleep(1)
        self.save()
        video, _ = clips(project_file, "videoTracks")
        audio, _ = clips(project_file, "audioTracks")
        for kind, placed in (("picture", video), ("sound", audio)):
            self.assertEqual(sum(c["duration"] for c in placed), CLIP_SECONDS * FPS,
                             f"Ctrl+Z did not bring the word back to the {kind}")

        # --- Remove Background, then an export that keeps the transparency ------------------------
        self.click(*self.at(V1_CLIP))
        mark = len(self.log_text())
        self.command("Remove Background")
        self.wait_for_log(r"edit: Remove Background", 20, mark)
        time.sleep(3)
        self.shot("7_removing_background")
        self.wait_for_cutout(mark)
        self.shot("7_background_removed")
        movie = os.path.join(project, "exports", "Talk.mov")
        self.export_with(movie, lambda dialog: (self.click(dialog[0] + EXPORT_PRORES[0], dialog[1] + EXPORT_PRORES[1]),
                                                self.click(dialog[0] + EXPORT_TRANSPARENT[0],
                                                           dialog[1] + EXPORT_TRANSPARENT[1])))
        streams = probe_streams(movie)["streams"]
        picture = [s for s in streams if s["codec_type"] == "video"]
        self.assertEqual(len(picture), 1)
        self.assertIn("yuva", picture[0]["pix_fmt"], "the export has no alpha channel")
        clear, opaque = alpha_levels(movie, 1.0)
        # The red block covers 28 % of the frame: it stays, the blue around it is cleared.
        self.assertGreater(clear, 0.5, "the background was not made transparent")
        self.assertGreater(opaque, 0.15, "the person was made transparent too")

        # --- Make a Short: 9:16, exported as H.264 with AAC ------------------------------------------
        self.click(*self.at(V1_CLIP))
        mark = len(self.log_text())
        self.command("Make a Short")
        dialog = d.wait_for_window("Make a Short", 30)
        time.sleep(0.8)
        self.shot("9_make_a_short")
        d.xdotool("windowactivate", "--sync", dialog, check=False)
        d.xdotool("key", "Return")
        self.wait_for_log(r"edit: (Make a Short|Auto Reframe 9:16)", 120, mark)
        time.sleep(2)
        self.shot("9_short_made")
        # The stand-in model is unsure of every word, so Check Captions offers them: closed unchanged.
        unsure = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Check Captions"], env=d.env,
                                capture_output=True, text=True).stdout.split()
        if unsure:
            self.shot("9_check_captions")
            d.xdotool("windowfocus", "--sync", unsure[0], check=False)
            d.xdotool("key", "Escape")
            time.sleep(1)
        short = os.path.join(project, "exports", "Talk.mp4")
        # Make a Short opens the export for its target by itself; the chip is clicked again, as a
        # person makes sure of it, and Return still presses Export.
        self.export_with(short, lambda dialog: self.click(dialog[0] + EXPORT_YOUTUBE_SHORTS[0],
                                                          dialog[1] + EXPORT_YOUTUBE_SHORTS[1]),
                         open_dialog=False)
        streams = probe_streams(short)["streams"]
        picture = [s for s in streams if s["codec_type"] == "video"]
        sound = [s for s in streams if s["codec_type"] == "audio"]
        self.assertEqual([(s["codec_name"], s["width"], s["height"]) for s in picture], [("h264", 1080, 1920)])
        self.assertEqual([s["codec_name"] for s in sound], ["aac"])
        # The short has the word as a caption, and its crop follows the red "person" at the left of
        # the wide picture: a plain centre crop would hold almost no red.
        self.save()
        _, saved = clips(project_file, "videoTracks")
        captions = [item for track in saved["sequence"]["subtitleTracks"] for item in track.get("items", [])]
        self.assertTrue(captions, "the short has no captions")
        self.assertGreater(red_share(short, 1.0), 0.3, "the short's crop does not follow the person")

        # --- Record > Screen: ten seconds with the microphone --------------------------------------
        mark = len(self.log_text())
        self.command("Record Screen")
        dialog_window = d.wait_for_window("Record", 30)
        time.sleep(1)
        dx, dy, _, _ = self.geometry(dialog_window)
        self.click(dx + RECORD_MICROPHONE[0], dy + RECORD_MICROPHONE[1])
        self.shot("11_record_screen")
        player = subprocess.Popen(["paplay", "--device=nullsink", tone], env=d.env, start_new_session=True)
        try:
            self.click(dx + RECORD_START[0], dy + RECORD_START[1])  # the countdown runs 3 s first
            time.sleep(3 + 10)
            self.shot("11_recording")
            d.xdotool("key", "ctrl+alt+shift+r")
            # The file is closed, probed and imported off the window's thread: on a loaded machine
            # that takes longer than any fixed pause.
            self.wait_for_log(r"Imported 1 file", 90, mark)
        finally:
            player.terminate()
            player.wait()
        self.shot("11_recorded")
        d.xdotool("key", "Escape")
        time.sleep(1)
        self.save()
        with open(project_file) as f:
            saved = json.load(f)
        recordings = [m["path"] for m in saved["media"] if os.path.dirname(m["path"]).endswith("Recordings")]
        self.assertEqual(len(recordings), 1, "the recording is not in the project's bin")
        recording = recordings[0]
        info = probe_streams(recording)
        kinds = sorted(s["codec_type"] for s in info["streams"])
        self.assertEqual(kinds, ["audio", "video"], "the recording lacks picture or sound")
        # Ten seconds between the countdown's end and the stop key; a loaded machine answers the key
        # late, so the recording may run on by a few seconds, never short.
        duration = float(info["format"]["duration"])
        self.assertTrue(7.5 < duration < 17.0, f"the recording is {duration} s long")
        heard = os.path.join(self.d.root, "heard.wav")
        run("ffmpeg", "-y", "-loglevel", "error", "-i", recording, "-vn", "-ac", "1", "-ar", "48000", heard)
        strength, loud = tone_strength(heard, 440)
        self.assertGreater(loud, 5.0, "the recording's sound is silent")
        self.assertGreater(strength, 0.5, "the recording's sound is not the tone played into the microphone")

        # --- File > Record Voice-over: a take at the playhead lands on an audio track ---------------
        self.focus_window()
        d.xdotool("key", "Home")
        for _ in range(VOICE_FRAME):
            d.xdotool("key", "Right")
        time.sleep(0.5)
        self.command("Record Voice-over")
        voice_window = d.wait_for_window("^Record Voice-over", 30)
        time.sleep(1.5)  # the microphone's level is monitored first
        vx, vy, _, _ = self.geometry(voice_window)
        mark = len(self.log_text())
        player = subprocess.Popen(["paplay", "--device=nullsink", tone], env=d.env, start_new_session=True)
        try:
            self.click(vx + VOICE_RECORD[0], vy + VOICE_RECORD[1])  # a 3 s countdown, then the take
            time.sleep(3 + 3)
            self.shot("11_voice_over")
            self.click(vx + VOICE_RECORD[0], vy + VOICE_RECORD[1])  # the same button stops it
            self.wait_for_log(r"Imported 1 file", 90, mark)
        finally:
            player.terminate()
            player.wait()
        self.shot("11_voice_over_done")
        d.xdotool("windowfocus", "--sync", voice_window, check=False)
        d.xdotool("key", "Escape")
        time.sleep(1)
        self.save()
        with open(project_file) as f:
            saved = json.load(f)
        voices = [m for m in saved["media"] if os.path.basename(m["path"]).startswith("voice")]
        self.assertEqual(len(voices), 1, "the voice-over take is not in the project's bin")
        info = probe_streams(voices[0]["path"])
        self.assertEqual([s["codec_type"] for s in info["streams"]], ["audio"])
        # About 3 s between the countdown's end and Stop; a loaded machine answers the clicks late.
        self.assertTrue(1.5 < float(info["format"]["duration"]) < 8.0, f"the take is {info['format']['duration']} s long")
        placed = [c for t in saved["sequence"]["audioTracks"] for c in t.get("clips", [])
                  if c.get("mediaId") == voices[0]["id"]]
        self.assertEqual([c["start"] for c in placed], [VOICE_FRAME], "the take is not on an audio track at the playhead")
        heard = os.path.join(self.d.root, "voice.wav")
        run("ffmpeg", "-y", "-loglevel", "error", "-i", voices[0]["path"], "-ac", "1", "-ar", "48000", heard)
        strength, _ = tone_strength(heard, 440)
        self.assertGreater(strength, 0.5, "the take is not the tone played into the microphone")

    def follow_talk_clip(self):
        """Selects the clip and shows the Transcript panel, again while the panel still asks for a clip:
        a loaded machine can still be busy with the first frames when the first click comes."""
        def area(box):
            return self.wx + box[0], self.wy + box[1], box[2], box[3]

        for _ in range(6):
            self.click(*self.at(V1_CLIP))
            self.click(*self.at(TRANSCRIPT_TAB))
            time.sleep(1)
            # The clip's name stands where the panel's title starts, and the title is no longer the hint.
            if self.bright_pixels(area(TRANSCRIPT_TITLE)) > 20 and self.bright_pixels(area(TRANSCRIPT_HINT)) < 10:
                return
            time.sleep(3)
        self.shot("timed_out")
        self.fail("the Transcript panel does not follow the selected clip")

    def bright_pixels(self, area):
        """Near-white pixels inside area (x, y, w, h, screen coordinates): the viewer's progress text."""
        x, y, w, h = area
        path = os.path.join(self.d.root, "poll.png")
        self.d.screenshot(path)
        raw = subprocess.run(["convert", f"{path}[{w}x{h}+{x}+{y}]", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        return sum(1 for i in range(0, len(raw) - 2, 3) if min(raw[i], raw[i + 1], raw[i + 2]) > 170)

    def wait_for_cutout(self, mark):
        """The editor's log says when the background removal has worked out every frame: on a quick
        machine the viewer's progress box ("Removing the background: n of m frames.") can come and go
        between two looks at the screen."""
        self.wait_for_log(r"cutout: talk\.mp4 finished", 180, mark)

    def export_with(self, path, choose, open_dialog=True):
        """File > Export (Ctrl+E) unless the dialog opens by itself, choices made in it, Return presses
        Export; waits for the file and closes the result."""
        mark = len(self.log_text())
        if open_dialog:
            self.focus_window()
            self.d.xdotool("key", "ctrl+e")
        dialog_window = self.d.wait_for_window("^Export", 30)
        time.sleep(1)
        dialog = self.geometry(dialog_window)
        if choose:
            choose(dialog)
        name = os.path.basename(path).replace(".", "_")
        self.shot(f"export_{name}")
        # With no window manager a click gives no keyboard focus: it is given to the dialog.
        self.d.xdotool("windowfocus", "--sync", dialog_window, check=False)
        self.d.xdotool("key", "Return")
        self.wait_for_log(r"Exported \d+ frames", 180, mark)
        time.sleep(1)
        self.shot(f"export_{name}_done")
        self.d.xdotool("key", "Escape")
        time.sleep(0.5)
        self.assertTrue(os.path.exists(path), f"no file at {path}")

if __name__ == "__main__":
    unittest.main()
