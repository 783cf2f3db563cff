#!/usr/bin/env python3
"""Engine messages encoded with struct from the wire tables alone: one line per
case, its name and the bytes in hexadecimal. The networking tests build the
same messages with the engine and compare."""
import struct

HEADER = struct.Struct('<III')  # message id; item count << 16 | payload size; flags


def message(msg_id, items, payload=b'', flags=0):
    return HEADER.pack(msg_id, items << 16 | (len(payload) & 0xFFFF), flags) + payload


def table_entry(name, item_size, has_data):
    # 64-byte NUL-padded name, item size, has-data flag, one zero byte: 68 bytes.
    return struct.pack('<64sHBB', name.encode('ascii'), item_size, 1 if has_data else 0, 0)


# The kernel messages: (name, item size, has data), by id.
KERNEL = [
    ('__dummy_error_msg__', 0, False),
    ('InfMasterReady', 0, False),
    ('AskMessagesTable', 0, False),
    ('ResMessagesTable', 68, True),
    ('MCastHello', 140, True),
    ('AskMCastHello', 0, False),
    ('BehalfRemoteConn', 0xFFFE, True),
    ('InfRegisterMessage', 68, True),
    ('Ping', 4, True),
    ('Pong', 4, True),
    ('AskVersionOk', 4, True),
    ('ResVersionOk', 1, True),
    ('Reconnecting', 8, True),
    ('ResReconnecting', 1, True),
    ('InfKeepAlive', 1, True),
]
# A listener registers AskLocalBroadcastingEnabled first, its first accepted
# connection InfConnectionId next.
LISTENER = KERNEL + [('AskLocalBroadcastingEnabled', 1, True), ('InfConnectionId', 8, True)]


def cases():
    yield 'InfMasterReady', message(1, 0)
    yield 'AskVersionOk', message(10, 1, struct.pack('<i', 2))
    yield 'Ping', message(8, 1, struct.pack('<i', 123456))
    yield 'PongBroadcast', message(9, 1, struct.pack('<i', -5), flags=1)
    yield 'ResVersionOk', message(11, 1, struct.pack('<?', True))
    yield 'TableEntry', table_entry('Ping', 4, True)
    yield 'KernelTable', message(3, len(KERNEL), b''.join(table_entry(*entry) for entry in KERNEL))
    yield 'ListenerTableTail', message(3, 2, b''.join(table_entry(*entry) for entry in LISTENER[15:]))
    yield 'InfConnectionId', message(LISTENER.index(('InfConnectionId', 8, True)), 1,
                                     struct.pack('<q', 0x0123456789ABCDEF))
    inner = message(8, 1, struct.pack('<i', 7), flags=1)
    behalf = struct.pack('<qHH', 0x1122334455667788, len(inner), 0) + inner
    yield 'BehalfPing', message(6, 1, behalf)
    yield 'Reconnecting', message(12, 1, struct.pack('<q', -2))
    # Records of bridged connections and of the service registry protocol.
    yield 'ServiceRecord', struct.pack('<64sHHqq64s64s64s', b'127.0.0.1', 4100, 0, 7, 9, b'Alpha', b'Alpha',
                                       b'_gr4game._tcp')
    # 63 characters fit their field; 64 leave it empty; an unset id is all ones.
    yield 'ServiceRecordLimits', struct.pack('<64sHHqq64s64s64s', b'', 1, 0, -1, -1, b'N' * 63, b'', b't')
    yield 'ResNextBridgeInfo', struct.pack('<64sH', b'bridge.example', 4200)
    yield 'InfBridgeInfo', struct.pack('<H64s', 4200, b'bridge.example')
    yield 'ResConnectRemoteListener', struct.pack('<qI', 0x0102030405060708, 1)
    yield 'ResAcceptNewClient', struct.pack('<qq', 3, -1)


for name, data in cases():
    print(name, data.hex())
