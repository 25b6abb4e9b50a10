#!/usr/bin/env python3
"""Writes the hand-made briefing files of the tarnvel-dis golden cases.

Each case directory gets IN.BRF (the briefing file, built here byte by byte
the way the format lays it out, then changed where the case says), `tool`
and `args`. The expected output is then made with
`TARNVEL_REBASE=1 ctest --preset dev -L golden` and reviewed.

    python3 tests/golden/dis/make_cases.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def word(value):
    return struct.pack('<h', value)


def words(*values):
    return b''.join(word(v) for v in values)


def briefing(objects=None, coords_sets=1, pages=None, tags=None, texts=None,
             minutes=5, map_style=0, clock_period=8, older_form=False):
    """The bytes the assembler writes for this briefing; with older_form, as
    files made before the text block held its 32 entries have them: the
    texts followed by 16 empty entries, however few the texts."""
    objects = objects if objects is not None else [dict(type=1, name=b'ALPHA', cargo=b'FOOD',
                                                       coords0=(5, -5, 0), reaction=2,
                                                       appearing=3, formation=1)]
    pages = pages if pages is not None else [(0, [(0, 11, 7), (10, 41)])]
    tags = tags if tags is not None else [b'BASE']
    texts = texts if texts is not None else [(b'FLY', [0, 1, 1])]
    out = words(2, len(objects), coords_sets)
    for o in objects:
        out += words(*o.get('coords0', (0, 0, 0)))
    if coords_sets == 2:
        for o in objects:
            out += words(*o.get('coords1', (0, 0, 0)))
    for o in objects:
        out += words(o.get('type', 1), o.get('reaction', 0), o.get('appearing', 1), 0)
        out += o.get('name', b'').ljust(16, b'\0') + o.get('cargo', b'').ljust(16, b'\0')
        out += bytes(16) + words(o.get('formation', 0), 0, 64, 0)
    rows = [(10, 20, 30, 212, 1), (-10, -20, -30, 212, 1), (0,) * 5, (0,) * 5,
            (0, 0, 0, 212, 1), (100, 200, 300, 212, 1), (-100, -200, -300, 212, 1),
            (0,) * 5, (0,) * 5, (12, 0, 24, 212, 0)]
    out += word(2) + b''.join(words(*r) for r in rows)
    out += words(len(pages), clock_period)
    for i, (view, events) in enumerate(pages):
        body = b''.join(words(*e) for e in events)
        header = words(len(body) // 2, view, 0) if i == 0 else words(1, len(body) // 2, view, 1)
        out += header + body
    out += words(minutes, 0, 0, map_style)
    out += bytes(90 * len(objects) + 192)
    out += word(32)
    for t in tags:
        out += word(len(t)) + t
    out += bytes(max(0, 64 - 2 * len(tags)))
    out += words(32, 0)
    for chars, highlight in texts:
        out += word(len(chars)) + chars + bytes(highlight)
    # Empty entries up to the 32 the block's count gives, at least 16.
    out += bytes(32 if older_form else 2 * max(16, 31 - len(texts)))
    return out


def patched(data, offset, new):
    return data[:offset] + new + data[offset + len(new):]


BASE = briefing()  # the 630 bytes of the worked example

CASES = {
    # What the source language cannot express: warnings, status 2.
    'tag_with_unreadable_bytes': briefing(tags=[b'BA\0E', b'C\rD\x1aE', b'\xff^ x']),
    'text_with_unreadable_bytes': briefing(texts=[(b'F\0Y\r\x1a', [0, 1, 1, 0, 0])]),
    'name_outside_printable': briefing(objects=[dict(name=b'AL\tHA', cargo=b'\x80FOOD')]),
    # 0x7F is the first byte past the printable ones; 0x7E the last of them.
    'name_byte_delete': briefing(objects=[dict(name=b'AL\x7fHA', cargo=b'FOOD~')]),
    'highlight_byte_two': briefing(texts=[(b'FLY', [0, 2, 1])]),
    'text_of_blanks': briefing(texts=[(b'   ', [0, 0, 0]), (b'\t \xa0', [1, 1, 1])]),
    'literal_caret_without_change': briefing(texts=[(b'F^Y', [0, 0, 0])]),
    'literal_newline_without_change': briefing(texts=[(b'F\nY', [1, 1, 1])]),
    'tag_of_254': briefing(tags=[b'T' * 254]),
    'tag_of_300': briefing(tags=[b'x' * 300]),
    'text_too_long': briefing(texts=[(b'ab ' * 400, [0, 1, 0] * 400)]),
    'type_without_name': briefing(objects=[dict(type=77, name=b'X')]),
    'reaction_without_name': briefing(objects=[dict(reaction=5, name=b'X')]),
    'map_style_without_name': briefing(map_style=3),
    'opcodes_without_command': briefing(pages=[(0, [(0, 31, 1, 2, 3), (1, 13), (2, 99), (3, 41)])]),
    'page_header_words': patched(patched(briefing(pages=[(0, [(0, 41)]), (1, [(5, 10)])]),
                                         198, words(0)), 204, words(7)),
    'map_constants': patched(patched(BASE, 168, words(13)), 166, words(0)),
    'object_entry_constants': patched(patched(patched(BASE, 18, words(9)), 30, b'Z'), 70, words(65)),
    'zero_block_byte': patched(BASE, 300, b'\x07'),
    'tag_slot_word': patched(BASE, 488, words(31)),
    'text_block_second_word': patched(BASE, 560, words(1)),
    # Readable files that round trip.
    'literal_caret_and_newline': briefing(texts=[(b'a^b\nc', [0, 1, 1, 0, 0]),
                                                 (b'x', [0]), (b'', []), (b'^', [1])]),
    'long_text': briefing(texts=[(b'word ' * 200, [0] * 500 + [1] * 500)]),
    'empty_tags_kept_in_the_middle': briefing(tags=[b'', b'', b'A', b'']),
    # Files of the older form: reproduced with the text block's missing
    # entries appended, with a note; any other difference as for any file.
    'older_form': briefing(older_form=True),
    'older_form_not_reproduced': briefing(texts=[(b'FLY', [0, 2, 1])], older_form=True),
    'older_form_text_too_long': briefing(texts=[(b'ab ' * 400, [0, 1, 0] * 400)],
                                         older_form=True),
    # Opcode 14 with its one argument, which no command writes.
    'second_caption': briefing(pages=[(0, [(0, 11, 7), (0, 14, 8), (10, 41)])]),
    # Cut short or corrupted at every block: errors, status 1.
    'empty_file': b'',
    'cut_in_header': BASE[:5],
    'cut_in_coordinates': BASE[:9],
    'cut_in_object_entry': BASE[:40],
    'cut_in_map_block': BASE[:120],
    'cut_in_page_header': BASE[:184],
    'cut_in_events': BASE[:192],
    'cut_in_minutes_block': BASE[:202],
    'cut_in_zero_block': BASE[:300],
    'cut_in_tag_block': BASE[:493],
    'cut_in_tag_fill': BASE[:520],
    'cut_in_text_block': BASE[:560],
    'cut_in_text': BASE[:566],
    'cut_in_trailer': BASE[:590],
    'cut_in_text_fill': BASE[:615],
    'bytes_after_the_end': BASE + b'\x03\x00abc',
    'negative_object_count': patched(BASE, 2, words(-1)),
    'coordinate_sets_three': patched(BASE, 4, words(3)),
    'page_count_zero': patched(BASE, 178, words(0)),
    # A second page read from the minutes block on: in a file of the older
    # form, the text block's header is cut.
    'page_count_too_high': patched(briefing(older_form=True), 178, words(2)),
    'page_length_past_the_end': patched(BASE, 182, words(4000)),
    'page_length_splits_an_event': patched(BASE, 182, words(4)),
    'tag_length_negative': patched(BASE, 490, words(-4)),
    'text_length_past_the_end': patched(BASE, 562, words(300)),
    'trailer_not_zero': patched(BASE, 600, b'\x01'),
}


def main():
    for name, data in CASES.items():
        case = os.path.join(HERE, name)
        os.makedirs(case, exist_ok=True)
        with open(os.path.join(case, 'IN.BRF'), 'wb') as f:
            f.write(data)
        with open(os.path.join(case, 'tool'), 'w') as f:
            f.write('tarnvel-dis\n')
        with open(os.path.join(case, 'args'), 'w') as f:
            f.write('IN.BRF\n')
    assert len(BASE) == 630


if __name__ == '__main__':
    main()
