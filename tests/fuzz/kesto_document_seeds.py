#!/usr/bin/env python3
"""Writes the seed documents of the kesto_document fuzz target.

    tests/fuzz/kesto_document_seeds.py OUT

Each seed is a whole scene document: header, root chunk 1 and, for some,
the embedded files chunk 12 after it. The node records use the node kinds
the target registers as fakes (their block: an int value and a material
count) and behaviour ids 100 to 118 (their block: one int).
"""
import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def f32(v):
    return struct.pack('<f', v)


def u8(v):
    return struct.pack('<B', v)


def text(s):
    b = s.encode('latin-1')
    return i32(len(b)) + b


def chunk(tag, *parts):
    content = b''.join(parts)
    return struct.pack('<Hi', tag, len(content)) + content


def vec3(x, y, z):
    return f32(x) + f32(y) + f32(z)


def kind(name):
    return struct.unpack('<i', name.encode('ascii'))[0]


def material(shininess=0.0):
    head = i32(0) + i32(-1) + i32(-1) + i32(0) + i32(-1) + f32(shininess) + f32(0) + f32(0)
    flags = bytes([0, 1, 1, 1, 1, 1, 0, 0, 0])
    layers = b''.join(text('') + bytes([1, 0, 0]) + struct.pack('<h', 0) for _ in range(4))
    return chunk(11, head + flags + layers)


def record(type_id, node_id, name, *sub, position=(1, 2, 3)):
    fields = i32(type_id) + i32(node_id) + text(name) + vec3(*position) + vec3(0, 45, 0) + vec3(1, 1, 1)
    fields += u8(1) + i32(1)
    return chunk(9, fields, *sub)


def block(value, materials=0):
    return chunk(10, i32(value) + i32(materials))


def behaviour(type_id, value):
    return chunk(25, i32(type_id) + i32(value))


def metadata(*entries):
    return chunk(31, *[chunk(32, i32(0) + i32(e)) for e in entries])


def header(version=b'0530'):
    return b'ksto' + version + i32(0)


def scene_header(name, colour=0xff203040):
    return chunk(26, text(name) + struct.pack('<I', colour))


def scene_3d(name, tree):
    return chunk(2, i32(0), scene_header(name),
                 chunk(1007, vec3(0, 5, -20) + vec3(0, 0, 0)),
                 chunk(24, i32(4) + i32(256) + i32(1000) + f32(0.8) + i32(1) + u8(0) + u8(1)),
                 chunk(1008, f32(9.8)),
                 chunk(1009, u8(1) + f32(0.01) + struct.pack('<I', 0xff808080)),
                 chunk(8, tree))


def root(*sub):
    ambient = chunk(10, f32(0.2) + f32(0.3) + f32(0.4) + f32(1.0))
    return record(kind('unkn'), -1, 'root', ambient, *sub)


def settings():
    return chunk(20, i32(1) + text('Seed'),
                 chunk(21, b''.join(i32(v) for v in (640, 480, 4, 32, 0, 16, 12)) + bytes([1, 0, 1, 0]) + text('x')),
                 chunk(22, b''.join(i32(v) for v in (640, 480, 40, 2, 129)) + text('#splash')),
                 chunk(35, b''.join(i32(v) for v in (640, 480, 40, 2, 4)) + text('y') + i32(6)),
                 chunk(36, b''.join(i32(v) for v in (640, 480, 5, 32, 0, 16, 4)) + bytes([0, 0, 1, 0])),
                 chunk(37, i32(3) + i32(0) + struct.pack('<I', 0xff000000) + text('Loading...')),
                 chunk(38, b''.join(i32(v) for v in (0, 1, 0, 1, 0)) + text('com.example.seed') + text('') + text('1.0')),
                 chunk(39, i32(0) + f32(1.5) + i32(0) + i32(0) + i32(0) + i32(0)))


def skinned_record():
    vertices = b''.join(vec3(i, 0, 0) + vec3(0, 1, 0) + struct.pack('<I', 0xffffffff) + f32(0) + f32(0)
                        for i in range(3))
    buffer = chunk(15, vec3(0, 0, 0) + vec3(2, 1, 0), chunk(16, struct.pack('<3H', 0, 1, 2)), chunk(17, vertices))
    identity = b''.join(f32(1.0 if i % 5 == 0 else 0.0) for i in range(16))
    joint = chunk(33, text('root') + identity + identity + i32(-1) + i32(1) + i32(0)
                  + i32(1) + f32(0) + vec3(0, 0, 0) + i32(1) + f32(0) + vec3(1, 1, 1)
                  + i32(1) + f32(0) + f32(1) + vec3(0, 0, 0)
                  + i32(1) + struct.pack('<H', 0) + i32(1) + f32(1.0))
    span = chunk(34, text('walk') + f32(0) + f32(10) + f32(0))
    return i32(1) + f32(25) + vec3(-1, -1, -1) + vec3(1, 1, 1) + buffer + joint + span


def embedded(kinds, name, data):
    return chunk(13, i32(kinds) + text(name) + i32(len(data)) + data)


def main(out):
    os.makedirs(out, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'fixtures', 'document', 'embedded.png'), 'rb') as f:
        png = f.read()

    tree = root(
        behaviour(105, 1),
        record(kind('kdyt'), 1, 'group', block(7, 2), material(1), material(2), behaviour(107, 3),
               record(kind('kmsh'), 2, 'mesh', block(1, 1), material(3), metadata(4, 5)),
               record(kind('kcam'), 3, 'camera', block(1)),
               record(kind('kanm'), 4, 'animated', block(2))),
        record(kind('mesh'), 5, 'engine', record(kind('hspt'), 6, 'spot', block(0))),
        record(kind('ksky'), 7, 'sky', block(0), metadata(6)),
        record(kind('kwtr'), 8, 'water', block(0, 1), material(4), behaviour(118, 9)))
    seeds = {
        'two_scenes.ksto': header() + chunk(1, settings(), scene_3d('first', tree), scene_3d('second', root()),
                                            chunk(28, i32(0) + text('qbx.start();')), chunk(1004, i32(1))),
        'panorama.ksto': header() + chunk(1, chunk(2, i32(1), scene_header('pano'), chunk(1002, i32(32) + i32(32)),
                                                   chunk(1005, i32(1) + i32(100) + u8(1)), chunk(1006, text('#splash')),
                                                   chunk(8, root(record(kind('kmsh'), 1, 'cube', block(0)),
                                                                 record(kind('hspt'), 2, 'spot', block(0))))),
                                          chunk(2, i32(7), scene_header('odd')), chunk(1004, i32(0))),
        'embedded_files.ksto': header() + chunk(1, scene_3d('only', root())) + chunk(
            12, embedded(1, '#splash', png), embedded(2, 'shot.wav', b'RIFF\0\0\0\0WAVE'),
            embedded(4, 'hero.ksm', skinned_record()), embedded(8, 'start', b'qbx.log("hi");'),
            embedded(8, '../outside', b'x'),
            # A data length past its entry.
            chunk(13, i32(8) + text('long') + i32(1000) + b'abc')),
        'newer.ksto': header(b'0531') + chunk(1, scene_3d('newer', root())),
    }
    # Nesting beyond the guard.
    nested = record(kind('kdyt'), 70, 'bottom', block(0))
    for level in range(69, 0, -1):
        nested = record(kind('kdyt'), level, 'level', block(level), nested)
    seeds['deep_tree.ksto'] = header() + chunk(1, scene_3d('deep', root(nested)))
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
