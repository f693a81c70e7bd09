#!/usr/bin/python3
"""Tiny picture tools for the shell-level test of the program, with the
standard library only (the machine has no image converter command).

  xwdtopng.py convert SHOT.xwd SHOT.png [R,G,B]
      writes an xwd screenshot (TrueColor, 24 or 32 bits a pixel) as PNG; with a
      colour, prints how many pixels are within 24 of it in each channel.
  xwdtopng.py photo PHOTO.png
      writes a small green-screen photo: a red-brown subject before green.
"""

import struct
import sys
import zlib


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    header_size = struct.unpack(">I", data[:4])[0]
    fields = struct.unpack(">25I", data[:100])
    (_, version, pixmap_format, depth, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit(f"unsupported xwd: version {version}, format {pixmap_format}, {bits_per_pixel} bits")
    pixels = data[header_size + 12 * ncolors:]
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        start = y * bytes_per_line
        if bits_per_pixel == 32:
            line = struct.unpack_from(f"{order}{width}I", pixels, start)
        else:
            raw = pixels[start:start + 3 * width]
            little = byte_order == 0
            line = [int.from_bytes(raw[i:i + 3], "little" if little else "big") for i in range(0, 3 * width, 3)]
        row = bytearray(3 * width)
        row[0::3] = bytes((p >> rs) & 0xFF for p in line)
        row[1::3] = bytes((p >> gs) & 0xFF for p in line)
        row[2::3] = bytes((p >> bs) & 0xFF for p in line)
        rows.append(row)
    return width, height, rows


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "convert":
        width, height, rows = read_xwd(sys.argv[2])
        write_png(sys.argv[3], width, height, rows)
        if len(sys.argv) > 4:
            r, g, b = (int(v) for v in sys.argv[4].split(","))
            near = 0
            for row in rows:
                for x in range(0, len(row), 3):
                    if abs(row[x] - r) <= 24 and abs(row[x + 1] - g) <= 24 and abs(row[x + 2] - b) <= 24:
                        near += 1
            print(near)
    elif len(sys.argv) == 3 and sys.argv[1] == "photo":
        width, height = 480, 320
        rows = []
        for y in range(height):
            row = bytearray()
            for x in range(width):
                subject = (x - 240) ** 2 / 110 ** 2 + (y - 190) ** 2 / 130 ** 2 < 1
                row += bytes((170, 60, 40) if subject else (40, 190, 60))
            rows.append(row)
        write_png(sys.argv[2], width, height, rows)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
