"""Small fixtures for ModaroPicker's end-to-end tests: hand-made PDF files whose page
size, crop box and rotation are known exactly."""

from pdf_file import write_pdf_objects


def make_pdf(path, media=(595, 842), content=b"", rotate=0, crop=None, media_box=None,
             inherited=False):
    """Writes a one-page PDF. media is (width, height) in points; crop is (x1, y1, x2, y2);
    media_box, when given, is the MediaBox written as is (b"[0 0 0 0]"); inherited puts
    the MediaBox on the page tree instead of the page."""
    box = b"/MediaBox " + (media_box if media_box is not None else b"[0 0 %d %d]" % media)
    page = b"<< /Type /Page /Parent 2 0 R " + (b"" if inherited else box)
    if crop:
        page += b" /CropBox [%d %d %d %d]" % crop
    if rotate:
        page += b" /Rotate %d" % rotate
    page += b" /Resources << >> /Contents 4 0 R >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 " + (box if inherited else b"") + b">>",
        page,
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    return write_pdf_objects(path, objects)


# Flat, axis-aligned shapes: renderers agree on them up to the antialiased edge pixels.
LOGO_CONTENT = (b"1 0 0 rg 40 60 200 300 re f "
                b"0 0 1 rg 300 500 180 120 re f "
                b"0 0.6 0 rg 100 700 400 80 re f")
