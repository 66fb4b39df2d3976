"""Small fixtures for ModaroPicker's end-to-end tests: hand-made PDF files whose page
size, crop box and rotation are known exactly."""


def make_pdf(path, media=(595, 842), content=b"", rotate=0, crop=None):
    """Writes a one-page PDF. media is (width, height) in points; crop is (x1, y1, x2, y2)."""
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d]" % media
    if crop:
        page += b" /CropBox [%d %d %d %d]" % crop
    if rotate:
        page += b" /Rotate %d" % rotate
    page += b" /Resources << >> /Contents 4 0 R >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)
    return path


# Flat, axis-aligned shapes: renderers agree on them up to the antialiased edge pixels.
LOGO_CONTENT = (b"1 0 0 rg 40 60 200 300 re f "
                b"0 0 1 rg 300 500 180 120 re f "
                b"0 0.6 0 rg 100 700 400 80 re f")
