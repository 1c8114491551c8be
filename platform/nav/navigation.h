// Slip Away. The navigation of an engine: the navigation mesh baked from the loaded scenes'
// walkable static colliders, path and position queries over it, and the crowd that moves the
// navigation agents. Reached as engine.system<NavigationSystem>(); agents create it.
//
// The mesh is baked when it is first needed after a scene loads or unloads, from every enabled,
// solid, static collider on a layer of the "layers" setting whose navigation area is not
// Ignore. Bakes are cached for the life of the process by a hash of their input (triangles,
// areas and settings), so loading the same scene again does not bake again; the program also
// keeps them on disk (keepBakesIn), so a level's start runs no bake after its first.
//
// Project settings, read once from the "navigation" object of assets/project.json (all optional):
//   "agentRadius":    0.5   [Units: wu] [Limit: > 0]  clearance kept from walls and edges
//   "agentHeight":    2.0   [Units: wu] [Limit: > 0]  headroom needed
//   "stepHeight":     0.4   [Units: wu] [Limit: >= 0] highest ledge walked up
//   "maxSlope":       45    [Units: deg] [Limit: 0..90] steepest walkable slope
//   "cellSize":       0.2   [Units: wu] [Limit: > 0]  horizontal voxel size of the bake
//   "cellHeight":     0.1   [Units: wu] [Limit: > 0]  vertical voxel size of the bake
//   "layers":         all   layer names or numbers whose colliders are baked
//   "maxAgentRadius": 2.0   [Units: wu] [Limit: > 0]  the largest agent the crowd expects
//   "tileSize":       24    [Units: wu] [Limit: >= 16 cells] side of a bake tile: the mesh is
//                           baked a tile at a time, and the bake's memory is that of one tile
//   "replanDistance": 1.0   [Units: wu] [Limit: >= 0] a walking agent's new destination this
//                           close to its current one slides the end of its path there instead
//                           of planning the path again (0: every new destination plans again)
//
// Replanning. A destination set again every frame (an officer chasing the runner) would plan a
// whole path every frame. Instead a new destination near the current one (replanDistance) moves
// the path's end along the mesh; the path is planned again when the destination jumps further,
// when the slid end does not reach it (a wall between them), when the path is partial or its
// polygons are no longer valid, and while a plan is still being worked out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/engine.h"

namespace platform {

class NavAgent;

struct NavSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float stepHeight = 0.4f;
  float maxSlope = 45.0f;
  float cellSize = 0.2f;
  float cellHeight = 0.1f;
  LayerSet layers = LayerSet::all();
  float maxAgentRadius = 2.0f;
  float tileSize = 24.0f;
  float replanDistance = 1.0f;
};

// How much of a requested path exists.
enum class PathStatus {
  Complete,  // reaches the destination
  Partial,   // ends at the reachable point nearest to the destination
  NotFound,  // the start or the destination is off the mesh, or there is no mesh
};

struct NavPath {
  PathStatus status = PathStatus::NotFound;
  std::vector<Vec3> corners;  // from the start to the end, on the mesh
  float length = 0;           // [Units: wu] along the corners
};

// What the current mesh is made of.
struct NavMeshInfo {
  int polygons = 0;
  int vertices = 0;
  Bounds bounds;
  std::uint64_t inputHash = 0;  // of the bake's input
  std::uint64_t dataHash = 0;   // of the baked mesh itself
};

class NavigationSystem : public EngineSystem {
 public:
  explicit NavigationSystem(Engine& engine);
  ~NavigationSystem() override;

  const NavSettings& settings() const { return settings_; }
  // Bakes (or takes from the cache) if the scenes changed since the last bake. Queries and
  // agents call it; it costs nothing when the mesh is current.
  void ensureBaked();
  // Forgets the current mesh and bakes again on next use (after static geometry moved).
  void rebake();
  bool hasMesh() const;
  NavMeshInfo info() const;
  // The baked mesh as Detour's tile data (to store it, or to hand to another crowd).
  std::vector<unsigned char> meshData() const;

  // The point of the mesh nearest to `point` within `maxDistance` (horizontally and
  // vertically); false when there is none.
  bool samplePosition(const Vec3& point, float maxDistance, Vec3& onMesh);
  NavPath findPath(const Vec3& from, const Vec3& to);

  // One crowd update of `dt` seconds (the engine calls it after the frame steps).
  void update(float dt);
  void afterFrameSteps() override;
  void sceneLoaded(Scene& scene) override;
  void sceneUnloading(Scene& scene) override;

  // Keeps bakes in `folder` between runs, for the program whose stamp is `program`: a level
  // whose static geometry and settings are those of a kept bake takes it instead of baking (a
  // damaged, foreign or unsound file is baked again and written afresh). Process-wide; an empty
  // folder keeps nothing (the default).
  static void keepBakesIn(std::filesystem::path folder, std::uint64_t program);
  // Bakes done in this process (cache and kept hits excluded), and the cache itself.
  static int bakeCount();
  static void clearCache();
  // Whole paths planned for agents since the system began (a slid path end is not one).
  int replanCount() const { return replans_; }

  // Agent side.
  void addAgent(NavAgent& agent);
  void removeAgent(NavAgent& agent);
  bool requestDestination(NavAgent& agent, const Vec3& destination);
  void requestStop(NavAgent& agent, bool stopped);
  void agentParamsChanged(NavAgent& agent);
  void agentTeleported(NavAgent& agent);
  float agentRemainingDistance(const NavAgent& agent) const;
  bool agentOnMesh(const NavAgent& agent) const;

 private:
  struct Impl;
  void readSettings(const Json& settings);
  void bake();
  bool placeAgent(NavAgent& agent);

  Engine& engine_;
  NavSettings settings_;
  std::unique_ptr<Impl> impl_;
  std::vector<NavAgent*> agents_;
  bool dirty_ = true;
  int replans_ = 0;
};

}  // namespace platform
