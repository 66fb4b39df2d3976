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


def write_rgb_png(path, width, height, row):
    """An 8-bit RGB PNG whose row y is row(y) (bytes of width * 3), compressed as it goes, so
    that large pictures need no copy of themselves."""
    compressor = zlib.compressobj(1)
    body = b"".join(compressor.compress(b"\0" + row(y)) for y in range(height))
    body += compressor.flush()

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", body))
        out.write(chunk(b"IEND", b""))


def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    write_rgb_png(path, width, height,
                  lambda y: bytes(c for x in range(width) for c in pixel(x, y)))


def read_png(path):
    """(width, height, bit depth, colour type, rows) of an 8-bit, non-interlaced PNG; rows
    are bytes objects of width * channels bytes. Enough for checking the cut-outs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    if depth != 8 or interlace:
        return width, height, depth, colour, None
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                corner = previous[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, depth, colour, rows
