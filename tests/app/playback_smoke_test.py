"""The built editor on a private desktop: it opens a project holding a clip with a 440 Hz tone, Space
plays it, and what the sound server receives is that tone; a screenshot of the playing window is kept
as a test artefact. Run by ctest; KD_EDITOR, KD_FIXTURE_PROJECT and KD_ARTEFACTS come from CMake."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import desktop, tone_strength  # noqa: E402

EDITOR = os.environ.get("KD_EDITOR", "")
FIXTURE = os.environ.get("KD_FIXTURE_PROJECT", "")
ARTEFACTS = os.environ.get("KD_ARTEFACTS", os.getcwd())


class PlaybackSmoke(unittest.TestCase):
    def test_space_plays_the_tone_of_the_open_project(self):
        self.assertTrue(os.path.exists(EDITOR), EDITOR)
        with desktop() as d:
            clip = os.path.join(d.root, "clip.mp4")
            subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=30:duration=10", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip], check=True)
            project = os.path.join(d.root, "home", "First Video")
            subprocess.run([FIXTURE, project, clip], check=True, env=d.env)
            log = open(os.path.join(d.root, "editor.log"), "w")
            editor = subprocess.Popen([EDITOR, "--no-splash", project], env=d.env, stdout=log,
                                      stderr=subprocess.STDOUT, start_new_session=True)
            try:
                window = d.wait_for_window("Kadrelino", 90)
                time.sleep(3)  # first frames, decoders and the audio device open
                d.xdotool("windowactivate", "--sync", window, check=False)
                d.xdotool("windowfocus", "--sync", window, check=False)
                recording = os.path.join(d.root, "played.wav")
                with d.record(recording):
                    d.xdotool("key", "--window", window, "space")
                    time.sleep(4)
                    d.screenshot(os.path.join(ARTEFACTS, "playback_smoke.png"))
                    d.xdotool("key", "--window", window, "space")
                    time.sleep(0.5)
                strength, loud = tone_strength(recording, 440)
                self.assertGreater(loud, 1.0, "the sound server received almost nothing")
                self.assertGreater(strength, 0.8, "what was played is not the clip's 440 Hz tone")
                self.assertIsNone(editor.poll(), "the editor ended while playing")
            finally:
                editor.terminate()
                try:
                    editor.wait(15)
                except subprocess.TimeoutExpired:
                    editor.kill()
                log.close()


if __name__ == "__main__":
    unittest.main()
