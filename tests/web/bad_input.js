// The web game when things go wrong, each as on the desktop: a clear message, the game goes on, no
// hang. A backend that does not answer (sign-in fails with the game's own message and the menu stays
// usable); a page served without settings (local play only, and the page says so); a browser that
// refuses to store anything (the page says so, and play goes on).
//   node bad_input.js --server QUINDAL_SERVER --site WEB_SITE --out FOLDER
"use strict";
const fs = require("fs");
const path = require("path");
const h = require("./harness");
const driver = require("./driver");

const kEnd = ["script-passed", "script-failed", "failed"];

// Opens the page with the settings request answered by `settings` (a function of the real request).
async function openWith(browser, url, script, settings, beforeLoad) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.log = [];
  page.on("console", (m) => page.log.push(m.text()));
  await page.setViewport({ width: 960, height: 640, deviceScaleFactor: 1 });
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    if (r.url().endsWith("/game-settings.json")) settings(r);
    else r.continue();
  });
  await page.evaluateOnNewDocument((t) => { window.QUINDAL_SCRIPT = t; window.QUINDAL_FAST = 4; }, script);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url, { waitUntil: "load" });
  return { page, context };
}

async function note(page) {
  return page.evaluate(() => document.getElementById("note").style.display === "block" ?
    document.getElementById("note").textContent : "");
}

(async () => {
  const a = h.args();
  h.skipUnlessBuilt(a.site);
  fs.mkdirSync(a.out, { recursive: true });
  const server = await h.startServer(a.server, a.site);
  const browser = await driver.launch();
  try {
    // The backend's address answers nothing (a closed port).
    {
      const script = h.script("dead_server.qs");
      const { page, context } = await openWith(browser, server.url, script, (r) => r.respond({
        status: 200, contentType: "application/json",
        body: JSON.stringify({ apiServerUrl: "http://127.0.0.1:1", apiKey: h.API_KEY, apiSecret: h.API_SECRET })
      }));
      const state = await driver.waitForState(page, kEnd, 120000);
      await page.screenshot({ path: path.join(a.out, "dead-server.png") });
      h.check(state === "script-passed", "a backend that does not answer: a message, then the menu again (" +
        state + " " + (await page.evaluate(() => Quindal.detail)) + ")");
      await context.close();
    }
    // No settings for the page: local play, and the page says why online play is missing.
    {
      const { page, context } = await openWith(browser, server.url, h.script("local_setup.qs"),
        (r) => r.respond({ status: 404, body: "" }));
      const state = await driver.waitForState(page, kEnd, 120000);
      const said = await note(page);
      await page.screenshot({ path: path.join(a.out, "no-settings.png") });
      h.check(state === "script-passed", "without settings the local match still starts (" + state + ")");
      h.check(said.includes("Sin servidor"), "the page says there is no server (" + said + ")");
      await context.close();
    }
    // A browser that refuses storage (IndexedDB fails, as with a full disk or a refused quota).
    {
      const { page, context } = await openWith(browser, server.url, h.script("local_setup.qs"),
        (r) => r.continue(), () => {
          const refuse = () => {
            const req = { result: undefined, error: new DOMException("refused", "QuotaExceededError") };
            setTimeout(() => { if (req.onerror) req.onerror({ target: req, preventDefault() {} }); }, 0);
            return req;
          };
          Object.defineProperty(window, "indexedDB", { value: { open: refuse, deleteDatabase: refuse } });
        });
      const state = await driver.waitForState(page, kEnd, 120000);
      await page.waitForFunction(() => document.getElementById("note").style.display === "block",
        { timeout: 10000 }).catch(() => {});
      const said = await note(page);
      await page.screenshot({ path: path.join(a.out, "storage-refused.png") });
      h.check(state === "script-passed", "with storage refused the game still plays (" + state + ")");
      h.check(said.includes("no deja guardar"), "the page says it cannot save (" + said + ")");
      await context.close();
    }
  } finally {
    await driver.close(browser);
    await server.stop();
  }
  h.verdict();
})().catch((e) => { console.error(e); process.exit(1); });
