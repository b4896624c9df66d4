#!/usr/bin/env python3
"""Writes the damaged page files of this folder. Each one is a small valid
file with one fault, named after the fault; the tests load and play them."""
import struct, os

here = os.path.dirname(os.path.abspath(__file__))

def setup_block():
    return struct.pack('<Hi', 101, 16) + struct.pack('<8h', 0, 1, 1, 1, 6, 1, 9, 1)

def font(name='Arial'):
    n = name.encode('utf-16-le')
    return struct.pack('<HiH3BHH5B', 1, 0, 10, 0, 0, 0, 0, 400, 1, 0, 0, 0, 0) + n + b'\0' * (64 - len(n))

def text(s):
    b = s.encode('utf-16-le')
    return struct.pack('<i', len(b)) + b

def records(body):
    return setup_block() + struct.pack('<H', 5) + body + struct.pack('<H', 6)

def page_file(body, pages=1, objects=1, version=5.0, key=101071, index=(0,), objects_bytes=None):
    objs = objects_bytes if objects_bytes is not None else font()
    head_rest = struct.pack('<iHHH', pages, objects, 96, 96) + setup_block() + struct.pack('<i', 0)
    head_rest += b''.join(struct.pack('<i', p) for p in index) + objs
    desc = 'damaged'.encode('utf-16-le')
    header = b'IVO' + struct.pack('<ifi', key, version, 217 + len(head_rest)) + desc + b'\0' * (202 - len(desc))
    return header + head_rest + records(body)

good = struct.pack('<Hh', 4, 0) + struct.pack('<Hhh', 21, 5, 5) + text('hello')
files = {
    'damaged_truncated_in_record.ivo': page_file(good)[:-9],
    'damaged_truncated_in_header.ivo': page_file(good)[:100],
    'damaged_wrong_key.ivo': page_file(good, key=101072),
    'damaged_higher_version.ivo': page_file(good, version=6.0),
    'damaged_object_number_outside_table.ivo': page_file(struct.pack('<Hh', 4, 7) + good),
    'damaged_string_past_end.ivo': page_file(struct.pack('<Hhh', 21, 1, 1) + struct.pack('<i', 0x7ffffff0) + b'ab'),
    'damaged_unknown_record_type.ivo': page_file(struct.pack('<H', 999) + b'\x01\x02\x03' + good),
    'damaged_huge_page_count.ivo': page_file(good, pages=0x7fffffff),
    'damaged_negative_page_index.ivo': page_file(good, index=(-1000,)),
    'damaged_unknown_object_kind.ivo': page_file(good, objects=3, objects_bytes=struct.pack('<H', 9) + font()),
    'damaged_setup_length.ivo': page_file(good)[:217 + 10] + struct.pack('<Hi', 101, 0x7fffffff),
    'damaged_points_past_end.ivo': page_file(struct.pack('<Hhh', 43, 0, 30000) + b'\0' * 16),
    'damaged_negative_block.ivo': page_file(struct.pack('<Hhh', 38, 1, 1) + struct.pack('<i', -5) + good),
}
for name, data in files.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)
