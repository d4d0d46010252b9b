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
    for name, content in (('kesto_action_list', lists), ('kesto_behaviour_record', behaviours)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, data in content.items():
            with open(os.path.join(folder, file_name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
