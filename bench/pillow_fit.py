"""The shrink attempts done with Pillow, for bench/thumbnail_bench.sh.

Decodes once, then per attempt resizes with BICUBIC (Catmull-Rom) and
encodes JPEG at quality 85 until one fits in 921,600 bytes.

Usage: pillow_fit.py FILE [REPEATS]
"""
import io
import sys
import time

from PIL import Image

CEILING = 921_600


def status_kb(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def fit(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        image = image.convert("RGBA")
        opaque = Image.new("RGB", image.size)
        opaque.paste(image, mask=image.getchannel("A"))
        image = opaque
    elif image.mode != "RGB":
        image = image.convert("RGB")
    width, height = image.size
    scale = 0.9
    for attempt in range(5):
        size = (max(100, int(width * scale)), max(100, int(height * scale)))
        out = io.BytesIO()
        image.resize(size, Image.BICUBIC).save(out, "JPEG", quality=85)
        if out.tell() <= CEILING:
            return attempt, size, out.tell()
        scale *= 0.8
    return -1, (0, 0), 0


def main():
    data = open(sys.argv[1], "rb").read()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    shared_kb = status_kb("RssFile") + status_kb("RssShmem")
    start_private_kb = status_kb("RssAnon")
    best = 1e9
    for _ in range(repeats):
        start = time.perf_counter()
        attempt, size, length = fit(data)
        best = min(best, time.perf_counter() - start)
    peak_kb = status_kb("VmHWM") - shared_kb
    print("attempt=%d size=%dx%d bytes=%d seconds=%.3f peak_mb=%.1f growth_mb=%.1f" % (
        attempt, size[0], size[1], length, best, peak_kb / 1024,
        (peak_kb - start_private_kb) / 1024))
    return 0 if attempt >= 0 else 1


if __name__ == "__main__":
    sys.exit(main())
