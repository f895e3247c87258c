#!/usr/bin/env python3
"""Writes the five level maps and their deployment files into data/.

Run by hand after editing a level (python3 tools/mapgen/mapgen.py [folder]);
the build does not run it, the generated files are committed, and a test
checks that they are what this writes.

Atlas indices used by the maps (tops 0-35, walls 0-11):
  tops:  0 sand, 1 sand with pebbles, 2 mesa rock, 3 cracked rock, 4 dirt ramp,
         5 dry scrub, 6 pine needles, 7 stone paving, 8 ash, 9 dark boulder,
         10 mud, 11 metal deck
  walls: 0 sandstone, 1 red rock cliff, 2 earth, 3 fortress masonry, 4 metal
"""

import os
import random
import sys

SAND, PEBBLE, MESA, CRACKED, RAMP, SCRUB, NEEDLES, PAVING, ASH, BOULDER, MUD, DECK = range(12)
W_SAND, W_CLIFF, W_EARTH, W_MASONRY, W_METAL = range(5)
BARREL, CACTUS, EVERGREEN, FIREPIT = range(4)

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")


class Map:
    def __init__(self, name, atlas, width, height, top=SAND, wall=W_SAND, elevation=1):
        self.name, self.atlas, self.width, self.height = name, atlas, width, height
        self.cells = [[None] * width for _ in range(height)]
        self.reserved = set()
        self.fill(0, 0, width - 1, height - 1, elevation, top, wall)

    def inside(self, c, r):
        return 0 <= c < self.width and 0 <= r < self.height

    def set(self, c, r, elevation, top, wall, passable=True, prop=-1):
        if self.inside(c, r):
            self.cells[r][c] = [elevation, top, wall, passable, prop]

    def sprinkle(self, rng, chance, top):
        """Gives each cell, row by row, that top with the given chance."""
        for r in range(self.height):
            for c in range(self.width):
                if rng.random() < chance:
                    self.cells[r][c][1] = top

    def fill(self, c0, r0, c1, r1, elevation, top, wall, passable=True):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                self.set(c, r, elevation, top, wall, passable)

    def hole(self, c0, r0, c1, r1):
        self.fill(c0, r0, c1, r1, -1, SAND, W_EARTH, False)

    def prop(self, c, r, kind, top=None):
        cell = self.cells[r][c]
        cell[3] = False
        cell[4] = kind
        if top is not None:
            cell[1] = top

    def ramp_x(self, c0, r0, r1, low, high, step):
        """A walkable stair of one unit per cell along the columns, from low at c0."""
        e, c = low, c0
        while e != high:
            e += 1 if high > low else -1
            for r in range(r0, r1 + 1):
                self.set(c, r, e, RAMP, W_SAND)
            c += step

    def ramp_z(self, c0, c1, r0, low, high, step):
        e, r = low, r0
        while e != high:
            e += 1 if high > low else -1
            for c in range(c0, c1 + 1):
                self.set(c, r, e, RAMP, W_SAND)
            r += step

    def reserve(self, units):
        self.reserved |= {(u.column, u.row) for u in units}

    def scatter(self, rng, count, kind, area, top=None):
        c0, r0, c1, r1 = area
        placed = 0
        while placed < count:
            c, r = rng.randint(c0, c1), rng.randint(r0, r1)
            cell = self.cells[r][c]
            if cell[3] and cell[0] >= 0 and cell[1] != RAMP and (c, r) not in self.reserved:
                self.prop(c, r, kind, top)
                placed += 1

    def text(self):
        lines = ["%s %s none Script_%s.txt" % (self.name, self.atlas, self.name), "%d %d 0" % (self.width, self.height)]
        for r in range(self.height - 1, -1, -1):
            row = []
            for c in range(self.width):
                e, top, wall, passable, prop = self.cells[r][c]
                row.append("%d %d %d %d %d %d %d %d 0 0" % (e, top, wall, wall, wall, wall, 1 if passable else 0, prop))
            lines.append("  ".join(row))
        return "\n".join(lines) + "\n"


class Unit:
    def __init__(self, name, mech, column, row, facing, portrait, **keys):
        self.name, self.mech, self.column, self.row, self.facing, self.portrait = name, mech, column, row, facing, portrait
        self.keys = keys


def deployment_text(side, level, units):
    out = ["Deployment for level %d, %s side" % (level, side),
           "Each unit: Name:, Mech:, then keys that override its type's values",
           "Facing: 0 +row, 1 +column, 2 -row, 3 -column",
           "Units: %d" % len(units)]
    for u in units:
        out.append("")
        out.append("Name: %s" % u.name)
        out.append("Mech: %s" % u.mech)
        out.append("Portrait: %d" % u.portrait)
        out.append("Position: %d %d" % (u.column, u.row))
        out.append("Direction: %d" % u.facing)
        for key, value in u.keys.items():
            out.append("%s: %s" % (key, value))
    out.append("")
    out.append("END_OF_FILE")
    return "\n".join(out) + "\n"


def rank_and_file(units, **keys):
    """Gives every unit but the leaders these keys, ahead of its own."""
    for u in units:
        if not u.keys.get("Skill_Leader"):
            u.keys = {**keys, **u.keys}


def check(level, m, player, enemy):
    names = set()
    cells = set()
    for u in player + enemy:
        assert u.name not in names, (level, u.name)
        names.add(u.name)
        assert m.inside(u.column, u.row), (level, u.name)
        e, _, _, passable, _ = m.cells[u.row][u.column]
        assert e >= 0 and passable, (level, u.name, "not on a passable tile")
        assert (u.column, u.row) not in cells, (level, u.name, "shares a cell")
        cells.add((u.column, u.row))


# ---- level 1: a dusty crossing with one mesa in the middle
def level1():
    rng = random.Random(1)
    m = Map("Dusty_Crossing", "tiles_desert.png", 20, 20)
    m.sprinkle(rng, 0.2, PEBBLE)
    m.fill(7, 8, 12, 12, 4, MESA, W_CLIFF)     # too high for most units to jump
    m.ramp_z(9, 10, 5, 1, 4, 1)                # a stair up its south face, rows 5-7
    m.fill(15, 3, 17, 5, 2, CRACKED, W_SAND)   # a low ledge
    m.fill(2, 14, 4, 16, 2, CRACKED, W_SAND)
    m.hole(15, 14, 16, 15)                     # a sinkhole
    player = [Unit("El_Director", "Assaulter", 9, 1, 0, 0, Skill_Leader=1, Hit_Points_Initial=120),
              Unit("Rook", "Assaulter", 7, 2, 0, 1),
              Unit("Sparks", "Mechanic", 11, 2, 0, 2),
              Unit("Brawler", "Striker", 13, 1, 0, 4)]
    enemy = [Unit("Raider_1", "Assaulter", 8, 17, 2, 5),
             Unit("Raider_2", "Striker", 11, 18, 2, 6, Move=4),
             Unit("Raider_3", "Assaulter", 14, 16, 2, 5, Aim_Modifier=-5)]
    m.reserve(player + enemy)
    m.scatter(rng, 7, CACTUS, (0, 0, 19, 19))
    m.scatter(rng, 3, BARREL, (0, 0, 19, 19))
    return m, player, enemy


# ---- level 2: a camp at night around a bonfire at column 39, row 25
def level2():
    rng = random.Random(2)
    m = Map("Night_Camp", "tiles_desert.png", 44, 30, top=SCRUB)
    m.sprinkle(rng, 0.25, SAND)
    m.fill(33, 21, 43, 29, 1, ASH, W_SAND)      # the camp ground
    m.prop(39, 25, FIREPIT, ASH)                # the bonfire
    m.fill(14, 6, 22, 14, 4, MESA, W_CLIFF)     # a mesa between the sides
    m.ramp_x(11, 9, 10, 1, 4, 1)                # west stair, columns 11..13
    m.fill(23, 16, 28, 19, 3, MESA, W_CLIFF)    # a ledge a good jumper takes from the scrub
    m.fill(23, 15, 28, 15, 2, CRACKED, W_SAND)
    m.hole(26, 2, 31, 4)                         # a dry gully
    m.hole(5, 20, 7, 24)
    player = [Unit("El_Director", "Assaulter", 4, 3, 1, 0, Skill_Leader=1, Hit_Points_Initial=120),
              Unit("Rook", "Assaulter", 3, 5, 1, 1),
              Unit("Sparks", "Mechanic", 2, 3, 1, 2),
              Unit("Brawler", "Striker", 5, 6, 1, 4),
              Unit("Cinder", "Hellfire", 6, 2, 1, 3)]
    enemy = [Unit("Sentry_1", "Assaulter", 36, 23, 3, 5),
             Unit("Sentry_2", "Assaulter", 41, 22, 3, 5),
             Unit("Watchman", "Demolisher", 40, 27, 3, 7),
             Unit("Camp_Boss", "Heavy_Assaulter", 37, 26, 3, 8, Skill_Leader=1),
             Unit("Sentry_3", "Striker", 30, 12, 3, 6)]
    m.reserve(player + enemy)
    m.scatter(rng, 14, EVERGREEN, (0, 0, 32, 29))
    m.scatter(rng, 6, CACTUS, (0, 0, 43, 20))
    m.scatter(rng, 3, BARREL, (33, 21, 43, 29))
    return m, player, enemy


# ---- level 3: a storm over a forested ridge split by ravines
def level3():
    rng = random.Random(3)
    m = Map("Storm_Ridge", "tiles_forest.png", 22, 30, top=NEEDLES, wall=W_EARTH)
    m.sprinkle(rng, 0.3, MUD)
    m.hole(0, 10, 21, 11)                        # a ravine across the map ...
    m.fill(4, 10, 5, 11, 1, RAMP, W_EARTH)        # ... with two crossings
    m.fill(16, 10, 16, 11, 1, RAMP, W_EARTH)
    m.fill(7, 14, 14, 20, 3, CRACKED, W_CLIFF)    # the ridge
    m.ramp_x(5, 16, 17, 1, 3, 1)                  # west stair, columns 5..6
    m.ramp_x(16, 17, 18, 1, 3, -1)                # east stair, columns 16..15
    m.fill(9, 16, 12, 18, 6, MESA, W_CLIFF)       # its crown, a cliff of three
    m.hole(0, 22, 3, 23)
    m.hole(18, 24, 21, 25)
    player = [Unit("El_Director", "Assaulter", 10, 2, 0, 0, Skill_Leader=1, Hit_Points_Initial=120),
              Unit("Rook", "Assaulter", 8, 1, 0, 1),
              Unit("Sparks", "Mechanic", 12, 1, 0, 2),
              Unit("Brawler", "Striker", 6, 3, 0, 4),
              Unit("Cinder", "Hellfire", 14, 3, 0, 3)]
    enemy = [Unit("Ranger_1", "Assaulter", 10, 15, 2, 5),
             Unit("Ranger_2", "Assaulter", 13, 14, 2, 5),
             Unit("Spotter", "Demolisher", 10, 17, 2, 7, Range_Modifier=1),
             Unit("Ravager", "Hellfire", 4, 25, 2, 6),
             Unit("Field_Medic", "Mechanic", 11, 27, 2, 8),
             Unit("Ranger_3", "Striker", 17, 26, 2, 6)]
    rank_and_file(enemy, Aim_Modifier=-10, Attack_Modifier=-10)  # so that the level can be won
    m.reserve(player + enemy)
    m.scatter(rng, 22, EVERGREEN, (0, 0, 21, 29))
    return m, player, enemy


# ---- level 4: a burning pass with two fire pits of four cells each
def level4():
    rng = random.Random(4)
    m = Map("Burning_Pass", "tiles_desert.png", 36, 24)
    m.sprinkle(rng, 0.2, CRACKED)
    m.fill(0, 0, 35, 5, 6, MESA, W_CLIFF)         # canyon walls north and south ...
    m.fill(0, 18, 35, 23, 6, MESA, W_CLIFF)
    m.fill(8, 6, 35, 6, 3, CRACKED, W_CLIFF)      # ... with ledges below them
    m.fill(8, 17, 35, 17, 3, CRACKED, W_CLIFF)
    m.ramp_z(31, 32, 7, 1, 3, -1)                 # stairs up to the ledges
    m.ramp_z(31, 32, 16, 1, 3, 1)
    m.ramp_z(2, 3, 10, 1, 6, -1)                  # a long climb onto the south wall
    for c, r in [(19, 13), (20, 13), (19, 12), (20, 12), (27, 13), (28, 13), (27, 12), (28, 12)]:
        m.set(c, r, 1, ASH, W_SAND)
        m.prop(c, r, FIREPIT)
    m.hole(12, 8, 13, 9)
    m.hole(23, 14, 24, 15)
    player = [Unit("El_Director", "Assaulter", 3, 11, 1, 0, Skill_Leader=1, Hit_Points_Initial=120),
              Unit("Rook", "Assaulter", 4, 9, 1, 1),
              Unit("Sparks", "Mechanic", 2, 12, 1, 2),
              Unit("Brawler", "Striker", 5, 13, 1, 4),
              Unit("Cinder", "Hellfire", 4, 14, 1, 3),
              Unit("Thunder", "Demolisher", 1, 10, 1, 7)]
    enemy = [Unit("Guard_1", "Assaulter", 24, 11, 3, 5),
             Unit("Guard_2", "Assaulter", 25, 9, 3, 5),
             Unit("Lancer", "Striker", 22, 14, 3, 6),
             Unit("Scorcher", "Hellfire", 30, 12, 3, 6),
             Unit("Bulwark", "Heavy_Assaulter", 32, 11, 3, 8, Skill_Leader=1),
             Unit("Shelling_1", "Demolisher", 20, 6, 3, 7),
             Unit("Shelling_2", "Demolisher", 26, 17, 3, 7)]
    rank_and_file(enemy, Aim_Modifier=-10, Attack_Modifier=-10)  # so that the level can be won
    m.reserve(player + enemy)
    m.scatter(rng, 6, CACTUS, (0, 7, 35, 16))
    m.scatter(rng, 5, BARREL, (14, 7, 35, 16))
    return m, player, enemy


# ---- level 5: the fortress, its moat and walls
def level5():
    rng = random.Random(5)
    m = Map("Last_Fortress", "tiles_desert.png", 32, 32, top=SAND)
    m.sprinkle(rng, 0.2, PEBBLE)
    m.hole(6, 14, 25, 15)                          # the moat before the walls
    m.fill(15, 14, 16, 15, 1, DECK, W_METAL)        # the drawbridge
    m.hole(2, 14, 3, 15)
    m.fill(4, 14, 5, 15, 1, DECK, W_METAL)          # a side bridge
    m.fill(6, 18, 25, 29, 3, PAVING, W_MASONRY)     # the courtyard
    m.fill(6, 18, 25, 19, 6, PAVING, W_MASONRY)     # the front wall: only a strong jumper scales it
    m.fill(14, 18, 17, 19, 3, PAVING, W_MASONRY)    # the gate in the wall
    m.ramp_z(14, 17, 16, 1, 3, 1)                   # the way up to the gate, rows 16-17
    m.fill(12, 24, 19, 28, 5, DECK, W_METAL)        # the keep
    m.ramp_z(15, 16, 23, 3, 4, 1)                   # its step, row 23
    m.fill(4, 17, 5, 29, 2, CRACKED, W_SAND)        # the west approach
    player = [Unit("El_Director", "Assaulter", 15, 3, 0, 0, Skill_Leader=1, Hit_Points_Initial=120),
              Unit("Rook", "Heavy_Assaulter", 13, 4, 0, 1),
              Unit("Sparks", "Mechanic", 17, 2, 0, 2),
              Unit("Brawler", "Striker", 11, 5, 0, 4),
              Unit("Cinder", "Hellfire", 19, 5, 0, 3),
              Unit("Thunder", "Demolisher", 16, 1, 0, 7)]
    enemy = [Unit("El_Presidente", "Heavy_Assaulter", 15, 26, 2, 8, Skill_Leader=1, Skill_Armour=1,
                  Hit_Points_Initial=200, Attack_Modifier=5),
             Unit("Gate_Guard_1", "Assaulter", 14, 19, 2, 5),
             Unit("Gate_Guard_2", "Assaulter", 17, 19, 2, 5),
             Unit("Wall_Gunner_1", "Demolisher", 8, 19, 2, 7),
             Unit("Wall_Gunner_2", "Demolisher", 23, 19, 2, 7),
             Unit("Honour_Guard", "Striker", 13, 25, 2, 6, Skill_Dodge=1),
             Unit("Palace_Medic", "Mechanic", 18, 27, 2, 8),
             Unit("Pyre", "Hellfire", 20, 22, 2, 6)]
    rank_and_file(enemy, Aim_Modifier=-10, Attack_Modifier=-10)  # so that the level can be won
    m.reserve(player + enemy)
    m.scatter(rng, 6, CACTUS, (0, 0, 31, 12))
    m.scatter(rng, 4, BARREL, (7, 20, 24, 23))
    return m, player, enemy


def main(out=DATA):
    for level, build in enumerate([level1, level2, level3, level4, level5], start=1):
        m, player, enemy = build()
        check(level, m, player, enemy)
        with open(os.path.join(out, "Map_Lvl_%d.map" % level), "w", newline="\n") as f:
            f.write(m.text())
        with open(os.path.join(out, "Deploy_Lvl_%d_Player.txt" % level), "w", newline="\n") as f:
            f.write(deployment_text("player", level, player))
        with open(os.path.join(out, "Deploy_Lvl_%d_Enemy.txt" % level), "w", newline="\n") as f:
            f.write(deployment_text("enemy", level, enemy))


if __name__ == "__main__":
    main(*sys.argv[1:2])
