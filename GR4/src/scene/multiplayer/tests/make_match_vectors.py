#!/usr/bin/env python3
"""Writes the lobby and match record vectors, one "name hex" line each, from
the record layouts with the standard struct module (little-endian, "e" for
halves). --check compares the committed file with what this script writes;
--halves FILE writes the float bits of all 65536 halves as struct decodes
them (the build makes it for the tests)."""
import struct
import sys


def pose(x=1.0, y=2.0, z=3.0, qx=0.0, qy=0.0, qz=0.0, qw=1.0):
    return struct.pack("<7f", x, y, z, qx, qy, qz, qw)


def vectors():
    v = {}
    # Lobby: the host's settings (team game, 300 s, 10 kills, auto-target, level 0, in set-up).
    v["match_config_team_setup"] = struct.pack("<5fBB2x", 1.0, 2.0, 3.0, 1.0, 0.0, 0, 1)
    v["match_config_started"] = struct.pack("<5fBB2x", 0.0, 7.0, 1.0, 0.0, 0.0, 1, 1)
    v["match_config_nan"] = struct.pack("<5fBB2x", 0.0, float("nan"), 1.0, 0.0, 0.0, 0, 0)
    # A player's configuration: id 0x0000000100000002, character -1.5, weapon 4.0, team 1.
    v["player_config"] = struct.pack("<IIffi", 2, 1, -1.5, 4.0, 1)
    v["player_config_no_team"] = struct.pack("<IIffi", 0xFFFFFFFF, 0xFFFFFFFF, 0.0, 0.0, -1)
    v["player_ready"] = struct.pack("<q", 0x0000000100000002)
    v["set_player_team_1"] = struct.pack("<i", 1)

    # Match: killer 3, victim 5, weapon 9, headshot.
    v["killed_3_5_9_head"] = struct.pack("<BB", (5 << 4) | 3, 0x80 | 9)
    v["killed_1_2_200"] = struct.pack("<BB", (2 << 4) | 1, 200 % 128)
    # Damage: attacker 5 on victim 2, weapon 7, respawn 40000 (mod 32768), headshot.
    v["damage"] = struct.pack("<BBH3e3e2e", (5 << 4) | 2, 7, (40000 % 32768) | 0x8000,
                              1.0, -2.0, 0.5, 0.25, 0.0, -0.0, 25.0, 60.0)
    v["shoot"] = struct.pack("<Bx3e", 4, 10.0, -0.5, 1.5)
    v["state"] = struct.pack("<B3xf", 4, 75.5)
    v["swap"] = struct.pack("<BB", 4, 2)
    v["reload"] = struct.pack("<BB", 4, 3)
    v["create_player"] = (pose(4.0, -8.0, 0.5, 0.0, 0.0, 0.70710677, 0.70710677) +
                          struct.pack("<qIIiiIiB3x", 0x0000000100000002, 3 << 28, 2, 5, -1, 1, 2, 0b101))
    v["respawn"] = struct.pack("<B3x", 6) + pose(-1.0, 2.0, 0.0)
    v["respawn_nan"] = struct.pack("<B3x", 6) + pose(float("nan"))
    v["pickup_request"] = struct.pack("<BB2xI", 3, 1, 0x00000042)
    v["pickup_response"] = struct.pack("<BB2xI", 3, 0b11, 0x00000042)
    v["victory"] = struct.pack("<qIIIIB3x", 0x0000000100000002, 2, 17, 7, 10, 1)
    v["grenade_request"] = struct.pack("<B3xI", 5, (2 << 28) | 9)
    v["grenade_response"] = struct.pack("<B3xI", 0x80 | 5, (2 << 28) | 9)
    v["create_projectile"] = (struct.pack("<B3xI", 3, (3 << 28) | 4) + pose(0.0, 1.0, 2.0) +
                              struct.pack("<3fIB3x", 5.0, 0.0, -1.0, 12, 1))
    v["projectile_collision"] = (struct.pack("<B3xI", 3, (3 << 28) | 4) + pose(0.0, 1.0, 2.0) +
                                 struct.pack("<3f", 0.5, 0.25, 0.0))
    v["elapsed_ticks"] = struct.pack("<I", 9000)

    # POWMove: only the moving state (3 bytes); x and angle z; everything.
    v["move_state_only"] = struct.pack("<BBB", 2, 0b011, 1)
    v["move_x_az"] = struct.pack("<BBBee", 2, 0b10000100, 4, 2.5, -1.25)
    v["move_all"] = struct.pack("<BBB6e", 2, 0xFE, 1, 1.0, 2.0, 3.0, 0.5, -0.5, 0.25)
    # PlayerScore: player 1 with 16383 kills and 16383 deaths, player 7 with 2 and 1.
    def entry(player, kills, deaths):
        return player | ((kills << 4) & 0x3FFFF) | (deaths << 18)
    v["score_two"] = struct.pack("<BII", 2, entry(1, 16383, 16383), entry(7, 2, 1))
    v["score_wrap"] = struct.pack("<BI", 1, entry(4, 16384 + 3, 5))
    # WeaponPickedUp: nothing left; a pick-up left; with its secondary mode.
    v["picked_12"] = struct.pack("<B3xIB3x", 3, 0x41, 0)
    v["picked_20"] = struct.pack("<B3xIB3xIHH", 3, 0x41, 1, (3 << 28) | 2, 30, 90)
    v["picked_24"] = struct.pack("<B3xIB3xIHHHH", 3, 0x41, 3, (3 << 28) | 2, 30, 90, 1, 4)
    # CreatePickupWeapon: 41 bytes (no secondary), 46 bytes (with it).
    v["pickup_weapon_41"] = pose(5.0, 6.0, 0.0) + struct.pack("<IBBBHH2x", (3 << 28) | 2, 255, 0, 6, 30, 120)
    v["pickup_weapon_46"] = pose(5.0, 6.0, 0.0) + struct.pack("<IBBBHHBHH2x", (3 << 28) | 2, 90, 1, 6, 30, 120,
                                                                 11, 1, 3)
    v["pickup_weapon_cut"] = v["pickup_weapon_41"][:38]
    return v


def halves():
    """Every half's float bits as struct "e" decodes it, NaNs as 0xFFC00000."""
    out = []
    for h in range(65536):
        f = struct.unpack("<e", struct.pack("<H", h))[0]
        bits = struct.unpack("<I", struct.pack("<f", f))[0]
        if f != f:
            bits = 0xFFC00000
        out.append(bits)
    return out


def text():
    return "".join("%s %s\n" % (name, data.hex()) for name, data in sorted(vectors().items()))


def halves_text():
    """The 65536 halves' float bits, 64 words of 8 hex digits a line."""
    words = halves()
    return "".join("".join("%08x" % w for w in words[row * 64:(row + 1) * 64]) + "\n" for row in range(1024))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--halves":
        with open(sys.argv[2], "w") as f:
            f.write(halves_text())
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            if f.read() != text():
                print("%s differs from what make_match_vectors.py writes" % sys.argv[2])
                return 1
        return 0
    sys.stdout.write(text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
