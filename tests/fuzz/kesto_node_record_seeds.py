#!/usr/bin/env python3
"""Writes the seeds of the kesto_node_record fuzz target.

    tests/fuzz/kesto_node_record_seeds.py OUT

Each seed is: byte 0 the kind (0 camera, 1 mesh, 2 path, 3 dummy
transformation, 4 terrain, 5 water, 6 particle system, 7 animated mesh, 8 sky
box, 9 billboard, 10 light, 11 3D sound, 12 2D overlay, 13 mobile input,
14 hotspot; high bit editor mode),
byte 1 the length of the metadata chunk content at the end, then the
content of chunk 10 (the kind's block) and that metadata content.
"""
import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def f32(*vs):
    return b''.join(struct.pack('<f', v) for v in vs)


def u8(*vs):
    return bytes(vs)


def text(s):
    b = s.encode('latin-1')
    return i32(len(b)) + b


def chunk(tag, *parts):
    content = b''.join(parts)
    return struct.pack('<Hi', tag, len(content)) + content


def camera_block(aspect, active, box=(-3, -3, -3, 3, 3, 3)):
    return (f32(*box) + f32(0, 0, 100) + f32(0, 1, 0) + f32(1.2566371, aspect, 1, 3000) + u8(active))


def material(material_type):
    layers = b''.join(text('') + u8(1, 0, 0) + u8(0, 0) for _ in range(4))
    return (i32(material_type) + i32(-1) + i32(-1) + i32(0) + i32(-1) + f32(0, 0, 0) + u8(0, 1, 0, 1) + u8(1) +
            u8(0, 0, 0, 0) + layers)


def quad_buffer(x0, material_type):
    vertices = b''
    for (x, y) in ((x0, 0), (x0, 4), (x0 + 4, 4), (x0 + 4, 0)):
        vertices += f32(x, y, 0) + f32(0, 0, -1) + struct.pack('<I', 0xffff0000) + f32(0, 0)
    indices = b''.join(struct.pack('<H', i) for i in (0, 1, 2, 0, 2, 3))
    return chunk(15, f32(x0, 0, 0, x0 + 4, 4, 0), chunk(11, material(material_type)), chunk(16, indices),
                 chunk(17, vertices))


def mesh_record():
    return f32(-8, 0, 0, 8, 4, 0) + quad_buffer(-8, 0) + quad_buffer(4, 13)


def mesh_block(sub_chunks=b'', flags=(0, 1, 1, 1)):
    return f32(-8, -8, -8, 8, 8, 8) + u8(*flags) + sub_chunks


def room_mesh(width, height, cells, mode=2, wall='#wall.png'):
    textures = b''.join(text(wall if slot == 1 else '') for slot in range(21))
    return (i32(0) + i32(0) + i32(width) + i32(height) + bytes(cells) + textures + i32(mode) + text('') +
            f32(1.5) + f32(0, 0, 0))


def path_block(points, closed=1, tightness=0.5, count=None):
    n = len(points) if count is None else count
    return (f32(-1, -1, -1, 21, 11, 1) + f32(tightness) + u8(closed) + i32(0) + i32(n) +
            b''.join(f32(*p) for p in points))


def dummy_block(translation):
    matrix = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, translation[0], translation[1], translation[2], 1.0]
    return f32(-1, -1, -1, 1, 1, 1) + f32(*matrix)


def terrain_block(width, depth, tiles, per_tile, tile_extent, records, grass, tile_ids):
    b = f32(-1, -1, -1, 1, 1, 1) + i32(0)
    b += b''.join(i32(v) for v in (width * 10, 10, tile_extent, tiles, tiles, width, depth, per_tile))
    b += i32(1) + f32(0, 0, 0) + f32(0.02) + i32(1) + text('')
    b += i32(len(records)) + b''.join(f32(h) + i32(t) for (h, t) in records)
    b += i32(len(grass)) + b''.join(f32(*g) + i32(0) for g in grass)
    return b + i32(len(tile_ids)) + b''.join(i32(t) for t in tile_ids)


def water_block(details, wave_length, sub_chunks=b''):
    return (i32(0) + i32(details) + f32(0.1, 0.05, wave_length, 0.5) + i32(-1294996489) + u8(1) +
            i32(-1722459483) + mesh_block(sub_chunks))


def particle_block(flags, life, count, rate):
    b = f32(0, 0.03, 0) + i32(30) + f32(4, 0, 4) + i32(life) + i32(life) + i32(count) + i32(rate) + i32(rate)
    b += i32(-1) + i32(-1) + f32(5, 5, 8, 8) + i32(flags)
    if flags & 1:
        b += i32(500) + i32(0)
    if flags & 2:
        b += i32(0) + f32(0, -0.03, 0)
    if flags & 4:
        b += f32(10, 10)
    return b


def animated_block(start, end, speed, flags, blend, mesh, children, count=None):
    b = f32(-1, -1, -1, 1, 1, 1) + u8(0) + i32(0) + i32(start) + i32(end) + f32(speed) + u8(0, 1) + i32(flags)
    if flags & 1:
        b += i32(blend)
    b += text(mesh)
    if flags & 2:
        b += i32(len(children) if count is None else count)
        b += b''.join(i32(node) + i32(joint) for node, joint in children)
    return b


def light_block(kind, radius, direction=(0, -1, 0)):
    return (f32(-1, -1, -1, 1, 1, 1) + i32(kind) + f32(1, 1, 1, 0.5) + f32(1, 1, 1, 1) + u8(1) + f32(*direction) +
            f32(radius))


def sound_block(name, mode, min_interval, max_interval, volume, as_2d, distances=(100, -1)):
    return (f32(-2.5, -2.5, -2.5, 2.5, 2.5, 2.5) + text(name) + f32(*distances) + i32(mode) + u8(0) +
            i32(max_interval) + i32(min_interval) + f32(volume) + u8(as_2d) + i32(0))


def overlay_block(absolute, rect, text_, font, alignment=1, draw_text=1, hover=1):
    rect_bytes = b''.join(i32(v) for v in rect) if absolute else f32(*rect)
    return (i32(1) + u8(absolute) + rect_bytes + u8(1) + i32(0x7f102030) + text('') + text('') + u8(1, draw_text) +
            struct.pack('<b', alignment) + text(text_) + text(font) + i32(-1) + u8(hover, 1) + i32(0x7f808080) +
            u8(1) + i32(0x7fc8c8c8) + u8(1))


def pad_block(absolute, rect, mode, key=None):
    rect_bytes = b''.join(i32(v) for v in rect) if absolute else f32(*rect)
    b = i32(0) + u8(absolute) + rect_bytes + u8(1) + i32(0x40ffffff) + text('') + text('') + u8(1) + text('') + i32(mode)
    return b + (i32(key) if key is not None else b'')


def hotspot_block(width, height, data):
    return f32(-1, -1, -1, 1, 1, 1) + i32(width) + i32(height) + chunk(3, data)


def hotspot_data(sub_chunks=b''):
    return text('Caption') + text('') + f32(0.5, 0.5) + i32(-1) + text('x') + u8(0) + sub_chunks


def seed(kind, block, meta=b''):
    assert len(meta) < 256
    return u8(kind, len(meta)) + block + meta


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        'camera_automatic': seed(0, camera_block(0.0, 1)),
        'camera_fixed_editor': seed(0x80, camera_block(1.7777778, 0)),
        'camera_cut': seed(0, camera_block(1.5, 1)[:30]),
        'mesh_flags_only': seed(1, mesh_block()),
        'mesh_own_with_entry': seed(1, mesh_block(chunk(27, text('made by hand')) + chunk(14, mesh_record())),
                                    chunk(32, room_mesh(3, 2, [1, 2, 3, 4, 5, 6]))),
        'mesh_editor_read_only': seed(0x81, mesh_block(chunk(14, mesh_record()), (1, 0, 0, 0))),
        'mesh_damaged_entries': seed(1, mesh_block(chunk(99, i32(5)) + chunk(14, mesh_record())),
                                     chunk(32, i32(0), i32(0), i32(-3), i32(2), bytes(8)) + chunk(32, i32(5), i32(1)) +
                                     chunk(32, i32(0), i32(0), i32(40), i32(40), bytes(6)) +
                                     chunk(32, room_mesh(1, 1, [9], 7, ''))),
        'path_closed_square': seed(2, path_block([(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)])),
        'path_count_too_big': seed(2, path_block([(0, 0, 0), (20, 10, 0)], 0, 0.5, 1000)),
        'dummy_translation': seed(3, dummy_block((5, 0, 0))),
        'terrain_painted': seed(4, terrain_block(5, 5, 2, 2, 20, [(float(i % 3), i % 2) for i in range(25)],
                                                 [(2, 1, 5, 5, 0.3), (1, 1, 30, 12, 1)], [-1, -1, -1, -1])),
        'terrain_zero_extent_short': seed(4, terrain_block(9, 9, 1, 9, 0, [(1, 0), (2, 1)], [(2, 1, 0, 0, 0)], [])),
        'water_over_quad': seed(5, water_block(1, 0.5, chunk(14, mesh_record()))),
        'water_any_details': seed(0x85, water_block(77, 5000)),
        'particles_all_parts': seed(6, particle_block(7, 0, 100000, 1000000)),
        'particles_default': seed(6, particle_block(0, 1000, 200, 10)),
        'animated_walk_children': seed(7, animated_block(11, 30, 0.02, 3, 120, 'c:/fixture.x', [(40, 1), (41, 7)])),
        'animated_speed_zero_no_mesh': seed(0x87, animated_block(-5, 900, 0.0, 0, 0, '', [])),
        'animated_count_too_big': seed(7, animated_block(0, 10, 1e-30, 2, 0, 'c:/fixture.x', [(1, 1)], 268435456)),
        'sky_default': seed(8, mesh_block()),
        'billboard_vertical': seed(9, f32(-1, -1, -1, 1, 1, 1) + f32(0, 6) + u8(3)),
        'light_point': seed(0x8a, light_block(0, 200)),
        'light_directional_zero_radius': seed(10, light_block(2, 0, (0, 0, 0))),
        'sound_random_extreme': seed(11, sound_block('a.wav', 1, 2147483647, -2147483648, 1e30, 0)),
        'sound_looping_missing': seed(11, sound_block('missing.wav', 2, 1000, 5000, 0.5, 0, (0, 50))),
        'sound_once_2d': seed(0x8b, sound_block('b.wav', 3, 0, 0, float('nan'), 1)),
        'overlay_multiline': seed(12, overlay_block(1, (10, 10, 120, 60), 'one two\r\nthree four five six',
                                                    '#fnt_10;Default;Arial;Normal;Normal;False', 2)),
        'overlay_huge_fractions': seed(12, overlay_block(0, (1e30, -1e30, float('inf'), float('nan')), 'x',
                                                         '#fnt_12;;Tahoma;Italic;Bold;', -1)),
        'overlay_hostile_font': seed(12, overlay_block(1, (0, 0, 2147483647, -2147483648), 'abc',
                                                       '#fnt_3e9;;../x/..;Italic;Bold;True', 0)),
        'pad_cursor_keys': seed(13, pad_block(1, (100, 100, 200, 200), 0)),
        'pad_single_key': seed(13, pad_block(0, (0.25, 0.25, 0.5, 0.5), 1, 39)),
        'pad_zero_width_key_255': seed(13, pad_block(1, (5, 5, 0, 40), 1, 255)),
        'pad_editor_odd_mode': seed(0x8d, pad_block(1, (0, 0, -10, 2147483647), 7)),
        'hotspot_all_targets': seed(14, hotspot_block(32, 32, hotspot_data(
            chunk(6, text('qbxQuit();')) + chunk(4, text('Hall')) + chunk(5, text('http://example.org') + text('_top'))))),
        'hotspot_nested_lengths': seed(14, hotspot_block(2147483647, -2147483648, hotspot_data(
            struct.pack('<Hi', 4, 1000) + text('long') + chunk(99, i32(1))))),
        'overlay_editor_cut': seed(0x8c, overlay_block(1, (5, 5, 50, 50), 'cut', '#fnt_8;;a;b;c;d')[:40]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name + '.bin'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
