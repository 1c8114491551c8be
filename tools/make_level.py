#!/usr/bin/env python3
"""Writes a level scene of Slip Away from a track description: the track's spline, its ground
and road ribbons, kerbs, scenery along it, the runner, the cameras and the start sequence, and
the stealth game on it: crowds, officers, treasures and water, each placed by its distance along
the track and its offset to the right of the centre line.

    tools/make_level.py            # rewrites every level below
    tools/make_level.py --maps DIR # draws every level from above into DIR (needs matplotlib)
The scene files under assets/scenes are the game's content; edit the descriptions here (or the
files themselves) and run this again.
"""
import json
import math
import os

# The difficulty curve: one row a level, each knob moving towards harder as the level number
# rises. Levels 1 and 2 teach (one officer in plain sight with a crowd on the centre line right
# before him, then two of them); levels 3 and 4 put the crowds at the kerb and leave a lane past
# every ring; later levels combine crowds that change sides, officers at the kerb that are passed
# only by keeping to the far side, crowds that carry the runner past two officers, hills with
# drops and water beside them.
#   setting   the scenery: town, park or harbour
#   length    track before the run-out (units), at least
#   bend      how far each bend swings the track sideways (units)
#   hills     height of the hills between the crowds (units); drops: how many end in a drop
#   walk      the crowds' walking speed (units/s); a hidden runner goes CROWD_LEAD faster
#   gap       spacing along the track from one crowd's officers to the next crowd's (units)
#   officers  officers in all; pairs: crowds that have to carry the runner past two of them;
#             kerb: officers standing at the kerb with no crowd, passed by keeping away
#   sight     officers' detection radius (units); leap: their leap radius (units)
#   risk      treasures inside an officer's ring; reward: treasures on the open track
#   water     ponds beside the drops
#   first     along the track: the first officer (each level opens somewhere else)
#   open      what the runner meets first: "crowd" (an officer beside a crowd), "kerb" (an
#             officer at the kerb, the crowd after him) or "pair" (a crowd past two officers)
#   side      which side of the road the first crowd walks (-1 left, 1 right)
#   slack     how far before an officer's ring a runner at full speed meets the crowd (units):
#             room for a runner that comes late
KNOB_NAMES = ("setting", "length", "bend", "hills", "drops", "walk", "gap", "officers", "pairs",
              "kerb", "sight", "leap", "risk", "reward", "water", "first", "open", "side",
              "slack")
KNOBS = {
    #     setting   length bend hills drops walk gap officers pairs kerb sight leap risk reward water first open  side slack
    1: ("town",    200,  0,   1.0,  0,    4.5, 999, 1,      0,    0,   7.0, 3.6, 0,   3,     0,   70, "crowd",  1, 22),
    2: ("town",    210,  2,   1.5,  0,    4.5, 80,  2,      0,    0,   7.2, 3.8, 1,   3,     0,   62, "crowd", -1, 22),
    3: ("town", 215, 3, 2.0, 1, 4.6, 74, 3, 0, 1, 7.2, 4.0, 1, 3, 1, 88, "crowd", 1, 40),
    4: ("town", 220, 4, 2.5, 1, 4.7, 72, 3, 0, 1, 7.2, 4.1, 1, 3, 1, 98, "crowd", -1, 48),
    5: ("town", 225, 4, 3.0, 1, 5.3, 60, 4, 1, 1, 11.5, 4.3, 2, 3, 1, 56, "pair", 1, 18),
    6: ("town", 230, 5, 3.0, 1, 5.2, 68, 4, 1, 1, 11.5, 4.4, 2, 3, 1, 112, "pair", -1, 18),
    7: ("town", 235, 5, 3.5, 2, 5.0, 64, 4, 1, 1, 10.5, 4.5, 2, 2, 1, 82, "pair", -1, 20),
    8: ("park", 235, 6, 3.5, 1, 5.0, 62, 5, 1, 1, 11.0, 4.6, 2, 2, 1, 60, "crowd", 1, 20),
    9: ("park", 240, 6, 4.0, 2, 5.1, 68, 4, 1, 1, 11.0, 4.7, 2, 2, 2, 108, "pair", -1, 16),
    10: ("park", 240, 6, 4.0, 2, 5.2, 58, 5, 1, 1, 11.5, 4.8, 3, 2, 2, 74, "pair", 1, 16),
    11: ("park", 245, 7, 4.5, 2, 5.3, 56, 5, 1, 1, 11.5, 4.9, 3, 2, 2, 56, "kerb", 1, 15),
    12: ("park", 245, 7, 4.5, 2, 5.4, 56, 5, 1, 1, 11.5, 5.0, 3, 2, 2, 92, "crowd", 1, 18),
    13: ("park", 250, 7, 5.0, 2, 5.5, 54, 6, 2, 2, 12.0, 5.1, 3, 2, 2, 98, "crowd", -1, 15),
    14: ("harbour", 250, 8, 5.0, 2, 5.5, 54, 6, 2, 2, 12.0, 5.2, 3, 2, 2, 76, "kerb", 1, 14),
    15: ("harbour", 255, 8, 5.5, 2, 5.6, 52, 6, 2, 2, 12.5, 5.3, 4, 2, 2, 98, "pair", -1, 14),
    16: ("harbour", 255, 8, 5.5, 3, 5.7, 52, 6, 2, 2, 12.5, 5.4, 4, 1, 3, 58, "crowd", -1, 14),
    17: ("harbour", 260, 9, 6.0, 3, 5.8, 50, 6, 2, 2, 12.5, 5.5, 4, 1, 3, 104, "kerb", -1, 13),
    18: ("harbour", 260, 9, 6.0, 3, 5.9, 69, 6, 2, 2, 13.0, 5.6, 4, 1, 3, 86, "crowd", 1, 13),
    19: ("harbour", 265, 10, 6.5, 3, 6.0, 67, 6, 2, 2, 13.5, 5.7, 5, 1, 3, 104, "crowd", -1, 13),
    20: ("harbour", 265, 10, 7.0, 3, 6.0, 70, 6, 2, 2, 13.0, 5.8, 5, 1, 3, 94, "pair", -1, 12),
}

START = 8.0          # along the track where the runner stands (its first point lies 8 behind)
PAIR_LEAD = 0.25     # how much faster than such a crowd a runner hidden in it goes
PAIR_SPAN = 14       # along the track between the two officers a crowd carries the runner past
CROWD_SIDE = 3.3     # crowds stand this far off the centre line (from level 3 on), so that a
                     # runner that never steers runs past their boxes
TEACH_SIDE = 4.0     # on levels 1-4 the officers stand this far off the centre line, so that
TEACH_LEVELS = 4     # their rings leave a lane at the far kerb
KERB_SIDE = 3.3      # officers at the kerb stand this far off it: a runner on the centre line is
                     # in their sight, one at the far kerb is not
KERB_SIGHT = 5.2     # their sight and leap radii
KERB_LEAP = 4.0
KERB_AHEAD = 8       # the crowd after a kerb officer is met this far past him (at full speed)
CROSSING_FROM = 5    # from this level on the crowds on either side of a kerb officer change sides
KERB_PAST = 14       # such an officer stands at least this far past the last crowd's sheltering
CROWD_STOP = 8       # and its people stop this far short of him, or as far past their officers' rings
BOX_BACK = 3.0       # a crowd's box reaches this far behind its node
RUNNER_SPEED = 8.0   # the runner's full speed, reached 2 s after the start
STEER_REACH = 3.75   # how far off the centre line a runner can steer (half the spline's width)


def knobs(number):
    return dict(zip(KNOB_NAMES, KNOBS[number]))


def beats(k):
    """What the runner meets, in order: ("crowd", number of officers it carries the runner
    past) or ("kerb", None), with the kerb officers spread between the crowds."""
    singles = k["officers"] - 2 * k["pairs"] - k["kerb"]
    crowds = [2] * k["pairs"] + [1] * singles
    # Pairs towards the end: the first crowd is a single one unless the level opens on a pair.
    crowds.sort()
    if k["open"] == "pair" and k["pairs"]:
        crowds.remove(2)
        crowds.insert(0, 2)
    out = [("crowd", n) for n in crowds]
    first_kerb = 0 if k["open"] == "kerb" else 1
    for i in range(k["kerb"]):
        # A kerb officer first (or after the first crowd) and then every other beat.
        out.insert(min(first_kerb + 2 * i, len(out)), ("kerb", None))
    return out


def zone_layout(number, k):
    """Along the track (roughly z, before the bends are laid): the beats' officers, the stretch
    each crowd shelters the runner over, and the free stretches between them."""
    rnd = random_for(number)
    placed = []
    at = k["first"]
    crowd_side = k["side"]
    seq = beats(k)
    # A runner keeps to its crowd while the next officer is in view (some 40 units ahead):
    # the next crowd's officer stands far enough on for it to have left the last one by then.
    gap = max(k["gap"], k["sight"] + 54)
    for i, (kind, n) in enumerate(seq):
        if kind == "crowd":
            officers = [at + PAIR_SPAN * j for j in range(n)]
            placed.append({"kind": "crowd", "officers": officers, "side": crowd_side})
            at = officers[-1] + gap
            # From level 12 on every crowd walks on the other side from the last one: the
            # runner crosses the road between the rings. Earlier, the side is a coin toss.
            crowd_side = -crowd_side if number >= 12 else rnd.choice((-1, 1))
        elif i == 0:
            # The level opens on him: the first crowd is met a little past him.
            placed.append({"kind": "kerb", "officers": [at], "side": -crowd_side})
            at += KERB_AHEAD + k["sight"] + k["slack"] + BOX_BACK
        elif number < CROSSING_FROM:
            # Between two crowds, well before the next one is met, on the side away from the
            # last one (whose people walk on past him) and from the next, which keeps to the
            # last one's side: keeping away from him leads to it.
            crowd_side = placed[-1]["side"]
            placed.append({"kind": "kerb", "officers": [at - k["sight"] - k["slack"] - 22],
                           "side": -crowd_side})
        else:
            # Later, he stands on the last crowd's side, past where its people stop, and the next
            # crowd walks on the other: the runner crosses the road between them instead of
            # keeping to one kerb all the way.
            last = placed[-1]
            crowd_side = -last["side"]
            leave = last["officers"][-1] + k["sight"] + 3
            placed.append({"kind": "kerb", "side": last["side"],
                           "officers": [(leave + KERB_PAST + at - k["sight"]) / 2]})
    return placed


def random_for(number):
    import random
    return random.Random(1000 + number)


def track_points(number, k, layout):
    """Control points along z: straight and flat where a crowd shelters the runner (crowds walk
    straight down z), bends and hills between."""
    rnd = random_for(number + 500)
    length = max(k["length"], max(o for b in layout for o in b["officers"]) + 40)
    keep = []  # stretches of z kept straight and flat
    for b in layout:
        if b["kind"] == "crowd":
            first, last = b["officers"][0], b["officers"][-1]
            keep.append((first - k["sight"] - k["slack"] - 14, last + k["sight"] + 8))
        else:
            # Straight by the kerb officers too: a crowd passing them keeps its side.
            keep.append((b["officers"][0] - 22, b["officers"][0] + 12))
    keep.sort()
    points = [[0, 0, -6], [0, 0, 30]]
    z = 30.0
    drops = k["drops"]
    bend_side = rnd.choice((-1, 1))
    free = []
    cursor = 30.0
    for lo, hi in keep + [(length, length)]:
        if lo - cursor > 30:
            free.append((cursor, lo))
        cursor = max(cursor, hi)
    hill_index = 0
    for lo, hi in free:
        span = hi - lo
        pieces = max(2, int(span // 22))
        drop = drops > 0 and span > 45
        drops -= drop
        height = k["hills"] * (0.7 + 0.3 * rnd.random())
        for i in range(1, pieces):
            u = i / pieces
            x = bend_side * k["bend"] * math.sin(math.pi * u)
            if drop:
                y = height * min(1.0, u / 0.6) if u < 0.75 else 0.0
            else:
                y = height * math.sin(math.pi * u)
            points.append([round(x, 2), round(y, 2), round(lo + span * u, 1)])
        points.append([0, 0, round(hi, 1)])
        bend_side = -bend_side
        hill_index += 1
    points.append([0, 0, length])
    # The kept stretches: points on the centre line close inside both ends and every 20 units,
    # so that the curve runs straight between them.
    for lo, hi in keep:
        for z in [lo, lo + 8] + [lo + 8 + 20 * i for i in range(1, int((hi - lo - 16) // 20) + 1)] \
                + [hi - 8, hi]:
            if 30 < z < length and not any(abs(p[2] - z) < 4 for p in points):
                points.append([0, 0, round(z, 1)])
    points.sort(key=lambda p: p[2])
    points.append([0, 0, length + 20])
    return points, free


def along_at_z(curve, z):
    """How far along the track its centre line reaches z."""
    for i, p in enumerate(curve.samples):
        if p[2] >= z:
            if i == 0:
                return 0.0
            a, b = curve.samples[i - 1], p
            w = (z - a[2]) / ((b[2] - a[2]) or 1)
            return curve.lengths[i - 1] + w * (curve.lengths[i] - curve.lengths[i - 1])
    return curve.lengths[-1]


def runner_clock(curve, crowds, officers, target):
    """When the runner reaches `target` along the track, played as the autopilot plays it:
    from standstill to full speed in 2 s; inside a crowd's box while an officer's ring lies
    within 40 units ahead (or still around it), at the crowd's speed; back to full speed in a
    second after."""
    t, s, v, inside = 0.0, START, 0.0, None
    dt = 0.02

    def box(c):
        back = c["position"][2] - BOX_BACK + c["speed"] * t
        return back, back + 2 * BOX_BACK + (c["depth"] - 3)

    def danger():
        return any(s - o["sight"] - 2.5 <= o["along"] <= s + 40 for o in officers)

    while s < target:
        z = curve.at(s)[0][2]
        if inside is None:
            inside = next((c for c in crowds if box(c)[0] <= z <= box(c)[1] and danger()), None)
        elif z > box(inside)[1] or not danger():
            inside = None
        if inside is not None:
            v = inside["speed"] + inside["lead"]
        elif t < 2:
            v = RUNNER_SPEED * t / 2
        else:
            v = min(RUNNER_SPEED, v + RUNNER_SPEED * dt)
        s += v * dt
        t += dt
    return t


def describe(number):
    """A level's description, from its row of knobs."""
    k = knobs(number)
    rnd = random_for(number + 900)
    layout = zone_layout(number, k)
    points, free = track_points(number, k, layout)
    curve = TrackCurve(points)
    teach = number <= 2
    lane = number <= TEACH_LEVELS
    walk = k["walk"]
    looks = ["crowd_teal", "crowd_pink", "crowd_purple", "crowd_orange", "crowd_mixed", "crowd"]
    crowds, officers, treasures, water = [], [], [], []
    all_officers = [{"along": along_at_z(curve, z), "sight": KERB_SIGHT if b["kind"] == "kerb"
                     else k["sight"]} for b in layout for z in b["officers"]]
    for i, b in enumerate(layout):
        side = b["side"]
        alongs = [along_at_z(curve, z) for z in b["officers"]]
        if b["kind"] == "kerb":
            officers.append({"along": alongs[0], "right": side * KERB_SIDE,
                             "sight": KERB_SIGHT, "leap": KERB_LEAP})
            continue
        sight, leap = k["sight"], k["leap"]
        # The crowd stands on the centre line on the teaching levels, off it later; its
        # officers stand on its other side, near enough the centre line to see a runner there.
        crowd_right = 0.0 if teach else side * CROWD_SIDE
        # On levels 1-4 they stand at the kerb, their rings short of the far one. Where crowds
        # change sides they stand on the centre line, clear of the people of the crowd on the
        # other side, which walk past them alongside this one.
        crossing = number >= CROSSING_FROM and k["kerb"] > 0
        for j, a in enumerate(alongs):
            right = 0.0 if crossing else -side * (TEACH_SIDE if lane else 2.0 + 0.5 * j)
            officers.append({"along": a, "right": right, "sight": sight, "leap": leap})
        catch = alongs[0] - sight - k["slack"]
        leave = alongs[-1] + sight + 3
        t = runner_clock(curve, crowds, all_officers, catch)
        # A crowd that carries the runner past two officers is deeper, and a runner hidden in
        # it keeps closer to its pace.
        lead = CROWD_LEAD if len(alongs) == 1 else PAIR_LEAD
        # Where the crowd stands when the game starts: it walks straight down z at its speed
        # and its box's back reaches the runner at `catch`.
        z_catch = curve.at(catch)[0][2]
        z0 = z_catch + BOX_BACK - walk * t
        y0 = curve.at(along_at_z(curve, z0))[0][1]
        walk_far = (curve.at(leave)[0][2] + 25) - z0
        for later in layout[i + 1:]:
            # Its people stop short of an officer at the kerb on their side ahead.
            # Its people stop once the runner is past its officers when an officer at the kerb
            # on their side follows: the runner leaves them and crosses to the next crowd.
            if later["kind"] == "kerb" and later["side"] == side and later["officers"][0] > \
                    b["officers"][-1]:
                walk_far = min(walk_far, later["officers"][0] - CROWD_STOP - z0,
                               curve.at(leave)[0][2] + CROWD_STOP - z0)
                break
        crowds.append({"position": [round(crowd_right, 3), y0, round(z0, 3)],
                       "look": looks[i % len(looks)], "walk": round(walk_far, 1),
                       "speed": walk, "lead": lead, "depth": 3 if len(alongs) == 1 else 6})
        for j in range(min(k["risk"] - sum(1 for t_ in treasures if t_.get("risk")), len(alongs))):
            # A treasure for the bold, a few units before the officer, on his side.
            treasures.append({"along": alongs[j] - 4, "right": -side * 3.0, "risk": True})
    # Rewards: on the open track after a crowd's last officer, away from everyone's ring.
    spots = []
    for b in layout:
        if b["kind"] == "crowd":
            last = along_at_z(curve, b["officers"][-1])
            spots.append(last + k["sight"] + 18)
    if not spots or spots[-1] < curve.lengths[-1] - 60:
        spots.append(curve.lengths[-1] - 45)
    officer_alongs = [o["along"] for o in officers]
    reward = 0
    for s in spots:
        for j in range(2):
            if reward >= k["reward"]:
                break
            a = s + 8 * j
            if any(abs(a - o) < k["sight"] + 6 for o in officer_alongs):
                continue
            treasures.append({"along": a, "right": (2.2 if (reward % 2) else -2.2)})
            reward += 1
    # Ponds beside the drops: on the outside of the bend, clear of the land the crowds cross.
    for lo, hi in free[:k["water"]]:
        mid = along_at_z(curve, (lo + hi) / 2)
        pos, _ = curve.at(mid)
        outward = 1 if pos[0] >= 0 else -1
        water.append({"along": mid, "right": outward * 13, "width": 8, "length": 24})
    return {"points": points, "seed": 10 + number * 3, "setting": k["setting"],
            "placed": True, "crowds": crowds, "officers": officers, "treasures": treasures,
            "water": water}


LEVELS = {"SCN_Level_%d" % n: describe for n in KNOBS}

# Scenes that are not levels: a standard stealth load for the benchmark, with a game manager of
# its own so that it plays without the game scene. Listed in the build list after the levels.
STRESS = {
    "Bench_Stealth": {
        "points": [[0, 0, -6], [0, 0, 100], [1, 2, 200], [0, 0, 300], [0, 0, 420]],
        "seed": 5,
        "standalone": True,
        # 60 people: seven crowds of eight and one of four.
        "crowds": [(15 + 22 * i, (-1.5, 1.5)[i % 2], look, 200, 8 if i < 7 else 4)
                   for i, look in enumerate(["crowd_teal", "crowd_pink", "crowd_purple",
                                             "crowd_orange", "crowd_mixed", "crowd", "crowd_teal",
                                             "crowd_pink"])],
        # Ten officers, the first ones on the runner's way so that they chase and leap.
        "officers": [(40 + 25 * i, (0.5, -2.5, 2.5)[i % 3], 9) for i in range(10)],
        "treasures": [(20 + 12 * i, (-2.0, 0.0, 2.0)[i % 3]) for i in range(20)],
    },
}

ROAD_WIDTH = 9
CROWD_WALK = 4.5         # the people's walking speed (their prefabs' agents)
CROWD_LEAD = 0.5         # how much faster a runner hidden among them goes
CROWD_RUN = 200          # how far the people walk along z once the game starts
KERB_WIDTH = 0.5
GROUND_WIDTH = 44        # the collider strip
RUN_OFF = 30
FINISH_RUN_OUT = 50      # the straight, flat track after the finish arch: a 3 s slide at full
                         # speed (24 units), the landing, and room for the end view
ROAD_LIFT = 0.03         # above the track's cross section
KERB_LIFT = 0.08
KERB_DEPTH = 0.3         # kerb stones reach this far down, into the land under them
LAND_UNDER_ROAD = 0.08   # the land under the road and kerbs lies this far below the cross section
LAND_BEND_SHARE = 0.6    # inside a bend the land keeps the track's height out to this share of
SCENERY_BEND_SHARE = 0.5  # the bend's radius; the scenery keeps a little inside that


def ribbon(name, material, width, offset=0, lift=0, thickness=0):
    """A ribbon drawn along the track (the road, a kerb), laid by its own TrackGround."""
    return {"name": name, "components": [
        {"type": "TrackRibbon", "material": material, "width": width, "lift": lift,
         "thickness": thickness, "static": True},
        {"type": "TrackGround", "spline": "Track/Spline", "width": width, "offset": offset,
         "extendEnds": RUN_OFF, "ribbons": ["Track/" + name]}]}


def ground(material="Grass"):
    """What the runner stands on (a collider strip along the track) and the land all round it.
    The land draws no outline: a hull round a surface seen edge-on over a crest would show
    through the road lying on it."""
    return {"name": "Ground", "layer": "Ground", "components": [
        {"type": "MeshCollider"},
        {"type": "MeshRenderer", "material": material, "static": True, "outline": False},
        # Collider sections every 3 units, cut into 6-unit cells: few triangles, tight bounds.
        {"type": "TrackGround", "spline": "Track/Spline", "width": GROUND_WIDTH,
         "extendEnds": RUN_OFF, "collider": "Track/Ground", "step": 3, "cell": 6,
         "terrain": "Track/Ground",
         "terrainShape": {"sinkWidth": ROAD_WIDTH / 2 + KERB_WIDTH / 2,
                          "sinkDepth": LAND_UNDER_ROAD, "bendShare": LAND_BEND_SHARE}}]}


# The settings a level's scenery comes in: the land, the road and its kerbs, and what stands
# along them.
SETTINGS = {
    "town": {"ground": "Grass", "road": "Road", "kerb": "Kerb", "scenery": lambda seed: [
        scatter("Lamps", ["lamp"], 24, 5.6, 5.8, seed, face=True, scale=(1, 1)),
        scatter("Trees", ["tree", "pine", "blossom", "pine"], 6, 8.5, 13, seed + 1, clearance=3),
        scatter("Houses", ["house", "house_blue"], 30, 16.5, 19, seed + 2, face=True,
                clearance=10),
        scatter("Rocks", ["rock", "bush", "bush"], 9, 6.5, 12, seed + 3, scale=(0.6, 1.2))]},
    "park": {"ground": "ParkGrass", "road": "Gravel", "kerb": "Hedge", "scenery": lambda seed: [
        scatter("Benches", ["bench", "lamp"], 18, 5.7, 5.9, seed, face=True, scale=(1, 1)),
        scatter("Beds", ["flowerbed", "bush", "flowerbed"], 8, 7, 10, seed + 1, clearance=2.5,
                scale=(0.7, 1.1)),
        scatter("Trees", ["tree", "blossom", "tree", "pine"], 7, 11, 17, seed + 2, clearance=3.5,
                scale=(0.9, 1.5)),
        scatter("Hedges", ["hedge"], 14, 18, 20, seed + 3, face=True, clearance=6,
                scale=(1, 1.3)),
        scatter("Fountains", ["fountain"], 70, 21, 23, seed + 4, clearance=30, scale=(1, 1.2))]},
    "harbour": {"ground": "Quay", "road": "Cobbles", "kerb": "QuayEdge",
                "scenery": lambda seed: [
        scatter("Bollards", ["bollard", "bollard", "lamp"], 10, 5.6, 5.8, seed, face=True,
                scale=(1, 1)),
        scatter("Cargo", ["crate", "barrel", "crate"], 7, 7, 11, seed + 1, clearance=2.5,
                scale=(0.8, 1.2)),
        scatter("Stacks", ["container", "warehouse", "container"], 22, 15, 19, seed + 2,
                face=True, clearance=11, scale=(0.9, 1.1)),
        scatter("Cranes", ["crane"], 60, 24, 26, seed + 3, face=True, clearance=30,
                scale=(1, 1.1))]},
}


def scatter(name, prefabs, spacing, lo, hi, seed, face=False, both=True, scale=(0.8, 1.25),
            clearance=0):
    return {"name": name, "components": [{"clearance": clearance,
        "type": "SplineScatter", "spline": "Track/Spline",
        "prefabs": ["prefabs/decor/%s.json" % p for p in prefabs],
        "spacing": spacing, "minOffset": lo, "maxOffset": hi, "seed": seed,
        "faceTrack": face, "bothSides": both, "minScale": scale[0], "maxScale": scale[1],
        "bendShare": SCENERY_BEND_SHARE}]}


class TrackCurve:
    """The track's centre line as the game samples it: a centripetal Catmull-Rom curve through
    the control points with mirrored end points, measured by arc length."""

    def __init__(self, points, samples_per_segment=40):
        pts = [tuple(map(float, p)) for p in points]
        ext = [tuple(2 * a - b for a, b in zip(pts[0], pts[1]))] + pts + \
              [tuple(2 * a - b for a, b in zip(pts[-1], pts[-2]))]
        self.samples = []
        for i in range(1, len(ext) - 2):
            p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
            t0 = 0.0
            t1 = t0 + math.dist(p0, p1) ** 0.5
            t2 = t1 + math.dist(p1, p2) ** 0.5
            t3 = t2 + math.dist(p2, p3) ** 0.5
            for k in range(samples_per_segment):
                t = t1 + (t2 - t1) * k / samples_per_segment
                self.samples.append(self._point(p0, p1, p2, p3, t0, t1, t2, t3, t))
        self.samples.append(pts[-1])
        self.lengths = [0.0]
        for a, b in zip(self.samples, self.samples[1:]):
            self.lengths.append(self.lengths[-1] + math.dist(a, b))

    @staticmethod
    def _point(p0, p1, p2, p3, t0, t1, t2, t3, t):
        def lerp(a, b, ta, tb):
            w = (t - ta) / (tb - ta) if tb != ta else 0
            return tuple(x + (y - x) * w for x, y in zip(a, b))
        a1, a2, a3 = lerp(p0, p1, t0, t1), lerp(p1, p2, t1, t2), lerp(p2, p3, t2, t3)
        b1, b2 = lerp(a1, a2, t0, t2), lerp(a2, a3, t1, t3)
        return lerp(b1, b2, t1, t2)

    def at(self, along, right=0.0):
        """The point `along` units down the track and `right` units to its right, and the
        track's heading there (degrees about y)."""
        along = max(0.0, min(along, self.lengths[-1]))
        i = max(1, next((k for k, l in enumerate(self.lengths) if l >= along), len(self.lengths) - 1))
        a, b = self.samples[i - 1], self.samples[i]
        span = self.lengths[i] - self.lengths[i - 1] or 1
        w = (along - self.lengths[i - 1]) / span
        p = [x + (y - x) * w for x, y in zip(a, b)]
        fx, fz = b[0] - a[0], b[2] - a[2]
        n = math.hypot(fx, fz) or 1
        fx, fz = fx / n, fz / n
        # Right of forward (x right, z forward, y up): (fz, 0, -fx).
        return [round(p[0] + fz * right, 3), round(p[1], 3), round(p[2] - fx * right, 3)], \
            round(math.degrees(math.atan2(fx, fz)), 2)


def stealth(d):
    """The crowds, officers, treasures and water of a level, and the effects they use."""
    if d.get("placed"):
        return placed_stealth(d)
    curve = TrackCurve(d["points"])
    # Runs of the track start RUN_OFF before its first point, as the ground does; the runner
    # stands at z 2 on the straight start, so places are measured from there.
    start = START
    nodes = [{"prefab": "prefabs/fx/effects.json", "name": "Effects"}]
    for i, placed in enumerate(d.get("crowds", [])):
        along, right, look = placed[:3]
        walk = placed[3] if len(placed) > 3 else CROWD_RUN
        people = placed[4] if len(placed) > 4 else 8
        pos, _ = curve.at(start + along, right)
        nodes.append(crowd("Crowd%d" % (i + 1), look, pos, walk, people, CROWD_WALK))
    for i, placed in enumerate(d.get("officers", [])):
        along, right = placed[0], placed[1]
        nodes.append(officer("Officer%d" % (i + 1), curve, start + along, right,
                             placed[2] if len(placed) > 2 else None))
    for i, (along, right) in enumerate(d.get("treasures", [])):
        nodes.append(treasure("Treasure%d" % (i + 1), curve, start + along, right))
    for i, (along, right, width, length) in enumerate(d.get("water", [])):
        pos, heading = curve.at(start + along, right)
        nodes.append(water("Water%d" % (i + 1), pos, heading, width, length))
    return nodes


def placed_stealth(d):
    """The same for a level laid out from its knobs: places measured from the track's first
    point, crowds placed in the world (they walk straight down z)."""
    curve = TrackCurve(d["points"])
    nodes = [{"prefab": "prefabs/fx/effects.json", "name": "Effects"}]
    for i, c in enumerate(d["crowds"]):
        nodes.append(crowd("Crowd%d" % (i + 1), c["look"], c["position"], c["walk"], 8,
                           c["speed"], c["lead"], c["depth"]))
    for i, o in enumerate(d["officers"]):
        nodes.append(officer("Officer%d" % (i + 1), curve, o["along"], o["right"], o["sight"],
                             o["leap"]))
    for i, t in enumerate(d["treasures"]):
        nodes.append(treasure("Treasure%d" % (i + 1), curve, t["along"], t["right"]))
    for i, w in enumerate(d["water"]):
        pos, heading = curve.at(w["along"], w["right"])
        nodes.append(water("Water%d" % (i + 1), pos, heading, w["width"], w["length"]))
    return nodes


def crowd(name, look, pos, walk, people, speed, lead=CROWD_LEAD, depth=None):
    # A hidden runner goes a little faster than the people, so it works its way through the
    # crowd from the back instead of hanging on the back of its box.
    trigger = {"crowdSpeed": round(speed + lead, 2)}
    if depth is not None:
        trigger["boundsExpansion"] = [3, 4, depth]  # how far the box reaches round the people
    overrides = {"": {"CrowdTrigger": trigger}}
    for p in range(1, people + 1):
        overrides["P%d" % p] = {"CrowdNPC": {"runDistance": walk}}
        if speed != CROWD_WALK:
            overrides["P%d/Body" % p] = {"NavAgent": {"speed": speed}}
    for p in range(people + 1, 9):
        overrides["P%d" % p] = {"active": False}
    return {"prefab": "prefabs/%s.json" % look, "name": name, "position": pos,
            "overrides": overrides}


def officer(name, curve, along, right, sight=None, leap=None):
    pos, heading = curve.at(along, right)
    node = {"prefab": "prefabs/police.json", "name": name,
            "position": [pos[0], pos[1] + 0.1, pos[2]], "rotation": [0, heading + 180, 0]}
    if sight is not None:
        # The ring on the ground shows the player how far the officer sees.
        police = {"detectionRadius": sight}
        if leap is not None:
            police["jumpRadius"] = leap
        node["overrides"] = {"": {"PoliceNPC": police},
                             "SightRing": {"scale": [2 * sight, 0.01, 2 * sight]}}
    return node


def treasure(name, curve, along, right):
    pos, heading = curve.at(along, right)
    return {"prefab": "prefabs/treasure.json", "name": name,
            "position": [pos[0], pos[1] + 0.05, pos[2]], "rotation": [0, heading, 0]}


def water(name, pos, heading, width, length):
    """A pond: a surface a little above the land, and a deep trigger volume under it that
    splashes and brakes whatever falls in."""
    return {"name": name, "position": [pos[0], pos[1] + 0.15, pos[2]], "rotation": [0, heading, 0],
            "components": [
                {"type": "BoxCollider", "isTrigger": True, "size": [width, 4, length],
                 "center": [0, -2, 0]},
                {"type": "WaterCollision", "fxName": "WaterSplash"}],
            "children": [{"name": "Surface", "scale": [width / 10, 1, length / 10],
                          "components": [{"type": "MeshRenderer", "mesh": "Plane",
                                          "material": "Water", "static": True}]}]}


def with_run_out(points):
    """The track's control points and a straight, flat run-out after the last one, along the
    last segment's heading: the finish arch stands where the run-out begins."""
    (x0, _, z0), (x1, y1, z1) = points[-2], points[-1]
    n = math.hypot(x1 - x0, z1 - z0) or 1
    fx, fz = (x1 - x0) / n, (z1 - z0) / n
    return points + [[round(x1 + fx * k, 3), y1, round(z1 + fz * k, 3)]
                     for k in (FINISH_RUN_OUT / 2, FINISH_RUN_OUT)]


def finish(d):
    """The finish arch, two units into the run-out, facing down the track."""
    along = TrackCurve(d["points"]).lengths[-1] + 2
    pos, heading = TrackCurve(with_run_out(d["points"])).at(along)
    return [{"prefab": "prefabs/finish.json", "name": "Finish", "position": pos,
             "rotation": [0, heading, 0]}]


def level(name, d):
    seed = d["seed"]
    setting = d.get("setting", "town")
    look = SETTINGS[setting]
    d = dict(d, points=with_run_out(d["points"])) if not d.get("standalone") else d
    return {"nodes": [
        {"name": "Level", "components": [{"type": "LevelManager", "levelSpline": "Track/Spline",
                                          "_splineWidth": 7.5, "delayToCallLevelFailed": 1}]},
        {"name": "Track", "children": [
            {"name": "Spline", "components": [{"type": "Spline",
                                               "controlPoints": d["points"]}]},
            ground(look["ground"]),
            ribbon("Road", look["road"], ROAD_WIDTH, lift=ROAD_LIFT),
            ribbon("KerbLeft", look["kerb"], KERB_WIDTH, offset=-ROAD_WIDTH / 2, lift=KERB_LIFT,
                   thickness=KERB_DEPTH),
            ribbon("KerbRight", look["kerb"], KERB_WIDTH, offset=ROAD_WIDTH / 2, lift=KERB_LIFT,
                   thickness=KERB_DEPTH),
        ]},
        {"name": "Scenery", "children": SETTINGS[setting]["scenery"](seed)},
        {"prefab": "prefabs/runner.json", "name": "Runner", "position": [0, 0.1, 2],
         "overrides": dict({"Brain/Death": {"CharacterDeath": {"vCamMain": "Cameras/Running",
                                                               "vCamDeath": "Cameras/Death"}},
                            "Brain/EndSequence": {"CharacterEndSequence": {
                                "vCamMain": "Cameras/Running", "vCamSlide": "Cameras/Slide",
                                "vCamEnd": "Cameras/End"}}},
                           **({"": {"MainCharacter": {"_totalLife": 1000}}}
                              if d.get("standalone") else {}))},
        # The camera target turns with the track; the running view looks at a point ahead of it
        # in its own frame (a look-at offset would be in world axes and swing the view off the
        # runner wherever the track does not run along z).
        {"name": "CameraTarget", "position": [0, 0, 2], "components": [{
            "type": "MainFollowTarget", "splineProjectedTarget": "Runner/SplineTarget",
            "splineFollower": "Runner/Brain/SplineFollower", "updateMode": "LateFrame"}],
         "children": [{"name": "LookAhead", "position": [0, 0.6, 5]}]},
        {"name": "Cameras", "children": [
            {"name": "Start", "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [1.2, 2.0, 4.6],
                "lookAt": "CameraTarget", "lookAtOffset": [0, 1.1, 0], "fieldOfView": 50,
                "priority": 10}]},
            {"name": "Running", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [0, 5.5, -7.5],
                "lookAt": "CameraTarget/LookAhead", "fieldOfView": 60,
                "priority": 10, "followDamping": 0.08}]},
            # The slide: behind the runner, lower and farther back than the running view (under
            # the arch's flag) and wider, so that the confetti at the track's edges are in sight.
            {"name": "Slide", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "Runner/Body", "followOffset": [0, 4.0, -9.5],
                "lookAt": "Runner/Body", "lookAtOffset": [0, 1.0, 0], "fieldOfView": 66,
                "priority": 10, "followDamping": 0.12, "lookDamping": 0.08}]},
            # The end: in front of the runner, looking back at it and the arch behind.
            {"name": "End", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "Runner/Body", "followOffset": [3.2, 2.2, 4.6],
                "lookAt": "Runner/Body", "lookAtOffset": [0, 1.4, 0], "fieldOfView": 52,
                "priority": 10, "followDamping": 0.25, "lookDamping": 0.1}]},
            {"name": "Death", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [0, 9, -6],
                "lookAt": "CameraTarget", "fieldOfView": 55, "priority": 20}]},
        ]},
        {"name": "StartSequence", "components": [{
            "type": "SequenceStart", "vCamStart": "Cameras/Start", "vCamMain": "Cameras/Running",
            "characterRunAbility": "Runner/Brain/Locomotion"}]},
    ] + stealth(d) + ([] if d.get("standalone") else finish(d)) + standalone(d)}


def standalone(d):
    """What a scene needs to play without the game scene: a game manager. (Its runner takes a
    thousand hits, so that it keeps running through a stress test.)"""
    if not d.get("standalone"):
        return []
    return [{"name": "GameManager", "components": [{"type": "GameManager"}]}]


def draw_map(number, path):
    """One level seen from above: the road and its kerbs, every crowd with the stretch it walks,
    every officer with his ring of sight and his leap radius, the treasures, the water and the
    finish, with distances along the track marked every 25 units."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Circle, Polygon, Rectangle
    d = describe(number)
    k = knobs(number)
    curve = TrackCurve(with_run_out(d["points"]))
    track_end = TrackCurve(d["points"]).lengths[-1]
    end = curve.lengths[-1]
    steps = [i * 1.0 for i in range(int(end) + 1)]
    fig, ax = plt.subplots(figsize=(5, 13))
    left = [curve.at(a, -ROAD_WIDTH / 2)[0] for a in steps]
    right = [curve.at(a, ROAD_WIDTH / 2)[0] for a in steps]
    ax.add_patch(Polygon([(p[0], p[2]) for p in left + right[::-1]], closed=True,
                         facecolor="#e8dcc4", edgecolor="none", zorder=1))
    for side in (left, right):
        ax.plot([p[0] for p in side], [p[2] for p in side], color="#6b5b45", lw=1.2, zorder=2)
    centre = [curve.at(a)[0] for a in steps]
    ax.plot([p[0] for p in centre], [p[2] for p in centre], color="#b9a98c", lw=0.6, ls="--",
            zorder=2)
    for a in range(0, int(end) + 1, 25):
        (x0, _, z0), _ = curve.at(a, -ROAD_WIDTH / 2 - 0.5)
        (x1, _, z1), _ = curve.at(a, -ROAD_WIDTH / 2 - 2.0)
        ax.plot([x0, x1], [z0, z1], color="#333333", lw=0.8, zorder=2)
        ax.text(x1 - 0.6, z1, str(a), ha="right", va="center", fontsize=6, color="#333333")
    for w in d["water"]:
        (x, _, z), heading = curve.at(w["along"], w["right"])
        ax.add_patch(Rectangle((x - w["width"] / 2, z - w["length"] / 2), w["width"], w["length"],
                               angle=-heading, rotation_point="center", facecolor="#7cc4ec",
                               edgecolor="#2a78a8", zorder=2))
    for i, c in enumerate(d["crowds"]):
        x, _, z0 = c["position"]
        colour = ["#2bb5a8", "#f06eaa", "#9b6cd8", "#f39a3c", "#7f8c8d", "#5d6d7e"][i % 6]
        ax.plot([x, x], [z0, z0 + c["walk"]], color=colour, lw=2.2, alpha=0.45, zorder=3)
        ax.add_patch(Rectangle((x - 3, z0 - BOX_BACK), 6, 2 * BOX_BACK, facecolor=colour,
                               edgecolor="black", lw=0.5, zorder=4))
        ax.text(x, z0, "C%d" % (i + 1), ha="center", va="center", fontsize=5, color="white",
                zorder=5)
    for o in d["officers"]:
        (x, _, z), _ = curve.at(o["along"], o["right"])
        ax.add_patch(Circle((x, z), o["sight"], facecolor="#ff4a3a", alpha=0.18, edgecolor="none",
                            zorder=3))
        ax.add_patch(Circle((x, z), o["sight"], facecolor="none", edgecolor="#8a0a14", lw=1.0,
                            zorder=4))
        ax.add_patch(Circle((x, z), o["leap"], facecolor="none", edgecolor="#8a0a14", lw=0.7,
                            ls=":", zorder=4))
        ax.plot([x], [z], marker="o", color="#22357a", markersize=4, zorder=5)
        ax.text(x + o["sight"] * 0.72, z + o["sight"] * 0.72, "%.0f" % o["along"], fontsize=5,
                color="#8a0a14", zorder=5)
    for t in d["treasures"]:
        (x, _, z), _ = curve.at(t["along"], t["right"])
        ax.plot([x], [z], marker="*", color="#ffc531", markeredgecolor="#6e4a00", markersize=8,
                zorder=6)
    (x0, _, z0), _ = curve.at(track_end + 2, -ROAD_WIDTH / 2)
    (x1, _, z1), _ = curve.at(track_end + 2, ROAD_WIDTH / 2)
    ax.plot([x0, x1], [z0, z1], color="black", lw=3, zorder=6)
    ax.text((x0 + x1) / 2, z0 + 3, "finish", ha="center", fontsize=6, zorder=6)
    (sx, _, sz), _ = curve.at(START)
    ax.plot([sx], [sz], marker="^", color="#e53935", markersize=7, zorder=6)
    ax.set_aspect("equal")
    ax.set_xlim(-26, 26)
    ax.set_ylim(-10, max(p[2] for p in centre) + 8)
    ax.set_title("Level %d: %s, %d units, %d officers, opens on %s (%s side)"
                 % (number, k["setting"], round(track_end), len(d["officers"]), k["open"],
                    "left" if k["side"] < 0 else "right"), fontsize=7)
    ax.tick_params(labelsize=5)
    ax.set_xlabel("x (units); marks along the track every 25 units", fontsize=6)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def main():
    import sys
    if len(sys.argv) == 3 and sys.argv[1] == "--maps":
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            sys.exit("make_level.py --maps needs matplotlib (Debian: python3-matplotlib, for "
                     "/usr/bin/python3)")
        os.makedirs(sys.argv[2], exist_ok=True)
        for n in KNOBS:
            draw_map(n, os.path.join(sys.argv[2], "level_%02d.png" % n))
        return
    if len(sys.argv) > 1:
        sys.exit(__doc__)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scenes")
    scenes = [(name, make(int(name.rsplit("_", 1)[1]))) for name, make in LEVELS.items()]
    for name, description in scenes + list(STRESS.items()):
        with open(os.path.join(root, name + ".json"), "w") as f:
            json.dump(level(name, description), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
