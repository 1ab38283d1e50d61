// Runs the browser tests: starts one headless Chromium for the whole run,
// then node's test runner on every *.test.js here (each file connects to
// that browser and works in a browser context of its own), and closes the
// browser whatever happens. Exits with the test runner's status.
//
//   IGOCONV_SITE=http://127.0.0.1:PORT/ IGOCONV=build/igoconv \
//     IGOCONV_SAMPLE=build/igoconv-sample node tests/browser/run.js [FILE.test.js ...]
import childProcess from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { launchOptions } from './chromium.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const files = process.argv.length > 2
  ? process.argv.slice(2).map((file) => path.resolve(file))
  : fs.readdirSync(here).filter((name) => name.endsWith('.test.js')).sort().map((name) => path.join(here, name));

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'igoconv-chromium-'));
let browser;
let status = 1;
try {
  browser = await puppeteer.launch(launchOptions(profile));
  // TAP: every test a line, then the counts of the run.
  const runner = childProcess.spawn(process.execPath, ['--test', '--test-reporter=tap', ...files], {
    stdio: 'inherit',
    env: { ...process.env, IGOCONV_BROWSER_WS: browser.wsEndpoint() },
  });
  status = await new Promise((resolve) => runner.on('exit', (code, signal) => resolve(signal ? 1 : code)));
} catch (error) {
  console.error(`run.js: ${error.stack || error}`);
} finally {
  await browser?.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
