"""Runs a test program on a private desktop with a sound server (an X server and a PulseAudio null
sink, see desktop_session.py), records what the sink plays and, with --tone, checks that the recording
holds that tone. Usage: with_sound.py [--tone HZ] [--keep FILE.wav] -- program [arguments...]"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import desktop, tone_strength  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tone", type=float, default=0.0)
    parser.add_argument("--keep", default="")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no program given")
    with desktop() as d:
        env = dict(d.env)
        # The program under test keeps the platform it was given (offscreen by default) and its own
        # settings folders from ctest; only the sound server and display come from the desktop.
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM"):
            if name in os.environ:
                env[name] = os.environ[name]
        env["PULSE_SERVER"] = "unix:" + os.path.join(d.env["XDG_RUNTIME_DIR"], "pulse", "native")
        recording = os.path.join(d.root, "played.wav")
        with d.record(recording):
            code = subprocess.run(command, env=env).returncode
        if args.keep and os.path.exists(recording):
            shutil.copyfile(recording, args.keep)
        if code != 0:
            return code
        if args.tone > 0:
            strength, loud = tone_strength(recording, args.tone)
            if loud < 1.0:
                print(f"with_sound: the sound server received almost nothing ({loud:.1f} s of sound)")
                return 1
            if strength < 0.8:
                print(f"with_sound: the recording is not the {args.tone:g} Hz tone (strength {strength:.2f})")
                return 1
            print(f"with_sound: {loud:.1f} s of the {args.tone:g} Hz tone recorded (strength {strength:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
