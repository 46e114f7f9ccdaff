// A browser player with the command line of a desktop one: plays a script (docs/scripting.md) in the
// web game and exits as `quindal --script` does (0 passed, 1 failed with the step on stderr), so an
// end-to-end test can seat it in place of a desktop game.
//   node player.js --url URL --data-dir DIR --script FILE [--size WxH]
// The browser's profile lives in DIR, so the game's saved folder (IndexedDB) survives from one run to
// the next like a desktop player's data folder; after each run that folder is copied out to DIR too
// (the test reads device_id there). Screenshots land in the working folder. QUINDAL_PLAYER_NAME names
// the device, as on the desktop.
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");
const h = require("./harness");

// Real time a script may run; the test that starts the player has its own, shorter guard.
const kMaxScriptMs = 30 * 60 * 1000;

(async () => {
  const a = h.args();
  const [width, height] = (a.size || process.env.QUINDAL_WEB_PLAYER_SIZE || "960x640").split("x").map(Number);
  const text = fs.readFileSync(a.script, "utf8");
  const profile = path.join(a["data-dir"], "browser-profile");
  fs.mkdirSync(profile, { recursive: true });
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
    "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.QUINDAL_CHROMIUM || "/usr/bin/chromium",
    args, headless: true, protocolTimeout: kMaxScriptMs });
  let code = 1;
  try {
    const page = await browser.newPage();
    page.on("console", (m) => console.log(m.text()));
    page.on("pageerror", (e) => console.log("page error: " + e.message));
    await page.setViewport({ width, height, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument((script, name) => {
      window.QUINDAL_SCRIPT = script;
      window.QUINDAL_FAST = 8;
      if (name) window.QUINDAL_PLAYER_NAME = name;
    }, text, process.env.QUINDAL_PLAYER_NAME || "");
    await page.goto(a.url, { waitUntil: "load", timeout: 60000 });
    await page.waitForFunction(() => typeof Quindal !== "undefined" &&
      ["script-passed", "script-failed", "failed"].includes(Quindal.state), { timeout: kMaxScriptMs, polling: 200 });
    const [state, detail] = await page.evaluate(() => [Quindal.state, Quindal.detail]);
    await h.saveShots(page, process.cwd(), "");
    // The saved folder, written out for whoever reads the player's data (after a last save).
    const files = await page.evaluate(() => new Promise((done) => {
      FS.syncfs(false, () => {
        const out = {};
        for (const name of FS.readdir("/data")) {
          const p = "/data/" + name;
          if (FS.isFile(FS.stat(p).mode)) out[name] = Array.from(FS.readFile(p));
        }
        done(out);
      });
    }));
    for (const [name, bytes] of Object.entries(files)) {
      fs.writeFileSync(path.join(a["data-dir"], name), Buffer.from(bytes));
    }
    if (state === "script-passed") {
      code = 0;
    } else {
      console.error("quindal: script failed at " + (detail || state));
    }
  } finally {
    await browser.close();
  }
  process.exit(code);
})().catch((e) => { console.error("quindal: " + e.message); process.exit(1); });
