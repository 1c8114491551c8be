// Slip Away. Scene and prefab files: JSON under assets/ turned into nodes and components.
// The scene manager and Engine::instantiate call these; nothing runs until they return.
//
// A node entry:
//   { "name": "Runner", "active": true, "tag": "Player", "layer": 8 | "Player",
//     "position": [x, y, z], "rotation": [x, y, z] (degrees) | [x, y, z, w], "scale": [x, y, z] | s,
//     "components": [ { "type": "Registered", "enabled": true, "<field>": value, ... } ],
//     "children": [ node entries ],
//     "prefab": "prefabs/runner.json",                  (instantiate this file here)
//     "overrides": { "<path below the prefab root>": { "<ComponentType>": { fields },
//                                                       "active": false, ... } } }
// A scene file is { "nodes": [ node entries ] }; a prefab file is one node entry.
// References are paths of node names from the top of the file they are written in (a prefab's
// own references resolve inside the instance).
// A scene-event field (SceneEvent, scene_event.h) is a list of calls made without arguments:
//   "onEnter": [ { "target": "Audio/Splash", "component": "PlaySound", "method": "PlayNow" } ]
// "target" is a reference as above; "component" a registered type on that node (or one deriving
// from it); "method" one the type declares for scenes (f.method(...) in its describe()). An
// unknown type or method is refused like an unknown field.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class Engine;
class Scene;
class SceneNode;

// Builds the nodes of a scene file into `scene`. On failure nothing is left behind and the
// message names the file, the entry and the problem.
std::optional<std::string> buildSceneFile(Engine& engine, Scene& scene,
                                          const std::filesystem::path& file);

// Builds a prefab instance under `parent` (or at the top of `scene`). Returns the root, or null
// with `error` set.
SceneNode* buildPrefab(Engine& engine, Scene& scene, SceneNode* parent,
                       const std::string& prefab, std::string& error);

}  // namespace platform
