#!/usr/bin/env python3
"""Writes a level scene of Slip Away from a track description: the track's spline, its ground
and road ribbons, kerbs, scenery along it, the runner, the cameras and the start sequence, and
the stealth game on it: crowds, officers, treasures and water, each placed by its distance along
the track and its offset to the right of the centre line.

    tools/make_level.py            # rewrites every level below
The scene files under assets/scenes are the game's content; edit the descriptions here (or the
files themselves) and run this again.
"""
import json
import math
import os

# Placements: crowds (along, right, look), officers (along, right[, detection radius]),
# treasures (along, right), water (along, right, width, length). Crowds start walking along +z
# when the game starts, so they stand ahead of the runner on a run that goes along z.
LEVELS = {
    "SCN_Level_1": {
        "points": [[0, 0, -6], [0, 0, 40], [0, 0.5, 90], [1, 2, 130], [4, 3, 160], [8, 3, 190],
                   [9, 1, 220], [8, 1, 250], [4, 3, 280], [2, 1, 310], [2, 0, 350]],
        "seed": 11,
        # Teaches: a crowd right before an officer in plain sight, then chests to take.
        "crowds": [(26, -1.0, "crowd_teal")],
        "officers": [(78, 2.5, 10)],
        "treasures": [(110, -2.0), (125, 1.5), (140, -1.0)],
    },
    "SCN_Level_2": {
        "points": [[0, 0, -6], [0, 0, 40], [0, 1, 80], [-1, 3, 110], [-2, 3, 135], [-2, 1, 160],
                   [-1, 0, 185], [1, 2, 210], [2, 5, 230], [2, 7, 242], [2, 7, 250],
                   [1, 2, 260], [-1, 0, 285], [-2, 0, 310], [-1, 0, 330], [0, 0, 350]],
        "seed": 23,
        # Two officers, each with a crowd before it off the centre line; chests beside.
        "crowds": [(22, -2.0, "crowd_purple"), (48, 2.0, "crowd_orange")],
        "officers": [(62, 2.0, 11), (185, -2.0, 11)],
        "treasures": [(45, 2.5), (100, -2.5), (120, 2.5)],
    },
    "SCN_Level_3": {
        "points": [[0, 0, -6], [0, 0, 40], [0, 2, 80], [0, 4, 115], [1, 4, 135], [2, 0.5, 150],
                   [2, 0.5, 180], [1, 1, 210], [-1, 3, 240], [-2, 3, 265], [-2, 0, 290],
                   [-1, 0, 320], [0, 0, 350]],
        "seed": 37,
        # Three officers, crowds to slip between them, chests near the second as a risk, and
        # water beside the drop after the hill.
        "crowds": [(20, 1.5, "crowd_pink"), (60, -1.5, "crowd_mixed"), (32, -1.5, "crowd_teal")],
        "officers": [(58, -2.5, 11), (120, 2.5, 12), (200, 2.5, 12)],
        "treasures": [(35, -2.5), (95, -2.5), (150, 2.5), (160, -2.5)],
        "water": [(146, -14, 10, 22)],
    },
}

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


def ground():
    """What the runner stands on (a collider strip along the track) and the land all round it.
    The land draws no outline: a hull round a surface seen edge-on over a crest would show
    through the road lying on it."""
    return {"name": "Ground", "layer": "Ground", "components": [
        {"type": "MeshCollider"},
        {"type": "MeshRenderer", "material": "Grass", "static": True, "outline": False},
        # Collider sections every 3 units, cut into 6-unit cells: few triangles, tight bounds.
        {"type": "TrackGround", "spline": "Track/Spline", "width": GROUND_WIDTH,
         "extendEnds": RUN_OFF, "collider": "Track/Ground", "step": 3, "cell": 6,
         "terrain": "Track/Ground",
         "terrainShape": {"sinkWidth": ROAD_WIDTH / 2 + KERB_WIDTH / 2,
                          "sinkDepth": LAND_UNDER_ROAD, "bendShare": LAND_BEND_SHARE}}]}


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
    curve = TrackCurve(d["points"])
    # Runs of the track start RUN_OFF before its first point, as the ground does; the runner
    # stands at z 2 on the straight start, so places are measured from there.
    start = 8.0
    nodes = [{"prefab": "prefabs/fx/effects.json", "name": "Effects"}]
    for i, placed in enumerate(d.get("crowds", [])):
        along, right, look = placed[:3]
        walk = placed[3] if len(placed) > 3 else CROWD_RUN
        people = placed[4] if len(placed) > 4 else 8
        pos, _ = curve.at(start + along, right)
        # A hidden runner goes a little faster than the people, so it works its way through
        # the crowd from the back instead of hanging on the back of its box.
        nodes.append({"prefab": "prefabs/%s.json" % look, "name": "Crowd%d" % (i + 1),
                      "position": pos,
                      "overrides": dict({"": {"CrowdTrigger": {"crowdSpeed": CROWD_WALK + CROWD_LEAD}}},
                                        **{"P%d" % p: {"CrowdNPC": {"runDistance": walk}}
                                           for p in range(1, people + 1)},
                                        **{"P%d" % p: {"active": False}
                                           for p in range(people + 1, 9)})})
    for i, placed in enumerate(d.get("officers", [])):
        along, right = placed[0], placed[1]
        pos, heading = curve.at(start + along, right)
        node = {"prefab": "prefabs/police.json", "name": "Officer%d" % (i + 1),
                "position": [pos[0], pos[1] + 0.1, pos[2]], "rotation": [0, heading + 180, 0]}
        if len(placed) > 2:
            # The ring on the ground shows the player how far the officer sees.
            node["overrides"] = {"": {"PoliceNPC": {"detectionRadius": placed[2]}},
                                 "SightRing": {"scale": [2 * placed[2], 0.01, 2 * placed[2]]}}
        nodes.append(node)
    for i, (along, right) in enumerate(d.get("treasures", [])):
        pos, heading = curve.at(start + along, right)
        nodes.append({"prefab": "prefabs/treasure.json", "name": "Treasure%d" % (i + 1),
                      "position": [pos[0], pos[1] + 0.05, pos[2]], "rotation": [0, heading, 0]})
    for i, (along, right, width, length) in enumerate(d.get("water", [])):
        pos, heading = curve.at(start + along, right)
        nodes.append(water("Water%d" % (i + 1), pos, heading, width, length))
    return nodes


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
    d = dict(d, points=with_run_out(d["points"])) if not d.get("standalone") else d
    return {"nodes": [
        {"name": "Level", "components": [{"type": "LevelManager", "levelSpline": "Track/Spline",
                                          "_splineWidth": 7.5, "delayToCallLevelFailed": 1}]},
        {"name": "Track", "children": [
            {"name": "Spline", "components": [{"type": "Spline",
                                               "controlPoints": d["points"]}]},
            ground(),
            ribbon("Road", "Road", ROAD_WIDTH, lift=ROAD_LIFT),
            ribbon("KerbLeft", "Kerb", KERB_WIDTH, offset=-ROAD_WIDTH / 2, lift=KERB_LIFT,
                   thickness=KERB_DEPTH),
            ribbon("KerbRight", "Kerb", KERB_WIDTH, offset=ROAD_WIDTH / 2, lift=KERB_LIFT,
                   thickness=KERB_DEPTH),
        ]},
        {"name": "Scenery", "children": [
            scatter("Lamps", ["lamp"], 24, 5.6, 5.8, seed, face=True, scale=(1, 1)),
            scatter("Trees", ["tree", "pine", "blossom", "pine"], 6, 8.5, 13, seed + 1, clearance=3),
            scatter("Houses", ["house", "house_blue"], 30, 16.5, 19, seed + 2, face=True,
                    clearance=10),
            scatter("Rocks", ["rock", "bush", "bush"], 9, 6.5, 12, seed + 3, scale=(0.6, 1.2)),
        ]},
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


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scenes")
    for name, description in list(LEVELS.items()) + list(STRESS.items()):
        with open(os.path.join(root, name + ".json"), "w") as f:
            json.dump(level(name, description), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
