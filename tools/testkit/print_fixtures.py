"""Small files for print tests whose content is known exactly: PDFs written by hand
(page boxes, rotation, a coloured mark in a known corner) and JPEG photos made with
ImageMagick. Locked PDFs come from qpdf.
"""

import subprocess

from pdf_file import write_pdf_objects


def write_pdf(path, pages):
    """Writes a PDF with one page per entry. Each entry is a dict with:
    media (x0, y0, x1, y1); optional crop (x0, y0, x1, y1); optional rotate (degrees);
    optional marks: list of (r, g, b, x0, y0, x1, y1) filled rectangles in page space."""
    objects = []  # bodies, object n is objects[n - 1]

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    kids = []
    for page in pages:
        ops = []
        for r, g, b, x0, y0, x1, y1 in page.get("marks", []):
            ops.append(f"{r} {g} {b} rg {x0} {y0} {x1 - x0} {y1 - y0} re f")
        stream = "\n".join(ops).encode()
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        entries = "/Type /Page /Parent %d 0 R /MediaBox [%s] /Contents %d 0 R /Resources << >>" % (
            tree, " ".join(str(v) for v in page["media"]), content)
        if "crop" in page:
            entries += " /CropBox [%s]" % " ".join(str(v) for v in page["crop"])
        if "rotate" in page:
            entries += " /Rotate %d" % page["rotate"]
        kids.append(add(("<< %s >>" % entries).encode()))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids), len(kids))).encode()

    return write_pdf_objects(path, objects, root=catalog)


def a4_page(rotate=None, marks=None):
    page = {"media": (0, 0, 595.28, 841.89), "marks": marks or [(0, 0, 1, 0, 0, 595.28, 841.89)]}
    if rotate is not None:
        page["rotate"] = rotate
    return page


def write_locked_pdf(source, path, user_password="secret"):
    """A copy of source that opens only with a password."""
    subprocess.run(["qpdf", "--encrypt", user_password, "owner-" + user_password, "256", "--",
                    source, path], check=True, capture_output=True)
    return path


def write_photo(path, width, height, colour="#3050c0", corner="#e02020", corner_size=None,
                orientation=None, colorspace=None):
    """A JPEG of one colour with a square of another colour in its top left corner, so a
    printout shows whether the photo was turned. orientation (the EXIF value, 1 to 8) tags
    the file without changing its pixels; colorspace "CMYK" stores it as photo editors
    store CMYK (an Adobe marker and inverted values)."""
    size = corner_size or max(1, min(width, height) // 8)
    stored = ["-colorspace", colorspace] if colorspace else []
    subprocess.run(["convert", "-size", f"{width}x{height}", f"xc:{colour}", "-fill", corner,
                    "-draw", f"rectangle 0,0 {size - 1},{size - 1}", *stored, "-quality", "92",
                    path], check=True)
    if orientation:
        _tag_orientation(path, orientation)
    return path


def _tag_orientation(path, value):
    """Adds an EXIF block holding only the Orientation tag right after the JPEG's start."""
    tiff = (b"MM\x00\x2a\x00\x00\x00\x08"            # big-endian header, first IFD at 8
            b"\x00\x01"                                # one entry
            b"\x01\x12\x00\x03\x00\x00\x00\x01"      # Orientation, SHORT, count 1
            + bytes([0, value, 0, 0])                  # the value, padded
            + b"\x00\x00\x00\x00")                     # no next IFD
    payload = b"Exif\x00\x00" + tiff
    segment = b"\xff\xe1" + (len(payload) + 2).to_bytes(2, "big") + payload
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:2] + segment + data[2:])


def damage(path):
    """Overwrites a file with bytes no image decoder accepts, keeping its name."""
    with open(path, "wb") as f:
        f.write(b"this is no longer a photo\n" * 64)
    return path


def render_page(pdf, page, resolution=36):
    """Renders one page of a PDF with pdftoppm; returns (width, height, rows) where rows
    are lists of (r, g, b) tuples."""
    out = subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", str(resolution),
                          pdf], capture_output=True, check=True).stdout
    # Binary PPM: P6\n<w> <h>\n255\n<data>
    parts = out.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    data = parts[3]
    rows = []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        rows.append([tuple(row[x * 3:x * 3 + 3]) for x in range(width)])
    return width, height, rows


def pdf_images(pdf):
    """The images a PDF draws, as (page, width, height) in pixels, with pdfimages."""
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                         check=True).stdout
    images = []
    for line in out.splitlines()[2:]:  # two header lines
        fields = line.split()
        if len(fields) > 4 and fields[2] == "image":
            images.append((int(fields[0]), int(fields[3]), int(fields[4])))
    return images


def is_white(pixel, tolerance=12):
    return all(channel >= 255 - tolerance for channel in pixel)


def inked_bounds(rows):
    """The bounding box (x0, y0, x1, y1), exclusive ends, of the non-white pixels, or None."""
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if not is_white(pixel):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1

