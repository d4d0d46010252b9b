#!/usr/bin/env python3
"""Writes the game character, collision trigger, rigid body and shoot seeds
of the kesto_behaviour_record and kesto_action_list fuzz targets.

    tests/fuzz/kesto_game_seeds.py CORPUS_ROOT

kesto_behaviour_record: byte 0 picks the type id (100 + low bits modulo 20),
then the block. kesto_action_list: a chunk 29 as the stream holds it.
"""
import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def text(s):
    b = s.encode('latin-1')
    return i32(len(b)) + b


def chunk(tag, content):
    return struct.pack('<H', tag) + i32(len(content)) + content


def action_list(*actions):
    return chunk(29, b''.join(actions))


def shoot(mode=0, damage=10, speed=0.1, bullet=-1, rng=1000.0, shooter=None, impact=None, displacement=None):
    flags = (1 if shooter is not None else 0) | (2 if impact is not None else 0) | (4 if displacement else 0)
    block = i32(mode) + i32(damage) + f32(speed) + i32(bullet) + f32(rng) + i32(flags)
    if shooter is not None:
        block += i32(shooter) + bytes([1]) + f32(0, 45, 0)
    if impact is not None:
        block += i32(1) + impact
    if displacement:
        block += f32(*displacement)
    return chunk(30, i32(13) + block)


def nested(present, lst):
    return i32(1) + lst if present else i32(0)


def game_ai(mode=2, speed=50.0, radius=200.0, health=100, tags='anyactor', attacks='anyactor', patrol=150.0,
            turn=500, path=-1, wait_flag=1, wait=4000, attack=None, names=('', '', '', '')):
    block = i32(mode) + f32(speed, radius) + bytes([0]) + i32(health) + text(tags) + text(attacks)
    block += f32(patrol) + i32(turn) + f32(0, 0, 0) + b''.join(text(n) for n in names)
    if mode == 3:
        block += i32(path)
    block += i32(wait_flag)
    if wait_flag & 1:
        block += i32(wait)
    block += nested(attack is not None, attack) + i32(0) + i32(0) + i32(0)
    return bytes([13]) + block


def on_collide(when=0, near=0, distance=10.0, other=-1, box=None, lst=None):
    block = i32(when) + i32(near) + f32(distance) + i32(other)
    block += i32(1) + f32(*box) if box else i32(0)
    block += nested(lst is not None, lst)
    return bytes([8]) + block


def rigid(body=1, density=1.0, size=(10, 10, 10), impact=True, every=100, force=3.2, lst=None):
    block = i32(body) + f32(density) + f32(0, 1, 0) + f32(0, 30, 0) + f32(*size) + i32(0) + bytes([1 if impact else 0])
    block += nested(lst is not None, lst) + i32(every) + f32(force)
    return bytes([18]) + block


def main():
    root = sys.argv[1]
    impact = action_list(shoot())
    shots = action_list(shoot(damage=30), shoot(mode=1, bullet=20, speed=0.3, impact=impact))
    behaviour = {
        'game_ai_113.bin': game_ai(attack=shots),
        'game_ai_stand_113.bin': game_ai(mode=1, tags='the hero', attacks=' hero ', attack=shots),
        'game_ai_path_113.bin': game_ai(mode=3, path=20, wait_flag=0, speed=1e-30, names=('stand', 'walk', 'die', 'x')),
        'game_ai_extremes_113.bin': game_ai(mode=9, speed=-1e30, radius=1e30, health=-2147483648, turn=-1,
                                           wait_flag=0, patrol=float('inf'),
                                           attack=action_list(shoot(damage=-2147483648, speed=-1e-7, rng=1e38),
                                                              shoot(mode=1, bullet=20, speed=1e-30, rng=1e30))),
        'on_collide_108.bin': on_collide(lst=action_list(shoot())),
        'on_collide_box_108.bin': on_collide(when=1, near=1, other=22, box=(20, -5, float('nan')),
                                             lst=action_list(shoot(mode=1, bullet=20))),
        'rigid_body_118.bin': rigid(lst=action_list(shoot())),
        'rigid_body_bad_118.bin': rigid(body=7, density=float('nan'), size=(-10, 0, float('inf')), every=-5,
                                        force=-1, lst=action_list()),
    }
    actions = {
        'shoot_13.bin': action_list(shoot(shooter=20, impact=action_list(shoot()), displacement=(0, 1, 0))),
        'shoot_bullets_13.bin': action_list(shoot(mode=1, bullet=20, speed=0.0), shoot(mode=1, bullet=20,
                                                                                      speed=-0.5, rng=-1000)),
        'shoot_flags_13.bin': action_list(chunk(30, i32(13) + i32(5) + i32(1) + f32(1) + i32(1) + f32(1) + i32(-1))),
    }
    for folder, seeds in (('kesto_behaviour_record', behaviour), ('kesto_action_list', actions)):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(root, folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
