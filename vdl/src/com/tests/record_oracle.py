#!/usr/bin/env python3
"""Game-session records encoded with struct from their layout tables alone: one
line per case, its name and the bytes in hexadecimal. The session tests fill
the same records through the engine and compare."""
import struct

ALL = 0xFFFFFFFFFFFFFFFF


def text(value, size):
    return value.encode('ascii').ljust(size, b'\0')


def server_addr(host, port, conn):
    return struct.pack('<64sH2xQ', text(host, 64), port, conn)


def game_info(name, kind):
    return struct.pack('<128s128s', text(name, 128), text(kind, 128))


def player(pid, name, host, match, server, slot):
    return struct.pack('<Q64s?3xQQh2x', pid, text(name, 64), host, match, server, slot)


def match_info(name, counts, mtext, server, match):
    return struct.pack('<64s3I64sQQ', text(name, 64), *counts, text(mtext, 64), server, match)


CASES = {
    'player_default': player(ALL, '', False, ALL, ALL, -1),
    'player_full': player(0x1122334455667788, 'Ana', True, 0x0102030405060708, 0x1112131415161718, 7),
    'player_63': player(ALL, 'n' * 63, False, ALL, ALL, -1),
    'server_addr': server_addr('10.0.0.7', 4711, 0x0A0B0C0D0E0F1011),
    'game_info': game_info('Harbour', 'ALL_VS_ALL'),
    'factions': struct.pack('<3I', 10, 1, 1),
    'match_in_server': match_info('Harbour', (10, 1, 1), '', ALL, 0x21) + struct.pack('<I', 3)
                       + server_addr('', 0, ALL) + struct.pack('<B3x', 0),
    'msg_match': match_info('M', (2, 0, 0), 'T', 5, 6) + struct.pack('<Q', 9),
    'server_info': server_addr('h', 1, ALL) + game_info('TIDEBREAKER', 'ALL_VS_ALL') + struct.pack('<h2xQ', 1, 0x33),
    'msg_server_info': server_addr('h', 1, ALL) + game_info('TIDEBREAKER', 'ALL_VS_ALL')
                       + struct.pack('<h2xQ', 1, 0x33) + struct.pack('<Q', 0x44),
    'join_result': struct.pack('<iQ', 3, ALL),
    'player_ping': struct.pack('<Qi', 0x55, 120),
    'kick': struct.pack('<i', 0),
}

for name, payload in CASES.items():
    print(name, payload.hex())
