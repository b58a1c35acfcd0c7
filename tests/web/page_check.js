// Opens a scene page in Chromium with the network off and reports what it shows, as JSON, for
// tests/web/page_test.cpp to check.  Usage: node page_check.js JOB.json RESULT.json
// JOB: { page, names: [...], frames: [...], screenshot: FILE.png or null, shotFrame }.
// RESULT: { ready, error, frames, requests, blocked, errors, drawCalls, positions: {frame: [[x, y, z]
// per name]}, scrub: {...}, play: {...}, shot: {...} }.
// Exits 77 (the tests' "skipped") with the reason on standard error when Chromium or
// puppeteer-core is missing.
'use strict';
const fs = require('fs');
const { findChromium, loadPuppeteer, openBrowser, openPage } = require('./chromium.js');

async function main() {
  const [jobFile, outFile] = process.argv.slice(2);
  const job = JSON.parse(fs.readFileSync(jobFile, 'utf8'));
  const chromium = findChromium();
  if (!chromium) {
    console.error('page_check.js: Chromium is not installed (scripts/setup.sh installs Debian\'s chromium; or set QDL_CHROMIUM)');
    process.exit(77);
  }
  const puppeteer = loadPuppeteer();
  if (!puppeteer) {
    console.error('page_check.js: puppeteer-core is not installed (npm ci at the top of the tree)');
    process.exit(77);
  }
  const session = await openBrowser(puppeteer, chromium, { width: 1024, height: 720 });
  const { page } = session;
  const result = {};
  try {
    Object.assign(result, await openPage(session, job.page, 120000));
    if (!result.ready) return result;
    result.drawCalls = await page.evaluate(() => window.quendalViewer.drawCalls);

    // Every named node at every frame asked for.
    result.positions = await page.evaluate((frames, names) => {
      const v = window.quendalViewer, out = {};
      for (const f of frames) {
        v.setFrame(f);
        out[f] = names.map((n) => v.worldPosition(n));
      }
      return out;
    }, job.frames, job.names);
    result.unknownName = await page.evaluate(() => window.quendalViewer.worldPosition('no-such-node'));

    // Scrubbing as a user does: the slider moved with the keyboard, from the first to the last frame.
    const state = () => page.evaluate((names) => ({
      frame: window.quendalViewer.frame,
      label: document.getElementById('frame-number').textContent,
      slider: document.getElementById('frame').value,
      positions: names.map((n) => window.quendalViewer.worldPosition(n)),
    }), job.names);
    await page.evaluate(() => window.quendalViewer.setFrame(window.quendalViewer.frames[0]));
    const before = await state();
    await page.focus('#frame');
    await page.keyboard.press('End');
    const atEnd = await state();
    await page.keyboard.press('Home');
    const atStart = await state();
    result.scrub = { before, atEnd, atStart };

    // Play until the frame has moved on (at most 20 seconds) and a little longer, then pause.
    result.play = await page.evaluate(async () => {
      const v = window.quendalViewer, button = document.getElementById('play');
      v.setFrame(v.frames[0]);
      const t0 = performance.now();
      button.click();
      const playing = button.textContent;
      const pause = (ms) => new Promise((r) => setTimeout(r, ms));
      while (v.frame === v.frames[0] && performance.now() - t0 < 20000) await pause(20);
      await pause(300);
      button.click();
      const elapsed = (performance.now() - t0) / 1000;
      const frame = v.frame, paused = button.textContent;
      await new Promise((r) => setTimeout(r, 300));
      return { elapsed, frame, later: v.frame, playing, paused,
               label: document.getElementById('frame-number').textContent };
    });

    // A screenshot at the frame asked for, and its pixels sorted by colour: strongly red, strongly
    // green, with the box each class covers.
    if (job.screenshot) {
      await page.evaluate((f) => window.quendalViewer.setFrame(f), job.shotFrame);
      await page.screenshot({ path: job.screenshot });
      const png = fs.readFileSync(job.screenshot).toString('base64');
      result.shot = await page.evaluate(async (data) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + data;
        await image.decode();
        const c = document.createElement('canvas');
        c.width = image.width;
        c.height = image.height;
        const g = c.getContext('2d');
        g.drawImage(image, 0, 0);
        const px = g.getImageData(0, 0, c.width, c.height).data;
        const box = () => ({ count: 0, left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity });
        const red = box(), green = box();
        for (let y = 0; y < c.height; ++y)
          for (let x = 0; x < c.width; ++x) {
            const r = px[4 * (y * c.width + x)], gr = px[4 * (y * c.width + x) + 1], b = px[4 * (y * c.width + x) + 2];
            const k = r > 60 && r > 2 * gr && r > 2 * b ? red : gr > 60 && gr > 1.5 * r && gr > 1.5 * b ? green : null;
            if (!k) continue;
            ++k.count;
            k.left = Math.min(k.left, x); k.right = Math.max(k.right, x);
            k.top = Math.min(k.top, y); k.bottom = Math.max(k.bottom, y);
          }
        return { width: c.width, height: c.height, red, green };
      }, png);
    }
    return result;
  } finally {
    result.requests = session.requests;
    result.blocked = session.blocked;
    result.errors = session.errors;
    fs.writeFileSync(outFile, JSON.stringify(result));
    await session.close();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error('page_check.js: ' + ((e && e.stack) || e));
  process.exit(1);
});
