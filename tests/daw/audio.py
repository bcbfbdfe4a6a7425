#!/usr/bin/env python3
"""WAV helpers for the DAW test, standard library only.

  audio.py signal OUT.wav FRAMES RATE        stereo float test signal, FRAMES long
  audio.py replace-take IN.wav LEFT RIGHT    write IN's channels over the recorded take's files,
                                             keeping their length and format
  audio.py join OUT.wav LEFT.wav RIGHT.wav   two mono files into one stereo float file
  audio.py compare DAW.wav RENDER.wav TOL    the DAW's bounce equals the renderer's output
  audio.py state-saved SESSION.ardour        exit 0 when the plug-in's state chunk carries data
  audio.py burst OUT.wav SECONDS RATE        stereo noise for half a second, then silence
  audio.py same-decay DAW.wav WANTED.wav OTHER.wav
                                             the DAW's tail decays as WANTED's does, not as OTHER's
"""
import base64
import math
import random
import re
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{len(samples) // 4}f", samples)
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(samples) - 2, 3)]
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{len(samples) // 2}h", samples)]
    else:
        raise SystemExit(f"{path}: unsupported format {fmt}")
    return rate, [list(values[c::channels]) for c in range(channels)]


def write_float_wav(path, rate, channels):
    frames = len(channels[0])
    interleaved = [channels[c][i] for i in range(frames) for c in range(len(channels))]
    payload = struct.pack(f"<{len(interleaved)}f", *interleaved)
    n = len(channels)
    fmt = struct.pack("<HHIIHH", 3, n, rate, rate * n * 4, n * 4, 32)
    fact = struct.pack("<I", frames)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"fact" + struct.pack("<I", 4) + fact \
        + b"data" + struct.pack("<I", len(payload)) + payload
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def make_signal(path, frames, rate):
    # Silence, a few noise bursts and a tone in the first half second, then silence: the region's
    # fades fall on silence and the tail rings out inside the take.
    rnd = random.Random(11)
    left, right = [0.0] * frames, [0.0] * frames
    for start in (0.10, 0.25, 0.40):
        for i in range(int(0.03 * rate)):
            k = int(start * rate) + i
            if k < frames:
                env = math.exp(-i / (0.008 * rate))
                left[k] += 0.4 * env * rnd.uniform(-1, 1)
                right[k] += 0.4 * env * rnd.uniform(-1, 1)
    for i in range(int(0.2 * rate)):
        k = int(0.15 * rate) + i
        if k < frames:
            v = 0.2 * math.sin(2 * math.pi * 440 * i / rate) * math.sin(math.pi * i / (0.2 * rate))
            left[k] += v
            right[k] += 0.5 * v
    write_float_wav(path, rate, [left, right])


def replace_take(source, left_file, right_file):
    _, channels = read_wav(source)
    for path, samples in ((left_file, channels[0]), (right_file, channels[-1])):
        rate, old = read_wav(path)
        frames = len(old[0])
        if len(samples) < frames:
            samples = samples + [0.0] * (frames - len(samples))
        write_float_wav(path, rate, [samples[:frames]])


def compare(daw_path, render_path, tolerance):
    daw_rate, daw = read_wav(daw_path)
    render_rate, render = read_wav(render_path)
    if daw_rate != render_rate or len(daw) != 2 or len(render) != 2:
        raise SystemExit(f"FAIL: formats differ: {daw_rate} Hz x{len(daw)} vs {render_rate} Hz x{len(render)}")
    frames = len(daw[0])
    worst, where = 0.0, 0
    for c in range(2):
        ours = render[c] + [0.0] * max(0, frames - len(render[c]))
        for i in range(frames):
            d = abs(daw[c][i] - ours[i])
            if d > worst:
                worst, where = d, i
    beyond = max((abs(v) for ch in render for v in ch[frames:]), default=0.0)
    peak = max(abs(v) for ch in daw for v in ch)
    print(f"bounce: {frames} frames, peak {peak:.4f}, largest difference {worst:.3g} at frame {where}, "
          f"renderer beyond the bounce {beyond:.3g}")
    if peak == 0.0:
        raise SystemExit("FAIL: the bounce is silent")
    if worst > tolerance:
        raise SystemExit(f"FAIL: the bounce differs from the renderer by {worst:.3g} (tolerance {tolerance})")
    if beyond > 10 ** (-90 / 20):
        raise SystemExit(f"FAIL: the renderer's tail goes on after the bounce ends ({beyond:.3g})")


def make_burst(path, seconds, rate):
    rnd = random.Random(7)
    frames, loud = int(seconds * rate), int(0.5 * rate)
    channels = [[0.4 * rnd.uniform(-1, 1) if i < loud else 0.0 for i in range(frames)] for _ in range(2)]
    write_float_wav(path, rate, channels)


def tail_decay(path):
    """The tail's decay in dB per second, between the windows 1.0-1.5 s and 2.5-3.0 s (the burst
    ends at 0.5 s), over both channels."""
    rate, channels = read_wav(path)

    def level(start):
        first, last = int(start * rate), int((start + 0.5) * rate)
        energy = sum(v * v for ch in channels for v in ch[first:last])
        return 10 * math.log10(max(energy, 1e-30))

    return (level(1.0) - level(2.5)) / 1.5


def same_decay(daw_path, wanted_path, other_path):
    daw, wanted, other = (tail_decay(p) for p in (daw_path, wanted_path, other_path))
    print(f"tail decay: DAW {daw:.2f} dB/s, wanted {wanted:.2f} dB/s, other program {other:.2f} dB/s")
    # The noise differs (the host's own against the renderer's), so the rates differ a little; the
    # other program's is far off.
    if abs(daw - wanted) > 0.35 * abs(other - wanted):
        raise SystemExit("FAIL: the DAW's tail does not decay as the wanted program's")


def state_saved(session):
    text = open(session, encoding="utf-8").read()
    match = re.search(r'type="vst3"[^>]*>.*?<chunk>([^<]*)</chunk>', text, re.S)
    chunk = base64.b64decode(match.group(1)) if match else b""
    # The plug-in's own state is JUCE's binary-wrapped XML, marked "VC2!".
    sys.exit(0 if b"VC2!" in chunk else 1)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "signal":
        make_signal(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "replace-take":
        replace_take(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "join":
        rate, left = read_wav(sys.argv[3])
        _, right = read_wav(sys.argv[4])
        write_float_wav(sys.argv[2], rate, [left[0], right[0]])
    elif command == "compare":
        compare(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif command == "burst":
        make_burst(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    elif command == "same-decay":
        same_decay(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "state-saved":
        state_saved(sys.argv[2])
    else:
        raise SystemExit(__doc__)
