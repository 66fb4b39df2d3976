"""Test photos for ModaroVision, taken from Debian packages in place (never copied into
the repository), and small fixtures made on the fly."""
import os
import struct
import zlib

SKIMAGE_DATA = "usr/lib/python3/dist-packages/skimage/data"
OPENCV_DATA = "usr/share/doc/opencv-doc/examples/data"


def vision_cache():
    if os.environ.get("MODARO_CACHE"):
        return os.environ["MODARO_CACHE"]
    if os.getuid() == 0:
        return "/var/cache/modaro"
    return os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "modaro")


def package_photo(package, relative):
    """A photo of a Debian package: installed, or unpacked by the set-up into the cache."""
    for root in ("/", os.path.join(vision_cache(), "debs", package)):
        path = os.path.join(root, relative)
        if os.path.exists(path):
            return path
    raise FileNotFoundError(f"{relative} of {package}: run tools/setup.sh")


def astronaut():
    return package_photo("python3-skimage", f"{SKIMAGE_DATA}/astronaut.png")


def skimage_photo(name):
    return package_photo("python3-skimage", f"{SKIMAGE_DATA}/{name}")


def opencv_photo(name):
    return package_photo("opencv-doc", f"{OPENCV_DATA}/{name}")


def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows)))
        out.write(chunk(b"IEND", b""))
