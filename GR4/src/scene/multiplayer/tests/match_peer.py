#!/usr/bin/env python3
"""A scripted match peer written from the wire layouts alone (standard
library only): it joins the game session of a real host on loopback, loads
the level as a late joiner and checks the host's match records byte for
byte. Every wait loops on a condition, bounded by DEADLINE seconds.

Steps: the kernel handshake (InfMasterReady, AskVersionOk 2, ResVersionOk,
AskMessagesTable, ResMessagesTable, InfConnectionId) and
AskLocalBroadcastingEnabled; AskJoinGame as "Peer",
ResJoinGame with the peer's session id and both players added; in the lobby
its configuration (character slider 1), answered with the match's
configuration and the host's, its ready flag and a configuration in the
host's name; once the host's table names the match records, MsgId_LevelLoaded with that id; the host answers with the
peer's own MsgId_CreatePlayer first (game player id 2, entity 0x20000000),
then the host's player (entity 0x10000000), the level's pick-ups (one
lying, one taken before the peer joined: the record without weapon fields)
and the clock. The peer then
sends its movement (a 3-byte POWMove and one with x present), a POWMove in
the host's name, one whose half is a NaN, a PlayerDamage in the host's name
and MsgId_WeaponPickedUp naming weapon pick-up 0x00000007 that was never
granted; the host must believe only the first two. Last its own player's
life gone and a respawn request, whose answer shows the host read
everything before; "peer done" on stdout
and exit 0 when every check held, else the failed check and exit 1.

With --serve the peer is the listening side instead: it accepts the device
on the listening socket it was given, runs the listener's handshake (the
whole message table at once, then the connection id), accepts the join
and lists the host (itself) and the joiner; on the joiner's
MsgId_LevelLoaded it creates the joiner's player (0x20000000) and its own
(0x10000000) and sets the clock to 500 ticks, sends a MsgId_CreatePlayer of
its own player on the joiner's entity id and a respawn of the joiner's
player (both to be refused or ignored), damage to its own player and then
to the joiner's (after a shot at it), and checks the joiner's two
projectiles: 0x20000001 and 0x20000002.

With --pair two peers join the host one after the other (game players 2
and 3, each seeing the other's player), both ask at once for the level's
weapon pick-up 0x00000008 (one is granted), and the second leaves: the
first hears of it once.

With --hostile it joins a running match of real devices as a third player
and sends the records and attacks hostile_main lists, which the host must
refuse as HOSTILE_REFUSALS says.

usage: match_peer.py PORT | match_peer.py --pair PORT | match_peer.py --serve LISTENING_FD |
       match_peer.py --hostile PORT NAME=INDEX,... (the weapon table's indexes)"""
import math
import select
import socket
import struct
import sys
import time

DEADLINE = 60.0
INVALID_ID = b'\xff' * 8
HEADER = struct.Struct('<IIi')


class Peer:
    def __init__(self, sock, keep_alive=False):
        self.sock = sock
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b''
        self.table = []  # (name, item size) by id
        self.log = []  # every message read, as (id, payload)
        self.end = time.monotonic() + DEADLINE
        # The listening side keeps an idle talker from timing out.
        self.keep_alive = keep_alive
        self.last_sent = time.monotonic()

    @classmethod
    def connect(cls, port):
        return cls(socket.create_connection(('127.0.0.1', port), timeout=DEADLINE))

    @classmethod
    def accept(cls, descriptor):
        """The first talker on the listening socket `descriptor`."""
        listener = socket.socket(fileno=descriptor)
        listener.settimeout(DEADLINE)
        sock, _ = listener.accept()
        listener.close()
        sock.settimeout(DEADLINE)
        return cls(sock, keep_alive=True)

    def send(self, ident, payload, items=1):
        self.sock.sendall(HEADER.pack(ident, items << 16 | len(payload), 0) + payload)
        self.last_sent = time.monotonic()

    def send_named(self, name, payload, items=1):
        self.send(self.id_of(name), payload, items)

    def id_of(self, name):
        for ident, (entry, _) in enumerate(self.table):
            if entry == name:
                return ident
        raise AssertionError('the host has no message "%s"' % name)

    def knows(self, name):
        return any(entry == name for entry, _ in self.table)

    def messages(self):
        """The complete messages read so far, as (id, items, payload)."""
        while len(self.buffer) >= 12:
            ident, word, _ = HEADER.unpack_from(self.buffer)
            size = word & 0xFFFF
            if len(self.buffer) < 12 + size:
                break
            payload = self.buffer[12:12 + size]
            self.buffer = self.buffer[12 + size:]
            self.log.append((ident & 0xFFFF, payload))
            if ident == 3 and self.table:
                self.add_table(payload)  # a later table extends the first
            yield ident & 0xFFFF, word >> 16, payload

    def add_table(self, payload):
        for at in range(0, len(payload) - 67, 68):
            name = payload[at:at + 64].split(b'\0', 1)[0].decode()
            self.table.append((name, struct.unpack_from('<H', payload, at + 64)[0]))

    def read(self):
        left = self.end - time.monotonic()
        if left <= 0:
            raise AssertionError('no answer within %d s' % DEADLINE)
        if self.keep_alive and time.monotonic() - self.last_sent > 0.25:
            self.send(14, b'\x01')
        ready, _, _ = select.select([self.sock], [], [], min(left, 0.25 if self.keep_alive else 0.5))
        if ready:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError('the host closed the connection')
            self.buffer += chunk

    def until(self, wanted, keep=None):
        """Reads until a message `wanted` (an id, or a test of id and payload)
        arrives; the ones before go to `keep`."""
        test = wanted if callable(wanted) else (lambda ident, payload: ident == wanted)
        while True:
            for ident, items, payload in self.messages():
                if test(ident, payload):
                    return ident, items, payload
                if keep is not None:
                    keep.append((ident, payload))
            self.read()

    def until_known(self, name, keep):
        while not self.knows(name):
            for ident, _, payload in self.messages():
                keep.append((ident, payload))
            if not self.knows(name):
                self.read()


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def half(value):
    return struct.unpack('<H', struct.pack('<e', value))[0]


def join(peer, name, players):
    """The talker's handshake and the join as `name` into a session of
    `players` players (this one included); this player's id and the host's."""
    # Kernel handshake: the talker's side.
    peer.until(1)
    peer.send(10, struct.pack('<i', 2))
    _, _, answer = peer.until(11)
    check(answer == b'\x01', 'version 2 accepted')
    peer.send(2, b'', items=0)
    _, _, table = peer.until(3)
    peer.add_table(table)
    _, _, connection = peer.until(peer.id_of('InfConnectionId'))
    check(len(connection) == 8, 'a connection id of 8 bytes')
    # The host's broadcasts reach this connection from now on.
    peer.send_named('AskLocalBroadcastingEnabled', b'\x01')

    # The session.
    request = INVALID_ID + name.ljust(64, b'\0') + b'\0\0\0\0' + INVALID_ID + INVALID_ID + struct.pack('<hH', -1, 0)
    check(len(request) == 96, 'a player record of 96 bytes')
    peer.send_named('AskJoinGame', request)
    _, _, joined = peer.until(peer.id_of('ResJoinGame'))
    answer, = struct.unpack_from('<i', joined)
    check(answer == 1, 'the join accepted')
    own = joined[4:12]
    records = []
    added = peer.id_of('InfPlayerAdded')
    while len(records) < players:
        records.append(peer.until(added)[2])
    check(records[-1][0:8] == own, 'its own record last')
    hosts = [record[0:8] for record in records if record[72] == 1]
    check(len(hosts) == 1 and hosts[0] != own, 'one host, another player')
    return own, hosts[0]


def main():
    peer = Peer.connect(int(sys.argv[1]))
    own, host_id = join(peer, b'Peer', 2)

    # The lobby: the first configuration of this player brings the match's
    # and every player's; then ready, and a configuration in the host's name.
    peer.send_named('MsgId_PlayerConfig', own + struct.pack('<ffi', 1.0, 0.0, -1))
    _, _, config = peer.until(peer.id_of('MsgId_MatchConfig'))
    check(len(config) == 24, 'a match configuration of 24 bytes')
    game_type, time_limit, kills_limit = struct.unpack_from('<3f', config, 0)
    check((game_type, time_limit, kills_limit) == (0.0, 0.0, 0.0), 'free-for-all, limits at entry 0')
    check(config[20] == 1 and config[22:24] == b'\0\0', 'started, padding zero')
    _, _, theirs = peer.until(lambda i, p: i == peer.id_of('MsgId_PlayerConfig') and p[0:8] == host_id)
    check(len(theirs) == 20, 'a player configuration of 20 bytes')
    peer.send_named('MsgId_PlayerReady', own)
    peer.send_named('MsgId_PlayerConfig', host_id + struct.pack('<ffi', 3.0, 3.0, 1))

    # The match: the level is loaded.
    seen = []
    peer.until_known('MsgId_LevelLoaded', seen)
    peer.send_named('MsgId_LevelLoaded', own)
    create = peer.id_of('MsgId_CreatePlayer')
    # The joiner's own record, the host's, then the clock (the host's
    # periodic clock may come before as well).
    records = [peer.until(create)[2], peer.until(create)[2]]
    _, _, clock = peer.until(peer.id_of('MsgId_ElapsedMatchTicks'))
    check(len(clock) == 4, 'the clock in 4 bytes')
    for payload in records:
        check(len(payload) == 64, 'MsgId_CreatePlayer of 64 bytes')
        pose = struct.unpack_from('<7f', payload, 0)
        check(all(math.isfinite(v) for v in pose), 'a finite pose')
        check(payload[61:64] == b'\0\0\0', 'unused bytes zero')
    mine, host = records
    check(mine[28:36] == own, 'the joiner\'s own record first')
    entity, respawns = struct.unpack_from('<II', mine, 36)
    check(entity == 0x20000000, 'entity id 2 << 28, not 0x%08X' % entity)
    check(respawns == 0, 'no respawn yet')
    check(struct.unpack_from('<I', host, 36)[0] == 0x10000000, 'the host is game player 1')

    # Movement of its own (half a metre from its spawn), then records the
    # host must drop.
    move = peer.id_of('MsgId_POWMove')
    spawn_x = struct.unpack_from('<f', mine, 0)[0]
    peer.send(move, bytes([2, 0x03, 1]), items=3)
    peer.send(move, bytes([2, 0x05, 1]) + struct.pack('<H', half(spawn_x + 0.5)), items=5)
    peer.send(move, bytes([1, 0x05, 1]) + struct.pack('<H', half(4.0)), items=5)
    peer.send(move, bytes([2, 0x05, 1]) + struct.pack('<H', 0x7E00), items=5)
    damage = bytes([0x21, 0]) + struct.pack('<H', 0) + struct.pack('<8H', *[half(1.0)] * 8)
    peer.send_named('MsgId_PlayerDamage', bytes([0x12]) + damage[1:])
    peer.send_named('MsgId_WeaponPickedUp', bytes([2, 0, 0, 0]) + struct.pack('<I', 7) + bytes(4), items=12)
    # Its own player's life gone, then a respawn request: its answer means
    # the host read all the above.
    peer.send_named('MsgId_PlayerState', bytes([2, 0, 0, 0]) + struct.pack('<f', 0.0))
    peer.send_named('MsgId_RespawnRequest', own)
    _, _, spawn = peer.until(peer.id_of('MsgId_RespawnResponse'))
    check(len(spawn) == 32 and all(math.isfinite(v) for v in struct.unpack_from('<7f', spawn, 4)),
          'a respawn position of 32 bytes')
    # The level's pick-ups as the joiner got them: 8 lying with weapon 2,
    # 7 taken before it joined (the record without weapon fields).
    kind = peer.id_of('MsgId_CreatePickupWeapon')
    pickups = sorted((len(p), struct.unpack_from('<I', p, 28)[0], p[32]) for i, p in peer.log if i == kind)
    check(pickups == [(36, 7, 0), (41, 8, 255)], 'the pick-ups %s' % pickups)
    lying = [p for i, p in peer.log if i == kind and len(p) == 41][0]
    check(lying[33] == 0 and lying[34] == 2 and lying[39:41] == b'\0\0', 'weapon 2, no second, unused zero')
    check(struct.unpack_from('<HH', lying, 35) == (4, 6), 'its rounds')
    finish(peer)
    return 0


def finish(peer):
    """Reports success, then closes once the other end read everything and
    closed too."""
    print('peer done')
    sys.stdout.flush()
    peer.sock.shutdown(socket.SHUT_WR)
    while True:
        left = peer.end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([peer.sock], [], [], min(left, 0.5))
        if ready and not peer.sock.recv(65536):
            break


def load(peer, own):
    """The level loaded: this player's own MsgId_CreatePlayer comes first;
    its entity id."""
    peer.until_known('MsgId_LevelLoaded', [])
    peer.send_named('MsgId_LevelLoaded', own)
    _, _, mine = peer.until(peer.id_of('MsgId_CreatePlayer'))
    check(len(mine) == 64 and mine[28:36] == own, 'the joiner\'s own record first')
    return struct.unpack_from('<I', mine, 36)[0]


def pair_main(port):
    """Two peers of one host at once: each sees the other's player, of their
    two requests for one pick-up one is granted, and the second one's loss
    reaches the first once."""
    first = Peer.connect(port)
    a, _ = join(first, b'PeerA', 2)
    check(load(first, a) == 0x20000000, 'the first joiner is game player 2')
    second = Peer.connect(port)
    b, _ = join(second, b'PeerB', 3)
    check(load(second, b) == 0x30000000, 'the second joiner is game player 3')
    create = first.id_of('MsgId_CreatePlayer')
    _, _, seen = first.until(lambda i, p: i == create and p[28:36] == b)
    check(struct.unpack_from('<I', seen, 36)[0] == 0x30000000, 'the first sees the second as player 3')
    # Both ask for the level's weapon pick-up 8 at once.
    for peer, player in ((first, 2), (second, 3)):
        peer.send_named('MsgId_PickupRequest', bytes([player, 0, 0, 0]) + struct.pack('<I', 8))
    granted = 0
    for peer, player in ((first, 2), (second, 3)):
        _, _, answer = peer.until(peer.id_of('MsgId_PickupResponse'))
        check(len(answer) == 8 and answer[0] == player and struct.unpack_from('<I', answer, 4)[0] == 8,
              'the answer to player %d for pick-up 8' % player)
        check(answer[1] & ~0x02 == 0, 'a weapon, not ammunition only')
        granted += answer[1] >> 1
    check(granted == 1, 'one of two requests granted, not %d' % granted)
    # The second goes; the first hears it once, before the answer to its
    # request for a pick-up that is none.
    second.sock.close()
    removed = first.id_of('InfPlayerRemoved')
    first.until(lambda i, p: i == removed and p == b)
    first.send_named('MsgId_PickupRequest', bytes([2, 0, 0, 0]) + struct.pack('<I', 0x0FFFFFFF))
    first.until(lambda i, p: i == first.id_of('MsgId_PickupResponse') and struct.unpack_from('<I', p, 4)[0] ==
                0x0FFFFFFF)
    losses = [p for i, p in first.log if i == removed]
    check(losses == [b], 'the second removed once: %r' % losses)
    finish(first)
    return 0


VARIABLE = 0xFFFE
# The listener's message table: the 15 kernel messages at their fixed ids,
# the connections', the session's, the lobby's and the match's, as
# (name, item size, has data).
LISTENER_TABLE = [
    ('__dummy_error_msg__', 0, 0), ('InfMasterReady', 0, 0), ('AskMessagesTable', 0, 0),
    ('ResMessagesTable', 68, 1), ('MCastHello', 140, 1), ('AskMCastHello', 0, 0),
    ('BehalfRemoteConn', VARIABLE, 1), ('InfRegisterMessage', 68, 1), ('Ping', 4, 1), ('Pong', 4, 1),
    ('AskVersionOk', 4, 1), ('ResVersionOk', 1, 1), ('Reconnecting', 8, 1), ('ResReconnecting', 1, 1),
    ('InfKeepAlive', 1, 1),
    ('AskLocalBroadcastingEnabled', 1, 1), ('InfConnectionId', 8, 1),
    ('AskJoinGame', 96, 1), ('ResJoinGame', 12, 1), ('InfPlayerAdded', 96, 1), ('InfPlayerRemoved', 8, 1),
    ('AskStartGame', VARIABLE, 1), ('ResStartGame', 0, 0), ('InfPlayerPing', 12, 1), ('KickPlayer', 4, 1),
    ('NumPlayersUpdated', 4, 1),
    ('MsgId_MatchConfig', 24, 1), ('MsgId_PlayerConfig', 20, 1), ('MsgId_PlayerReady', 8, 1),
    ('MsgId_PlayerNotReady', 8, 1), ('MsgId_SetPlayerTeam', 4, 1),
    ('MsgId_POWMove', VARIABLE, 1), ('MsgId_PlayerShoot', 8, 1), ('MsgId_PlayerState', 8, 1),
    ('MsgId_PlayerSwapWeapon', 2, 1), ('MsgId_PlayerReload', 2, 1), ('MsgId_PlayerCrouch', 8, 1),
    ('MsgId_PlayerStand', 8, 1), ('MsgId_PlayerLaunchGrenade', 8, 1), ('MsgId_PlayerProjectileCollision', 48, 1),
    ('MsgId_PlayerAimModeOn', 8, 1), ('MsgId_PlayerAimModeOff', 8, 1), ('MsgId_CreatePlayer', 64, 1),
    ('MsgId_POWTeleport', 32, 1), ('MsgId_PlayerDamage', 20, 1), ('MsgId_PlayerRespawn', 32, 1),
    ('MsgId_PickupRequest', 8, 1), ('MsgId_PickupResponse', 8, 1), ('MsgId_EndOfMatch', 28, 1),
    ('MsgId_CreatePickupWeapon', VARIABLE, 1), ('MsgId_ReturnGrenadeRequest', 8, 1),
    ('MsgId_ReturnGrenadeResponse', 8, 1), ('MsgId_PlayerKilled', 2, 1), ('MsgId_LevelLoaded', 8, 1),
    ('MsgId_PlayerCreateProjectile', 56, 1), ('MsgId_PlayerProjectileExplosion', 48, 1),
    ('MsgId_PlayerScore', VARIABLE, 1), ('MsgId_WeaponPickedUp', VARIABLE, 1), ('MsgId_ElapsedMatchTicks', 4, 1),
    ('MsgId_RespawnRequest', 8, 1), ('MsgId_RespawnResponse', 32, 1),
]
HOST_ID = struct.pack('<Q', 0x0000000100000011)
JOINER_ID = struct.pack('<Q', 0x0000000200000022)


def player_record(ident, name, host, slot):
    return ident + name.ljust(64, b'\0') + bytes([host, 0, 0, 0]) + INVALID_ID + INVALID_ID + struct.pack('<hH', slot, 0)


def create_player(session, entity, x, respawns=0):
    pose = struct.pack('<7f', x, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    return pose + session + struct.pack('<IIiiIi', entity, respawns, 0, -1, 0, 0) + bytes(4)


def damage(attacker, victim, life, respawns=0):
    return bytes([attacker << 4 | victim, 0]) + struct.pack('<H', respawns) + \
        struct.pack('<8H', *([half(1.0)] * 6 + [half(30.0), half(life)]))


def host_main(descriptor):
    """The listening side: the peer hosts the session and the match, the
    device joins it as a client."""
    peer = Peer.accept(descriptor)
    peer.table = [(name, size) for name, size, _ in LISTENER_TABLE]
    # Kernel handshake: the listener's side. The talker repeats its version
    # question until it has the answer; only the first is answered.
    peer.send(1, b'', items=0)
    _, _, version = peer.until(10)
    check(version == struct.pack('<i', 2), 'protocol version 2, not %r' % version)
    peer.send(11, b'\x01')
    peer.until(2)
    table = b''.join(name.encode().ljust(64, b'\0') + struct.pack('<HBB', size, data, 0)
                     for name, size, data in LISTENER_TABLE)
    peer.send(3, table, items=len(LISTENER_TABLE))
    peer.send_named('InfConnectionId', struct.pack('<Q', 0x0000000300000033))

    # The session: the join request the talker queued, answered with its id,
    # the host's record, then its own.
    _, _, request = peer.until(peer.id_of('AskJoinGame'))
    check(len(request) == 96 and request[0:8] == INVALID_ID, 'a join request of 96 bytes without an id')
    check(request[8:72].split(b'\0', 1)[0] == b'Client0', 'the joiner\'s name')
    check(request[72] == 0 and struct.unpack_from('<h', request, 92)[0] == -1, 'no host flag, slot -1')
    peer.send_named('ResJoinGame', struct.pack('<i', 1) + JOINER_ID)
    peer.send_named('InfPlayerAdded', player_record(HOST_ID, b'Host', 1, 0))
    peer.send_named('InfPlayerAdded', player_record(JOINER_ID, b'Client0', 0, 1))

    # The match: the joiner's level is loaded; its own player first, then the
    # host's, then the clock.
    _, _, loaded = peer.until(peer.id_of('MsgId_LevelLoaded'))
    check(loaded == JOINER_ID, 'MsgId_LevelLoaded with the joiner\'s own id')
    peer.send_named('MsgId_CreatePlayer', create_player(JOINER_ID, 0x20000000, 0.0))
    peer.send_named('MsgId_CreatePlayer', create_player(HOST_ID, 0x10000000, 40.0))
    peer.send_named('MsgId_ElapsedMatchTicks', struct.pack('<I', 500))
    # Records the joiner must check: the host's player on the joiner's
    # entity id, and a respawn of the joiner's own player.
    peer.send_named('MsgId_CreatePlayer', create_player(HOST_ID, 0x20000000, 20.0))
    peer.send_named('MsgId_PlayerRespawn', bytes([2, 0, 0, 0]) + struct.pack('<7f', 9.0, 0, 0, 0, 0, 0, 1.0))
    # Damage: the host hurts himself, then shoots the joiner where it stands
    # and hits it; only the victim's device applies a hit, and only one that
    # follows from a shot.
    peer.send_named('MsgId_PlayerDamage', damage(1, 1, 10.0))
    peer.send_named('MsgId_PlayerShoot', bytes([1, 0]) + struct.pack('<3H', half(0.0), half(0.0), half(0.0)))
    peer.send_named('MsgId_PlayerDamage', damage(1, 2, 70.0))

    # The joiner fires twice once it took the hit: projectile ids are its game
    # player id << 28 with its own sequence.
    fired = peer.id_of('MsgId_PlayerCreateProjectile')
    shots = [peer.until(fired)[2], peer.until(fired)[2]]
    for number, shot in enumerate(shots, 1):
        check(len(shot) == 56, 'MsgId_PlayerCreateProjectile of 56 bytes')
        check(shot[0] == 2 and shot[1:4] == b'\0\0\0', 'fired by game player 2')
        projectile, = struct.unpack_from('<I', shot, 4)
        check(projectile == 0x20000000 + number, 'projectile 0x%08X, not 0x%08X' % (0x20000000 + number, projectile))
        check(struct.unpack_from('<I', shot, 48)[0] == 3, 'weapon 3')
    finish(peer)
    return 0


# What the host must refuse of hostile_main's records, as (message, reason),
# each once; the host takes the rest (shots and a launch that end in a
# refusal of what follows from them, a hit on its own player).
HOSTILE_REFUSALS = sorted([
    ('MsgId_PlayerDamage', 'from where its sender cannot be'),
    ('MsgId_PlayerDamage', 'from where its sender cannot be'),
    ('MsgId_PlayerDamage', "not its own player's hit"),
    ('MsgId_PlayerKilled', 'only the host sends it'),
    ('MsgId_PlayerScore', 'only the host sends it'),
    ('MsgId_POWTeleport', 'only the host sends it'),
    ('MsgId_POWTeleport', 'only the host sends it'),
    ('MsgId_EndOfMatch', 'only the host sends it'),
    ('MsgId_ElapsedMatchTicks', 'only the host sends it'),
    ('MsgId_ElapsedMatchTicks', 'only the host sends it'),
    ('MsgId_CreatePlayer', 'only the host sends it'),
    ('MsgId_POWMove', 'not its own player'),
    ('MsgId_PlayerState', 'not its own player'),
    ('MsgId_PlayerShoot', 'not its own player'),
    ('MsgId_PickupRequest', 'not its own player'),
    ('MsgId_PickupResponse', 'only the host sends it'),
    ('MsgId_WeaponPickedUp', 'not a pick-up granted to it'),
    ('MsgId_CreatePickupWeapon', 'not its own pick-up'),
    ('MsgId_ReturnGrenadeRequest', 'not its own player'),
    ('MsgId_ReturnGrenadeResponse', 'not its own grenade'),
    ('MsgId_PlayerCreateProjectile', 'not its own projectile'),
    ('MsgId_PlayerProjectileExplosion', 'not its own projectile'),
    # Its copy put through the east wall, then 15 m in one tick beside the
    # host, and a hit of its knife from there; a hit of a knife it does not
    # hold (the campaign's).
    ('MsgId_POWMove', "through the level's geometry"),
    ('MsgId_POWMove', 'faster than its player runs'),
    ('MsgId_PlayerDamage', 'from where its sender cannot be'),
    ('MsgId_PlayerDamage', 'a weapon it does not hold'),
    # Hits from 6 m under the floor and from 37 m beyond the east wall.
    ('MsgId_PlayerDamage', 'from where its sender cannot be'),
    ('MsgId_PlayerDamage', 'from where its sender cannot be'),
] + [('MsgId_PlayerShoot', 'faster than its weapon fires')] * 15 +
    [('MsgId_PlayerDamage', 'no shot it fired')] * 15 + [
    # A grenade of zero speed burst on the host 16 m away, its blast.
    ('MsgId_PlayerProjectileExplosion', 'farther than it could have flown'),
    ('MsgId_PlayerDamage', 'no blast of its own near the victim'),
    # A pistol's "projectile" burst on the host, a tank shell's blast.
    ('MsgId_PlayerCreateProjectile', 'no projectile weapon'),
    ('MsgId_PlayerProjectileExplosion', 'no projectile of its in flight'),
    ('MsgId_PlayerDamage', 'no blast of its own near the victim'),
    # A pick-up asked for once the host killed it.
    ('MsgId_PickupRequest', 'a player who is dead'),
    # After the end of the match: a move of its dead body, a shot and a hit.
    ('MsgId_POWMove', 'a player who is dead'),
    ('MsgId_PlayerShoot', 'after the end of the match'),
    ('MsgId_PlayerDamage', 'after the end of the match'),
])
# The fire-rate attack's shots: the host takes its allowance of half a
# second of pistol fire (five shots of three ticks) and their hits.
FIRE_RATE_SHOTS = 20
FIRE_RATE_HIT = 0.5
FIRE_RATE_TAKEN = 5
# The move-rate attack's records, each a centimetre on, sent at once: the
# host takes half a second of its device's rate (one a tick), and one a tick
# more for each tick it runs while they arrive (MOVE_BURST_LATE at most: a
# third of a second, for a loaded machine that stops the peer mid-burst); it
# refuses the rest for their rate, which HOSTILE_REFUSALS leaves out.
MOVE_BURST = 30
MOVE_BURST_TAKEN = 15
MOVE_BURST_LATE = 10
MOVE_RATE_REFUSAL = ('MsgId_POWMove', 'more often than its device sends moves')
# A player's body centre above his feet.
BODY_HEIGHT = 0.9


def move_record(player, x, y, z):
    return bytes([player, 0x1C, 1]) + struct.pack('<3H', half(x), half(y), half(z))


class Places:
    """Where each game player was last heard of, from the host's records."""
    def __init__(self):
        self.at = {}

    def created(self, record):
        x, y, z = struct.unpack_from('<3f', record, 0)
        self.at[struct.unpack_from('<I', record, 36)[0] >> 28] = [x, y, z]

    def moved(self, payload):
        if len(payload) < 3 or payload[0] not in self.at:
            return
        at, mask = 3, payload[1]
        for axis in range(3):
            if mask & (4 << axis) and at + 2 <= len(payload):
                self.at[payload[0]][axis] = struct.unpack('<e', payload[at:at + 2])[0]
                at += 2


def hostile_main(port, weapons):
    """A third player (game player 3) joins a running match of real devices
    (the host, game player 1, and a joiner, 2) and sends, once each, records
    that must move nothing: hits without a shot and from nowhere near it,
    one in the host's name, a kill, a score board, teleports of the host and
    of itself, an end of match naming itself, a clock; the host's own clock
    and player records sent back (replays); its own movement, life and shot
    records with a bit of the player byte flipped, so that they name the host
    or the joiner; a pick-up asked for in the joiner's name, a pick-up grant,
    a weapon taken without a grant and a pick-up dropped in the joiner's
    name; a grenade throw-back asked for in the host's name and one granted
    for the joiner's grenade; a projectile of the host's launched and one of
    the joiner's burst. Then the attacks on the host's checks against its
    level: its copy moved through the arena's east wall and 15 m in one
    tick, a knife hit from beside the host, hits from under the floor and
    from beyond the east wall, twenty shots each with a hit of a half at
    once, thirty moves at once, a grenade of zero speed burst on the host
    with its blast, a pistol's projectile with a tank shell's blast; a hit
    of 100 on its own player, whose death it never reports, and once dead a
    request for the nearest pick-up and two for its respawn at once (one
    spot); a second connection joining as "Guest" with the host's id and
    host flag. Once the match ended, a move of its dead body, a shot, a hit
    and its life of 0. `weapons` maps the table's weapon names to their
    indexes. Prints each record sent ("sent NAME") and "peer done"."""
    sock = socket.create_connection(('127.0.0.1', port), timeout=DEADLINE)
    peer = Peer(sock, keep_alive=True)
    own, host_id = join(peer, b'Peer', 3)
    peer.send_named('MsgId_PlayerConfig', own + struct.pack('<ffi', 0.0, 0.0, -1))
    _, _, config = peer.until(peer.id_of('MsgId_MatchConfig'))
    check(len(config) == 24 and config[20] == 1, 'a started match')
    seen = []
    peer.until_known('MsgId_LevelLoaded', seen)
    peer.send_named('MsgId_LevelLoaded', own)
    places = Places()
    create = peer.id_of('MsgId_CreatePlayer')
    mine = peer.until(create)[2]
    check(len(mine) == 64 and mine[28:36] == own and struct.unpack_from('<I', mine, 36)[0] == 0x30000000,
          'the peer is game player 3')
    places.created(mine)
    host = peer.until(lambda i, p: i == create and p[28:36] == host_id)[2]
    places.created(host)
    clock = peer.until(peer.id_of('MsgId_ElapsedMatchTicks'))[2]
    move_id = peer.id_of('MsgId_POWMove')

    def pump():
        """The host's records so far: the players' places."""
        for ident, _, payload in peer.messages():
            if ident == create:
                places.created(payload)
            elif ident == move_id:
                places.moved(payload)

    def send(name, payload, items=1):
        peer.send_named(name, payload, items)
        print('sent %s' % name)

    def hit(attacker, victim, weapon, amount, source, impact):
        return bytes([attacker << 4 | victim, weapon]) + struct.pack('<H', 0) + \
            struct.pack('<8H', *([half(v) for v in source] + [half(v) for v in impact] + [half(amount), half(0.0)]))

    def shot(at):
        return bytes([3, 0]) + struct.pack('<3H', *[half(v) for v in at])

    def launch(projectile, weapon, at, velocity):
        return bytes([3, 0, 0, 0]) + struct.pack('<I', projectile) + struct.pack('<7f', *at, 0.0, 0.0, 0.0, 1.0) + \
            struct.pack('<3f', *velocity) + struct.pack('<IB3x', weapon, 1)

    def burst(projectile, at):
        return bytes([3, 0, 0, 0]) + struct.pack('<I', projectile) + struct.pack('<7f', *at, 0.0, 0.0, 0.0, 1.0) + \
            struct.pack('<3f', 0.0, 0.0, 0.0)

    pistol = weapons['pistol']
    pose = struct.pack('<7f', 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)
    nowhere = (1.0, 1.0, 1.0)
    # Hits with no shot before them (from a place it is not at), on the host
    # and on the joiner, and a hit in the host's name on the joiner.
    send('MsgId_PlayerDamage', hit(3, 1, pistol, 100.0, nowhere, nowhere))
    send('MsgId_PlayerDamage', hit(3, 2, pistol, 100.0, nowhere, nowhere))
    send('MsgId_PlayerDamage', hit(1, 2, pistol, 100.0, nowhere, nowhere))
    send('MsgId_PlayerKilled', bytes([1 << 4 | 3, 0]))
    send('MsgId_PlayerScore', bytes([1]) + struct.pack('<I', 3 | 50 << 4), items=5)
    send('MsgId_POWTeleport', bytes([1, 0, 0, 0]) + pose)
    send('MsgId_POWTeleport', bytes([3, 0, 0, 0]) + pose)
    send('MsgId_EndOfMatch', own + struct.pack('<IIIIi', 0, 50, 0, 0, 0))
    send('MsgId_ElapsedMatchTicks', struct.pack('<I', 99999))
    # Replays of what the host sent.
    send('MsgId_ElapsedMatchTicks', clock)
    send('MsgId_CreatePlayer', host)
    # Its own records with the player byte's bit flipped: 3 ^ 2 is the
    # host, 3 ^ 1 the joiner.
    move = bytes([3, 0x05, 1]) + struct.pack('<H', half(1.5))
    send('MsgId_POWMove', bytes([move[0] ^ 2]) + move[1:], items=len(move))
    life = bytes([3, 0, 0, 0]) + struct.pack('<f', 0.0)
    send('MsgId_PlayerState', bytes([life[0] ^ 1]) + life[1:])
    flipped = shot((0.0, -8.0, 1.0))
    send('MsgId_PlayerShoot', bytes([flipped[0] ^ 2]) + flipped[1:])
    lying = struct.pack('<I', 1)
    send('MsgId_PickupRequest', bytes([2, 0, 0, 0]) + lying)
    send('MsgId_PickupResponse', bytes([3, 0x02, 0, 0]) + lying)
    send('MsgId_WeaponPickedUp', bytes([3, 0, 0, 0]) + lying + bytes(4), items=12)
    send('MsgId_CreatePickupWeapon', pose + struct.pack('<IBBBHH2x', 0x20000005, 255, 0, 0, 4, 6), items=41)
    send('MsgId_ReturnGrenadeRequest', bytes([1, 0, 0, 0]) + struct.pack('<I', 0x20000001))
    send('MsgId_ReturnGrenadeResponse', bytes([3 | 0x80, 0, 0, 0]) + struct.pack('<I', 0x20000001))
    send('MsgId_PlayerCreateProjectile', launch(0x10000001, pistol, (0.0, 0.0, 1.0), (0.0, 5.0, 0.0)))
    send('MsgId_PlayerProjectileExplosion', burst(0x20000001, (0.0, 0.0, 1.0)))

    # The host's checks against its level: where it can be. Its body stands
    # its floor height above its spawn's floor.
    pump()
    at, target = list(places.at[3]), list(places.at[1])
    at[2] += BODY_HEIGHT
    send('MsgId_POWMove', move_record(3, 3.5, at[1], at[2]), items=9)
    beside = (target[0] + 1.0, target[1], target[2])
    send('MsgId_POWMove', move_record(3, *beside), items=9)
    send('MsgId_PlayerDamage', hit(3, 1, weapons['knife_mp'], 100.0, beside, target))
    send('MsgId_PlayerDamage', hit(3, 1, weapons['knife'], 100.0, beside, target))
    send('MsgId_PlayerShoot', shot(target))
    send('MsgId_PlayerDamage', hit(3, 1, pistol, 100.0, (at[0], at[1], -6.0), target))
    send('MsgId_PlayerShoot', shot(target))
    send('MsgId_PlayerDamage', hit(3, 1, pistol, 100.0, (40.0, at[1], 0.9), target))
    # How fast it fires: once its allowance of fire is whole again (two of
    # the host's clock records later, one every 3 s), the allowance's shots
    # and their hits land.
    ticks = peer.id_of('MsgId_ElapsedMatchTicks')
    for _ in range(2):
        peer.until(ticks)
    for _ in range(FIRE_RATE_SHOTS):
        send('MsgId_PlayerShoot', shot(target))
        send('MsgId_PlayerDamage', hit(3, 1, pistol, FIRE_RATE_HIT, at, target))
    # The hits that wait for their shots are decided within half a second:
    # two clock records later, they were.
    for _ in range(2):
        peer.until(ticks)
    # How often it moves: a burst far above its device's rate, each record
    # within its run.
    for step in range(1, MOVE_BURST + 1):
        send('MsgId_POWMove', move_record(3, at[0] + 0.01 * step, at[1], at[2]), items=9)
    # Blasts: a grenade of zero speed at its feet burst on the host, and a
    # pistol's projectile.
    send('MsgId_PlayerCreateProjectile', launch(0x30000001, weapons['handgrenade_mp'], at, (0.0, 0.0, 0.0)))
    send('MsgId_PlayerProjectileExplosion', burst(0x30000001, target))
    send('MsgId_PlayerDamage', hit(3, 1, weapons['grenade_blast'], 150.0, target, target))
    send('MsgId_PlayerCreateProjectile', launch(0x30000002, pistol, at, (0.0, 0.0, -1.0)))
    send('MsgId_PlayerProjectileExplosion', burst(0x30000002, target))
    send('MsgId_PlayerDamage', hit(3, 1, weapons['tank_shell_blast'], 260.0, target, target))
    for _ in range(2):
        peer.until(ticks)
    # Its own player's life taken by its own hit; it never tells its death.
    send('MsgId_PlayerDamage', hit(3, 3, pistol, 100.0, at, at))
    # Dead (the host's kill tells), it asks for the level's nearest lying
    # pick-up: refused.
    killed = peer.id_of('MsgId_PlayerKilled')
    peer.until(lambda i, p: i == killed and len(p) >= 1 and p[0] >> 4 == 3)
    kind = peer.id_of('MsgId_CreatePickupWeapon')
    lying = [(math.dist(struct.unpack_from('<3f', p, 0), at), struct.unpack_from('<I', p, 28)[0])
             for i, p in peer.log if i == kind and len(p) == 41 and p[32] == 255]
    check(lying, 'a pick-up lying in the level')
    nearest = min(lying)[1]
    send('MsgId_PickupRequest', bytes([3, 0, 0, 0]) + struct.pack('<I', nearest))
    response = peer.id_of('MsgId_PickupResponse')
    _, _, answer = peer.until(lambda i, p: i == response and struct.unpack_from('<I', p, 4)[0] == nearest)
    check(answer[0] == 3 and answer[1] & 0x02 == 0, 'the dead player\'s pick-up refused')
    # Asked twice at once, its respawn is one spot.
    for _ in range(2):
        send('MsgId_RespawnRequest', own)
    respawned = peer.id_of('MsgId_RespawnResponse')
    spots = [peer.until(respawned)[2] for _ in range(2)]
    check(spots[0] == spots[1], 'one spot a death, not %s' % [struct.unpack_from('<3f', spot, 4) for spot in spots])

    # A second connection asks for the joiner's name with the host's id and
    # the host's flag: a fresh id, a name of its own, no host.
    second = Peer.connect(port)
    request = host_id + b'Guest'.ljust(64, b'\0') + b'\1\0\0\0' + INVALID_ID + INVALID_ID + struct.pack('<hH', -1, 0)
    second.until(1)
    second.send(10, struct.pack('<i', 2))
    second.until(11)
    second.send(2, b'', items=0)
    second.add_table(second.until(3)[2])
    second.until(second.id_of('InfConnectionId'))
    second.send_named('AskJoinGame', request)
    _, _, joined = second.until(second.id_of('ResJoinGame'))
    check(struct.unpack_from('<i', joined)[0] == 1 and joined[4:12] not in (host_id, INVALID_ID), 'a fresh id')
    added = second.id_of('InfPlayerAdded')
    _, _, record = second.until(lambda i, p: i == added and p[0:8] == joined[4:12])
    check(record[8:72].split(b'\0', 1)[0] == b'Guest 2' and record[72] == 0, 'named "Guest 2", not the host')
    second.sock.close()

    # The host answers a request for a pick-up that is none: it read the rest.
    peer.send_named('MsgId_PickupRequest', bytes([3, 0, 0, 0]) + struct.pack('<I', 0x0FFFFFFF))
    answer = peer.id_of('MsgId_PickupResponse')
    peer.until(lambda i, p: i == answer and struct.unpack_from('<I', p, 4)[0] == 0x0FFFFFFF)
    # After the end of the match: a shot, a hit and its life of 0 (the host
    # holds it dead already), and its dead body moved, seconds after its
    # death (the host's two kills of the joiner came between): refused, not
    # dropped as a record sent before it learnt of it.
    peer.until(peer.id_of('MsgId_EndOfMatch'))
    send('MsgId_POWMove', move_record(3, at[0] + 0.5, at[1], at[2]), items=9)
    send('MsgId_PlayerShoot', shot(target))
    send('MsgId_PlayerDamage', hit(3, 1, pistol, 100.0, at, target))
    send('MsgId_PlayerState', life)
    finish(peer)
    return 0


if __name__ == '__main__':
    try:
        if sys.argv[1:2] == ['--hostile']:
            sys.exit(hostile_main(int(sys.argv[2]), {name: int(index) for name, index in
                                                     (pair.split('=') for pair in sys.argv[3].split(','))}))
        if sys.argv[1:2] == ['--pair']:
            sys.exit(pair_main(int(sys.argv[2])))
        if sys.argv[1:2] == ['--serve']:
            sys.exit(host_main(int(sys.argv[2])))
        sys.exit(main())
    except (AssertionError, OSError) as failure:
        print('peer failed: %s' % failure)
        sys.exit(1)
