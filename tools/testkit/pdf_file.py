"""Writes hand-made PDF files for tests: the objects are given as byte strings and this
adds the header, the cross-reference table and the trailer."""


def write_pdf_objects(path, objects, root=1):
    """objects[n - 1] is the body of object n; root is the catalog's object number."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, xref)
    with open(path, "wb") as f:
        f.write(out)
    return path


def write_image_pdf(path, pixels, media=(100, 100), grey=0):
    """A one-page PDF whose page is covered by one grey image of pixels (width, height),
    all of value grey, Flate-compressed: a 30000 x 30000 image takes under a megabyte on
    disk and gigabytes once a renderer decodes it."""
    import zlib

    width, height = pixels
    compressor = zlib.compressobj(9)
    row_block = bytes([grey]) * width * max(1, min(height, (32 << 20) // width))
    rows_per_block = len(row_block) // width
    data = bytearray()
    left = height
    while left > 0:
        rows = min(left, rows_per_block)
        data += compressor.compress(row_block[:rows * width])
        left -= rows
    data += compressor.flush()
    content = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % media
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R "
        b"/Resources << /XObject << /Im0 5 0 R >> >> >>" % media,
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
        b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n"
        % (width, height, len(data)) + bytes(data) + b"\nendstream",
    ]
    return write_pdf_objects(path, objects)
