#!/usr/bin/env python3
"""Writes the seed inputs of the networking fuzz targets (standard library
only): engine message streams for NetReceiveFuzz (first byte: how the stream
is cut), behalf items for NetBehalfFuzz, message-table entries for
NetMessageTableFuzz, zero-configuration operations for NetServiceBrowserFuzz,
service files of the shared folder for ZeroConfFolderRecordFuzz."""
import os
import struct
import sys

KERNEL = ['__dummy_error_msg__', 'InfMasterReady', 'AskMessagesTable', 'ResMessagesTable', 'MCastHello',
          'AskMCastHello', 'BehalfRemoteConn', 'InfRegisterMessage', 'Ping', 'Pong', 'AskVersionOk',
          'ResVersionOk', 'Reconnecting', 'ResReconnecting', 'InfKeepAlive']


def message(msg_id, items, payload=b'', flags=0):
    return struct.pack('<III', msg_id, items << 16 | (len(payload) & 0xFFFF), flags) + payload


def entry(name, size, has_data=True):
    return struct.pack('<64sHBB', name, size, 1 if has_data else 0, 0)


def receive():
    # The listener's registry: kernel messages, Blob 15 (variable), Pair 16, Tick 17.
    handshake = message(10, 1, struct.pack('<i', 2)) + message(2, 0) + message(14, 1, b'\x01')
    yield 'handshake', b'\x00' + handshake
    yield 'blobs', b'\xff' + message(15, 1, b'x' * 300) + message(15, 300, b'y' * 300) + message(17, 0)
    yield 'count_zero', b'\x55' + message(15, 0, b'abcde') + message(6, 0, b'abc') + message(16, 1, b'12345678')
    table = b''.join(entry(name.encode(), 0) for name in KERNEL) + entry(b'Chat', 4) + entry(b'N' * 64, 4)
    yield 'table', b'\x0f' + message(3, len(table) // 68, table)
    yield 'partial', b'\x01' + message(16, 1, b'12345678') + message(15, 1, b'z' * 1000)[:600]
    yield 'unknown_ids', b'\xaa' + message(900, 1, b'1234') + message(0xFFFF, 0) + message(9, 1, b'1234', flags=1)


def behalf():
    inner = message(8, 1, struct.pack('<i', 7), flags=1)
    yield 'ping', struct.pack('<qHH', 0x1122334455667788, len(inner), 0) + inner
    yield 'no_data', struct.pack('<qHH', 5, 12, 0) + message(1, 0)
    yield 'zero_length', struct.pack('<qHH', 5, 0, 0) + message(1, 0)
    yield 'too_long', struct.pack('<qHH', 5, 400, 0) + inner
    blob = message(15, 1, b'q' * 40)
    yield 'blob', struct.pack('<qHH', -2, len(blob), 0) + blob
    yield 'short', b'\x01\x02\x03'


def tables():
    yield 'kernel', b''.join(entry(name.encode(), 0) for name in KERNEL)
    yield 'own_names', b''.join(entry(name.encode(), 0) for name in KERNEL) + entry(b'Shout', 4) + entry(b'Chat', 4)
    yield 'unterminated', entry(b'A' * 64, 4) + entry(b'B' * 62, 2) + entry(b'Chat', 8)
    yield 'duplicates', entry(b'X', 1) + entry(b'x', 1) + entry(b'X', 2)


def announce(name, interface=1, address=(10, 0, 0, 5), port=4000):
    return bytes([0, interface, len(name)]) + name + bytes([0]) + bytes(address) + struct.pack('<H', port)


def browser():
    # Operations: 0 announce, 1 withdraw, 2 update, 3 toggle resolvable,
    # 4 finish, 5 begin, 6 publish our own.
    yield 'announce_remove', announce(b'Arena') + b'\x02\x02' + b'\x01\x00' + b'\x02\x02'
    yield 'duplicates', announce(b'Host', 1) + announce(b'Host', 2) + announce(b'Other', 1, port=4001) + b'\x02\x02\x02'
    yield 'texts', (bytes([0, 1, 4]) + 'Caf\u00e9'.encode() + bytes([1, 9]) + b'10.0.0.3x' + b'\x00\x10' +
                    bytes([0, 1, 3]) + b'Six' + bytes([2]) + b'\x00\x20' + b'\x02\x02\x02')
    yield 'unresolvable', announce(b'Late') + b'\x03\x00\x02\x02\x02\x03\x00\x02\x02\x01\x00\x02\x02'
    yield 'searches', announce(b'A') + b'\x02\x02\x04\x02\x05\x02\x02' + bytes([6, 4]) + b'Mine' + b'\x02\x02'
    yield 'long_name', announce(b'N' * 79) + bytes([6, 70]) + b'n' * 70 + b'\x02\x02'


def folder_records():
    yield 'whole', b'name=Game\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12\n'
    yield 'cut', b'name=Game\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12'
    yield 'repeated', b'name=Game\nname=Game\ntype=t\ndomain=local\nport=1\nprocess=1\n'
    yield 'bad_port', b'name=Game\ntype=_gr4game._tcp\ndomain=local\nport=99999\nprocess=12\n'


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    for target, seeds in (('NetReceiveFuzz', receive), ('NetBehalfFuzz', behalf), ('NetMessageTableFuzz', tables),
                          ('NetServiceBrowserFuzz', browser), ('ZeroConfFolderRecordFuzz', folder_records)):
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(folder, name), 'wb') as out:
                out.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
