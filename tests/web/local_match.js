// The web game in headless Chromium, served by quindal-server: a landscape phone (844x390, touch)
// plays one person against three computer players to the end panel, an upright phone is asked to
// turn, and the menu shows at a tablet's and a desktop's size (1024x768, 1920x1080). Screenshots are
// left in --out.
//   node local_match.js --server QUINDAL_SERVER --site WEB_SITE --out FOLDER
"use strict";
const path = require("path");
const h = require("./harness");
const driver = require("./driver");

(async () => {
  const a = h.args();
  h.skipUnlessBuilt(a.site);
  require("fs").mkdirSync(a.out, { recursive: true });
  const server = await h.startServer(a.server, a.site);
  const browser = await driver.launch();
  try {
    const phone = await driver.open(browser, server.url, { width: 844, height: 390, touch: true,
      script: h.script("local_match.qs"), fast: 16 });
    const state = await driver.waitForState(phone, ["script-passed", "script-failed", "failed"], 400000);
    const detail = await phone.evaluate(() => Quindal.detail);
    await phone.screenshot({ path: path.join(a.out, "phone-844x390-end.png") });
    const shots = await h.saveShots(phone, a.out, "phone-844x390-");
    h.check(state === "script-passed", "the local match reaches the end panel (" + state + " " + detail + ")");
    h.check(shots.includes("end"), "the end panel's screenshot was taken");
    if (state !== "script-passed") console.log(phone.log.slice(-40).join("\n"));

    // A phone held upright is asked to turn it, and the game starts once it is turned.
    const upright = await driver.open(browser, server.url, { width: 390, height: 844, touch: true });
    await new Promise((r) => setTimeout(r, 1500));
    const waiting = await upright.evaluate(() => [Quindal.state,
      getComputedStyle(document.getElementById("rotate")).display]);
    await upright.screenshot({ path: path.join(a.out, "phone-390x844-upright.png") });
    await upright.setViewport({ width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
    const turned = await driver.waitForState(upright, ["started", "failed"], 60000);
    h.check(waiting[0] === "loading" && waiting[1] === "flex" && turned === "started",
      "an upright phone is asked to turn, then the game starts (" + waiting.join(" ") + ", " + turned + ")");
    await upright.close();

    for (const [w, hgt] of [[1024, 768], [1920, 1080]]) {
      const page = await driver.open(browser, server.url, { width: w, height: hgt,
        script: "wait visible tableroButton within 900\nframes 30\n", fast: 4 });
      const s = await driver.waitForState(page, ["script-passed", "script-failed", "failed"], 60000);
      await page.screenshot({ path: path.join(a.out, "menu-" + w + "x" + hgt + ".png") });
      h.check(s === "script-passed", "the menu shows at " + w + "x" + hgt + " (" + s + ")");
      await page.close();
    }
  } finally {
    await driver.close(browser);
    await server.stop();
  }
  h.verdict();
})().catch((e) => { console.error(e); process.exit(1); });
