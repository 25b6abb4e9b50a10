#!/usr/bin/env python3
"""Writes a briefing file of COUNT texts built to need tarnvel-dis's slowest
text layout, the same bytes for the same arguments:

    bench/gen_slow_texts.py COUNT OUT.BRF

One object-free page, no tags, and COUNT texts of 750 characters (about
1.5 KB of file each), two shapes taken in turn:
- a run of blank characters between two letters, every highlight byte 0: no
  width lays it out, the lines read in pieces are tried, and the text is
  dropped from its first line on;
- letters, spaces, line ends and '^' at random with random highlight bytes:
  many literal line ends and carets need a highlight change the bytes do not
  have (a warning each), and the texts cut short shift every byte after them
  (many differing ranges for the self-check).
"""
import random
import struct
import sys


def words(*values):
    return b"".join(struct.pack("<h", v) for v in values)


def briefing(texts):
    out = words(2, 0, 1)  # format word, no object, one coordinate set
    out += words(2)  # map block
    rows = [(0, 0, 0, 212, 1)] * 2 + [(0, 0, 0, 0, 0)] * 2 + [(0, 0, 0, 212, 1)] * 3
    rows += [(0, 0, 0, 0, 0)] * 2 + [(12, 0, 24, 212, 0)]
    for row in rows:
        out += words(*row)
    out += words(1, 0) + words(0, 0, 0)  # one empty page
    out += words(0, 0, 0, 0)  # minutes block
    out += bytes(192)  # zero block
    out += words(32) + bytes(64)  # no tag
    out += words(32, 0)
    parts = [out]
    for chars, highlight in texts:
        parts += [words(len(chars)), chars, bytes(highlight)]
    parts.append(bytes(32))
    return b"".join(parts)


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    rnd = random.Random(20)
    length = 750
    # Random bytes mapped onto the characters and onto highlight bytes.
    alphabet = b"a \n^\xe0"
    to_chars = bytes(alphabet[i % len(alphabet)] for i in range(256))
    to_highlight = bytes(i & 1 for i in range(256))
    texts = []
    for t in range(count):
        if t % 2 == 0:
            texts.append((b"a" + b"\xe0" * (length - 2) + b"b", bytes(length)))
        else:
            chars = rnd.randbytes(length).translate(to_chars)
            texts.append((chars, rnd.randbytes(length).translate(to_highlight)))
    with open(path, "wb") as out:
        out.write(briefing(texts))


if __name__ == "__main__":
    main()
