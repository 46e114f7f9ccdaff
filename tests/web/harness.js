// What the browser tests share: arguments, a quindal-server with the web game on a free loopback
// port, the play scripts, screenshots, and the verdict (exit 0 passed, 1 failed, 77 skipped).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");

const SKIP = 77;

function args() {
  const a = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) a[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
  return a;
}

function skipUnlessBuilt(site) {
  if (!site || !fs.existsSync(path.join(site, "index.html"))) {
    console.log("skipped: no web build at " + site + " (scripts/build-web could not make it)");
    process.exit(SKIP);
  }
}

const API_KEY = "5d2e8f41-0b7a-4c39-9e16-a3f0c7d2b845";
const API_SECRET = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";

// Starts quindal-server on a fresh SQLite file; resolves to {url, dir, settings, stop()}.
function startServer(program, site, extra = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quindal-web-"));
  const settings = Object.assign({
    listen: "127.0.0.1", port: 0, apiKey: API_KEY, apiSecret: API_SECRET,
    database: path.join(dir, "server.sqlite"), mailOutbox: path.join(dir, "mail"), webRoot: path.resolve(site),
    argon2MemoryKiB: 8192, argon2Ops: 1, computerPauseSeconds: 0
  }, extra);
  const config = path.join(dir, "server.json");
  fs.writeFileSync(config, JSON.stringify(settings));
  const child = spawn(program, ["--config", config], { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => { log += d; });
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("the server did not start:\n" + log)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on ([0-9.]+):(\d+)/);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        url: "http://" + m[1] + ":" + m[2] + "/", dir, settings, config, log: () => log,
        stop: () => new Promise((done) => { child.once("exit", done); child.kill("SIGTERM"); })
      });
    });
    child.once("exit", (code) => reject(new Error("the server ended (" + code + "):\n" + log)));
  });
}

function script(name, values = {}) {
  let text = fs.readFileSync(path.join(__dirname, "scripts", name), "utf8");
  for (const [k, v] of Object.entries(values)) text = text.split(k).join(v);
  return text;
}

// The script's screenshots, kept by the page, written to `out` as NAME.png.
async function saveShots(page, out, prefix) {
  fs.mkdirSync(out, { recursive: true });
  const shots = await page.evaluate(() => {
    const all = {};
    for (const [k, v] of Object.entries(Quindal.shots)) {
      let s = "";
      for (let i = 0; i < v.length; i += 8192) s += String.fromCharCode.apply(null, v.subarray(i, i + 8192));
      all[k] = btoa(s);
    }
    return all;
  });
  for (const [k, v] of Object.entries(shots)) fs.writeFileSync(path.join(out, prefix + k + (k.endsWith(".png") ? "" : ".png")), Buffer.from(v, "base64"));
  return Object.keys(shots);
}

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok: " : "FAILED: ") + what);
  if (!ok) failures++;
}
function verdict() {
  console.log(failures === 0 ? "1 passed, 0 failed" : "0 passed, 1 failed");
  process.exit(failures === 0 ? 0 : 1);
}

module.exports = { args, skipUnlessBuilt, startServer, script, saveShots, check, verdict, API_KEY, API_SECRET };
