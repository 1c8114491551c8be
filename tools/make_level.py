#!/usr/bin/env python3
"""Writes a level scene of Slip Away from a track description: the track's spline, its ground
and road ribbons, kerbs, scenery along it, the runner, the cameras and the start sequence.

    tools/make_level.py            # rewrites every level below
The scene files under assets/scenes are the game's content; edit the descriptions here (or the
files themselves) and run this again.
"""
import json
import os

LEVELS = {
    "SCN_Level_1": {
        "points": [[0, 0, -6], [0, 0, 20], [4, 0, 45], [14, 2, 72], [20, 5, 98], [16, 6, 120],
                   [6, 6, 140], [2, 1.5, 151], [-6, 1.5, 175], [-16, 2, 200], [-18, 4, 225],
                   [-10, 4, 248], [2, 1, 268], [12, 0, 292], [14, 0, 318], [12, 0, 345]],
        "seed": 11,
    },
    "SCN_Level_2": {
        "points": [[0, 0, -6], [0, 0, 25], [-8, 1, 50], [-20, 3, 75], [-22, 3, 100], [-10, 1, 122],
                   [8, 0, 140], [20, 2, 165], [22, 5, 190], [14, 7, 212], [4, 7, 226],
                   [0, 2, 238], [-6, 0, 265], [-4, 0, 292], [4, 0, 320], [6, 0, 350]],
        "seed": 23,
    },
}

ROAD_WIDTH = 9
KERB_WIDTH = 0.5
GROUND_WIDTH = 44        # the collider strip
RUN_OFF = 30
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


def level(name, d):
    seed = d["seed"]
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
         "overrides": {"Brain/Death": {"CharacterDeath": {"vCamMain": "Cameras/Running",
                                                          "vCamDeath": "Cameras/Death"}}}},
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
            {"name": "Death", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [0, 9, -6],
                "lookAt": "CameraTarget", "fieldOfView": 55, "priority": 20}]},
        ]},
        {"name": "StartSequence", "components": [{
            "type": "SequenceStart", "vCamStart": "Cameras/Start", "vCamMain": "Cameras/Running",
            "characterRunAbility": "Runner/Brain/Locomotion"}]},
    ]}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scenes")
    for name, description in LEVELS.items():
        with open(os.path.join(root, name + ".json"), "w") as f:
            json.dump(level(name, description), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
