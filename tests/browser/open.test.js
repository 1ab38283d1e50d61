// Opening databases: the sample's status line and map, files that are no
// database, a damaged KML, and the page's requests.
import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  Session, asPrinted, assertSameBytes, expectedStatus, igoconv, printedLines, site, tempFolder, writeSample,
} from './support.js';

const screenshot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build-web/screenshot.png');
const folder = tempFolder();
const database = writeSample(folder);
const original = fs.readFileSync(database);
const expected = expectedStatus(folder);
const session = await Session.start();
after(() => session.close());

const mapPois = () => session.page.$eval('#map', (map) => map.dataset.pois);

test('before a database is opened, #status holds a hint and the page is idle', async () => {
  assert.notEqual((await session.text('#status')).trim(), '');
  assert.equal(await session.page.evaluate(() => document.body.dataset.busy), '0');
});

test('the sample igo.db: the status line of what it holds, its POIs on the map', async () => {
  // The counts of the expected line, against the tables themselves.
  const count = (sql) => Number(childProcess.execFileSync('sqlite3', [database, sql]).toString().trim());
  const match = /^(\d+) POIs in (\d+) groups, (\d+) tracks; (\d+) hidden POIs? and (\d+) deleted POIs?$/
    .exec(expected.line);
  assert.ok(match, `the sample has hidden and deleted POIs: ${expected.line}`);
  const [, groups, tracks, hidden, deleted] = match.slice(1).map(Number);
  assert.equal(expected.pois + hidden + deleted, count('SELECT count(*) FROM WPOILABEL_V1'));
  assert.equal(groups, count('SELECT count(*) FROM WPOIGLOUP_V1'));
  assert.equal(tracks, count('SELECT count(*) FROM TRACKS_V1 WHERE length(DATA) > 0'));

  await session.upload('#open-db', database);
  assert.equal((await session.text('#status')).trim(), expected.line);
  await session.page.waitForFunction((n) => document.querySelector('#map').dataset.pois === n,
    { timeout: 10000 }, String(expected.pois)).catch(() => {});
  assert.equal(await mapPois(), String(expected.pois), '#map[data-pois]: the POIs mode d writes');
  assert.deepEqual(session.pageErrors, []);
});

test('a file that is no database and an empty one: the command line\'s message; igo.db stays open', async () => {
  fs.writeFileSync(path.join(folder, 'notes.db'), 'not a database\n');
  fs.writeFileSync(path.join(folder, 'empty.db'), '');
  for (const name of ['notes.db', 'empty.db']) {
    const cli = igoconv(folder, 'd', 'x.kml', '--db', name);
    assert.equal(cli.status, 1);
    const lines = await session.newMessages(() => session.upload('#open-db', path.join(folder, name)));
    assert.deepEqual(asPrinted(lines), printedLines(cli), `#messages after opening ${name}`);
    assert.equal((await session.text('#status')).trim(), expected.line, `#status after ${name}`);
    assert.equal(await mapPois(), String(expected.pois), `#map[data-pois] after ${name}`);
  }
  // Still usable, on the database that was open.
  const { name, bytes } = await session.download('#export-kml');
  assert.equal(name, 'igo.kml');
  igoconv(folder, 'd', 'igo.kml', '--db', 'igo.db');
  assertSameBytes(bytes, fs.readFileSync(path.join(folder, 'igo.kml')), 'the export of igo.db after them');
});

test('a damaged KML and a zip bomb through #import-file: the command line\'s message, no preview, nothing changed', async () => {
  fs.writeFileSync(path.join(folder, 'broken.kml'), '<kml><Document><Placemark>');
  // 512 MiB of zeros deflated into half a megabyte: more than the page may
  // inflate, and more than igoconv inflates.
  childProcess.execFileSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as archive:
    with archive.open('doc.kml', 'w', force_zip64=True) as entry:
        block = bytes(1 << 20)
        for _ in range(512):
            entry.write(block)
`, path.join(folder, 'bomb.kmz')]);
  for (const file of ['broken.kml', 'bomb.kmz']) {
    const cli = igoconv(folder, 'e', file, '--db', 'igo.db', '--dry-run');
    assert.equal(cli.status, 1, cli.stderr);
    const lines = await session.newMessages(() => session.upload('#import-file', path.join(folder, file)));
    assert.deepEqual(asPrinted(lines), printedLines(cli), file);
    assert.equal(await session.isVisible('#preview'), false, `no preview of ${file}, which cannot be read`);
  }
  assert.equal((await session.text('#status')).trim(), expected.line);
  const saved = path.join(folder, 'saved.db');
  assert.equal(await session.saveDatabase(saved), 'igo.db');
  assertSameBytes(fs.readFileSync(saved), original, 'the saved igo.db (the one opened)');
});

test('another database after changes to the first: the page asks; then nothing of the first is left', async () => {
  const otherFolder = path.join(folder, 'other');
  fs.mkdirSync(otherFolder);
  const other = path.join(otherFolder, 'other.db');
  childProcess.execFileSync(process.env.IGOCONV_SAMPLE, ['--pois', '20', '--groups', '2', '--tracks', '1', other]);
  const otherBytes = fs.readFileSync(other);
  assert.equal(igoconv(folder, 'd', 'pois.kml').status, 0);
  fs.writeFileSync(path.join(folder, 'renamed.kml'),
    fs.readFileSync(path.join(folder, 'pois.kml'), 'utf8').replace('<name>Kispipa</name>', '<name>Kispipa Bár</name>'));

  const second = await Session.start();
  const asked = [];
  let answer = false;
  second.page.on('dialog', async (dialog) => {
    asked.push(dialog.type());
    await (answer ? dialog.accept() : dialog.dismiss());
  });
  const pageState = () => second.page.evaluate(() => ({
    ...window.igoconvPage.state,
    lastDrawMs: 0,
    unsaved: !document.querySelector('#unsaved').hidden,
    preview: !document.querySelector('#preview').hidden,
    search: document.querySelector('#search').value,
    addTool: document.querySelector('#tool-add').getAttribute('aria-pressed'),
    editor: document.querySelector('#editor-title').textContent,
  }));
  try {
    // The first: a POI renamed, another selected, a search, the add tool and an import's preview.
    await second.upload('#open-db', database);
    await second.act((page) => page.click('#poi-list [data-id="1"]'), { worker: false });
    await second.page.$eval('#poi-name', (input) => { input.value = 'Gundel neu'; });
    await second.click('#poi-save');
    await second.act((page) => page.click('#poi-list [data-id="2"]'), { worker: false });
    await second.act((page) => page.type('#search', 'a'), { worker: false });
    await second.act((page) => page.click('#tool-add'), { worker: false });
    await second.upload('#import-file', path.join(folder, 'renamed.kml'));
    const first = await pageState();
    assert.deepEqual([first.dirty, first.canUndo, first.preview, first.selected], [true, true, true, [2]]);

    await second.upload('#open-db', other);
    assert.deepEqual(asked, ['confirm'], 'opening another database asks first');
    assert.deepEqual(await pageState(), first, 'dismissed: the first stays as it was, with its changes');

    answer = true;
    await second.upload('#open-db', other);
    assert.deepEqual(asked, ['confirm', 'confirm']);
    const expectedOther = expectedStatus(otherFolder, 'other.db');
    assert.equal((await second.text('#status')).trim(), expectedOther.line);
    assert.deepEqual(await pageState(), {
      ...first, name: 'other.db', pois: 20, selected: [], dirty: false, canUndo: false, canRedo: false,
      unsaved: false, preview: false, search: '', addTool: 'false', editor: 'No POI selected',
    }, 'nothing of the first database is left');
    assert.equal(await second.text('#poi-count'), `${expectedOther.pois} POIs`);
    assert.equal(await second.page.$eval('#poi-name', (input) => input.value), '');
    assert.equal(await second.saveDatabase(path.join(otherFolder, 'saved.db')), 'other.db');
    assertSameBytes(fs.readFileSync(path.join(otherFolder, 'saved.db')), otherBytes, 'other.db, saved as it was opened');

    // Nothing changed yet: the next one opens without a question.
    await second.upload('#open-db', database);
    assert.equal(asked.length, 2, 'no question without changes');
    assert.deepEqual(second.pageErrors, []);
  } finally {
    await second.close();
  }
});

test('every request went to 127.0.0.1, the worker\'s too', () => {
  assert.ok(session.requests.some((url) => url.endsWith('/igoconv.wasm')),
    `the recorded requests hold the worker's module: ${session.requests.join(' ')}`);
  assert.deepEqual(session.outsideRequests(), []);
  assert.deepEqual(session.pageErrors, []);
});

test('?tiles=TEMPLATE: the map asks that address for its tiles, and nothing else outside the page', async () => {
  const template = `${new URL('tiles/', site).href}{z}/{x}/{y}.png`;
  const tiled = await Session.start(`?tiles=${encodeURIComponent(template)}`);
  try {
    await tiled.upload('#open-db', database);
    const tiles = tiled.requests.filter((url) => url.startsWith(new URL('tiles/', site).href));
    assert.ok(tiles.length > 0, 'tiles were asked for');
    for (const url of tiles) assert.match(url, /\/tiles\/\d+\/\d+\/\d+\.png$/);
    assert.deepEqual(tiled.outsideRequests(), []);
  } finally {
    await tiled.close();
  }
});

test('a picture of the sample in Budapest, its POIs and tracks, for the README', async () => {
  const pictured = await Session.start();
  try {
    await pictured.upload('#open-db', database);
    await pictured.click('#poi-list [data-id="1"]');
    await pictured.act((page) => page.evaluate(() => new Promise((resolve) => {
      const map = window.igoconvPage.map;
      map.once('moveend', () => requestAnimationFrame(() => setTimeout(resolve)));
      map.fitBounds([[47.455, 19.02], [47.53, 19.14]], { animate: false });
    })));
    await pictured.page.screenshot({ path: screenshot });
  } finally {
    await pictured.close();
  }
});
