#!/usr/bin/env python3
"""Writes the remote-player message vectors, one "name hex" line each, with
the standard struct module (little-endian, "e" for halves). --check compares
the committed file with what this script writes."""
import struct
import sys

GP = 2          # the remote player's game player id
ATTACKER = 5    # the attacker's game player id
PROJECTILE = (GP << 28) | 0x123


def vectors():
    v = {}
    # Moves: extrapolation on from standing; then flags 0x1C, tick byte 3.
    v["move_extrapolate_on"] = struct.pack("<BBB", GP, 0x03, 1)
    v["move_1c_tick3"] = struct.pack("<BBB3e", GP, 0x1C, 3, 1.5, 3.0, -0.75)
    v["move_x_2_0"] = struct.pack("<BBBe", GP, 0x04, 1, 2.0)
    v["move_x_1_9975"] = struct.pack("<BBBe", GP, 0x04, 1, 1.9975)
    v["move_angles_z"] = struct.pack("<BBBe", GP, 0x80, 1, 1.5)
    v["move_x_inf"] = struct.pack("<BBBe", GP, 0x04, 1, float("inf"))
    v["move_x_nan"] = struct.pack("<BBBe", GP, 0x04, 1, float("nan"))
    v["move_cut"] = struct.pack("<BBBe", GP, 0x0C, 1, 1.0)[:-1]
    v["move_other"] = struct.pack("<BBBe", GP + 1, 0x04, 1, 1.0)
    v["move_unset_id"] = struct.pack("<BBBe", 255, 0x04, 1, 1.0)
    v["teleport"] = struct.pack("<B3x3f4f", GP, 10.0, -4.0, 0.5, 0.0, 0.0, 0.0, 1.0)
    v["teleport_nan"] = struct.pack("<B3x3f4f", GP, float("nan"), 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    # Orientations far from unit length: finite, but their direction overflows.
    v["teleport_quat_huge"] = struct.pack("<B3x3f4f", GP, 10.0, -4.0, 0.5, 5.5e19, 0.5, 0.0, 0.0)
    v["teleport_quat_zero"] = struct.pack("<B3x3f4f", GP, 10.0, -4.0, 0.5, 0.0, 0.0, 0.0, 0.0)
    v["teleport_quat_near_unit"] = struct.pack("<B3x3f4f", GP, 10.0, -4.0, 0.5, 0.0, 0.0, 0.6, 0.8001)
    # Two shots, then a reload.
    v["shoot_1"] = struct.pack("<Bx3e", GP, 10.0, 0.0, 1.0)
    v["shoot_2"] = struct.pack("<Bx3e", GP, 20.0, 5.0, 1.5)
    v["shoot_inf"] = struct.pack("<Bx3e", GP, float("-inf"), 0.0, 1.0)
    v["reload_1"] = struct.pack("<BB", GP, 1)
    v["reload_3"] = struct.pack("<BB", GP, 3)
    # Damage with respawn counts 4 (current) and 3 (stale), hit flag set.
    def damage(attacker, respawns, template, life, amount=25.0):
        return struct.pack("<BBH3e3e2e", (attacker << 4) | GP, template, respawns | 0x8000,
                           1.0, 2.0, 3.0, 4.0, 5.0, 6.0, amount, life)
    v["damage_r4"] = damage(ATTACKER, 4, 0, 60.0)
    v["damage_r3"] = damage(ATTACKER, 3, 0, 10.0)
    v["damage_unknown_template"] = damage(ATTACKER, 4, 200, 40.0)
    v["damage_spoofed_attacker"] = damage(GP + 1, 4, 0, 1.0)
    v["damage_nan"] = damage(ATTACKER, 4, 0, float("nan"))
    # Life: alive, a late one after death, non-finite.
    v["state_50"] = struct.pack("<B3xf", GP, 50.0)
    v["state_0"] = struct.pack("<B3xf", GP, 0.0)
    v["state_inf"] = struct.pack("<B3xf", GP, float("inf"))
    v["swap_1"] = struct.pack("<BB", GP, 1)
    v["swap_9"] = struct.pack("<BB", GP, 9)
    v["swap_255"] = struct.pack("<BB", GP, 255)
    def create(pid, template=0, anim=1, vx=0.5):
        return struct.pack("<B3xI3f4f3fIB3x", GP, pid, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, vx, 0.0, 0.25,
                           template, anim)
    v["create"] = create(PROJECTILE)
    v["create_other_owner"] = create((GP + 1) << 28 | 7)
    v["create_unheld_template"] = create(PROJECTILE, template=3)
    v["create_nan"] = create(PROJECTILE, vx=float("nan"))
    # Projectile states: a collision, then the explosion in the same tick.
    def projectile(sender, pid, x, vx):
        return struct.pack("<B3xI3f4f3f", sender, pid, x, 1.0, 0.5, 0.0, 0.0, 0.0, 1.0, vx, 0.0, 0.0)
    v["collision"] = projectile(GP, PROJECTILE, 4.0, 0.3)
    v["collision_2"] = projectile(GP, PROJECTILE, 5.0, 0.2)
    v["explosion"] = projectile(GP, PROJECTILE, 6.0, 0.0)
    v["collision_other_projectile"] = projectile(GP, PROJECTILE + 1, 4.0, 0.3)
    v["collision_wrong_sender_byte"] = projectile(GP + 1, PROJECTILE, 4.0, 0.3)
    v["collision_inf"] = projectile(GP, PROJECTILE, float("inf"), 0.3)
    return v


def text():
    return "".join("%s %s\n" % (name, data.hex()) for name, data in vectors().items())


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            sys.exit(0 if f.read() == text() else 1)
    sys.stdout.write(text())
