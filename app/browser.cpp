// Slip Away. The browser's runner: one session step per animation frame (emscripten's main
// loop), and the end of the run told to the page.
#include "app/browser.h"

#include <memory>

#include "app/session.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

EM_JS(void, slipawayTellPage, (int code), {
  if (Module["slipawayEnded"]) Module["slipawayEnded"](code);
});
#else
namespace {
void slipawayTellPage(int) {}
}  // namespace
#endif

namespace app {
namespace {

// The run outlives main(): the browser calls its frames after main() has returned.
struct BrowserRun {
  Options options;
  std::unique_ptr<Session> session;
};
BrowserRun* g_run = nullptr;

#if defined(__EMSCRIPTEN__)
void browserFrame(void*) {
  if (!g_run || !g_run->session) return;
  if (g_run->session->step()) return;
  emscripten_cancel_main_loop();
  const int code = g_run->session->finish();
  g_run->session.reset();  // the window, the sound and the engine go; the page stays
  endInBrowser(code);
}
#endif

// Options that name the desktop's files and folders, or its headless runs.
const char* notInBrowser(const Options& o) {
  if (o.headless) return "--headless";
  if (!o.dataDir.empty()) return "--data-dir";
  if (!o.screenshotDir.empty()) return "--screenshot";
  if (!o.assetsDir.empty()) return "--assets";
  if (!o.recordFile.empty()) return "--record";
  if (!o.replayFile.empty()) return "--replay";
  return nullptr;
}

}  // namespace

int endInBrowser(int code) {
  slipawayTellPage(code);
  return code;
}

int runInBrowser(const Options& options, std::ostream& out, std::ostream& err) {
  if (const char* option = notInBrowser(options)) {
    err << "slipaway: " << option << " is not for the browser (the page keeps the save itself)\n";
    return endInBrowser(2);
  }
  delete g_run;
  g_run = new BrowserRun{options, nullptr};
  g_run->session = std::make_unique<Session>(g_run->options, out, err, kBrowserAssets);
#if defined(__EMSCRIPTEN__)
  // The browser's own frame rate unless --max-fps asks for fewer.
  const int fps = options.maxFps ? static_cast<int>(*options.maxFps) : 0;
  emscripten_set_main_loop_arg(browserFrame, nullptr, fps, 0);
  return 0;
#else
  // Elsewhere (a test of this runner) the steps run to the end here.
  while (g_run->session->step()) {
  }
  const int code = g_run->session->finish();
  g_run->session.reset();
  return endInBrowser(code);
#endif
}

}  // namespace app
