// Slip Away benchmarks. BM_RenderFrame: building and submitting one frame of a level with 60
// characters on screen (track, kerbs, props, HUD), offscreen at 540 x 960. Reports the draw
// calls, the meshes drawn and the triangles of the frame beside the CPU time.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/platform/render/showcase.h"

namespace {

void BM_RenderFrame(benchmark::State& state) {
  platform::Window window;
  platform::WindowOptions options;
  options.offscreen = true;
  if (auto error = window.open(options)) {
    state.SkipWithError(error->c_str());
    return;
  }
  platform::Log::setConsoleLevel(platform::LogLevel::Warning);
  {
    platform::Engine engine;
    engine.scenes().createScene("Bench");
    platform::Input::setScreen(window.size(), window.dpi());
    auto& renderer = engine.system<platform::Renderer>();
    if (auto error = renderer.attach(&window)) {
      state.SkipWithError(error->c_str());
      return;
    }
    const int characters = static_cast<int>(state.range(0));
    render_test::buildShowcase(engine, characters);
    engine.frame(1.0f / 60);  // uploads meshes, pictures and the static batches once
    for (auto _ : state) renderer.render();
    const platform::FrameStats& f = renderer.lastFrame();
    state.counters["drawCalls"] = f.drawCalls;
    state.counters["meshes"] = f.instances;
    state.counters["triangles"] = f.triangles;
    state.counters["characters"] = characters;
    renderer.attach(nullptr);
  }
}
BENCHMARK(BM_RenderFrame)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
