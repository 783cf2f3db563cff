#!/usr/bin/env python3
"""The driver's frame 1 against the committed golden picture that
fixtures/demo_frame.py rasterises from the demo level's numbers: every channel
within TOLERANCE on at least MIN_SHARE of the compared pixels. The golden's
excluded rectangles (objects the rasteriser does not model) are left out.

Usage: frame-golden-test.py GAME CONTENT_DIR GOLDEN.ppm EXCLUDED.txt
"""
import os
import subprocess
import sys
import tempfile

TOLERANCE = 4
MIN_SHARE = 0.995


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    parts = data.split(None, 4)
    if len(parts) < 5 or parts[0] != b'P6' or parts[3] != b'255':
        raise ValueError('%s: not an 8-bit binary PPM' % path)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    if len(pixels) != width * height * 3:
        raise ValueError('%s: %d bytes of pixels for %d x %d' % (path, len(pixels), width, height))
    return width, height, pixels


def read_boxes(path):
    """The excluded rectangles: (name, left, right, top, bottom), inclusive."""
    boxes = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                name, left, right, top, bottom = line.split()
                boxes.append((name, int(left), int(right), int(top), int(bottom)))
    return boxes


def compare(label, shot_path, golden_path, excluded_path, tolerance=TOLERANCE, min_share=MIN_SHARE):
    """True when the shot matches the golden outside the excluded boxes:
    every channel within `tolerance` on at least `min_share` of the pixels."""
    width, height, got = read_ppm(shot_path)
    gw, gh, want = read_ppm(golden_path)
    if (width, height) != (gw, gh):
        print('FAIL: %s: screenshot is %d x %d, the golden %d x %d' % (label, width, height, gw, gh))
        return False
    boxes = read_boxes(excluded_path)
    # One mark a pixel: lists of many small boxes (single unsure pixels)
    # stay cheap.
    left_out = bytearray(width * height)
    for _, l, r, t, b in boxes:
        for y in range(max(0, t), min(height - 1, b) + 1):
            row = y * width
            left_out[row + max(0, l):row + min(width - 1, r) + 1] = b'\x01' * (min(width - 1, r) - max(0, l) + 1)
    compared = bad = 0
    worst = None
    for y in range(height):
        for x in range(width):
            if left_out[y * width + x]:
                continue
            compared += 1
            i = 3 * (y * width + x)
            diff = max(abs(got[i + k] - want[i + k]) for k in range(3))
            if diff > tolerance:
                bad += 1
                if worst is None or diff > worst[0]:
                    worst = (diff, x, y, got[i:i + 3].hex(), want[i:i + 3].hex())
    share = 1.0 - bad / compared
    print('%s: %d of %d pixels compared (left out: %s); %d beyond +-%d per channel: %.4f match' %
          (label, compared, width * height, ', '.join(dict.fromkeys(b[0] for b in boxes)) or 'none', bad, tolerance,
           share))
    if worst is not None:
        print('largest difference %d at (%d, %d): frame %s, golden %s' % worst)
    if share < min_share:
        print('FAIL: %s: less than %.1f %% of the pixels match the golden' % (label, 100.0 * min_share))
        return False
    return True


def main(argv):
    game, content, golden_path, excluded_path = argv[1:5]
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, 'frame1.ppm')
        run = subprocess.run([game, '--frames', '1', '--test-scene', '--content', content, '--write', work, '--screenshot', shot],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        if run.returncode != 0:
            print(run.stdout.decode(errors='replace'))
            print('FAIL: vdl-game exited with %d' % run.returncode)
            return 1
        if not compare('frame 1', shot, golden_path, excluded_path):
            return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
