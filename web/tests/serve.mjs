// A small static server for the built site: files only (no folder listings), nothing outside
// the folder, and the types a browser needs to stream the game (application/wasm for the
// module). Started and stopped in-process by the browser tests.
import { createServer } from "node:http";
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import path from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

function typeOf(file) {
  return kTypes[path.extname(file).toLowerCase()] || "application/octet-stream";
}

// The file a request path names inside root, or null when it points outside it.
export function resolveInside(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes("\0")) return null;
  const file = path.resolve(root, "." + path.posix.normalize("/" + decoded.replace(/\\/g, "/")));
  const inside = path.relative(root, file);
  if (inside.startsWith("..") || path.isAbsolute(inside)) return null;
  return file;
}

// Serves folder on 127.0.0.1 at a free port: { url, port, close() }.
export async function serve(folder) {
  const root = path.resolve(folder);
  const server = createServer(async (request, response) => {
    const fail = (status, text) => {
      response.writeHead(status, { "content-type": "text/plain; charset=utf-8" });
      response.end(text + "\n");
    };
    if (request.method !== "GET" && request.method !== "HEAD") return fail(405, "method not allowed");
    const urlPath = new URL(request.url, "http://localhost").pathname;
    let file = resolveInside(root, urlPath);
    if (file === null) return fail(403, "forbidden");
    try {
      let info = await stat(file);
      if (info.isDirectory()) {
        // A folder is its index.html, never a listing.
        file = path.join(file, "index.html");
        info = await stat(file);
      }
      if (!info.isFile()) return fail(404, "not found");
      response.writeHead(200, {
        "content-type": typeOf(file),
        "content-length": info.size,
        "cache-control": "no-store",
      });
      if (request.method === "HEAD") return response.end();
      createReadStream(file)
        .on("error", () => response.destroy())
        .pipe(response);
    } catch {
      fail(404, "not found");
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();
  return {
    port,
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
