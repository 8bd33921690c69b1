"""The first video on the built editor, driven from outside like a person: on a private desktop the
editor starts with an untitled project, File > Import (Ctrl+I) brings in a clip made by the ffmpeg tool
through the file dialog, the clip is dragged from the media bin onto the timeline with the mouse, Space
plays it and the sound server receives its 440 Hz tone. Then the editor is killed with SIGKILL after
its autosave; started again it offers the unsaved work back, and the recovered project, saved, holds
the placed clip. Screenshots go to the artefact folder. KD_EDITOR and KD_ARTEFACTS come from CMake."""

import glob
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import desktop, tone_strength  # noqa: E402

EDITOR = os.environ.get("KD_EDITOR", "")
ARTEFACTS = os.environ.get("KD_ARTEFACTS", os.getcwd())

# Points of the default layout in a 1600 x 960 window, relative to its top left corner. The media bin
# sits under the library's lane bar (163 px high at the library's default width).
IMPORT_BUTTON = (62, 257)
BIN_FIRST_CARD = (83, 346)
TIMELINE_V1_START = (200, 691)
TIMELINE_V1_AREA = (180, 670, 700, 40)  # x, y, width, height of a stretch of the V1 lane


def crop_differs(d, before, after, area):
    """Pixels that differ between two screenshots inside area (x, y, w, h, screen coordinates)."""
    x, y, w, h = area
    geometry = f"{w}x{h}+{x}+{y}"
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%",
                          f"{before}[{geometry}]", f"{after}[{geometry}]", "null:"],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def shot_when_changed(d, before, path, area, threshold, at_least, timeout):
    """A screenshot at path taken once at_least seconds have passed and the pixels inside area differ
    from before by more than threshold, or the last one taken when timeout seconds have passed: on a
    busy machine the editor can take longer than a person would wait to think it stuck."""
    start = time.monotonic()
    time.sleep(at_least)
    while True:
        shot = d.screenshot(path)
        if crop_differs(d, before, shot, area) > threshold or time.monotonic() - start > timeout:
            return shot
        time.sleep(0.5)


class FirstVideoSmoke(unittest.TestCase):
    def start_editor(self, d, name):
        log = open(os.path.join(d.root, f"{name}.log"), "w")
        editor = subprocess.Popen([EDITOR, "--no-splash"], env=d.env, stdout=log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        self.addCleanup(log.close)
        return editor

    def window_origin(self, d, window):
        shell = d.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in shell.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def test_import_place_play_and_recover_after_a_kill(self):
        self.assertTrue(os.path.exists(EDITOR), EDITOR)
        with desktop() as d:
            clip = os.path.join(d.root, "counter.mp4")
            subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=30:duration=10", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip],
                           check=True)
            # Autosave each minute (the shortest interval a user can choose) so the test need not wait three;
            # the first-video tour counts as offered, so its card does not stand over the Import button.
            settings = os.path.join(d.env["XDG_CONFIG_HOME"], "Kadrelino")
            os.makedirs(settings, exist_ok=True)
            with open(os.path.join(settings, "Kadrelino.conf"), "w") as f:
                f.write("[autosave]\nminutes=1\n\n[tutorial]\noffered=true\n")
            editor = self.start_editor(d, "first")
            try:
                window = d.wait_for_window("Kadrelino", 90)
                time.sleep(2)
                d.xdotool("windowactivate", "--sync", window, check=False)
                wx, wy, ww, wh = self.window_origin(d, window)
                self.assertEqual((ww, wh), (1600, 960), "the default window size changed: update the points")
                empty = d.screenshot(os.path.join(ARTEFACTS, "first_video_smoke_1_start.png"))

                # The bin's Import button opens the file dialog; the file name is typed and Enter pressed.
                d.xdotool("mousemove", wx + IMPORT_BUTTON[0], wy + IMPORT_BUTTON[1])
                d.xdotool("click", "1")
                dialog = d.wait_for_window("Import", 30)
                time.sleep(1)
                d.xdotool("windowactivate", "--sync", dialog, check=False)
                d.xdotool("type", "--delay", "20", clip)
                d.xdotool("key", "Return")
                bin_area = (wx + 10, wy + 303, 280, 120)
                # Probe, poster and filmstrip.
                imported = shot_when_changed(d, empty, os.path.join(ARTEFACTS, "first_video_smoke_2_imported.png"),
                                             bin_area, 2000, 4, 30)
                self.assertGreater(crop_differs(d, empty, imported, bin_area), 2000,
                                   "the media bin shows no card after the import")

                # The card dragged onto V1 with the mouse.
                d.xdotool("mousemove", wx + BIN_FIRST_CARD[0], wy + BIN_FIRST_CARD[1])
                d.xdotool("mousedown", "1")
                for step in range(1, 21):
                    fx = BIN_FIRST_CARD[0] + (TIMELINE_V1_START[0] - BIN_FIRST_CARD[0]) * step / 20
                    fy = BIN_FIRST_CARD[1] + (TIMELINE_V1_START[1] - BIN_FIRST_CARD[1]) * step / 20
                    d.xdotool("mousemove", int(wx + fx), int(wy + fy))
                    time.sleep(0.05)
                time.sleep(0.3)
                d.xdotool("mouseup", "1")
                lane = (wx + TIMELINE_V1_AREA[0], wy + TIMELINE_V1_AREA[1], TIMELINE_V1_AREA[2], TIMELINE_V1_AREA[3])
                placed = shot_when_changed(d, imported, os.path.join(ARTEFACTS, "first_video_smoke_3_placed.png"),
                                           lane, 5000, 2, 20)
                self.assertGreater(crop_differs(d, imported, placed, lane), 5000,
                                   "the V1 lane shows no clip after the drag")

                # Space plays the placed clip's tone; Space stops.
                d.xdotool("mousemove", wx + 800, wy + 250)
                d.xdotool("click", "1")  # the viewer takes focus, as a person's click does
                recording = os.path.join(d.root, "played.wav")
                with d.record(recording):
                    d.xdotool("key", "space")
                    time.sleep(4)
                    d.screenshot(os.path.join(ARTEFACTS, "first_video_smoke_4_playing.png"))
                    d.xdotool("key", "space")
                    time.sleep(0.5)
                strength, loud = tone_strength(recording, 440)
                self.assertGreater(loud, 1.0, "the sound server received almost nothing")
                self.assertGreater(strength, 0.8, "what was played is not the clip's 440 Hz tone")

                # The autosave runs each minute; once it has written the placed clip, the editor dies.
                pattern = os.path.join(d.env["XDG_DATA_HOME"], "**", "autosave", "untitled", "**", "*.json")
                deadline = time.monotonic() + 100
                while time.monotonic() < deadline and not glob.glob(pattern, recursive=True):
                    time.sleep(1)
                self.assertTrue(glob.glob(pattern, recursive=True), "no autosave was written within a minute")
                time.sleep(1)
                os.killpg(editor.pid, signal.SIGKILL)
                editor.wait(10)
            finally:
                if editor.poll() is None:
                    editor.kill()
                    editor.wait()

            # Started again, the editor offers the work back; Recover is the default button.
            editor = self.start_editor(d, "second")
            try:
                d.wait_for_window("Kadrelino", 90)
                prompt = d.wait_for_window("Recover Unsaved Work", 60)
                time.sleep(1)
                d.screenshot(os.path.join(ARTEFACTS, "first_video_smoke_5_recovery.png"))
                d.press_until_gone(prompt, "Return", "Recover Unsaved Work")
                time.sleep(2)
                window = d.wait_for_window("Kadrelino", 30)
                d.xdotool("windowactivate", "--sync", window, check=False)
                wx, wy, _, _ = self.window_origin(d, window)
                d.xdotool("mousemove", wx + 800, wy + 250)
                d.xdotool("click", "1")
                folder = os.path.join(d.root, "home", "Recovered Video")
                dialog = d.press_until_window(window, "ctrl+shift+s", "Save")
                time.sleep(1)
                d.xdotool("windowactivate", "--sync", dialog, check=False)
                d.xdotool("type", "--delay", "20", folder)
                d.xdotool("key", "Return")
                project_file = os.path.join(folder, "project.json")
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and not os.path.exists(project_file):
                    time.sleep(0.5)
                d.screenshot(os.path.join(ARTEFACTS, "first_video_smoke_6_recovered.png"))
                self.assertTrue(os.path.exists(project_file), "the recovered project was not saved")
                with open(project_file) as f:
                    project = json.load(f)
                text = json.dumps(project)
                self.assertIn("counter.mp4", text)
                self.assertGreaterEqual(text.count('"mediaId"'), 2, "the placed picture and sound clips are missing")
            finally:
                editor.terminate()
                try:
                    editor.wait(15)
                except subprocess.TimeoutExpired:
                    editor.kill()


if __name__ == "__main__":
    unittest.main()
