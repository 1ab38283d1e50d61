// "Open in place" and Save writing the file back, through the File System
// Access API as Chromium gives it: the file picker is stood in for by a file
// of the page's private file system (a real FileSystemFileHandle), which the
// page opens, edits and writes back in place, without a download.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Session, igoconv, tempFolder, writeSample } from './support.js';

const folder = tempFolder();
const database = writeSample(folder);
const session = await Session.start();
after(() => session.close());

// The file picker answers with the handle of a file of the page's origin
// private file system; the page reads it as the user's file.
await session.page.evaluateOnNewDocument(() => {
  window.showOpenFilePicker = async () => [window.inPlaceHandle];
});
await session.load('?tiles=none');

async function writeHandle(bytes) {
  await session.page.evaluate(async (base64) => {
    const root = await navigator.storage.getDirectory();
    window.inPlaceHandle = await root.getFileHandle('igo.db', { create: true });
    const writable = await window.inPlaceHandle.createWritable();
    await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    await writable.close();
  }, bytes.toString('base64'));
}

async function readHandle() {
  const base64 = await session.page.evaluate(async () => {
    const bytes = new Uint8Array(await (await window.inPlaceHandle.getFile()).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// Mode d's igo.kml of `bytes`, in a folder of its own.
function kmlOf(bytes, name) {
  const run = path.join(folder, name);
  fs.mkdirSync(run);
  fs.writeFileSync(path.join(run, 'igo.db'), bytes);
  const cli = igoconv(run, 'd');
  assert.equal(cli.status, 0, cli.stderr);
  return fs.readFileSync(path.join(run, 'igo.kml'), 'utf8');
}

test('opened in place, edited and saved: the file itself holds the edit, nothing is downloaded', async () => {
  const original = fs.readFileSync(database);
  await writeHandle(original);
  await session.click('#open-db-handle');
  assert.match(await session.text('#status'), /^\d+ POIs in /);

  await session.click('#poi-list [data-id="1"]');
  await session.page.$eval('#poi-name', (input) => { input.focus(); input.select(); });
  await session.page.keyboard.type('Gundel in place');
  await session.click('#poi-save');
  assert.deepEqual(await readHandle(), original, 'nothing is written before Save');

  await session.click('#save-db');
  const saved = await readHandle();
  assert.notDeepEqual(saved, original);
  assert.equal(kmlOf(saved, 'saved'),
    kmlOf(original, 'original').replace('<name>Gundel</name>', '<name>Gundel in place</name>'));
  assert.deepEqual(fs.readdirSync(session.downloadFolder), [], 'no download');
  assert.deepEqual(session.outsideRequests(), []);
});
