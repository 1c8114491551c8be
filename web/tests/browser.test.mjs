// Slip Away's web build in a phone-sized headless Chromium: the built site served from this
// machine, played by touch, its save kept in IndexedDB across loads.
//
//   node web/tests/browser.test.mjs [SITE_DIR]      (SITE_DIR defaults to build/web)
//
// Chromium is Debian's (CHROMIUM, or `chromium` on PATH); nothing here downloads a browser.
// The game runs with --fixed (one 1/60 s step per browser frame), so game time follows the
// browser's frame rate: every wait below is on the page's own state, never on a guess of how
// long the game takes. Timings are printed in the report at the end, not checked.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { request } from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";
import { serve } from "./serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const siteDir = path.resolve(process.argv[2] || path.join(here, "../../build/web"));

const kPhone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  hasTouch: true,
  isMobile: true,
};
const kChromiumArgs = [
  "--ignore-gpu-blocklist",
  "--enable-unsafe-swiftshader",
  "--use-angle=swiftshader",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];
// SwiftShader draws the phone's 1170x2532 pixels on the CPU: generous limits throughout.
const kStartTimeout = 120_000;
const kRunTimeout = 300_000;
const kLevelTimeout = 8 * 60_000;

const report = [];
let site;
let browser;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
  } catch {
    return "/usr/bin/chromium";
  }
}

before(async () => {
  for (const file of ["index.html", "page.js", "slipaway.js", "slipaway.wasm", "slipaway.data"])
    assert.ok(existsSync(path.join(siteDir, file)), `the built site has no ${file} in ${siteDir}`);
  site = await serve(siteDir);
  browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: kChromiumArgs });
  for (const file of ["slipaway.wasm", "slipaway.data"]) {
    const bytes = readFileSync(path.join(siteDir, file));
    report.push(`${file}: ${kib(bytes.length)} raw, ${kib(gzipSync(bytes, { level: 9 }).length)} gzip`);
  }
});

after(async () => {
  await browser?.close();
  await site?.close();
  console.log("\nreport\n" + report.map((line) => "  " + line).join("\n"));
});

const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

// A page of the game in context, opened at ?query, with everything it says recorded.
//
// The page is read through the DevTools protocol as it is (game.look), not with playwright's
// evaluate: that one runs as a user gesture and so counts as the player's first touch, which
// would hide whatever the page does differently before it (blocked sound or vibration).
async function openGame(context, query = "") {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const game = {
    page,
    cdp,
    // The value of fn(arg) in the page (awaited when it is a promise).
    async look(fn, arg) {
      const { result, exceptionDetails } = await cdp.send("Runtime.evaluate", {
        expression: `(${fn})(${JSON.stringify(arg)})`,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
      return result.value;
    },
    messages: [],  // every console message: { type, text }
    errors: [],  // console errors and uncaught exceptions
    levelShownAfter: null,  // wall time from navigation to the level on screen
  };
  let navigated = 0;
  page.on("console", (message) => {
    const text = message.text();
    game.messages.push({ type: message.type(), text });
    if (message.type() === "error") game.errors.push(text);
    if (game.levelShownAfter === null && text.startsWith("[info] start: ")) game.levelShownAfter = Date.now() - navigated;
  });
  page.on("pageerror", (error) => game.errors.push(`uncaught: ${error.message}`));
  navigated = Date.now();
  await page.goto(site.url + (query ? "?" + query : ""));
  return game;
}

const transcript = (game) => game.messages.map(({ type, text }) => `${type}: ${text}`).join("\n");

// Waits until the console holds a line that starts with prefix and passes also, or the program
// ends without one, and returns the line.
async function waitForLine(game, prefix, timeout, also = () => true) {
  const found = () => game.messages.map(({ text }) => text).find((l) => l.startsWith(prefix) && also(l));
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const line = found();
    if (line) return line;
    const state = await game.look(() => window.slipawayPage);
    if (state.ended !== null) {
      // The program's last lines may still be on their way.
      await game.page.waitForTimeout(200);
      const last = found();
      if (last) return last;
      assert.fail(`the program ended (exit code ${state.ended}) without a line "${prefix}…"; it said:\n${transcript(game)}`);
    }
    await game.page.waitForTimeout(250);
  }
  assert.fail(`no line "${prefix}…" within ${seconds(timeout)}; the page said:\n${transcript(game)}`);
}

const waitForLevel = (game) => waitForLine(game, "[info] start: ", kStartTimeout);

// Waits until the page's state passes ready, and returns it; fails with what the page said.
async function waitForState(game, ready, timeout, what) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await game.look(() => window.slipawayPage);
    if (ready(state)) return state;
    if (Date.now() > deadline)
      assert.fail(`${what} within ${seconds(timeout)}: ${JSON.stringify(state)}\n${transcript(game)}`);
    await game.page.waitForTimeout(100);
  }
}

async function waitForEnd(game, timeout) {
  return (await waitForState(game, (state) => state.ended !== null, timeout, "the program did not end")).ended;
}

// "attempt level=1 scene=… distance=293.0 …" as { level: "1", distance: "293.0", … }.
function attemptFields(line) {
  return Object.fromEntries(line.split(" ").slice(1).map((pair) => pair.split("=")));
}

// The median interval between the page's animation frames over a few seconds, in ms.
function medianFrameMs(game, ms = 3000) {
  return game.look((ms) => new Promise((resolve) => {
    const gaps = [];
    let last = null;
    const start = performance.now();
    const frame = (now) => {
      if (last !== null) gaps.push(now - last);
      last = now;
      if (now - start < ms) requestAnimationFrame(frame);
      else resolve(gaps.sort((a, b) => a - b)[gaps.length >> 1] ?? NaN);
    };
    requestAnimationFrame(frame);
  }), ms);
}

// Waits for n of the page's animation frames: with --fixed, n/60 s of game time.
function frames(game, n) {
  return game.look((n) => new Promise((resolve) => {
    const frame = () => (--n <= 0 ? resolve() : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  }), n);
}

// How many different colours a PNG shows over a grid of sample points, and the share of the
// most common one.
function colourSpread(png, columns = 24, rows = 48) {
  const image = PNG.sync.read(png);
  const counts = new Map();
  for (let j = 0; j < rows; j++)
    for (let i = 0; i < columns; i++) {
      const x = Math.floor(((i + 0.5) * image.width) / columns);
      const y = Math.floor(((j + 0.5) * image.height) / rows);
      const at = 4 * (y * image.width + x);
      const key = image.data.readUInt32BE(at);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
  return { distinct: counts.size, commonest: Math.max(...counts.values()) / (columns * rows) };
}

// A whole screen drawn: many colours, none of them covering most of it (an empty page, the
// loading panel or a screen still opening fail this).
const drawn = ({ distinct, commonest }) => distinct >= 40 && commonest < 0.5;

// A finger on the phone's screen, driven through the DevTools protocol. Its moves are paced
// in the game's frames, so a drag is the same drag however fast the browser draws.
function finger(game) {
  const touch = (type, x, y) =>
    game.cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }] });
  return {
    async drag(fromX, toX, y, { moves = 12, framesApart = 2 } = {}) {
      await touch("touchStart", fromX, y);
      for (let k = 1; k <= moves; k++) {
        await frames(game, framesApart);
        await touch("touchMove", fromX + ((toX - fromX) * k) / moves, y);
      }
      await frames(game, framesApart);
      await touch("touchEnd");
    },
  };
}

// A GET of a raw path (as sent, not normalised) from the server at port.
function fetchRaw(port, rawPath) {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path: rawPath }, (res) => {
      let body = "";
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode, type: (res.headers["content-type"] || "").split(";")[0], body }));
    });
    req.on("error", reject);
    req.end();
  });
}

test("the server hands out the site's files with their types and nothing else", async (t) => {
  await t.test("types the browser streams the game with", async () => {
    const types = {
      "/slipaway.wasm": "application/wasm",
      "/slipaway.data": "application/octet-stream",
      "/slipaway.js": "text/javascript",
      "/": "text/html",
    };
    for (const [file, type] of Object.entries(types)) {
      const got = await fetchRaw(site.port, file);
      assert.equal(got.status, 200, file);
      assert.equal(got.type, type, file);
    }
  });

  await t.test("no way out of the folder, no folder listings", async () => {
    // A site folder inside one that holds a file to steal.
    const outside = mkdtempSync(path.join(os.tmpdir(), "slipaway-serve-"));
    const inner = path.join(outside, "site");
    mkdirSync(path.join(inner, "sub"), { recursive: true });
    writeFileSync(path.join(outside, "secret.txt"), "outside");
    writeFileSync(path.join(inner, "sub", "a.txt"), "inside");
    const server = await serve(inner);
    try {
      assert.equal((await fetchRaw(server.port, "/sub/a.txt")).body, "inside");
      for (const p of ["/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/sub/..%5c..%5csecret.txt"]) {
        const got = await fetchRaw(server.port, p);
        assert.ok(got.status >= 400 && got.body !== "outside", `${p} answered ${got.status}: ${got.body}`);
      }
      const listing = await fetchRaw(server.port, "/sub/");
      assert.equal(listing.status, 404, "a folder without index.html is not listed");
      assert.doesNotMatch(listing.body, /a\.txt/);
    } finally {
      await server.close();
      rmSync(outside, { recursive: true, force: true });
    }
  });
});

test("the page loads cleanly and draws the start screen", async () => {
  const context = await browser.newContext(kPhone);
  try {
    const game = await openGame(context);
    const line = await waitForLevel(game);
    // The level opens behind a widening circle: look until the whole screen is drawn.
    const shotFile = path.join(mkdtempSync(path.join(os.tmpdir(), "slipaway-")), "start-screen.png");
    let spread;
    for (const deadline = Date.now() + kStartTimeout; ; await frames(game, 10)) {
      // (Through the protocol too: playwright's screenshot would count as a touch as well.)
      const png = Buffer.from((await game.cdp.send("Page.captureScreenshot", { format: "png" })).data, "base64");
      writeFileSync(shotFile, png);
      spread = colourSpread(png);
      if (drawn(spread) || Date.now() > deadline) break;
    }
    const { distinct, commonest } = spread;
    assert.ok(drawn(spread),
      `the start screen looks blank: ${distinct} colours over the samples, the commonest on ${(100 * commonest).toFixed(0)}% (${shotFile})`);
    const state = await game.look(() => ({
      ...window.slipawayPage,
      failure: getComputedStyle(document.getElementById("failure")).display,
      loading: getComputedStyle(document.getElementById("loading")).display,
    }));
    assert.equal(state.ended, null, "the game is still running on its start screen");
    assert.equal(state.failure, "none", "no failure message");
    assert.equal(state.loading, "none", "the loading panel is gone");
    assert.deepEqual(game.errors, [], `the page reported errors; it said:\n${transcript(game)}`);
    assert.equal(await game.look(() => navigator.userActivation.hasBeenActive), false,
      "the page was looked at as it is, untouched");

    report.push(`first frame of the level: ${seconds(game.levelShownAfter)} after navigation (the program says: ${line.replace("[info] start: ", "")})`);
    report.push(`start screen: ${distinct} colours over the samples, screenshot ${shotFile}`);
    report.push(`frame time on the start screen: ${(await medianFrameMs(game)).toFixed(1)} ms median`);
  } finally {
    await context.close();
  }
});

test("a tap starts the run and a sideways drag steers it", { timeout: 2 * kRunTimeout + 2 * kStartTimeout }, async () => {
  // The same seed twice, the tap 1.5 s of game time after the level shows, then a drag one way
  // or the other once the runner is under way (it speeds up from standing over its first
  // seconds, and steers in proportion: a drag in the very first frames of the run moves it
  // hardly at all).
  const run = async (toX) => {
    const context = await browser.newContext(kPhone);
    try {
      const game = await openGame(context, "seed=5&fixed&seconds=12");
      await waitForLevel(game);
      await frames(game, 90);
      await game.page.touchscreen.tap(195, 600);
      await frames(game, 60);
      await finger(game).drag(195, toX, 600);
      const code = await waitForEnd(game, kRunTimeout);
      assert.equal(code, 0, `the run ended with exit code ${code}; it said:\n${transcript(game)}`);
      const line = await waitForLine(game, "attempt level=", 5000);
      assert.deepEqual(game.errors, [], `the page reported errors; it said:\n${transcript(game)}`);
      return line;
    } finally {
      await context.close();
    }
  };
  const left = await run(60);
  const right = await run(330);
  report.push(`steered left:  ${left}`);
  report.push(`steered right: ${right}`);
  for (const line of [left, right])
    assert.ok(Number(attemptFields(line).distance) > 0, `the tap did not start the run: ${line}`);
  assert.notEqual(left, right, "steering left and steering right ended the same run");
});

test("the autopilot completes level 1 and the next load starts at level 2", { timeout: kLevelTimeout + 3 * kStartTimeout }, async () => {
  const context = await browser.newContext(kPhone);
  try {
    const started = Date.now();
    const game = await openGame(context, "autopilot&level=1&fixed");
    await waitForLevel(game);
    const frameMs = await medianFrameMs(game);
    const line = await waitForLine(game, "attempt level=1", kLevelTimeout, (l) => l.includes("outcome=completed"));
    const tookMs = Date.now() - started;
    // The game writes the save as the level is won, before the result screen and its line;
    // the reload below is what shows that the write held the progress.
    await waitForState(game, (state) => state.syncs > 0 && !state.syncing, 60_000, "the save never reached IndexedDB");
    report.push(`autopilot, level 1: ${line}`);
    report.push(`autopilot, level 1: ${seconds(tookMs)} of wall time, frames ${frameMs.toFixed(1)} ms median while it plays`);
    // Nobody touched this page: the game must not even try to vibrate (Chromium would refuse
    // with a console error).
    assert.deepEqual(game.errors, [], `the page reported errors while the autopilot played; it said:\n${transcript(game)}`);
    await game.page.close();

    // Parameters that leave the level to the save.
    const next = await openGame(context, "seconds=2&fixed");
    await waitForLevel(next);
    assert.equal(await waitForEnd(next, kRunTimeout), 0, `the reloaded game failed; it said:\n${transcript(next)}`);
    const reloaded = await waitForLine(next, "attempt level=", 5000);
    report.push(`reloaded: ${reloaded}`);
    assert.equal(attemptFields(reloaded).level, "2", `the reloaded game did not start at level 2: ${reloaded}\n${transcript(next)}`);
    assert.deepEqual(next.errors, [], `the reloaded page reported errors; it said:\n${transcript(next)}`);
  } finally {
    await context.close();
  }
});

test("a broken command line shows its error on the page", async () => {
  const context = await browser.newContext(kPhone);
  try {
    const game = await openGame(context, "level=abc");
    const code = await waitForEnd(game, kStartTimeout);
    assert.equal(code, 2, `exit code ${code}; it said:\n${transcript(game)}`);
    await game.page.locator("#failure").waitFor({ state: "visible", timeout: 10_000 });
    const text = await game.page.locator("#failure-text").textContent();
    assert.match(text, /--level/, `the failure message: ${text}`);
  } finally {
    await context.close();
  }
});
