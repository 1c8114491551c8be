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
GROUND_WIDTH = 44
RUN_OFF = 30


def ground(name, material, width, offset=0, lift=0, thickness=0, collider=False, layer=None):
    node = {"name": name, "components": []}
    if layer:
        node["layer"] = layer
    if collider:
        node["components"].append({"type": "MeshCollider"})
    node["components"].append({"type": "TrackRibbon", "material": material, "width": width,
                               "lift": lift, "thickness": thickness, "static": True})
    builder = {"type": "TrackGround", "spline": "Track/Spline", "width": width, "offset": offset,
               "extendEnds": RUN_OFF, "ribbons": ["Track/" + name]}
    if collider:
        # Sections every 3 units, cut into 6-unit cells: few triangles, tight bounds on bends.
        builder.update({"collider": "Track/" + name, "step": 3, "cell": 6})
    node["components"].append(builder)
    return node


def scatter(name, prefabs, spacing, lo, hi, seed, face=False, both=True, scale=(0.8, 1.25),
            clearance=0):
    return {"name": name, "components": [{"clearance": clearance,
        "type": "SplineScatter", "spline": "Track/Spline",
        "prefabs": ["prefabs/decor/%s.json" % p for p in prefabs],
        "spacing": spacing, "minOffset": lo, "maxOffset": hi, "seed": seed,
        "faceTrack": face, "bothSides": both, "minScale": scale[0], "maxScale": scale[1]}]}


def level(name, d):
    seed = d["seed"]
    return {"nodes": [
        {"name": "Level", "components": [{"type": "LevelManager", "levelSpline": "Track/Spline",
                                          "_splineWidth": 7.5, "delayToCallLevelFailed": 1}]},
        {"name": "Track", "children": [
            {"name": "Spline", "components": [{"type": "Spline",
                                               "controlPoints": d["points"]}]},
            ground("Ground", "Grass", GROUND_WIDTH, thickness=3, collider=True, layer="Ground"),
            ground("Road", "Road", ROAD_WIDTH, lift=0.03),
            ground("KerbLeft", "Kerb", 0.5, offset=-ROAD_WIDTH / 2, lift=0.08),
            ground("KerbRight", "Kerb", 0.5, offset=ROAD_WIDTH / 2, lift=0.08),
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
        {"name": "CameraTarget", "position": [0, 0, 2], "components": [{
            "type": "MainFollowTarget", "splineProjectedTarget": "Runner/SplineTarget",
            "splineFollower": "Runner/Brain/SplineFollower", "updateMode": "LateFrame"}]},
        {"name": "Cameras", "children": [
            {"name": "Start", "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [1.2, 2.0, 4.6],
                "lookAt": "CameraTarget", "lookAtOffset": [0, 1.1, 0], "fieldOfView": 50,
                "priority": 10}]},
            {"name": "Running", "active": False, "components": [{
                "type": "VirtualCamera", "follow": "CameraTarget", "followOffset": [0, 5.5, -7.5],
                "lookAt": "CameraTarget", "lookAtOffset": [0, 0.6, 5], "fieldOfView": 60,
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
