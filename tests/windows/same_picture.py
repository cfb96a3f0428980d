#!/usr/bin/env python3
"""Whether a picture drawn on Windows (under Wine) matches the Linux reference picture, within
the tolerance the Linux render tests allow: a mean difference under 2 levels a channel, and
under 2% of the pixels with some channel off by more than 32. The same tolerance must tell the
picture from its mirror image, or it proves nothing (--no-mirror leaves that out, for pictures of
models that look alike mirrored). Prints the figures.

PNG files are read here with zlib alone (8-bit RGB or RGBA, not interlaced), independently of
the program's own PNG code.

    same_picture.py [--no-mirror] DRAWN_PNG REFERENCE_PNG
"""
import struct
import sys
import zlib


def load(path):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA PNG file."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, header, compressed = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: not an 8-bit RGB or RGBA picture without interlacing")
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 255
        rows.append(row)
        previous = row
    rgba = bytearray()
    for row in rows:
        if channels == 4:
            rgba += row
        else:
            for x in range(width):
                rgba += row[x * 3:x * 3 + 3] + b"\xff"
    return width, height, bytes(rgba)


def compare(a, b):
    """The mean difference a channel, and the share of pixels with a channel off by over 32."""
    total, far = 0, 0
    for p in range(0, len(a), 4):
        deltas = [abs(a[p + c] - b[p + c]) for c in range(4)]
        total += sum(deltas)
        far += max(deltas) > 32
    pixels = len(a) // 4
    return total / (pixels * 4), far / pixels


def matches(mean, far):
    return mean < 2.0 and far < 0.02


def mirrored(width, height, rgba):
    out = bytearray()
    for y in range(height):
        row = rgba[y * width * 4:(y + 1) * width * 4]
        for x in reversed(range(width)):
            out += row[x * 4:x * 4 + 4]
    return bytes(out)


def main():
    arguments = sys.argv[1:]
    mirror_check = "--no-mirror" not in arguments
    drawn_path, reference_path = [a for a in arguments if a != "--no-mirror"]
    drawn, reference = load(drawn_path), load(reference_path)
    if drawn[:2] != reference[:2]:
        print(f"the picture is {drawn[0]}x{drawn[1]}, the reference {reference[0]}x{reference[1]}")
        return 1
    mean, far = compare(drawn[2], reference[2])
    mirror_mean, mirror_far = compare(mirrored(*drawn), reference[2])
    print(f"mean difference {mean:.3f} levels a channel, {far * 100:.2f}% of pixels far off "
          f"(its mirror image: {mirror_mean:.3f}, {mirror_far * 100:.2f}%)")
    if not matches(mean, far):
        return 1
    if mirror_check and matches(mirror_mean, mirror_far):
        print("the tolerance cannot tell the picture from its mirror image")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
