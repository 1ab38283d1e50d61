// Imports on the page against the command line on a copy of the same
// database: an edited KML (#import-file, mode e) and a collection of
// waypoints added (#add-file, --add): the dry run's counts in #preview,
// Cancel that changes nothing, and Apply, saved, that gives the rows the
// command line gives.
import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import {
  Session, asPrinted, assertSameBytes, assertSameRows, igoconv, maskRandomValue, placemarks, poiTables, printedLines,
  tableRows, tempFolder, writeSample,
} from './support.js';

const folder = tempFolder();  // the files chosen on the page
const database = writeSample(folder);
const original = fs.readFileSync(database);
const cliFolder = path.join(folder, 'cli');  // the command line's copy
fs.mkdirSync(cliFolder);
fs.copyFileSync(database, path.join(cliFolder, 'igo.db'));
const session = await Session.start();
after(() => session.close());

// The edited KML: mode d's igo.kml with the first placemark renamed and the second removed.
{
  assert.equal(igoconv(folder, 'd', 'pois.kml').status, 0);
  const kml = fs.readFileSync(path.join(folder, 'pois.kml'), 'utf8');
  const [first, second] = placemarks(kml);
  const renamed = first.replace(/<name>[^<]*<\/name>/, '<name>Umbenannt im Browser</name>');
  fs.writeFileSync(path.join(folder, 'edited.kml'), kml.replace(second, '').replace(first, renamed));
}
// The collection: waypoints that gpsbabel writes as GPX from a table.
fs.writeFileSync(path.join(folder, 'stations.csv'), 'lat,lon,name,desc\n' +
  '47.4979,19.0402,Ladestation Nord,22 kW\n47.5101,19.0554,Ladestation Süd,50 kW\n' +
  '48.2082,16.3738,Ladestation Wien,"150 kW, 24h"\n');
childProcess.execFileSync('gpsbabel', ['-i', 'unicsv', '-f', path.join(folder, 'stations.csv'),
  '-o', 'gpx', '-F', path.join(folder, 'stations.gpx')]);
for (const file of ['edited.kml', 'stations.gpx']) fs.copyFileSync(path.join(folder, file), path.join(cliFolder, file));

const rowsOf = (file) => Object.fromEntries(poiTables.map((table) => [table, tableRows(file, table)]));

// Chooses `file` in `input` and checks the dry run against the command line's.
async function preview(input, file, addArgs) {
  const cli = igoconv(cliFolder, 'e', file, '--db', 'igo.db', '--dry-run', ...addArgs);
  assert.equal(cli.status, 0, cli.stderr);
  const lines = await session.newMessages(() => session.upload(input, path.join(folder, file)));
  assert.equal(await session.isVisible('#preview'), true, `#preview shows the dry run of ${file}`);
  const counts = printedLines(cli).stderr.find((line) => line.includes(': dry run, left as it was: '));
  assert.ok(counts, `the command line's counts line: ${cli.stderr}`);
  assert.equal((await session.text('#preview .counts')).trim(), counts);
  assert.deepEqual(asPrinted(lines), printedLines(cli), `#messages of the dry run of ${file}`);
}

// Apply, then Save; the rows against those of the command line's import.
async function apply(file, addArgs) {
  const cli = igoconv(cliFolder, 'e', file, '--db', 'igo.db', ...addArgs);
  assert.equal(cli.status, 0, cli.stderr);
  const before = rowsOf(path.join(cliFolder, 'igo.db.before'));
  const lines = await session.newMessages(() => session.click('#apply'));
  assert.deepEqual(asPrinted(lines), printedLines(cli), `#messages of the import of ${file}`);
  assert.equal(await session.isVisible('#preview'), false, '#preview is gone after Apply');
  const saved = path.join(folder, `after-${file}.db`);
  assert.equal(await session.saveDatabase(saved), 'igo.db');
  const page = rowsOf(saved);
  const cliRows = rowsOf(path.join(cliFolder, 'igo.db'));
  for (const table of poiTables) {
    // New rows hold a random value of their own.
    const known = new Set(before[table].map((row) => row.ID));
    const comparable = (rows) => rows.map((row) => (known.has(row.ID) ? row : maskRandomValue(row)));
    assertSameRows(comparable(page[table]), comparable(cliRows[table]), `${table} after the import of ${file}`);
    for (const row of page[table].filter((row) => !known.has(row.ID))) {
      assert.ok(Buffer.from(row.DATA, 'hex').readUInt32LE(5) < 32768, `row ${row.ID}: a random value of 0 to 32767`);
    }
  }
}

function keepCliState() {
  fs.copyFileSync(path.join(cliFolder, 'igo.db'), path.join(cliFolder, 'igo.db.before'));
}

test('the sample opens', async () => {
  await session.upload('#open-db', database);
  assert.match(await session.text('#status'), /^\s*\d+ POIs? in /);
  assert.equal(await session.isVisible('#preview'), false, '#preview is hidden before an import');
});

test('an edited KML: the dry run\'s counts; Cancel leaves igo.db as it was', async () => {
  await preview('#import-file', 'edited.kml', []);
  await session.click('#cancel');
  assert.equal(await session.isVisible('#preview'), false, '#preview is gone after Cancel');
  const saved = path.join(folder, 'cancelled.db');
  await session.saveDatabase(saved);
  assertSameBytes(fs.readFileSync(saved), original, 'igo.db after a dry run and Cancel');
});

test('the edited KML applied: the rows of igoconv e edited.kml', async () => {
  keepCliState();
  await preview('#import-file', 'edited.kml', []);
  await apply('edited.kml', []);
});

test('a GPX of gpsbabel added: the dry run\'s counts, then the rows of igoconv e --add stations.gpx', async () => {
  keepCliState();
  await preview('#add-file', 'stations.gpx', ['--add']);
  await apply('stations.gpx', ['--add']);
});

test('undo takes the import back: the rows before it, byte for byte', async () => {
  await session.click('#undo');
  const saved = path.join(folder, 'undone.db');
  await session.saveDatabase(saved);
  const before = rowsOf(path.join(cliFolder, 'igo.db.before'));  // the command line's, after edited.kml
  for (const table of poiTables) assertSameRows(tableRows(saved, table), before[table], `${table} after undo`);
});

test('every request went to 127.0.0.1', () => {
  assert.deepEqual(session.outsideRequests(), []);
  assert.deepEqual(session.pageErrors, []);
});
