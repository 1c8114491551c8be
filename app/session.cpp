// Slip Away. The headless runner (fixed 1/60 s frames) and the set-up shared by every run.
#include "app/session.h"

#include <memory>

#include "app/attempts.h"
#include "app/components.h"
#include "kit/core/level_loading.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"

namespace app {
namespace {

constexpr float kHeadlessFrame = 1.0f / 60.0f;
constexpr double kDefaultHeadlessSeconds = 30.0;

// Loads the build list and checks every scene before anything runs.
bool prepareContent(platform::Engine& engine, std::ostream& err) {
  if (auto error = engine.scenes().loadBuildList(engine.assetsRoot() / "build.json")) {
    err << "slipaway: " << *error << "\n";
    return false;
  }
  if (engine.fatalError()) {
    err << "slipaway: " << *engine.fatalError() << "\n";
    return false;
  }
  auto problems = engine.scenes().validateAll();
  for (const auto& p : problems) err << "slipaway: " << p << "\n";
  return problems.empty();
}

}  // namespace

int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot) {
  if (!options.dataDir.empty()) platform::DataFolder::setOverride(options.dataDir);
  else platform::DataFolder::clearOverride();
  kit::Loader::levelOverride = options.level;

  platform::Engine engine(assetsRoot);
  registerGameComponents(engine.registry());
  if (!prepareContent(engine, err)) return 2;
  platform::Random::initState(options.seed.value_or(1));

  if (!options.headless) {
    out << "slipaway: the window is not part of this build yet; playing headless\n";
  }
  AttemptLog attempts(engine, out);
  if (auto error = engine.scenes().loadNow(engine.scenes().buildList().front(),
                                           platform::LoadMode::Single)) {
    err << "slipaway: " << *error << "\n";
    return 2;
  }
  const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
  // Whole frames until the game time is reached; a paused game still ends on real time.
  const long maxFrames = static_cast<long>(seconds / kHeadlessFrame + 0.5);
  for (long frame = 0; frame < maxFrames; ++frame) {
    engine.frame(kHeadlessFrame);
    if (engine.fatalError()) {
      err << "slipaway: " << *engine.fatalError() << "\n";
      return 2;
    }
    attempts.poll();
  }
  engine.appQuit();
  attempts.finish();
  return 0;
}

}  // namespace app
