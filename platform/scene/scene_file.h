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
//
// Limits, checked before anything is built: a file expands to at most kMaxNodes nodes with all
// its prefabs (a few small prefabs placing ten of each other make billions), prefabs nest at most
// kMaxPrefabDepth deep, and a prefab that includes itself, directly or through others, is refused
// naming the loop. Within a file, lists and objects nest at most 200 deep (SceneManager::content).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class Engine;
class Scene;
class SceneNode;

// [Limit: nodes] the most one scene file, or one prefab instance, may expand to: many times our
// busiest level, and a ceiling on the memory and time one file can ask for.
constexpr std::uint64_t kMaxNodes = 250000;
// [Limit: levels] prefabs placed inside prefabs.
constexpr int kMaxPrefabDepth = 16;

// Builds the nodes of a scene file into `scene`. On failure nothing is left behind and the
// message names the file, the entry and the problem.
std::optional<std::string> buildSceneFile(Engine& engine, Scene& scene,
                                          const std::filesystem::path& file);

// Builds a prefab instance under `parent` (or at the top of `scene`). Returns the root, or null
// with `error` set.
SceneNode* buildPrefab(Engine& engine, Scene& scene, SceneNode* parent,
                       const std::string& prefab, std::string& error);

// Whether a prefab can be instantiated as far as its nesting goes: it reads, includes no
// prefab that includes itself and stays within kMaxNodes. The problem, or nothing.
std::optional<std::string> checkPrefab(Engine& engine, const std::string& prefab);

}  // namespace platform
