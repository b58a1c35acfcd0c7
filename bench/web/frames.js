// The frames a scene page draws per second in Debian's Chromium (headless, WebGL in SwiftShader,
// as the tests run it): after the page is ready, every frame from the first to the last and round
// again, each set with quendalViewer.setFrame (the copies' motion evaluated, their matrices
// uploaded, the scene drawn) and finished (a one-pixel read waits for the drawing), for at least
// `seconds` and at least `frames` frames.  Prints one JSON line: { fps, frames, seconds,
// loadSeconds, drawCalls }.  Usage: node frames.js PAGE.html [seconds] [frames]
// Exits 77 with the reason when Chromium or puppeteer-core is missing.
'use strict';
const path = require('path');
const { findChromium, loadPuppeteer, openBrowser, openPage } = require(path.join(__dirname, '..', '..', 'tests', 'web', 'chromium.js'));

async function main() {
  const [page, seconds = '3', frames = '30'] = process.argv.slice(2);
  const chromium = findChromium(), puppeteer = loadPuppeteer();
  if (!chromium || !puppeteer) {
    console.error(`frames.js: ${chromium ? 'puppeteer-core (npm ci)' : 'Chromium (scripts/setup.sh)'} is not installed`);
    process.exit(77);
  }
  const session = await openBrowser(puppeteer, chromium, { width: 1024, height: 720 });
  try {
    const t0 = Date.now();
    const opened = await openPage(session, page, 600000);
    const loadSeconds = (Date.now() - t0) / 1000;
    if (!opened.ready) throw new Error('the page did not become ready: ' + opened.error);
    const r = await session.page.evaluate((seconds, least) => {
      const v = window.quendalViewer;
      const gl = document.getElementById('view').getContext('webgl2') || document.getElementById('view').getContext('webgl');
      const pixel = new Uint8Array(4);
      const [first, last] = v.frames;
      let f = first, n = 0;
      const start = performance.now();
      while (n < least || performance.now() - start < seconds * 1000) {
        v.setFrame(f);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        f = f >= last ? first : f + 1;
        ++n;
      }
      const took = (performance.now() - start) / 1000;
      return { fps: n / took, frames: n, seconds: took, drawCalls: v.drawCalls };
    }, Number(seconds), Number(frames));
    r.loadSeconds = loadSeconds;
    console.log(JSON.stringify(r));
  } finally {
    await session.close();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error('frames.js: ' + ((e && e.stack) || e));
  process.exit(1);
});
