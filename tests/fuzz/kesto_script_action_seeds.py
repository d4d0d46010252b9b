#!/usr/bin/env python3
"""Writes the seeds of the scene, script, program and extension-script
actions (kesto_action_list) and of behaviour 117 (kesto_behaviour_record).

    tests/fuzz/kesto_script_action_seeds.py CORPUS_ROOT
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kesto_behaviour_seeds import action, action_list, chunk, i32, set_action, text  # noqa: E402


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def prop(kind, name, value):
    return i32(kind) + text(name) + value


def every_kind():
    """One property of every kind, a handler list included, and kinds past the table."""
    inner = action_list(set_action('hit', 1, '1'))
    return i32(12) + b''.join([
        prop(0, 'Int', i32(5)),
        prop(1, 'Speed', f32(2.0)),
        prop(2, 'Say', text('a "quoted"\nline\\')),
        prop(3, 'On', i32(1)),
        prop(4, 'Four', i32(4)),
        prop(5, 'Tint', i32(-1)),
        prop(6, 'At', f32(1, 2, 3)),
        prop(7, 'Skin', text('')),
        prop(8, 'Target', i32(-1)),
        prop(9, 'OnHit', i32(1) + inner),
        prop(9, 'Nothing', i32(0)),
        prop(42, 'Odd', i32(7)),
    ])


def main():
    root = sys.argv[1]
    lists = {
        'scene_actions.bin': action_list(
            action(7, i32(0) + text('x=1')),
            action(7, i32(0) + text('')),
            action(8, i32(0) + text('http://example.invalid') + text('_blank')),
            action(9, i32(-1) + bytes([1, 1]) + text('walk') + i32(0)),
            action(10, text('Level2') + i32(0)),
            action(11, i32(-1) + i32(0)),
            action(12, i32(1) + i32(-1) + bytes([1]) + f32(0, 0, 10) + bytes([0]) + i32(-1) + i32(1) + i32(500)),
            action(12, i32(2) + i32(-1) + bytes([1]) + f32(0, 1, 0) + bytes([1]) + i32(-1) + i32(0)),
            action(18, i32(-1) + bytes([1]) + i32(0)),
            action(20, i32(0) + text('Start'))),
        'program_actions.bin': action_list(
            action(15, i32(0) + i32(-1) + bytes([1]) + text('Score: $score$ $$ $')),
            action(14, i32(0)),
            action(25, i32(1) + i32(0) + text('missing.avi') + i32(0) + i32(-1) + bytes([1]) + i32(2) +
                   i32(1) + action_list(set_action('ended', 1, '1')) +
                   i32(1) + action_list(set_action('failed', 1, '1'))),
            action(25, i32(0) + i32(1) + text('missing.avi') + i32(0) + i32(-1) + bytes([0]) + i32(-5) +
                   i32(0) + i32(0))),
        'extension_action_24.bin': action_list(
            action(24, text('Spin') + i32(0) + every_kind()),
            action(24, text('../x') + i32(0) + i32(0)),
            action(24, text('Cut') + i32(0) + i32(1000) + prop(0, 'a', i32(1)))),
    }
    behaviours = {
        # Byte 0: 100 + 17.
        'extension_script_117.bin': bytes([17]) + text('Door') + i32(0) + every_kind(),
        'extension_script_117_counts.bin': bytes([17]) + text('Door') + i32(0) + i32(0x7fffffff),
        'extension_script_117_cut.bin': (bytes([17]) + text('Door') + i32(0) + every_kind())[:-9],
    }
    for name, content in (('kesto_action_list', lists), ('kesto_behaviour_record', behaviours)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, data in content.items():
            with open(os.path.join(folder, file_name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
