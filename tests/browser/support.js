// What the browser tests share: the page in headless Chromium (one browser
// for the run, one page per test file), driven through its controls, and
// the command line run on the same files in a temporary folder.
//
// Environment (set by run.js, which tools/test-browser.sh starts):
//   IGOCONV_SITE         the address of build-web/site, served on 127.0.0.1
//   IGOCONV              the Linux igoconv, IGOCONV_SAMPLE its igoconv-sample
//   IGOCONV_BROWSER_WS   the browser to connect to (without it, one is launched)
import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zipEntries from '../web/zip_entry.js';
import puppeteer from 'puppeteer-core';
import { launchOptions } from './chromium.js';

export const site = process.env.IGOCONV_SITE;
const igoconvProgram = process.env.IGOCONV;
const sampleMaker = process.env.IGOCONV_SAMPLE;
assert.ok(site && igoconvProgram && sampleMaker, 'IGOCONV_SITE, IGOCONV and IGOCONV_SAMPLE are set');

// ---- the command line

// A fresh folder, removed when the process ends.
export function tempFolder(prefix = 'igoconv-browser-') {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// igoconv ARGS in `folder`: exit status and output.
export function igoconv(folder, ...args) {
  const run = childProcess.spawnSync(igoconvProgram, args, { cwd: folder });
  return { status: run.status, stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8') };
}

// The sample database written into folder/name; returns its path.
export function writeSample(folder, name = 'igo.db') {
  const file = path.join(folder, name);
  childProcess.execFileSync(sampleMaker, [file], { stdio: 'ignore' });
  return file;
}

// The lines a run printed, standard output's and standard error's, without line ends.
export function printedLines({ stdout, stderr }) {
  const lines = (text) => (text === '' ? [] : text.replace(/\n$/, '').split('\n'));
  return { stdout: lines(stdout), stderr: lines(stderr) };
}

// The lines of #messages split as the command line prints them: its own
// lines ("igoconv: ...") go to standard error, progress and notices to
// standard output.
export function asPrinted(lines) {
  return {
    stdout: lines.filter((line) => !line.startsWith('igoconv: ')),
    stderr: lines.filter((line) => line.startsWith('igoconv: ')),
  };
}

// Every row of a table of the database file, as sqlite3 gives it (blobs in hex).
export function tableRows(database, table) {
  const json = childProcess.execFileSync('sqlite3', ['-json', '-readonly', database,
    `SELECT ID, F1, F2, hex(HDR) AS HDR, hex(DATA) AS DATA FROM ${table} ORDER BY ID`]).toString('utf8');
  return json.trim() === '' ? [] : JSON.parse(json);
}

export const poiTables = ['WPOIGLOUP_V1', 'WPOILABEL_V1'];

// A group's and a POI's record both hold their random value in bits 40 to
// 71 (the 32-bit field after the record length and the head byte, see
// codec/poi_group.h and codec/poi_label.h): drawn anew for every new row.
export function maskRandomValue(row) {
  return { ...row, DATA: row.DATA.slice(0, 10) + 'xxxxxxxx' + row.DATA.slice(18) };
}

// The bytes of the entry `name` of a zip archive (stored or deflated).
export const { zipEntry } = zipEntries;

// The placemarks of a KML that mode d wrote, each with the text around it.
export function placemarks(kml) {
  return [...kml.matchAll(/<Placemark>[\s\S]*?<\/Placemark>\s*/g)].map((match) => match[0]);
}

// ---- the page

let browserPromise;
let openSessions = 0;
async function theBrowser() {
  openSessions++;
  if (!browserPromise) {
    if (process.env.IGOCONV_BROWSER_WS) {
      browserPromise = puppeteer.connect({ browserWSEndpoint: process.env.IGOCONV_BROWSER_WS,
        defaultViewport: { width: 1280, height: 800 } });
    } else {
      const profile = tempFolder('igoconv-chromium-');
      browserPromise = puppeteer.launch(launchOptions(profile));
    }
  }
  return browserPromise;
}

// Where a request may go: the page's own server; blob: and data: stay in the page.
export function isLocal(url) {
  const parsed = new URL(url);
  if (parsed.protocol === 'data:' || parsed.protocol === 'about:') return true;
  if (parsed.protocol === 'blob:') return isLocal(url.slice('blob:'.length));
  return ['http:', 'https:', 'ws:', 'wss:'].includes(parsed.protocol) && parsed.hostname === '127.0.0.1';
}

// One page of the site, in a browser context of its own, with every request
// it makes (its worker's too) recorded.
export class Session {
  static async start(query = '?tiles=none') {
    const browser = await theBrowser();
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const session = new Session(browser, context, page);
    await session.load(query);
    return session;
  }

  constructor(browser, context, page) {
    this.browser = browser;
    this.context = context;
    this.page = page;
    this.requests = [];
    this.pageErrors = [];
    page.on('request', (request) => this.requests.push(request.url()));
    page.on('pageerror', (error) => this.pageErrors.push(String(error)));
    this.downloadFolder = tempFolder('igoconv-downloads-');
  }

  async load(query) {
    // Counts the times the page becomes busy, so that an action can wait for
    // the work it started, not only for an idle page.
    await this.page.evaluateOnNewDocument(() => {
      window.__busyCount = 0;
      document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver((records) => {
          // every change from idle, also one that ended within the same task
          window.__busyCount += records.filter((record) => record.oldValue !== '1').length;
        }).observe(document.body, { attributes: true, attributeFilter: ['data-busy'], attributeOldValue: true });
        if (document.body.dataset.busy === '1') window.__busyCount++;
      });
    });
    await this.page.goto(new URL(query, site).href, { waitUntil: 'load' });
    await this.idle();
  }

  // Closes the page's context; the last session of the process leaves the browser.
  async close() {
    await this.context.close();
    if (--openSessions > 0) return;
    browserPromise = undefined;
    if (process.env.IGOCONV_BROWSER_WS) await this.browser.disconnect();
    else await this.browser.close();
  }

  idle() {
    return this.page.waitForFunction(() => document.body?.dataset.busy === '0', { timeout: 60000 });
  }

  // Runs `action` (a function of the page), then waits until the page is
  // idle again: after the work the action started, where it started any
  // (the page has a moment to become busy). An action of the page alone
  // ({ worker: false }) waits for the next frame instead.
  async act(action, { worker = true } = {}) {
    const before = await this.page.evaluate(() => window.__busyCount);
    await action(this.page);
    if (worker) {
      try {
        await this.page.waitForFunction((count) => window.__busyCount > count, { timeout: 750 }, before);
      } catch {
        // nothing for the worker
      }
    } else {
      await this.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    }
    await this.idle();
  }

  click(selector) {
    return this.act((page) => page.click(selector));
  }

  // Chooses `file` in the file input `selector`.
  upload(selector, file) {
    return this.act(async (page) => {
      const input = await page.$(selector);
      assert.ok(input, `the page has ${selector}`);
      await input.uploadFile(file);
    });
  }

  text(selector) {
    return this.page.$eval(selector, (element) => element.textContent);
  }

  messages() {
    return this.page.$$eval('#messages div', (lines) => lines.map((line) => line.textContent));
  }

  // The lines that `action` adds to #messages.
  async newMessages(action) {
    const before = (await this.messages()).length;
    await action();
    return (await this.messages()).slice(before);
  }

  isVisible(selector) {
    return this.page.$eval(selector, (element) => element.checkVisibility());
  }

  // Clicks `selector` (or runs `selector`, an action of the page) and waits
  // for the download it starts: its file name and bytes.
  async download(selector) {
    const folder = fs.mkdtempSync(path.join(this.downloadFolder, 'd-'));
    const cdp = await this.page.createCDPSession();
    try {
      await cdp.send('Browser.setDownloadBehavior', {
        behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true,
        browserContextId: this.context.id,
      });
      const names = new Map();
      const done = new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${selector}: no download within 60 s`)), 60000);
        cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
        cdp.on('Browser.downloadProgress', (event) => {
          if (!names.has(event.guid) || !fs.existsSync(path.join(folder, event.guid))) return;
          if (event.state === 'completed') {
            clearTimeout(timer);
            resolve(event);
          } else if (event.state === 'canceled') {
            clearTimeout(timer);
            reject(new Error(`${selector}: the download was canceled`));
          }
        });
      });
      await (typeof selector === 'function' ? this.act(selector) : this.click(selector));
      const { guid, receivedBytes } = await done;
      const bytes = fs.readFileSync(path.join(folder, guid));
      assert.equal(bytes.length, receivedBytes, `${selector}: the whole download is on disk`);
      return { name: names.get(guid), bytes };
    } finally {
      await cdp.detach();
    }
  }

  // Saves the database (#save-db) into `file`; returns the name it was downloaded under.
  async saveDatabase(file) {
    const { name, bytes } = await this.download('#save-db');
    fs.writeFileSync(file, bytes);
    return name;
  }

  // The requests that went elsewhere than 127.0.0.1.
  outsideRequests() {
    return this.requests.filter((url) => !isLocal(url));
  }
}

// ---- what the command line says of a database

const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// The status line the page shows for folder/igo.db, built from what mode d
// and mode t write of it: the POIs written, the groups (each a folder of
// igo.kml), the tracks of igo.gpx, and the hidden and deleted POIs as mode
// d's warning words them.
export function expectedStatus(folder, database = 'igo.db') {
  const d = igoconv(folder, 'd', 'status-probe.kml', '--db', database);
  const t = igoconv(folder, 't', 'status-probe.gpx', '--db', database);
  assert.equal(d.status, 0, d.stderr);
  assert.equal(t.status, 0, t.stderr);
  const kml = fs.readFileSync(path.join(folder, 'status-probe.kml'), 'utf8');
  const gpx = fs.readFileSync(path.join(folder, 'status-probe.gpx'), 'utf8');
  fs.rmSync(path.join(folder, 'status-probe.kml'));
  fs.rmSync(path.join(folder, 'status-probe.gpx'));
  const pois = placemarks(kml).length;
  const groups = (kml.match(/<Folder>/g) || []).length - 1;  // inside the document's own folder
  const tracks = (gpx.match(/<trk>/g) || []).length;
  const left = /warning: (.*?) (?:is|are) not in status-probe\.kml/.exec(d.stderr);
  return {
    pois,
    line: `${counted(pois, 'POI', 'POIs')} in ${counted(groups, 'group', 'groups')}, ` +
      `${counted(tracks, 'track', 'tracks')}${left ? `; ${left[1]}` : ''}`,
  };
}

// Asserts two files' bytes equal; says where they first differ.
export function assertSameBytes(actual, expected, what) {
  if (Buffer.from(actual).equals(Buffer.from(expected))) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at++;
  const around = (bytes) => JSON.stringify(Buffer.from(bytes).subarray(Math.max(0, at - 40), at + 40).toString('latin1'));
  assert.fail(`${what}: ${actual.length} bytes against ${expected.length}, first difference at byte ${at}:\n` +
    `  got      ${around(actual)}\n  expected ${around(expected)}`);
}

// Asserts two tables' rows equal (as tableRows gives them); names the
// first row and DATA byte that differ.
export function assertSameRows(actual, expected, what) {
  assert.deepEqual(actual.map((row) => row.ID), expected.map((row) => row.ID), `${what}: the row IDs`);
  actual.forEach((row, i) => {
    const other = expected[i];
    for (const column of ['F1', 'F2', 'HDR']) {
      assert.equal(row[column], other[column], `${what}: ${column} of row ${row.ID}`);
    }
    if (row.DATA === other.DATA) return;
    let at = 0;
    while (row.DATA.slice(2 * at, 2 * at + 2) === other.DATA.slice(2 * at, 2 * at + 2)) at++;
    assert.fail(`${what}: DATA of row ${row.ID} differs from byte ${at} on (of ${row.DATA.length / 2} ` +
      `against ${other.DATA.length / 2}):\n  got      ${row.DATA}\n  expected ${other.DATA}`);
  });
}
