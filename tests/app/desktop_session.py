"""A private desktop for driving the built editor from outside: an X server (Xvfb), a PulseAudio server
with a null sink whose monitor can be recorded, and a home of its own. Nothing of the developer's own
session is touched."""

import math
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import wave
from contextlib import contextmanager


def _wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise TimeoutError(f"timed out waiting for {what}")


class Desktop:
    def __init__(self, root, width=1920, height=1080):
        self.root = root
        self.width = width
        self.height = height
        self.env = dict(os.environ)
        self.procs = []

    # --- start and stop -------------------------------------------------------------------------
    def start(self):
        for sub in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        env = self.env
        env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "QT_QPA_PLATFORM": "xcb",
        })
        for name in ("KD_LANGUAGE", "APPIMAGE", "KADRELINO_UPDATE_URL", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        # The server picks a free display itself and writes its number to a pipe once it accepts
        # connections: a number guessed here could be taken by a desktop that another test starts at
        # the same moment, and both tests would then drive one server.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                     "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            ready, _, _ = select.select([numbers], [], [], 30)
            number = numbers.readline().strip() if ready else ""
        if not number.isdigit():
            raise RuntimeError("the X server did not start")
        env["DISPLAY"] = f":{number}"
        self._spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                     "--load=module-native-protocol-unix",
                     "--load=module-null-sink sink_name=nullsink rate=48000"])
        _wait_for(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0,
                  20, "the sound server")
        subprocess.run(["pactl", "set-default-sink", "nullsink"], env=env, check=True)
        return self

    def _spawn(self, args, **kwargs):
        proc = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
        self.procs.clear()

    # --- driving --------------------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              check=check).stdout.strip()

    def wait_for_window(self, name, seconds=60):
        out = subprocess.run(["timeout", str(seconds), "xdotool", "search", "--sync", "--onlyvisible",
                              "--name", name], env=self.env, capture_output=True, text=True)
        ids = out.stdout.split()
        if not ids:
            raise TimeoutError(f"no window named {name!r} appeared; shown: {self.window_names()}")
        return ids[0]

    def press_until_window(self, window, keys, name, attempts=3, each=15):
        """Presses keys in window until a window named name shows, as a person presses again when
        nothing came: on a loaded machine a key can reach the window before it takes the focus."""
        return self._press_until(window, keys, attempts, lambda: self.wait_for_window(name, each))

    def press_until_gone(self, window, keys, name, attempts=3, each=15):
        """Presses keys in window until no window named name shows any more."""
        def gone():
            try:
                _wait_for(lambda: not self.window_shown(name), each, f"the window named {name!r} to go")
            except TimeoutError as error:
                raise TimeoutError(f"{error}; shown: {self.window_names()}") from None
        self._press_until(window, keys, attempts, gone)

    def _press_until(self, window, keys, attempts, wait):
        for attempt in range(attempts):
            self.xdotool("windowactivate", "--sync", window, check=False)
            self.xdotool("key", keys)
            try:
                return wait()
            except TimeoutError:
                if attempt == attempts - 1:
                    raise

    def window_shown(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              capture_output=True).returncode == 0

    def window_names(self):
        """The names of the shown windows that have one, for a failure's message."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.env,
                             capture_output=True, text=True).stdout.split()
        names = (self.xdotool("getwindowname", i, check=False) for i in ids)
        return sorted({n for n in names if n})

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path

    @contextmanager
    def record(self, path):
        """Records what the null sink plays into a 48 kHz mono WAV file."""
        rec = subprocess.Popen(["parecord", "--latency-msec=20", "--device=nullsink.monitor",
                                "--rate=48000", "--channels=1", "--format=s16le", "--file-format=wav",
                                path], env=self.env, start_new_session=True)
        try:
            yield path
        finally:
            rec.send_signal(signal.SIGINT)
            try:
                rec.wait(5)
            except subprocess.TimeoutExpired:
                rec.kill()
                rec.wait()


@contextmanager
def desktop(keep_root=None):
    root = keep_root or tempfile.mkdtemp(prefix="kd-desktop-")
    d = Desktop(root)
    try:
        yield d.start()
    finally:
        d.stop()
        if keep_root is None:
            shutil.rmtree(root, ignore_errors=True)


def tone_strength(path, frequency, skip_seconds=0.0):
    """The share of the recording's energy at `frequency` (Goertzel over 100 ms windows, best window
    kept), and the number of seconds that held sound at all."""
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    import array
    samples = array.array("h", frames)
    start = int(skip_seconds * rate)
    samples = samples[start:]
    window = rate // 10
    best = 0.0
    loud_windows = 0
    coeff = 2 * math.cos(2 * math.pi * frequency / rate)
    for begin in range(0, len(samples) - window, window):
        s1 = s2 = 0.0
        energy = 0.0
        for x in samples[begin:begin + window]:
            s0 = x + coeff * s1 - s2
            s2, s1 = s1, s0
            energy += x * x
        if energy <= window * 100.0:
            continue
        loud_windows += 1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        best = max(best, power / (energy * window / 2))
    return best, loud_windows / 10.0
