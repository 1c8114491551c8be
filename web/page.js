// Slip Away's page: the program's Module (its command line from the query string, its save
// folder kept in the browser's IndexedDB, its output to the console), the loading bar while the
// files arrive, a readable message when anything fails, sound after the first touch, and a
// canvas that takes every touch for the game.
"use strict";

(function () {
  const page = {
    started: false,  // main() ran
    ended: null,     // the program's exit code, once it ended
    syncs: 0,        // writes of the save folder to IndexedDB that completed
    syncing: false,
    errors: [],      // what the program said on standard error
  };
  window.slipawayPage = page;

  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");

  // The loading bar covers both big files: the packed assets and the program's code.
  const loaded = { data: [0, 0], wasm: [0, 0] };
  function showProgress() {
    const got = loaded.data[0] + loaded.wasm[0];
    const total = loaded.data[1] + loaded.wasm[1];
    if (total <= 0) return;
    const share = Math.min(1, got / total);
    $("fill").style.width = (100 * share).toFixed(1) + "%";
    $("status").textContent = share < 1 ? "Loading… " + Math.floor(100 * share) + "%" : "Starting…";
  }

  // The program's code, counted as it arrives and compiled while it does.
  async function loadCode(imports) {
    const response = await fetch("slipaway.wasm");
    if (!response.ok) throw new Error("slipaway.wasm: " + response.status + " " + response.statusText);
    loaded.wasm[1] = +response.headers.get("Content-Length") || 6e6;
    const reader = response.body.getReader();
    const counted = new ReadableStream({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) {
          loaded.wasm[0] = loaded.wasm[1];
          showProgress();
          controller.close();
          return;
        }
        loaded.wasm[0] = Math.min(loaded.wasm[1], loaded.wasm[0] + value.length);
        showProgress();
        controller.enqueue(value);
      },
    });
    const code = new Response(counted, { headers: { "Content-Type": "application/wasm" } });
    if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(code, imports);
    return WebAssembly.instantiate(await code.arrayBuffer(), imports);
  }

  page.failed = function (message) {
    $("loading").style.display = "none";
    $("failure-text").textContent = message;
    $("failure").style.display = "block";
  };

  // ?level=2&autopilot&seed=5 is --level 2 --autopilot --seed 5.
  function commandLine(query) {
    const args = [];
    for (const [key, value] of new URLSearchParams(query)) {
      args.push("--" + key);
      if (value !== "") args.push(value);
    }
    return args;
  }

  // The save folder: IndexedDB's copy read before the game starts, written after each change
  // the game makes (one write at a time; a change during a write is written after it).
  const kDataFolder = "/data";
  let again = false;
  function persist() {
    if (page.syncing) {
      again = true;
      return;
    }
    page.syncing = true;
    Module.FS.syncfs(false, (error) => {
      page.syncing = false;
      if (error) console.warn("slipaway: the save could not be kept in this browser's storage: " + error);
      else page.syncs++;
      if (again) {
        again = false;
        persist();
      }
    });
  }

  function mountDataFolder() {
    const FS = Module.FS;
    FS.mkdir(kDataFolder);
    FS.mount(FS.filesystems.IDBFS, {}, kDataFolder);
    // The game keeps its files in $XDG_DATA_HOME/slipaway.
    Module.ENV.XDG_DATA_HOME = kDataFolder;
    Module.addRunDependency("save folder");
    FS.syncfs(true, (error) => {
      if (error) console.warn("slipaway: this browser's storage could not be read; the game starts afresh: " + error);
      Module.removeRunDependency("save folder");
    });
  }

  const stderrLine = (line) => {
    page.errors.push(line);
    if (line.startsWith("[error]")) console.error(line);
    else if (line.startsWith("[warning]")) console.warn(line);
    else console.info(line);
  };

  window.Module = {
    canvas,
    arguments: commandLine(location.search),
    print: (line) => console.log(line),
    printErr: stderrLine,
    preRun: [mountDataFolder],
    slipawayPersist: persist,
    // A number the program's main() returned or passed on: not 0 shows what it said.
    slipawayEnded(code) {
      page.ended = code;
      if (code !== 0) {
        const said = page.errors.filter((line) => !line.startsWith("[info]"));
        page.failed(said.join("\n") || "The game stopped (exit code " + code + ").");
      }
    },
    instantiateWasm(imports, ready) {
      loadCode(imports)
        .then(({ instance, module }) => ready(instance, module))
        .catch((e) => page.failed("The game\u2019s code could not be loaded: " + (e && e.message || e)));
      return {};
    },
    postRun: [
      () => {
        page.started = true;
        if (page.ended === null || page.ended === 0) $("loading").style.display = "none";
      },
    ],
    // "Downloading data... (123/456)" while the packed assets arrive.
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) {
        loaded.data = [+m[1], +m[2]];
        showProgress();
      }
    },
    onAbort(what) {
      page.failed("The game stopped: " + what);
    },
  };

  window.addEventListener("error", (e) => {
    if (!page.started) page.failed("The game could not start: " + (e.message || e));
  });
  window.addEventListener("unhandledrejection", (e) => {
    if (!page.started) page.failed("The game could not start: " + (e.reason && e.reason.message || e.reason));
  });

  // Browsers start sound only after the player touches the page: the first touch (or click or
  // key) wakes the game's sound, however early it opened its device.
  function wakeSound() {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state === "suspended") context.resume();
  }
  for (const type of ["touchend", "pointerup", "click", "keydown"])
    window.addEventListener(type, wakeSound, { capture: true, passive: true });

  // Every touch on the page is the game's: no scrolling, zooming, pull-to-refresh, double-tap
  // zoom or long-press menu. (The game reads the touches from the canvas itself.)
  const block = (e) => e.preventDefault();
  for (const type of ["touchstart", "touchmove", "touchend", "gesturestart", "gesturechange"])
    document.addEventListener(type, (e) => {
      if (e.target === canvas || e.target === document.body) block(e);
    }, { passive: false });
  canvas.addEventListener("contextmenu", block);
  document.addEventListener("dblclick", block);
})();
