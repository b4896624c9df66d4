#!/usr/bin/env python3
"""Writes the valid seeds of the image, page-file and rich-text fuzz targets.

image/     one picture of every kind the graphic recogniser and the bitmap
           drawer read: bitmaps with an information header (1, 4, 24 bits
           per pixel, and 16 with bit-field masks) and with a core header,
           a placeable Windows metafile and an enhanced metafile that use
           every record kind their players draw (bitmaps inside included),
           a PNG, a GIF, an icon, and a PNG in a database graphic's header.
pagefile/  page files whose records embed those pictures: bitmap records
           (types 38, 39), graphic records (32, 33) holding bitmaps,
           metafiles, PNG, GIF and icons. Each comes twice: "-spilled" files
           hold more than 4096 bytes of records, which the page-file fuzz
           target moves to its spill file, the others less.
richtext/  RTF documents with what the reader knows: character and paragraph
           formats, the font and colour tables with code pages, \\uN with
           its fallback, destinations it skips (pictures with a \\bin run,
           fields, unknown ones), lists, a table and a page break; and a
           plain text. tests/host/data/richedit adds documents LibreOffice
           wrote.

Every seed is small and loads cleanly; tests/output/fuzz_seeds_test.cpp
checks that each picture decodes. Run again after changing this file.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SPILL_ABOVE = 4096  # the page-file fuzz target's spill threshold


# --- Bitmaps ---

def bmp_file(dib):
    """A bitmap file around a DIB (header, colours, pixels)."""
    header_size = struct.unpack_from('<I', dib, 0)[0]
    colors = colour_table_size(dib)
    return b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, 14 + header_size + colors) + dib


def colour_table_size(dib):
    header_size = struct.unpack_from('<I', dib, 0)[0]
    if header_size == 12:
        bits = struct.unpack_from('<H', dib, 10)[0]
        return 3 * (1 << bits) if bits <= 8 else 0
    bits, compression, used = struct.unpack_from('<H', dib, 14)[0], struct.unpack_from('<I', dib, 16)[0], \
        struct.unpack_from('<I', dib, 32)[0]
    count = used or ((1 << bits) if bits <= 8 else 0)
    return count * 4 + (12 if compression == 3 else 0)


def rows(width, height, bits, pixel):
    """Bottom-up rows padded to four bytes; pixel(x, y) gives the value."""
    out = b''
    stride = (width * bits + 31) // 32 * 4
    for y in reversed(range(height)):
        if bits == 24:
            row = b''.join(struct.pack('<3B', *pixel(x, y)) for x in range(width))
        elif bits == 16:
            row = b''.join(struct.pack('<H', pixel(x, y)) for x in range(width))
        elif bits == 32:
            row = b''.join(struct.pack('<4B', *pixel(x, y)) for x in range(width))
        else:
            value, count, row = 0, 0, b''
            for x in range(width):
                value = (value << bits) | pixel(x, y)
                count += bits
                if count == 8:
                    row += bytes([value])
                    value, count = 0, 0
            if count:
                row += bytes([value << (8 - count)])
        out += row + b'\0' * (stride - len(row))
    return out


def info_dib(width, height, bits, palette=(), pixel=None, masks=None, ppm=3780):
    compression = 3 if masks else 0
    bits_data = rows(width, height, bits, pixel)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, len(bits_data), ppm, ppm,
                         len(palette), 0)
    table = b''.join(struct.pack('<4B', b, g, r, 0) for r, g, b in palette)
    if masks:
        table += struct.pack('<3I', *masks)
    return header + table + bits_data


def core_dib(width, height, bits, palette, pixel):
    header = struct.pack('<IHHHH', 12, width, height, 1, bits)
    table = b''.join(struct.pack('<3B', b, g, r) for r, g, b in palette)
    return header + table + rows(width, height, bits, pixel)


GREYS16 = [(i * 17, 255 - i * 17, (i * 40) % 256) for i in range(16)]
GREYS256 = [(i, (i * 3) % 256, 255 - i) for i in range(256)]

BMP_MONO = bmp_file(info_dib(9, 5, 1, [(0, 0, 0), (255, 255, 255)], lambda x, y: (x + y) % 2))
BMP_4BIT = bmp_file(info_dib(8, 8, 4, GREYS16, lambda x, y: (x * 2 + y) % 16))
BMP_24BIT = bmp_file(info_dib(6, 4, 24, pixel=lambda x, y: (x * 40, y * 60, 200)))
BMP_16BIT = bmp_file(info_dib(5, 3, 16, pixel=lambda x, y: (x << 11) | (y << 5) | 31,
                              masks=(0xF800, 0x07E0, 0x001F)))
BMP_CORE_8BIT = bmp_file(core_dib(4, 4, 8, GREYS256, lambda x, y: x * 60 + y))
BMP_LARGE = bmp_file(info_dib(40, 30, 24, pixel=lambda x, y: ((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) * 8 % 256)))


# --- Placeable Windows metafile ---

def wmf(records, bbox=(0, 0, 100, 100), inch=96):
    body = b''
    largest = 3
    for function, params in records:
        size = 3 + len(params) // 2
        largest = max(largest, size)
        body += struct.pack('<IH', size, function) + params
    body += struct.pack('<IH', 3, 0)  # end of file
    words = (18 + len(body)) // 2
    head = struct.pack('<HHHIHIH', 1, 9, 0x300, words, 4, largest, 0)
    place = struct.pack('<Ih4hHI', 0x9AC6CDD7, 0, *bbox, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack('<H', place):
        checksum ^= word
    return place + struct.pack('<H', checksum) + head + body


def h(*values):
    return struct.pack('<%dh' % len(values), *values)


def ansi(text, size=None):
    data = text.encode('latin-1')
    if size is None:
        size = (len(data) + 1) // 2 * 2
    return data + b'\0' * (size - len(data))


def wmf_font(height, face):
    return h(height, 0, 0, 0, 400) + bytes([0, 0, 0, 0, 0, 0, 0, 0]) + ansi(face, 32)


WMF_DIB = info_dib(4, 4, 4, GREYS16, lambda x, y: (x + 4 * y) % 16)
WMF = wmf([
    (0x020B, h(0, 0)),                      # window origin (y, x)
    (0x020C, h(100, 100)),                  # window extent
    (0x0103, h(8)),                         # map mode: anisotropic
    (0x02FC, h(0) + struct.pack('<I', 0x0000FF) + h(0)),   # solid red brush: object 0
    (0x012D, h(0)),
    (0x02FA, h(0, 2, 0) + struct.pack('<I', 0x800000)),    # pen: object 1
    (0x012D, h(1)),
    (0x041B, h(40, 40, 5, 5)),              # rectangle (bottom, right, top, left)
    (0x0418, h(90, 90, 50, 50)),            # ellipse
    (0x061C, h(6, 6, 95, 45, 55, 5)),       # round rectangle: corner, then bottom, right, top, left
    (0x0817, h(10, 60, 50, 60, 45, 95, 5, 55)),   # arc: end, start, then the box
    (0x081A, h(30, 90, 30, 60, 45, 95, 5, 55)),   # pie
    (0x0830, h(40, 60, 40, 90, 45, 95, 5, 55)),   # chord
    (0x0214, h(0, 0)),                      # move to (y, x)
    (0x0213, h(100, 100)),                  # line to
    (0x0324, h(3, 10, 60, 30, 60, 20, 80)),       # polygon
    (0x0325, h(3, 60, 10, 80, 30, 95, 10)),       # polyline
    (0x0538, h(2, 3, 3, 0, 90, 10, 90, 0, 99, 20, 90, 30, 90, 25, 99)),  # two triangles
    (0x02FB, wmf_font(-12, 'Arial')),        # font: object 2
    (0x012D, h(2)),
    (0x0209, struct.pack('<I', 0x00FF00)),  # text colour
    (0x0102, h(1)),                         # background transparent
    (0x012E, h(0)),                         # text alignment
    (0x0521, h(5) + ansi('Hello') + h(70, 10)),   # text out: count, text, y, x
    (0x0A32, h(82, 10, 4, 4) + h(0, 78, 60, 95) + ansi('Tabs') + h(9, 9, 9, 9)),  # clipped, with advances
    (0x001E, b''),                          # save the device state
    (0x0416, h(100, 100, 0, 0)),            # intersect clip
    (0x0F43, struct.pack('<I', 0x00CC0020) + h(0, 4, 4, 0, 0, 20, 20, 75, 75) + WMF_DIB),  # stretched DIB
    (0x0127, h(-1)),                        # restore
    (0x01F0, h(2)),                         # delete the font
    (0x0940, struct.pack('<I', 0x00CC0020) + h(0, 0, 4, 4, 5, 80) + WMF_DIB),  # DIB bit block
])


# --- Enhanced metafile ---

def emr(kind, payload):
    return struct.pack('<II', kind, 8 + len(payload)) + payload


def i32(*values):
    return struct.pack('<%di' % len(values), *values)


def emf(records, frame=(0, 0, 2540, 2540)):
    body = b''.join(records) + emr(14, i32(0, 16, 20))
    count = len(records) + 2
    header = i32(1, 88, 0, 0, 99, 99, *frame) + struct.pack('<IIIIHHIII', 0x464D4520, 0x10000, 88 + len(body),
                                                            count, 8, 0, 0, 0, 0) + i32(100, 100, 25, 25)
    return header + body


def emf_stretch_dibits(x, y, w, h_, dib):
    header_size = struct.unpack_from('<I', dib, 0)[0]
    info_size = header_size + colour_table_size(dib)
    fixed = 80
    width, height = struct.unpack_from('<ii', dib, 4)
    payload = i32(x, y, x + w, y + h_) + i32(x, y, 0, 0, width, height) + \
        i32(fixed, info_size, fixed + info_size, len(dib) - info_size, 0, 0x00CC0020, w, h_)
    return emr(81, payload + dib)


def emf_text(x, y, text, dx=True):
    chars = text.encode('utf-16-le')
    string_at = 76
    dx_at = string_at + (len(chars) + 3) // 4 * 4 if dx else 0
    payload = i32(0, 0, 99, 99, 1) + struct.pack('<ff', 1.0, 1.0) + i32(x, y, len(text), string_at, 4) + \
        i32(0, 0, 99, 99, dx_at)
    payload += chars + b'\0' * ((len(chars) + 3) // 4 * 4 - len(chars))
    if dx:
        payload += i32(*([9] * len(text)))
    return emr(84, payload)


def emf_font(index, height, face):
    name = face.encode('utf-16-le')
    return emr(82, i32(index, height, 0, 0, 0, 700) + bytes([1, 0, 0, 1, 0, 0, 0, 0]) + name +
               b'\0' * (64 - len(name)))


EMF_DIB = info_dib(4, 2, 24, pixel=lambda x, y: (x * 60, 100, y * 200))
EMF = emf([
    emr(17, i32(8)),                        # map mode
    emr(9, i32(100, 100)),                  # window extent
    emr(10, i32(0, 0)),                     # window origin
    emr(11, i32(100, 100)),                 # viewport extent
    emr(12, i32(0, 0)),                     # viewport origin
    emr(39, i32(1, 0, 0x00FF00, 0)),        # green brush: object 1
    emr(37, i32(1)),
    emr(38, i32(2, 0, 3, 0, 0x0000FF)),     # red pen: object 2
    emr(37, i32(2)),
    emr(43, i32(5, 5, 40, 40)),             # rectangle
    emr(42, i32(50, 50, 90, 90)),           # ellipse
    emr(44, i32(5, 45, 45, 95, 8, 8)),      # round rectangle
    emr(45, i32(55, 5, 95, 45, 60, 5, 95, 40)),   # arc
    emr(46, i32(55, 5, 95, 45, 90, 40, 60, 40)),  # chord
    emr(47, i32(55, 5, 95, 45, 95, 25, 75, 5)),   # pie
    emr(27, i32(0, 0)),                     # move to
    emr(54, i32(99, 99)),                   # line to
    emr(86, i32(0, 0, 30, 30, 3) + h(10, 60, 30, 60, 20, 80)),        # polygon of 16-bit points
    emr(4, i32(0, 0, 99, 99, 3, 60, 10, 80, 30, 95, 10)),              # polyline of 32-bit points
    emr(91, i32(0, 0, 99, 99, 2, 6, 3, 3) + h(0, 90, 10, 90, 0, 99, 20, 90, 30, 90, 25, 99)),  # two triangles
    emf_font(3, -12, 'Arial'),
    emr(37, i32(3)),
    emr(24, i32(0x800080)),                 # text colour
    emr(18, i32(1)),                        # transparent background
    emr(22, i32(0)),                        # text alignment
    emf_text(10, 70, 'Hello'),
    emf_text(10, 82, 'World', dx=False),
    emr(33, b''),                           # save the device state
    emr(30, i32(0, 0, 100, 100)),           # intersect clip
    emf_stretch_dibits(70, 70, 20, 20, EMF_DIB),
    emr(34, i32(-1)),                       # restore
    emr(40, i32(3)),                        # delete the font
    emr(37, struct.pack("<I", 0x80000005)),  # stock null brush
])


# --- PNG, GIF, icon ---

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, pixel, colour_type=6, palette=None):
    channels = {2: 3, 3: 1, 6: 4}[colour_type]
    raw = b''
    for y in range(height):
        raw += b'\0' + b''.join(bytes(pixel(x, y)[:channels]) for x in range(width))
    chunks = png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0))
    if palette:
        chunks += png_chunk(b'PLTE', b''.join(bytes(c) for c in palette))
    chunks += png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b'')
    return b'\x89PNG\r\n\x1a\n' + chunks


def gif(width, height, pixel):
    """Two colours; the code stream clears its table before each pair of
    pixels, so every code stays three bits wide."""
    clear, end = 4, 5
    codes = []
    pixels = [pixel(x, y) for y in range(height) for x in range(width)]
    for i in range(0, len(pixels), 2):
        codes.append(clear)
        codes.extend(pixels[i:i + 2])
    codes.append(end)
    bits, count, data = 0, 0, b''
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data += bytes([bits & 0xFF])
            bits >>= 8
            count -= 8
    if count:
        data += bytes([bits & 0xFF])
    blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b'GIF89a' + struct.pack('<HHBBB', width, height, 0x80, 0, 0) + bytes([0, 0, 0, 255, 255, 0]) +
            b',' + struct.pack('<HHHHB', 0, 0, width, height, 0) + bytes([2]) + blocks + b'\0;')


def icon(size):
    pixels = rows(size, size, 32, lambda x, y: (x * 16, y * 16, 128, 255))
    mask = rows(size, size, 1, lambda x, y: 0)
    dib = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(dib), 22) + dib


def blob(graphic):
    """A graphic as a database stores it: Word 1, Word 256, its size."""
    return struct.pack('<HHi', 1, 256, len(graphic)) + graphic


PNG_RGBA = png(16, 16, lambda x, y: (x * 16, y * 16, 128, 255 - x * 8))
PNG_PALETTE = png(6, 6, lambda x, y: ((x + y) % 3,), colour_type=3, palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255)])
# Noise does not compress: a picture of some kilobytes for the spilled seed.
PNG_LARGE = png(48, 32, lambda x, y: ((x * 97 + y * 31) % 251, (x * 57 + y * 89) % 241, (x * y * 13) % 239),
                colour_type=2)
GIF = gif(6, 4, lambda x, y: (x + y) % 2)
ICON = icon(16)


# --- Page files ---

def text(s):
    data = s.encode('utf-16-le')
    return struct.pack('<i', len(data)) + data


def block(data):
    return struct.pack('<i', len(data)) + data


def rect(left, top, right, bottom):
    return h(left, top, right, bottom)


def setup_block():
    """Portrait A4: paper code 9, 297 by 210 mm, bin 1, simplex."""
    items = h(0, 1) + h(1, 9) + h(2) + i32(2970) + h(3) + i32(2100) + h(6, 1) + h(9, 1)
    return struct.pack('<Hi', 101, len(items)) + items


def font(name='Arial', size=10, weight=400):
    n = name.encode('utf-16-le')
    return struct.pack('<HiH3BHH5B', 1, 0, size, 0, 0, 0, 0, weight, 1, 0, 0, 0, 0) + n + b'\0' * (64 - len(n))


def pen():
    return struct.pack('<HiBHB', 2, 0x000080, 0, 2, 4)


def brush():
    return struct.pack('<HiB', 3, 0x00E0E0, 0)


def select(number):
    return struct.pack('<Hh', 4, number)


def textout(x, y, s):
    return struct.pack('<Hhh', 21, x, y) + text(s)


def draw(x, y, kind, graphic):
    return struct.pack('<Hhh', 32, x, y) + struct.pack('<H', kind) + block(graphic)


def stretch_draw(r, kind, graphic):
    return struct.pack('<H', 33) + rect(*r) + struct.pack('<H', kind) + block(graphic)


def draw_bitmap(x, y, bitmap):
    return struct.pack('<Hhh', 38, x, y) + block(bitmap)


def stretch_draw_bitmap(r, bitmap):
    return struct.pack('<H', 39) + rect(*r) + block(bitmap)


def page_file(pages, description):
    """pages: each a list of drawing records."""
    stream = b''
    index = []
    for number, body in enumerate(pages):
        index.append(len(stream))
        stream += setup_block() + struct.pack('<H', 5)
        if number > 0:
            stream += select(0) + select(1) + select(2)
        stream += b''.join(body) + struct.pack('<H', 6)
    objects = font() + pen() + brush()
    rest = struct.pack('<iHHH', len(pages), 3, 96, 96) + setup_block() + struct.pack('<i', 0)
    rest += b''.join(struct.pack('<i', p) for p in index) + objects
    desc = description.encode('utf-16-le')
    header = b'IVO' + struct.pack('<ifi', 101071, 5.0, 217 + len(rest)) + desc + b'\0' * (202 - len(desc))
    return header + rest + stream, len(stream)


GRAPHIC_ICON, GRAPHIC_BITMAP, GRAPHIC_METAFILE, GRAPHIC_OTHER = 0, 1, 2, 3
FIRST = [select(0), select(1), select(2)]

BITMAP_PAGE = [
    textout(40, 40, 'Bitmaps'),
    draw_bitmap(40, 60, BMP_4BIT),
    stretch_draw_bitmap((40, 100, 139, 159), BMP_24BIT),
    draw_bitmap(160, 60, BMP_CORE_8BIT),
    stretch_draw_bitmap((160, 100, 209, 139), BMP_16BIT),
    stretch_draw_bitmap((220, 100, 259, 139), BMP_MONO),
    draw(220, 60, GRAPHIC_BITMAP, BMP_MONO),
]
METAFILE_PAGE = [
    textout(40, 40, 'Metafiles'),
    draw(40, 60, GRAPHIC_METAFILE, WMF),
    stretch_draw((200, 60, 399, 259), GRAPHIC_METAFILE, EMF),
    stretch_draw((40, 300, 139, 349), GRAPHIC_METAFILE, WMF),
]
PNG_PAGE = [
    textout(40, 40, 'PNG'),
    draw(40, 60, GRAPHIC_OTHER, PNG_RGBA),
    stretch_draw((100, 60, 199, 159), GRAPHIC_OTHER, PNG_PALETTE),
    draw(220, 60, GRAPHIC_OTHER, blob(PNG_RGBA)),
]
OTHER_PAGE = [
    textout(40, 40, 'GIF and icon'),
    draw(40, 60, GRAPHIC_OTHER, GIF),
    stretch_draw((100, 60, 159, 99), GRAPHIC_OTHER, GIF),
    draw(180, 60, GRAPHIC_ICON, ICON),
    stretch_draw((220, 60, 299, 139), GRAPHIC_ICON, ICON),
]

PAGE_FILES = {
    'bitmap.ivo': [FIRST + BITMAP_PAGE],
    'bitmap-spilled.ivo': [FIRST + [textout(40, 40, 'Large'), draw_bitmap(40, 60, BMP_LARGE)], BITMAP_PAGE],
    'metafile.ivo': [FIRST + METAFILE_PAGE],
    'metafile-spilled.ivo': [FIRST + METAFILE_PAGE, METAFILE_PAGE, METAFILE_PAGE],
    'png.ivo': [FIRST + PNG_PAGE],
    'png-spilled.ivo': [FIRST + [textout(40, 40, 'Large'), draw(40, 60, GRAPHIC_OTHER, PNG_LARGE)], PNG_PAGE],
    'gif-icon.ivo': [FIRST + OTHER_PAGE],
}

IMAGES = {
    'mono.bmp': BMP_MONO,
    '4bit.bmp': BMP_4BIT,
    '24bit.bmp': BMP_24BIT,
    '16bit-bitfields.bmp': BMP_16BIT,
    'core-8bit.bmp': BMP_CORE_8BIT,
    'placeable.wmf': WMF,
    'enhanced.emf': EMF,
    'rgba.png': PNG_RGBA,
    'palette.png': PNG_PALETTE,
    'two-colours.gif': GIF,
    'icon.ico': ICON,
    'blob.png': blob(PNG_RGBA),
}


# --- Rich text ---

RTF_HEAD = (rb'{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}'
            rb'{\f1\fcharset204 Arial Cyr;}{\f2\fcharset2 Symbol;}{\f3\fmodern Courier New;}}'
            rb'{\colortbl;\red200\green0\blue0;\red0\green0\blue255;}')

RICH_TEXTS = {
    'formats.rtf': RTF_HEAD + rb'\pard\qc{\b\fs32 Title}\par\pard\qj\li360\ri360\fi-180\sb60\sa60\sl300\slmult1 '
                   rb'{\i italic} {\ul under} {\strike struck} {\cf1 red} {\highlight2 marked} x{\super 2} '
                   rb'y{\sub 3} {\f3 mono}\line next\tab tab\par\pard\qr right\par}',
    'codepages.rtf': RTF_HEAD + rb'caf\'e9 {\f1\'c0\'e1} \u8364? {\uc2\u8364??} \u-10179?\u-8704? '
                     rb'{\f2\'b7} \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\-\_\par}',
    'destinations.rtf': RTF_HEAD + rb'{\*\generator x;}{\info{\title t}}{\stylesheet{\s0 Normal;}}'
                        rb'a{\pict\pngblip\bin4 ' + b'\x00\x01}\x02' + rb'}b{\field{\*\fldinst HYPERLINK "u"}'
                        rb'{\fldrslt link}}{\object{\*\objdata 00}{\result r}}{\v hidden}{\*\unknown u}\par}',
    'lists.rtf': RTF_HEAD + rb'{\listtext\f2\'b7\tab}\pard\li720\fi-360 one\par'
                 rb'{\pntext 2.\tab}\pard\li720\fi-360 two\par}',
    'table.rtf': RTF_HEAD + rb'before\par\trowd\trgaph108\clbrdrt\brdrs\cellx2000\cellx4000'
                 rb'\pard\intbl A1\cell B1\par more\cell\row\trowd\cellx2000\cellx4000\pard\intbl A2\cell B2\cell'
                 rb'\row\pard after\par\page next page\par}',
    'plain.txt': b'Plain text\r\nwithout any format.\r\n',
}


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


for name, data in IMAGES.items():
    write('image', name, data)
for name, pages in PAGE_FILES.items():
    data, records = page_file(pages, name[:-4])
    spilled = records > SPILL_ABOVE
    assert spilled == ('-spilled' in name), (name, records)
    write('pagefile', name, data)
for name, data in RICH_TEXTS.items():
    write('richtext', name, data)
