// Slip Away. Waypoint paths.
#include "kit/core/path.h"

namespace kit {

// Collects the child nodes' PathNodes in child order and steps through them; turning round
// reverses the stored list itself, so stepping is always towards higher indices.
void Path::onCreate() {
  nodes.clear();
  for (std::size_t i = 0; i < node().childCount(); ++i)
    nodes.emplace_back(node().child(i)->getComponent<PathNode>());
}

PathNode* Path::NextPathNode(const PathNode* current) {
  if (nodes.empty()) return nullptr;
  auto it = std::find_if(nodes.begin(), nodes.end(),
                         [&](const platform::Ref<PathNode>& n) { return current && n.get() == current; });
  // Not found becomes -1, so the next index is 0.
  const std::ptrdiff_t at = it == nodes.end() ? -1 : it - nodes.begin();
  const std::size_t next = static_cast<std::size_t>(at + 1);
  if (next < nodes.size()) return nodes[next].get();
  if (endOfPathInstruction == EndOfPathInstruction::Reverse) {
    std::reverse(nodes.begin(), nodes.end());
    // At the end of A, B, C the list becomes C, B, A, and index 1 gives B, so C is not visited
    // twice.
    return (nodes.size() >= 2 ? nodes[1] : nodes[0]).get();
  }
  return nodes[0].get();
}

PathNode* Path::GetFirstPathNode() const {
  if (PathNode* first = firstNode.get()) return first;
  return nodes.empty() ? nullptr : nodes[0].get();
}

}  // namespace kit
