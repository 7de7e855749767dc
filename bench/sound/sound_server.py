"""A PulseAudio server of a measurement's own, with one null sink, for the benchmarks that play
the real game into a real sound server (bench/sound/mix_levels.py, and
bench/renderer/quit_and_still_cost.py with --sound-server). It needs Debian's pulseaudio and,
for pactl and parec, pulseaudio-utils (scripts/common.sh's SOUND_MEASURE_PACKAGES, which the
scripts that run these install)."""
import os
import subprocess
import time

RATE = 44100


class SoundServer:
    """A PulseAudio of the script's own, with one null sink, reached through its own socket."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        self.env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder,
                        PULSE_SERVER="unix:" + self.socket)
        self.log = open(os.path.join(folder, "pulseaudio.log"), "wb")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-target=stderr",
             "-L", f"module-null-sink sink_name=mix rate={RATE} channels=1 format=s16le",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the sound server did not start; see " + self.log.name)
            time.sleep(0.1)

    def sink_inputs(self):
        listed = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env,
                                capture_output=True, text=True, check=True).stdout
        return [int(line.split()[0]) for line in listed.splitlines() if line.strip()]

    def record(self, path, stream=None):
        """parec into a raw file: the sink's monitor, or one stream alone."""
        source = ["--monitor-stream", str(stream)] if stream is not None else ["-d", "mix.monitor"]
        # It says so when the game closes a stream it records: that is the end, not a fault.
        return subprocess.Popen(["parec", *source, "--raw", "--format=s16le", "--channels=1",
                                 f"--rate={RATE}", "--latency-msec=20", path], env=self.env,
                                stderr=self.log)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()

    def game_env(self):
        """What the game needs to play into this server through SDL's PulseAudio driver."""
        return {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": self.env["PULSE_SERVER"]}
