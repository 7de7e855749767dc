#!/usr/bin/env python3
"""Records a real game's sound as a player hears it, through a real sound server, and measures
it: the mix's peak and clipped samples, and the loudness of every effect and of the music.

A PulseAudio server of the script's own runs with a null sink (44100 Hz, mono, 16 bits); the
game plays a few minutes of real games into it under Xvfb (fire held, turning and thrusting,
each lost game left through the death screen and a new one started with a click), while
parec records the sink's monitor (the mix of every device) and, apart, each of the game's
streams (one a device: the ship's, the buttons', the music's). Every effect is found in its
stream by its file's own bytes, which the server hands on unchanged (unsigned 8 bits become
16 bits); a play lasts until its file ends or the next sound on that device cuts it.

usage: mix_levels.py <build dir> [seconds of play] [--keep <folder>]
(bench/sound/mix_levels.sh installs the sound server first.)
"""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "renderer"))
from game_harness import harness_for  # noqa: E402
from sound_server import RATE, SoundServer  # noqa: E402

FULL_SCALE = 32768
EFFECTS = ["shoot", "explosion", "ship_spawn", "powerup", "uiclick"]
# Bytes a file's start is looked for by: long enough that no other sound holds them.
SIGNATURE = 96
# A full top list: no game of this run qualifies, so the death screen's button leads straight
# back to the menu.
FULL_TOP_LIST = "".join(f"{2000000000 - i},1,best{i}\n" for i in range(10))


def db(ratio):
    return 20 * math.log10(ratio) if ratio > 0 else float("-inf")


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


def shown_now(run, conditions):
    """Whether the screen shows the conditions within a few frames."""
    try:
        return run.watch(*conditions, timeout=0.3).wait(game_may_end=True)
    except AssertionError:
        return False


def play_games(harness, run, seconds):
    """Real games for `seconds`: fire held throughout, the ship turning round and round (so
    its shots go every way) and thrusting now and then; a lost game is left by its button and
    a new one started."""
    end = time.monotonic() + seconds
    run.key_down("space")
    try:
        while time.monotonic() < end:
            run.click(*harness.MENU_START, until=harness.play_shown())
            run.key_down("a")
            step = 0
            while time.monotonic() < end:
                if shown_now(run, harness.death_screen_shown()):
                    run.key_up("a")
                    run.click(*harness.DEATH_BUTTON, until=harness.menu_shown())
                    break
                if step % 5 == 2:
                    run.key_down("w")
                time.sleep(0.4)
                run.key_up("w")
                step += 1
        run.key_up("a")
    finally:
        run.key_up("space")


def read_raw(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


# A sample the game queued, b, reaches the server as (b - 128) * 256: its high byte is b with
# the top bit turned over.
FLIP_TOP_BIT = bytes(b ^ 0x80 for b in range(256))


def as_bytes(samples):
    """A stream's 16-bit samples as the unsigned 8-bit bytes the game queued."""
    return samples.tobytes()[1::2].translate(FLIP_TOP_BIT)


def load_effect(assets, name):
    import wave
    with wave.open(os.path.join(assets, "sfx", name + ".wav")) as w:
        return w.readframes(w.getnframes())


def find_plays(stream, files):
    """(start, effect) of every play in one stream's bytes, in order."""
    plays = []
    for name, data in files.items():
        first = next((i for i, b in enumerate(data) if b != 128), 0)
        signature = data[first:first + SIGNATURE]
        at = stream.find(signature)
        while at >= 0:
            plays.append((at - first, name))
            at = stream.find(signature, at + 1)
    return sorted(plays)


def measure(build, seconds, keep):
    harness = harness_for(build)
    assets = os.path.join(os.path.abspath(build), "assets")
    files = {name: load_effect(assets, name) for name in EFFECTS}
    folder = tempfile.mkdtemp(prefix="skarnel-mix-")
    server = SoundServer(folder)
    recorders = []
    try:
        mix_path = os.path.join(folder, "mix.raw")
        recorders.append(server.record(mix_path))
        with harness.GameRun(top_list=FULL_TOP_LIST, env=server.game_env()) as run:
            run.start()
            streams = []
            deadline = time.monotonic() + 10
            while len(streams) < 9 and time.monotonic() < deadline:
                streams = server.sink_inputs()
                time.sleep(0.05)
            stream_paths = {}
            for stream in streams:
                stream_paths[stream] = os.path.join(folder, f"stream{stream}.raw")
                recorders.append(server.record(stream_paths[stream], stream))
            play_games(harness, run, seconds)
            run.key("Escape")
            run.wait()
        time.sleep(0.5)
    finally:
        for recorder in recorders:
            recorder.terminate()
            recorder.wait(timeout=10)
        server.stop()

    mix = read_raw(mix_path)
    report = {"seconds": len(mix) / RATE, "streams": len(stream_paths)}
    report["mix_peak"] = max(abs(s) for s in mix) / FULL_SCALE
    report["mix_clipped"] = sum(1 for s in mix if s >= FULL_SCALE - 1 or s <= -FULL_SCALE)
    plays = {name: [] for name in EFFECTS}
    music = []
    hum = []
    for path in stream_paths.values():
        samples = read_raw(path)
        stream = as_bytes(samples)
        found = find_plays(stream, files)
        if not found:
            # No effect: the music's device, or a button that was never clicked. The music
            # is measured from its first sample to its last.
            if any(samples):
                first = next(i for i, s in enumerate(samples) if s)
                last = len(samples) - next(i for i, s in enumerate(reversed(samples)) if s)
                music.extend(s / FULL_SCALE for s in samples[first:last])
            continue
        covered = bytearray(len(stream))
        for k, (start, name) in enumerate(found):
            data = files[name]
            end = min(start + len(data), found[k + 1][0] if k + 1 < len(found) else len(stream))
            played = [(b - 128) / 128 for b in stream[start:end]]
            whole = end - start == len(data) and stream[start:end] == data
            plays[name].append((played, whole))
            covered[start:end] = b"\x01" * (end - start)
        # What sounds on the ship's device outside the effects is its engine hum.
        hum.extend((b - 128) / 128 for b, effect in zip(stream, covered)
                   if not effect and b != 128)
    report["music_rms_db"] = db(rms(music))
    report["music_peak"] = max((abs(s) for s in music), default=0)
    report["hum_rms_db"] = db(rms(hum))
    report["effects"] = {}
    for name in EFFECTS:
        whole = [p for p, complete in plays[name] if complete]
        every = [s for p, _ in plays[name] for s in p]
        first = [s for p, _ in plays[name] for s in p[:int(0.08 * RATE)]]
        report["effects"][name] = {
            "plays": len(plays[name]), "whole": len(whole),
            "rms_db": db(rms([s for p in whole for s in p])) if whole else db(rms(every)),
            "first_80ms_rms_db": db(rms(first)),
            "peak": max((abs(s) for s in every), default=0),
        }
    if keep:
        shutil.copytree(folder, keep, dirs_exist_ok=True)
    shutil.rmtree(folder)
    return report


def print_report(report):
    print(f"{report['seconds']:.1f} s recorded, {report['streams']} streams")
    print(f"mix: peak {report['mix_peak']:.3f} of full scale ({db(report['mix_peak']):.1f} dBFS),"
          f" {report['mix_clipped']} clipped samples")
    print(f"music: RMS {report['music_rms_db']:.1f} dBFS while it plays, peak "
          f"{report['music_peak']:.3f}")
    print(f"engine hum: RMS {report['hum_rms_db']:.1f} dBFS")
    print("effect      plays  whole  RMS dBFS  first 80 ms  peak   RMS over music")
    for name, e in report["effects"].items():
        print(f"{name:<11} {e['plays']:>5}  {e['whole']:>5}  {e['rms_db']:>8.1f}  "
              f"{e['first_80ms_rms_db']:>11.1f}  {e['peak']:.3f}  "
              f"{e['rms_db'] - report['music_rms_db']:>+8.1f} dB")


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        at = args.index("--keep")
        keep = args[at + 1]
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    seconds = float(args[1]) if len(args) > 1 else 100
    print_report(measure(args[0], seconds, keep))


if __name__ == "__main__":
    main()
