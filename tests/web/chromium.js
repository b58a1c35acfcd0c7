// Debian's Chromium through puppeteer-core, as the page's tests and benchmark use it: headless,
// WebGL in software (SwiftShader), a fresh profile, nothing that reaches for the network on its
// own, and every request that is not file:, data: or blob: aborted and recorded.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

// Chromium: $QDL_CHROMIUM, else the first of chromium / chromium-browser on PATH; null if none.
function findChromium() {
  if (process.env.QDL_CHROMIUM) return fs.existsSync(process.env.QDL_CHROMIUM) ? process.env.QDL_CHROMIUM : null;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch (e) { /* not on PATH */ }
  }
  return null;
}

function loadPuppeteer() {
  try {
    return require(path.join(__dirname, '..', '..', 'node_modules', 'puppeteer-core'));
  } catch (e) {
    return null;
  }
}

// The browser and a page with the network off; `requests` lists every URL the page asked for,
// `blocked` those refused.  close() ends the browser and removes its profile.
async function openBrowser(puppeteer, executablePath, viewport) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quendal-chromium-'));
  const args = [
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-default-apps', '--disable-extensions', '--user-data-dir=' + profile,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, args, protocolTimeout: 600000 });
  const page = await browser.newPage();
  await page.setViewport(viewport || { width: 1024, height: 720 });
  const requests = [], blocked = [], errors = [];
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    const url = r.url();
    requests.push(url);
    if (/^(file|data|blob):/.test(url)) r.continue();
    else {
      blocked.push(url);
      r.abort();
    }
  });
  page.on('pageerror', (e) => errors.push(String(e.message || e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, page, requests, blocked, errors, close };
}

// Opens `file` and waits until the viewer is ready or has failed.
async function openPage(session, file, timeout) {
  await session.page.goto('file://' + path.resolve(file), { waitUntil: 'load', timeout });
  await session.page.waitForFunction(
    () => window.quendalViewer && (window.quendalViewer.ready || window.quendalViewer.error), { timeout, polling: 50 });
  return session.page.evaluate(() => ({ ready: window.quendalViewer.ready, error: window.quendalViewer.error,
                                        frames: window.quendalViewer.frames }));
}

module.exports = { findChromium, loadPuppeteer, openBrowser, openPage };
