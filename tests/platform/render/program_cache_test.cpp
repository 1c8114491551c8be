// Slip Away tests. The shader program cache: its file read back whole or not at all (damaged,
// cut short, foreign, too large), stale programs not served, and the renderer building what the
// cache cannot give and loading what it can, drawing the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/io/files.h"
#include "platform/render/program_cache.h"
#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::ProgramBinary;
using platform::ProgramCache;

// Tests the cache at two levels: ProgramCache alone, on bytes and files, and the renderer
// attaching repeatedly with one cache file. The first group serializes twoPrograms(), then parses
// those bytes whole, cut, flipped or edited into a new cache. The second compares how many
// programs were built and loaded, and the frames drawn with them. The device string ties a file to
// its driver: a cache made with a different string ignores the file.
constexpr const char* kDevice = "Vendor\nRenderer\nOpenGL ES 3.2\nGLSL ES 3.20\n";

// The name and place of the first entry matter: the offsets in the sealed files test are counted
// past "lit". The 300 bytes of the second need a length of more than one byte.
ProgramCache twoPrograms() {
  ProgramCache c(kDevice);
  c.store({"lit", 11, 7, {1, 2, 3, 4, 5}});
  c.store({"ui", 22, 7, std::vector<std::uint8_t>(300, 9)});
  return c;
}

// The file's check sum (FNV-1a over all but its last 8 bytes) made right again after an edit,
// so that what is under test is the reader's other checks.
void reseal(std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Adding 8 to the index, rather than taking 8 from the size, keeps the unsigned comparison from
  // wrapping. The loop after it needs at least 8 bytes.
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  // The sum is stored with its lowest byte first.
  for (std::size_t i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
}

TEST(ProgramCacheTest, ReadsBackWhatItWroteAndServesOnlyTheSameSources) {
  const std::vector<std::uint8_t> bytes = twoPrograms().serialize();
  ProgramCache read(kDevice);
  read.parse(bytes);
  EXPECT_TRUE(read.ignored().empty()) << read.ignored();
  ASSERT_EQ(read.programs().size(), 2u);
  const ProgramBinary* ui = read.find("ui", 22);
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->format, 7u);
  EXPECT_EQ(ui->bytes, std::vector<std::uint8_t>(300, 9));
  EXPECT_FALSE(read.find("lit", 12));  // built from other sources: stale
  EXPECT_FALSE(read.find("sky", 11));
  // Parsing alone does not mark the cache as changed; the store that follows does.
  EXPECT_FALSE(read.changed());
  read.store({"lit", 12, 7, {6}});  // the rebuilt program takes the stale one's place
  EXPECT_TRUE(read.changed());
  EXPECT_EQ(read.programs().size(), 2u);
  EXPECT_TRUE(read.find("lit", 12));
}

TEST(ProgramCacheTest, EveryCutAndEveryFlippedByteIsIgnoredWhole) {
  const std::vector<std::uint8_t> whole = twoPrograms().serialize();
  // The cuts run from an empty file to one byte short of the whole, which would be valid. An empty
  // file is reported as ignored, unlike a missing one.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    ProgramCache c(kDevice);
    c.parse(std::span(whole).first(n));
    ASSERT_TRUE(c.programs().empty()) << "cut at " << n;
    ASSERT_FALSE(c.ignored().empty()) << "cut at " << n;
  }
  for (std::size_t i = 0; i < whole.size(); ++i) {
    std::vector<std::uint8_t> bad = whole;
    // Exclusive or with a value other than zero changes every byte it meets, and the loop also
    // reaches the bytes of the check sum itself.
    bad[i] ^= 0x20;
    ProgramCache c(kDevice);
    c.parse(bad);
    ASSERT_TRUE(c.programs().empty()) << "byte " << i;
  }
}

TEST(ProgramCacheTest, SealedButWrongFilesAreIgnoredWithTheirReason) {
  const std::vector<std::uint8_t> whole = twoPrograms().serialize();
  // The version is at byte 8 and the device's length at byte 12, in four bytes. The device string
  // starts at 16 and is 43 bytes long here, so the program count is at 59.
  const std::size_t version = 8, deviceLength = 12, count = 16 + std::string_view(kDevice).size();
  // Past the count (4 bytes) come the name's length (2), the name (3), the hash (8) and the format
  // (4), which puts the length of the first program at byte 80.
  const std::size_t firstLength = count + 4 + 2 + 3 + 8 + 4;  // after "lit", its hash and format
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    const char* reason;
  };
  // Numbers are stored lowest byte first, so the offset added picks how much a value grows. In the
  // last two cases the length of 5 becomes 0x40000005, over the limit for a program, or 0x1005,
  // which is 4101 bytes: a size allowed for a program, but more than this file of some four
  // hundred bytes holds.
  const Case cases[] = {
      {"another version", version, 2, "another version"},
      {"a device string longer than the file", deviceLength + 3, 0x7f, "cut short"},
      {"more programs than a cache holds", count + 2, 0x10, "program count"},
      {"a program longer than a program may be", firstLength + 3, 0x40, "program size"},
      {"a program longer than the file", firstLength + 1, 0x10, "cut short"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = whole;
    bytes[c.at] = c.value;
    reseal(bytes);
    ProgramCache cache(kDevice);
    cache.parse(bytes);
    EXPECT_TRUE(cache.programs().empty()) << c.what;
    EXPECT_NE(cache.ignored().find(c.reason), std::string::npos) << c.what << ": " << cache.ignored();
  }
  ProgramCache foreign("Another vendor\n");
  // These bytes are unedited, so the device string alone is what makes the cache turn them down.
  foreign.parse(whole);
  EXPECT_TRUE(foreign.programs().empty());
  EXPECT_NE(foreign.ignored().find("another GL driver"), std::string::npos);
}

TEST(ProgramCacheTest, FilesOnDiskMissingOversizedOrNotFilesAreEmptyCaches) {
  testing_support::TempFolder folder;
  const auto file = folder.path() / "cache" / "gl_programs.bin";
  ProgramCache missing(kDevice);
  missing.load(file);
  EXPECT_TRUE(missing.programs().empty());
  EXPECT_TRUE(missing.ignored().empty());  // no file yet is the first start, not a fault

  // The "cache" folder does not exist yet, so saving has to create it. A result that tests false
  // means success.
  ASSERT_FALSE(twoPrograms().save(file));
  EXPECT_TRUE(platform::temporaryFilesFor(file).empty());
  ProgramCache back(kDevice);
  back.load(file);
  EXPECT_EQ(back.programs().size(), 2u);

  std::filesystem::resize_file(file, ProgramCache::kMaxFileBytes + 100);  // sparse: cheap
  ProgramCache huge(kDevice);
  huge.load(file);
  EXPECT_TRUE(huge.programs().empty());
  EXPECT_FALSE(huge.ignored().empty());

  const auto dir = folder.path() / "a folder";
  std::filesystem::create_directories(dir);
  ProgramCache folderAtThePath(kDevice);
  folderAtThePath.load(dir);
  EXPECT_TRUE(folderAtThePath.programs().empty());
  EXPECT_FALSE(folderAtThePath.ignored().empty());
  // Here the result is an error, so it tests true.
  EXPECT_TRUE(twoPrograms().save(dir));  // a folder is not written over
}

std::string guardText(const std::filesystem::path& file) {
  const auto read = platform::readFile(ProgramCache::guardFile(file));
  return read.ok() ? std::string(read.bytes.begin(), read.bytes.end()) : std::string("(none)");
}

// Starts that stop while the driver takes the binaries (a crash, a hang, a kill: the handover is
// begun and never ended). One such start: the next skips the file and rebuilds it. The rebuilt
// file stopping a start too: binaries are off for this driver, and stay off until it changes.
TEST(ProgramCacheTest, AStartThatStopsWhileTheDriverLoadsTheCacheMakesTheNextRebuildIt) {
  testing_support::TempFolder folder;
  const auto file = folder.path() / "gl_programs.bin";
  ASSERT_FALSE(twoPrograms().save(file));
  auto start = [&](const std::string& device = kDevice) {
    ProgramCache c(device);
    c.load(file);
    return c;
  };

  ProgramCache clean = start();  // a start that hands over and finishes: no mark stays
  ASSERT_EQ(clean.programs().size(), 2u);
  clean.beginHandover();
  EXPECT_EQ(guardText(file), "loading 0\n");
  clean.endHandover();
  EXPECT_EQ(guardText(file), "(none)");
  EXPECT_EQ(start().programs().size(), 2u);

  start().beginHandover();  // ... and the driver crashes on a binary
  ProgramCache afterOne = start();
  EXPECT_TRUE(afterOne.programs().empty());
  EXPECT_NE(afterOne.ignored().find("stopped"), std::string::npos) << afterOne.ignored();
  EXPECT_FALSE(afterOne.off());
  EXPECT_FALSE(std::filesystem::exists(file)) << "the file that stopped it is gone";
  afterOne.beginHandover();  // as the renderer does: nothing goes over, the count is kept
  afterOne.endHandover();
  EXPECT_EQ(guardText(file), "carried 1\n");
  afterOne.store({"lit", 11, 7, {1, 2, 3}});  // the renderer rebuilds and keeps the programs
  ASSERT_FALSE(afterOne.save(file));

  ProgramCache rebuilt = start();  // a good rebuilt file loads, and its clean handover ends it
  ASSERT_EQ(rebuilt.programs().size(), 1u);
  rebuilt.beginHandover();
  EXPECT_EQ(guardText(file), "loading 1\n");
  rebuilt.endHandover();
  EXPECT_EQ(guardText(file), "(none)");
  EXPECT_EQ(start().programs().size(), 1u);

  start().beginHandover();  // a bad driver: the file stops a start ...
  ProgramCache again = start();
  again.store({"lit", 11, 7, {1, 2, 3}});
  ASSERT_FALSE(again.save(file));
  start().beginHandover();  // ... and so does the file it rebuilt
  for (int n = 0; n < 2; ++n) {
    ProgramCache off = start();
    EXPECT_TRUE(off.off());
    EXPECT_TRUE(off.programs().empty());
    off.beginHandover();  // nothing to hand over, nothing marked
    EXPECT_EQ(guardText(file).rfind("off\n", 0), 0u);
  }
  ProgramCache updated = start("Vendor\nRenderer\nOpenGL ES 3.2 (updated)\n");
  EXPECT_FALSE(updated.off()) << "another driver's binaries get their chance";
  EXPECT_EQ(guardText(file), "(none)");

  std::ofstream(ProgramCache::guardFile(file), std::ios::binary) << "\x01garbage";
  ASSERT_FALSE(twoPrograms().save(file));
  EXPECT_TRUE(start().programs().empty()) << "a guard too damaged to read counts as a stopped start";
}

// The renderer with a cache file: what an attach builds, the next one loads.
class ProgramCacheRendererTest : public OffscreenTest {
 protected:
  // The renderer's number of programs; the counts of built and loaded ones below must add up to
  // it.
  static constexpr int kPrograms = 7;
  testing_support::TempFolder folder;
  // Initialised from the folder, which therefore has to be declared before it.
  std::filesystem::path file = folder.path() / "gl_programs.bin";

  platform::ProgramCacheStats attachAgain() {
    // Detaching first makes the next attach obtain all its programs anew, and the cache path has
    // to be set before that attach.
    renderer().attach(nullptr);
    renderer().setProgramCache(file);
    EXPECT_FALSE(renderer().attach(window_.get()));
    return renderer().programs();
  }
  bool placed = false;
  platform::FrameCapture drawBox() {
    // The scene is placed once per test, so later calls draw the same box and their frames can be
    // compared byte for byte.
    if (!placed) {
      addCamera();
      auto toon = std::make_shared<platform::Material>("Toon", platform::ShaderKind::Toon);
      toon->setMainColor(platform::Rgba(0.9f, 0.6f, 0.2f));
      toon->setColor("_OutlineColor", platform::Rgba(0, 0, 0));
      addBox(platform::Vec3(0), toon).node().setRotation(platform::fromEuler(platform::Vec3(20, 45, 0)));
    }
    placed = true;
    return drawFrame();
  }
  // The device the context reports, read back from the file the renderer wrote.
  std::string deviceOfFile() {
    const auto read = platform::readFile(file);
    // Reads the low two of the length's four bytes, enough for a device string under 64 KiB.
    const std::size_t n = read.bytes[12] | read.bytes[13] << 8;
    return std::string(read.bytes.begin() + 16, read.bytes.begin() + 16 + static_cast<long>(n));
  }
};

TEST_F(ProgramCacheRendererTest, TheSecondAttachLoadsEveryProgramAndDrawsTheSame) {
  platform::ProgramCacheStats first = attachAgain();
  // Everything was built and yet no file was written, so there is nothing for a second attach to
  // load.
  if (first.built == kPrograms && !std::filesystem::exists(file)) GTEST_SKIP() << "the driver hands out no program binaries";
  EXPECT_EQ(first.built, kPrograms);
  EXPECT_EQ(first.loaded, 0);
  const platform::FrameCapture built = drawBox();
  const platform::ProgramCacheStats second = attachAgain();
  EXPECT_EQ(second.loaded, kPrograms);
  EXPECT_EQ(second.built, 0);
  EXPECT_EQ(drawBox().rgba, built.rgba);
}

// The renderer marks the handover: a mark left by a start that stopped in the driver makes the
// next attach build every program (and draw the same), and the attach after that loads them.
TEST_F(ProgramCacheRendererTest, AnAttachAfterAStartThatStoppedInTheDriverBuildsEveryProgram) {
  attachAgain();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "the driver hands out no program binaries";
  const platform::FrameCapture reference = drawBox();
  EXPECT_EQ(attachAgain().loaded, kPrograms);
  EXPECT_EQ(guardText(file), "(none)") << "a finished handover leaves no mark";
  std::ofstream(ProgramCache::guardFile(file), std::ios::binary) << "loading 0\n";
  const platform::ProgramCacheStats after = attachAgain();
  EXPECT_EQ(after.built, kPrograms);
  EXPECT_EQ(after.loaded, 0);
  EXPECT_EQ(drawBox().rgba, reference.rgba);
  EXPECT_EQ(guardText(file), "carried 1\n") << "the next start knows the file was rebuilt";
  EXPECT_EQ(attachAgain().loaded, kPrograms);
  EXPECT_EQ(guardText(file), "(none)");
}

TEST_F(ProgramCacheRendererTest, DamagedForeignStaleAndRefusedEntriesAreRebuilt) {
  attachAgain();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "the driver hands out no program binaries";
  // A cache takes only files of its own device, so editing the renderer's file needs the string
  // the driver reported.
  const std::string device = deviceOfFile();
  auto edit = [&](auto change) {
    ProgramCache c(device);
    c.load(file);
    ASSERT_EQ(c.programs().size(), static_cast<std::size_t>(kPrograms));
    change(c);
    ASSERT_FALSE(c.save(file));
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int built;
  };
  // Garbage and a foreign device lose the whole file, so all seven programs are built. The other
  // two spoil a single entry: one is built and six are loaded.
  const Case cases[] = {
      {"garbage", [&] { std::ofstream(file, std::ios::binary) << "not a cache at all"; }, kPrograms},
      {"another driver's", [&] {
         ProgramCache other("Other vendor\n");
         other.store({"lit", 1, 1, {1}});
         ASSERT_FALSE(other.save(file));
       }, kPrograms},
      {"stale lit", [&] { edit([](ProgramCache& c) {
         ProgramBinary lit = *std::find_if(c.programs().begin(), c.programs().end(), [](auto& p) { return p.name == "lit"; });
         // A hash one higher no longer matches the renderer's sources, so the lookup misses.
         ++lit.sourceHash;
         c.store(lit);
       }); }, 1},
      {"refused by the driver", [&] { edit([](ProgramCache& c) {
         ProgramBinary ui = *std::find_if(c.programs().begin(), c.programs().end(), [](auto& p) { return p.name == "ui"; });
         // Name, hash and length stay right, so the cache serves the entry and it is the driver
         // that refuses it.
         std::fill(ui.bytes.begin(), ui.bytes.end(), std::uint8_t{0x5a});
         c.store(ui);
       }); }, 1},
  };
  const platform::FrameCapture reference = drawBox();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    const platform::ProgramCacheStats s = attachAgain();
    EXPECT_EQ(s.built, c.built);
    EXPECT_EQ(s.loaded, kPrograms - c.built);
    EXPECT_EQ(drawBox().rgba, reference.rgba);
    // The next case depends on this too, as edit() expects a file with all seven programs.
    EXPECT_EQ(attachAgain().loaded, kPrograms);  // and the file was put right
  }
}

}  // namespace
}  // namespace render_test
