// Figures of the web game in headless Chromium on loopback (docs/benchmarks.md), printed, never
// asserted:
//   node bench/web/web_bench.js --server build/release/server/quindal-server --site build/web/site
// bytes of a first visit (compressed, as sent) and of a second one; time from navigation to the first
// frame and to the menu; frame work p50/p95 while a local match plays on the real clock (pieces
// walking); the main thread's CPU while the menu sits idle.
"use strict";
const path = require("path");
const h = require(path.join(__dirname, "../../tests/web/harness"));
const driver = require(path.join(__dirname, "../../tests/web/driver"));

function percentile(values, p) {
  const v = values.slice().sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(p * v.length))] : NaN;
}

async function visit(browser, url, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  const cdp = await page.target().createCDPSession();
  await cdp.send("Network.enable");
  let bytes = 0;
  cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
  await page.evaluateOnNewDocument(() => {
    window.QUINDAL_BENCH = true;
    window.QUINDAL_SCRIPT = "wait visible tableroButton within 100000\n";
  });
  const t0 = Date.now();
  await page.goto(url, { waitUntil: "load" });
  await driver.waitForState(page, ["started", "failed"], 60000);
  const firstFrame = Date.now() - t0;
  await driver.waitForState(page, ["script-passed", "script-failed", "failed"], 60000);
  const menu = Date.now() - t0;
  return { page, cdp, bytes: () => bytes, firstFrame, menu };
}

(async () => {
  const a = h.args();
  h.skipUnlessBuilt(a.site);
  const server = await h.startServer(a.server, a.site);
  const browser = await driver.launch();
  try {
    for (const [w, hh] of [[844, 390], [1024, 768], [1920, 1080]]) {
      const context = await browser.createBrowserContext();
      const first = await visit(context, server.url, w, hh);
      await new Promise((r) => setTimeout(r, 500));
      const firstBytes = first.bytes();
      // Idle on the menu: the main thread's busy time over ten seconds.
      const before = await first.cdp.send("Performance.enable").then(() => first.cdp.send("Performance.getMetrics"));
      await new Promise((r) => setTimeout(r, 10000));
      const after = await first.cdp.send("Performance.getMetrics");
      const task = (m) => m.metrics.find((x) => x.name === "TaskDuration").value;
      const idle = (task(after) - task(before)) / 10;
      await first.page.close();
      const second = await visit(context, server.url, w, hh);
      await new Promise((r) => setTimeout(r, 500));
      console.log(`${w}x${hh}: first visit ${(firstBytes / 1e6).toFixed(2)} MB, second ${(second.bytes() / 1e3).toFixed(1)} kB;` +
        ` first frame ${first.firstFrame} ms, menu ${first.menu} ms (second visit ${second.firstFrame} / ${second.menu} ms);` +
        ` idle CPU on the menu ${(idle * 100).toFixed(1)} % of a core`);
      await second.page.close();
      await context.close();
    }
    // A match on the real clock: one person (the script) against three computers, for 20 s of play.
    const page = await browser.newPage();
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 1 });
    const text = h.script("local_match.qs").replace(/repeat until visible finPanel within \d+/,
      "repeat until visible finPanel within 1200").replace(/^screenshot .*$/mg, "");
    await page.evaluateOnNewDocument((t) => { window.QUINDAL_BENCH = true; window.QUINDAL_SCRIPT = t; }, text);
    await page.goto(server.url, { waitUntil: "load" });
    await page.waitForFunction(() => typeof Quindal !== "undefined" && Quindal.state === "started", { timeout: 60000 });
    // The set-up taps take a few seconds; then frames are counted while the match plays.
    await page.waitForFunction(() => Quindal.frameTimes.length > 900, { timeout: 120000, polling: 200 });
    await page.evaluate(() => { Quindal.frameTimes.length = 0; window.gaps = []; let last = performance.now();
      (function tick(now) { window.gaps.push(now - last); last = now; requestAnimationFrame(tick); })(performance.now()); });
    await new Promise((r) => setTimeout(r, 15000));
    const [work, gaps] = await page.evaluate(() => [Quindal.frameTimes.slice(), window.gaps.slice(1)]);
    console.log(`match at 844x390, pieces walking: ${work.length} frames; frame work p50 ${percentile(work, 0.5).toFixed(2)} ms,` +
      ` p95 ${percentile(work, 0.95).toFixed(2)} ms; frame interval p50 ${percentile(gaps, 0.5).toFixed(1)} ms,` +
      ` p95 ${percentile(gaps, 0.95).toFixed(1)} ms`);
  } finally {
    await driver.close(browser);
    await server.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
