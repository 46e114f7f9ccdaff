// The browser tests' driver: Debian's chromium, headless, driven through puppeteer-core.
//
//   const page = await open(browser, url, {width, height, script, touch})
//
// A play script (docs/scripting.md) handed to the page runs inside the game, as --script does on the
// desktop; the page's status (Quindal.state) tells when it passed or failed.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const CHROMIUM = process.env.QUINDAL_CHROMIUM || "/usr/bin/chromium";

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quindal-chromium-"));
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
    "--autoplay-policy=no-user-gesture-required", "--use-gl=angle", "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader"];
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true,
    protocolTimeout: 600000 });
  browser.profileDir = profile;
  return browser;
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profileDir, { recursive: true, force: true });
}

async function open(browser, url, options = {}) {
  const context = options.context || browser.defaultBrowserContext();
  const page = await context.newPage();
  page.log = [];
  page.on("console", (m) => page.log.push(m.text()));
  page.on("pageerror", (e) => page.log.push("page error: " + e.message));
  await page.setViewport({ width: options.width || 1024, height: options.height || 768,
    hasTouch: !!options.touch, isMobile: !!options.touch, deviceScaleFactor: 1 });
  if (options.script !== undefined) {
    await page.evaluateOnNewDocument((text, fast) => {
      window.QUINDAL_SCRIPT = text;
      if (fast) window.QUINDAL_FAST = fast;
    }, options.script, options.fast || 0);
  }
  page.started = Date.now();
  await page.goto(url, { waitUntil: "load", timeout: 60000 });
  return page;
}

// Waits until the page's status is one of `states`; returns it (or "timeout").
async function waitForState(page, states, timeoutMs) {
  try {
    await page.waitForFunction((s) => typeof Quindal !== "undefined" && s.includes(Quindal.state),
      { timeout: timeoutMs, polling: 100 }, states);
  } catch (e) {
    return "timeout";
  }
  return page.evaluate(() => Quindal.state);
}

module.exports = { launch, close, open, waitForState };
