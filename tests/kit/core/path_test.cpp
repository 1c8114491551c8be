// Slip Away tests. Waypoint paths and wrap-around lists.
#include <gtest/gtest.h>

#include "kit/core/path.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks the order in which a path hands out its nodes and how a keyed list wraps its indices.
// build makes a root with children A, B and C and adds the path, and the tests then ask for the
// node that follows a given one.
class Paths : public testing_support::EngineTest {
 protected:
  kit::Path& build(kit::EndOfPathInstruction end) {
    auto& scene = engine().scenes().createScene("Paths");
    auto& root = scene.createNode("Path");
    for (const char* name : {"A", "B", "C"}) root.createChild(name).addComponent<kit::PathNode>();
    // Added last so that its creation step sees the children.
    auto& p = root.addComponent<kit::Path>();
    p.endOfPathInstruction = end;
    a = root.find("A")->getComponent<kit::PathNode>();
    b = root.find("B")->getComponent<kit::PathNode>();
    c = root.find("C")->getComponent<kit::PathNode>();
    return p;
  }
  kit::PathNode *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Paths, ReverseWalksBackAndForth) {
  kit::Path& p = build(kit::EndOfPathInstruction::Reverse);
  EXPECT_EQ(p.GetFirstPathNode(), a);
  // Null stands for not being on the path yet and gives the first node.
  EXPECT_EQ(p.NextPathNode(nullptr), a);
  EXPECT_EQ(p.NextPathNode(a), b);
  EXPECT_EQ(p.NextPathNode(b), c);
  EXPECT_EQ(p.NextPathNode(c), b);  // turned round: C, B, A
  EXPECT_EQ(p.nodes.front().get(), c);
  // The list itself was reversed to C, B, A, so B is now followed by A, where before the turn it
  // was followed by C.
  EXPECT_EQ(p.NextPathNode(b), a);
  EXPECT_EQ(p.NextPathNode(a), b);  // and round again
}

TEST_F(Paths, LoopStartsOverAndTheFirstNodeCanBeChosen) {
  kit::Path& p = build(kit::EndOfPathInstruction::Loop);
  EXPECT_EQ(p.NextPathNode(c), a);
  p.firstNode = b;
  EXPECT_EQ(p.GetFirstPathNode(), b);
}

TEST(DictionaryList, IndicesWrapAroundAndEmptyKeysGo) {
  kit::DictionaryList<int> lists;
  lists.AddToList(3, 10);
  lists.AddToList(3, 20);
  lists.AddToList(3, 30);
  EXPECT_EQ(lists.GetNextListIndex(3, 1), 2);
  // With three entries the index after 2 wraps to 0, and the one before 0 wraps to 2.
  EXPECT_EQ(lists.GetNextListIndex(3, 2), 0);
  EXPECT_EQ(lists.GetPreviousListIndex(3, 0), 2);
  lists.RemoveFromList(3, 20);
  EXPECT_EQ(*lists.List(3), (std::vector<int>{10, 30}));
  lists.RemoveFromList(3, 10);
  lists.RemoveFromList(3, 30);
  // Removing the last value drops the key too, so List returns null, not an empty list, and
  // callers must check before dereferencing.
  EXPECT_EQ(lists.List(3), nullptr);
  EXPECT_EQ(lists.GetNextListIndex(9, 0), 0);  // a missing key is an empty list
}

}  // namespace
