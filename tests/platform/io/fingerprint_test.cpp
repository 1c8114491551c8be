// Slip Away tests. Folder fingerprints: the same for the same files, different after any change
// a cache must notice (a byte, a name, a file more), none for a folder that cannot be read.
#include "platform/io/fingerprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the text can be read back
// as soon as this returns.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(Fingerprint, AFolderChangesItsFingerprintWithAnyChangeToItsFiles) {
  testing_support::TempFolder a, b;
  // Both folders hold the same relative names and bytes under different roots, so equal
  // fingerprints show that the root's path does not count.
  for (const auto& root : {a.path(), b.path()}) {
    put(root / "build.json", R"({"scenes": ["Game"]})");
    put(root / "scenes/Game.json", R"({"nodes": []})");
  }
  const auto base = platform::fingerprintFolder(a.path());
  // Without this, two failed fingerprints could compare equal and the next check would prove
  // nothing.
  ASSERT_TRUE(base);
  EXPECT_EQ(platform::fingerprintFolder(b.path()), base) << "the same files in another folder";

  struct Change {
    const char* what;
    void (*apply)(const fs::path&);
  } changes[] = {
      {"one byte, same size", [](const fs::path& r) { put(r / "scenes/Game.json", R"({"nodes": {}})"); }},
      {"a file renamed", [](const fs::path& r) { fs::rename(r / "scenes/Game.json", r / "scenes/Gamf.json"); }},
      {"a file more", [](const fs::path& r) { put(r / "prefabs/x.json", ""); }},
      {"bytes moved between files", [](const fs::path& r) {
         // Read one after the other, the two files still give the same 33 bytes: 20 + 13 before,
         // 32 + 1 now. A fingerprint of the joined contents alone would miss this, so the boundary
         // between files has to count.
         put(r / "build.json", R"({"scenes": ["Game"]})" + std::string(R"({"nodes": [])"));
         put(r / "scenes/Game.json", "}");
       }},
  };
  for (const Change& c : changes) {
    // A new copy for each change keeps the changes from adding up. Matching the base first shows
    // that a later difference comes from the change, not from the copying.
    testing_support::TempFolder copy;
    fs::copy(a.path(), copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(platform::fingerprintFolder(copy.path()), base);
    c.apply(copy.path());
    EXPECT_NE(platform::fingerprintFolder(copy.path()), base) << c.what;
  }
}

TEST(Fingerprint, NoFingerprintForWhatCannotBeReadWhole) {
  testing_support::TempFolder a;
  EXPECT_FALSE(platform::fingerprintFolder(a.path() / "missing"));
  put(a.path() / "big.bin", std::string(100, 'x'));
  // The limit is inclusive: 100 bytes are refused at 50 but accepted at exactly 100.
  EXPECT_FALSE(platform::fingerprintFolder(a.path(), 50)) << "more bytes than it may read";
  EXPECT_TRUE(platform::fingerprintFolder(a.path(), 100));
  EXPECT_FALSE(platform::fingerprintFileStamp(a.path() / "missing"));
  EXPECT_TRUE(platform::fingerprintFileStamp(a.path() / "big.bin"));
}

}  // namespace
