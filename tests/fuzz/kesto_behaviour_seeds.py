#!/usr/bin/env python3
"""Writes the seeds of the kesto_behaviour_record and kesto_action_list fuzz
targets.

    tests/fuzz/kesto_behaviour_seeds.py CORPUS_ROOT

kesto_behaviour_record: byte 0 picks the type id (100 + low bits modulo 20,
19 for an engine animator; high bit editor mode), then the block.
kesto_action_list: a chunk 29 header and content, as the stream holds it.
"""
import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def text(s):
    b = s.encode('latin-1')
    return i32(len(b)) + b


def chunk(tag, content):
    return struct.pack('<H', tag) + i32(len(content)) + content


def action(type_id, block):
    return chunk(30, i32(type_id) + block)


def set_action(name, operation, value, value_type=0):
    return action(16, i32(0) + text(name) + i32(operation) + i32(value_type) + text(value))


def store_action(name, load):
    return action(19, i32(0) + text(name) + bytes([1 if load else 0]))


def if_action(name, comparison, value, then_list, else_list=None, flags=1):
    block = i32(flags) + text(name) + i32(comparison) + i32(0) + text(value)
    block += i32(1) + then_list if then_list is not None else i32(0)
    if flags & 1:
        block += i32(1) + else_list if else_list is not None else i32(0)
    return action(17, block)


def action_list(*actions):
    return chunk(29, b''.join(actions))


def nested_ifs(depth):
    inner = action_list()
    for _ in range(depth):
        inner = action_list(if_action('v', 0, '1', inner, flags=0))
    return inner


def main():
    root = sys.argv[1]
    lists = {
        'empty.bin': action_list(),
        'variables.bin': action_list(
            set_action('score', 1, '5'),
            if_action('score', 2, '3', action_list(store_action('score', False)),
                      action_list(set_action('missed', 0, 'yes'))),
            store_action('best', True)),
        'all_operations.bin': action_list(*[set_action('x', op, '7') for op in range(-1, 9)]),
        'variable_operand.bin': action_list(set_action('a', 0, '3'), set_action('b', 4, 'a', 1),
                                            if_action('b', 1, 'a', action_list(), action_list())),
        'unknown_types.bin': action_list(action(99, i32(1)), chunk(77, i32(19)), action(-1, b''),
                                         store_action('w', True)),
        'nested_deep.bin': nested_ifs(80),
        'short_chunk.bin': action_list(set_action('score', 1, '5'))[:-3],
        'not_a_list.bin': chunk(30, i32(16)) + action_list(),
        'hostile_names.bin': action_list(*[set_action(n, 0, n) for n in ('../x', 'a/b', '', 'line\nfeed')]),
    }
    behaviours = {
        'engine_animator.bin': bytes([19]) + i32(77),
        'empty_blocks.bin': bytes(range(0, 19)),
    }
    for type_byte in range(0, 19):
        lists_block = i32(0) + i32(1) + action_list(set_action('v', 1, '1')) + i32(0)
        behaviours['kind_%d_lists.bin' % (100 + type_byte)] = bytes([type_byte]) + lists_block
        behaviours['kind_%d_editor.bin' % (100 + type_byte)] = bytes([0x80 | type_byte]) + i32(1) * 12
    # One valid block of each built kind: two flag bytes and a reserved int
    # before the lists (the mouse-move trigger's leave list first).
    behaviours['click_107.bin'] = bytes([7]) + bytes([0, 1]) + i32(0) + i32(1) + action_list(
        set_action('score', 1, '1'),
        if_action('score', 2, '1', action_list(set_action('bonus', 0, '1'))),
        store_action('score', False))
    behaviours['mouse_move_110.bin'] = bytes([10]) + bytes([1, 0]) + i32(0) + i32(1) + action_list(
        set_action('left', 1, '1')) + i32(1) + action_list(set_action('entered', 1, '1'))
    # Behaviours 100, 101, 102, 106, 109, 111, 112 and 116, and the node actions.
    f32 = lambda *v: struct.pack('<%df' % len(v), *v)
    toggle = action(0, i32(2) + i32(-1) + bytes([1]) + i32(0))
    behaviours['rotation_100.bin'] = bytes([0]) + f32(0.3, -1, 2)
    behaviours['fly_straight_101.bin'] = bytes([1]) + f32(0, 0, 0, 10, 0, 0) + i32(0) + bytes([1])
    behaviours['fly_circle_102.bin'] = bytes([2]) + f32(0, 0, 0, 0, 0, 0, 5, 0.01)
    behaviours['follow_path_106.bin'] = bytes([6]) + i32(1000) + bytes([1]) + text('path') + bytes([0]) + \
        f32(0, 90, 0) + bytes([3]) + text('') + i32(1) + i32(-500) + i32(1) + action_list(toggle)
    behaviours['animate_textures_109.bin'] = bytes([9]) + i32(0) + i32(0) + i32(0) + bytes([1]) + i32(2) + \
        text('') + text('missing.png')
    behaviours['animate_textures_count_109.bin'] = bytes([9]) + i32(1) + i32(100) + i32(0) + bytes([0]) + \
        i32(0x7fffffff)
    behaviours['timer_111.bin'] = bytes([11]) + i32(1) + i32(0) + i32(1) + action_list(toggle)
    behaviours['key_112.bin'] = bytes([12]) + i32(0) + i32(65) + bytes([1]) + i32(0) + i32(1) + action_list(toggle)
    behaviours['first_frame_116.bin'] = bytes([16]) + bytes([1]) + i32(0) + i32(1) + action_list(
        action(22, i32(-1) + bytes([1]) + i32(0) + i32(1) + action_list(toggle,
               action(23, i32(-1) + bytes([1]) + i32(0) + i32(0)))))
    lists['node_actions.bin'] = action_list(
        toggle, action(21, i32(7) + i32(3) + bytes([0]) + i32(0)),
        *[action(1, i32(t) + i32(-1) + bytes([1]) + f32(1, 2, 3) + (f32(-1, -2, -3) if t == 4 else b'') +
                 bytes([1]) + i32(-1) + i32(t & 1) + (i32(200) if t & 1 else b'')) for t in range(-1, 7)],
        action(2, i32(1) + i32(-1) + bytes([1]) + f32(0, 45, 0) + i32(1) + i32(300)),
        action(3, i32(1) + i32(-1) + bytes([1]) + f32(2, 2, 2) + i32(0)),
        action(4, i32(1) + i32(-1) + bytes([1]) + text('') + i32(99) + i32(0)),
        action(22, i32(-1) + bytes([1]) + i32(0) + i32(1) + action_list(toggle)),
        action(23, i32(-1) + bytes([1]) + i32(-5) + i32(0)))
    # Behaviours 103, 104, 105, 114 and 115, with blocks whose sizes,
    # speeds and bounds are not finite or inside out.
    inf, nan = float('inf'), float('nan')
    behaviours['collision_103.bin'] = bytes([3]) + f32(6, 12, 6, 0, 1, 0, 0, 3, 0) + i32(1) + i32(0) * 2 + \
        f32(0.0005)
    behaviours['collision_nonfinite_103.bin'] = bytes([3]) + f32(inf, nan, 6, 0, 1, 0, nan, inf, 0) + \
        i32(1) + i32(0) * 2 + f32(nan)
    behaviours['collision_huge_103.bin'] = bytes([3]) + f32(1e-30, 1e30, 1e-30, 0, 1, 0, 0, 0, 0) + \
        i32(0) * 3 + f32(1e30)
    behaviours['camera_fps_104.bin'] = bytes([4]) + f32(88, 0.1, 300, 4) + bytes([0]) + i32(3) + i32(250)
    behaviours['camera_fps_nonfinite_104.bin'] = bytes([4]) + f32(nan, 1e30, inf, 1e30) + bytes([1]) + \
        i32(2) + i32(-7)
    behaviours['model_viewer_105.bin'] = bytes([5]) + f32(100, 300) + bytes([0]) + i32(7) + f32(500, 20, 100, 1.6)
    behaviours['model_viewer_bounds_105.bin'] = bytes([5]) + f32(0, nan) + bytes([0]) + i32(6) + \
        f32(0, 100, 20, -3)
    behaviours['third_person_114.bin'] = bytes([14]) + i32(20) + f32(0, 0, 0) + i32(1) + f32(15, 2) + i32(1)
    behaviours['third_person_modes_114.bin'] = bytes([14]) + i32(-1) + f32(nan, 0, 0) + i32(7) + \
        f32(inf, nan) + i32(1)
    behaviours['keyboard_115.bin'] = bytes([15]) + i32(0) + f32(0.2, 0.1, 300, 0.2) + f32(0, 0, 0) + \
        text('stand') + text('walk') + text('') + text('run') + i32(7) + f32(3, 0.5)
    for name, content in (('kesto_action_list', lists), ('kesto_behaviour_record', behaviours)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, data in content.items():
            with open(os.path.join(folder, file_name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
