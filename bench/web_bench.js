// The page's times in headless Chromium beside `igoconv d` on the same
// database, in the same run (bench/bench_web.sh starts it):
//   open   the database chosen in #open-db -> #status shows its line
//   draw   -> #map[data-pois] holds the POIs and the next frame is painted
//   pan    map.panBy -> its moveend, and the frame painted after it
//   d      igoconv d on a copy of the database (median of the runs)
// and the ratio (open + draw) / d.
//
//   node bench/web_bench.js SITE-URL IGOCONV RUNS DATABASE...
import childProcess from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'tests/browser/package.json'));
const puppeteer = require('puppeteer-core');
const { launchOptions } = await import(path.join(root, 'tests/browser/chromium.js'));

const [site, igoconvArg, runsText, ...databases] = process.argv.slice(2);
const igoconv = igoconvArg && path.resolve(igoconvArg);
const runs = Number(runsText);
if (!site || !igoconvArg || !(runs > 0) || databases.length === 0) {
  console.error('usage: node web_bench.js SITE-URL IGOCONV RUNS DATABASE...');
  process.exit(2);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'igoconv-web-bench-'));

// igoconv d in a folder that holds a copy of the database as igo.db: seconds.
function timeModeD(folder) {
  const started = process.hrtime.bigint();
  const run = childProcess.spawnSync(igoconv, ['d'], { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`igoconv d failed: ${run.error || run.stderr}`);
  fs.rmSync(path.join(folder, 'igo.kml'));
  return seconds;
}

// One run of the page on folder/igo.db, in a fresh browser context: seconds.
async function timePage(browser, file) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error(`page: ${error}`));
    await page.goto(new URL('?tiles=none', site).href);
    await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 120000 });
    await page.evaluate(() => {
      const marks = (window.benchMarks = {});
      const status = document.querySelector('#status');
      const map = document.querySelector('#map');
      const paintedAfter = (name) => requestAnimationFrame(() => setTimeout(() => { marks[name] = performance.now(); }));
      document.addEventListener('change', () => { marks.chosen = performance.now(); }, true);
      new MutationObserver(() => {
        const shown = /^\s*(\d+) POIs? in /.exec(status.textContent);
        if (marks.chosen !== undefined && !marks.status && shown) {
          marks.status = performance.now();
          marks.pois = shown[1];
        }
      }).observe(status, { childList: true, characterData: true, subtree: true });
      new MutationObserver(() => {
        if (marks.status && !marks.drawn && map.dataset.pois === marks.pois) {
          marks.drawn = true;
          paintedAfter('painted');
        }
      }).observe(map, { attributes: true, attributeFilter: ['data-pois'] });
    });
    const input = await page.$('#open-db');
    await input.uploadFile(file);
    await page.waitForFunction(() => typeof window.benchMarks.painted === 'number', { timeout: 300000, polling: 50 });
    await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 120000 });
    const pan = await page.evaluate(() => new Promise((resolve, reject) => {
      const map = window.igoconvPage?.map;
      if (!map || typeof map.panBy !== 'function') {
        reject(new Error('window.igoconvPage.map is not the Leaflet map'));
        return;
      }
      const started = performance.now();
      map.once('moveend', () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started))));
      map.panBy([300, 200], { animate: false });
    }));
    const marks = await page.evaluate(() => window.benchMarks);
    return { open: (marks.status - marks.chosen) / 1000, draw: (marks.painted - marks.status) / 1000, pan: pan / 1000 };
  } finally {
    await context.close();
  }
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'igoconv-chromium-'));
const browser = await puppeteer.launch(launchOptions(profile));
const rows = [];
try {
  for (const database of databases) {
    const folder = fs.mkdtempSync(path.join(work, 'run-'));
    const file = path.join(folder, 'igo.db');
    fs.copyFileSync(database, file);
    const pois = childProcess.execFileSync('sqlite3', [file, 'SELECT count(*) FROM WPOILABEL_V1']).toString().trim();
    const d = [];
    const page = { open: [], draw: [], pan: [] };
    for (let run = 0; run < runs; run++) {
      d.push(timeModeD(folder));
      const times = await timePage(browser, file);
      for (const key of Object.keys(page)) page[key].push(times[key]);
    }
    const [open, draw, pan, modeD] = [page.open, page.draw, page.pan, d].map(median);
    rows.push({ pois, bytes: fs.statSync(file).size, open, draw, pan, modeD });
    fs.rmSync(folder, { recursive: true, force: true });
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(work, { recursive: true, force: true });
}

console.log(`medians of ${runs} runs, seconds; goal: (open + draw) / d at most 3x at 1M POIs`);
console.log(['POI rows', 'igo.db MB', 'open', 'draw', 'pan', 'igoconv d', '(open+draw)/d']
  .map((title, i) => (i === 0 ? title.padEnd(9) : title.padStart(i === 6 ? 14 : 10))).join(''));
for (const { pois, bytes, open, draw, pan, modeD } of rows) {
  console.log(pois.padEnd(9) + [(bytes / 1e6).toFixed(1), open.toFixed(3), draw.toFixed(3), pan.toFixed(3),
    modeD.toFixed(3)].map((text) => text.padStart(10)).join('') + `${((open + draw) / modeD).toFixed(2)}x`.padStart(14));
}
