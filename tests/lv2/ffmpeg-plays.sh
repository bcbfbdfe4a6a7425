#!/usr/bin/env bash
# Debian's ffmpeg plays the built LV2 bundle through its lv2 filter, a host with no options feature
# and no bounded block length, setting a control port by symbol: a burst of noise must come out with
# a reverb tail, and a longer reverb time ("c=rtime=…") must give a longer tail. With the output mix at
# 0 (dry only) the output must be the input from the first frame on: a stream starts without a fade.
# Usage: ffmpeg-plays.sh BUNDLE. Exit 77 (skipped) without ffmpeg or python3.
set -euo pipefail
bundle="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools ffmpeg python3
filters=$(ffmpeg -hide_banner -filters 2>/dev/null || true)
if ! grep -q ' lv2 ' <<<"$filters"; then
    echo "SKIP: this ffmpeg has no lv2 filter"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
use_only_bundle "$bundle" "$work"
export HOME="$work"

# 100 ms of noise, then 2.9 s of silence, stereo at 48 kHz.
python3 - "$work/burst.raw" <<'EOF'
import random, struct, sys
random.seed(7)
rate = 48000
frames = []
for i in range(3 * rate):
    v = random.uniform(-0.3, 0.3) if i < rate // 10 else 0.0
    frames.append(struct.pack('<ff', v, v))
open(sys.argv[1], 'wb').write(b''.join(frames))
EOF

escaped_uri="${uri//:/\\:}"
render() { # RTIME OUT
    ffmpeg -nostdin -v error -y -f f32le -ar 48000 -ac 2 -i "$work/burst.raw" \
        -af "lv2=p='$escaped_uri':c=rtime=$1" -f f32le -ar 48000 -ac 2 "$2"
}
render 0.5 "$work/short.raw"
render 6 "$work/long.raw"
ffmpeg -nostdin -v error -y -f f32le -ar 48000 -ac 2 -i "$work/burst.raw" \
    -af "lv2=p='$escaped_uri':c=outmix=0" -f f32le -ar 48000 -ac 2 "$work/dry.raw"
python3 - "$work/burst.raw" "$work/dry.raw" <<'EOF'
import struct, sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
x, y = (struct.unpack('<%df' % (len(d) // 4), d) for d in (a, b))
first = next((i // 2 for i in range(min(len(x), len(y))) if x[i] != y[i]), None)
if len(x) != len(y) or first is not None:
    print("FAIL: dry only, the output differs from the input from frame %s on (of %d)" % (first, len(x) // 2))
    sys.exit(1)
print("dry only: the output is the input, frame for frame")
EOF

# Level of the tail from 1 s to 2.5 s after the burst, in dB of the signal's peak.
python3 - "$work/short.raw" "$work/long.raw" <<'EOF'
import math, struct, sys
def tail_db(path):
    data = open(path, 'rb').read()
    samples = struct.unpack('<%df' % (len(data) // 4), data)
    peak = max(abs(s) for s in samples)
    if not all(math.isfinite(s) for s in samples) or peak <= 0.0:
        return None, peak, len(samples) // 2
    rate = 48000
    tail = samples[2 * rate:2 * int(2.5 * rate)]
    rms = math.sqrt(sum(s * s for s in tail) / len(tail))
    return 20 * math.log10(max(rms, 1e-12) / peak), peak, len(samples) // 2
short, long_ = tail_db(sys.argv[1]), tail_db(sys.argv[2])
print("rtime 0.5: tail %s dB of peak %.3f (%d frames); rtime 6: tail %s dB of peak %.3f (%d frames)"
      % (short[0] if short[0] is None else round(short[0], 1), short[1], short[2],
         long_[0] if long_[0] is None else round(long_[0], 1), long_[1], long_[2]))
ok = True
for name, r in (("rtime 0.5", short), ("rtime 6", long_)):
    if r[0] is None or r[2] != 3 * 48000:
        print("FAIL: %s: no finite output of the input's length" % name)
        ok = False
if ok and not long_[0] > -60:
    print("FAIL: rtime 6 leaves no tail 1 s after the burst")
    ok = False
if ok and not long_[0] > short[0] + 20:
    print("FAIL: rtime 6 does not give a tail well above rtime 0.5's")
    ok = False
sys.exit(0 if ok else 1)
EOF
