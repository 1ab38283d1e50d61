// Editing on the page: a name changed through the form, a POI moved, the
// database saved: mode d on it differs in exactly those placemarks, every
// other row keeps its bytes, the edited ones their IDs, and the rows are
// those that igoconv e gives for the same edits made in igo.kml; then a
// POI deleted, the same; undo brings the original rows back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Session, assertSameRows, igoconv, placemarks, poiTables, tableRows, tempFolder, writeSample } from './support.js';

const folder = tempFolder();
const database = writeSample(folder);
const originalRows = Object.fromEntries(poiTables.map((table) => [table, tableRows(database, table)]));
const session = await Session.start();
after(() => session.close());

// Two POIs the sample shows (rows of WPOILABEL_V1): one renamed, one moved
// to a position that record units hold exactly.
const renamed = { rowId: 1, name: 'Gundel Étterem' };
const moved = { rowId: 4, lon: 19.109375, lat: 47.484375 };
const deleted = { rowId: 5, name: 'Shell Üllői út' };

// Mode d's igo.kml of a database copied into a folder of its own.
function kmlOf(file, name) {
  const run = path.join(folder, name);
  fs.mkdirSync(run);
  fs.copyFileSync(file, path.join(run, 'igo.db'));
  const cli = igoconv(run, 'd');
  assert.equal(cli.status, 0, cli.stderr);
  return fs.readFileSync(path.join(run, 'igo.kml'), 'utf8');
}

// The byte ranges of a POI's DATA (codec/poi_label.h): longitude and
// latitude at bytes 30 to 37, the name from byte 46 on.
const position = [30, 38];
const nameStart = 46;
const hexBytes = (hex, from, to) => hex.slice(2 * from, to === undefined ? undefined : 2 * to);

const beforeKml = kmlOf(database, 'before');
const [gundel, omv, shell] = [0, 3, 4].map((i) => placemarks(beforeKml)[i]);
assert.match(gundel, /<name>Gundel<\/name>/);
assert.match(omv, /<name>OMV Budapest<\/name>/);
assert.ok(shell.includes(`<name>${deleted.name}</name>`));
// igo.kml with the page's edits made in it: its placemarks at `digits` decimals.
const editedKml = (digits, withDeletion) => beforeKml
  .replace(gundel, gundel.replace('<name>Gundel</name>', `<name>${renamed.name}</name>`))
  .replace(omv, omv.replace(/<coordinates>[^<]*</,
    `<coordinates>${moved.lon.toFixed(digits)},${moved.lat.toFixed(digits)},0<`))
  .replace(`    ${shell.trimEnd()}\n`, withDeletion ? '' : `    ${shell.trimEnd()}\n`);

// The rows of the sample after igoconv e of `kml`, in a folder of its own.
function rowsOfImport(kml, name) {
  const run = path.join(folder, name);
  fs.mkdirSync(run);
  fs.copyFileSync(database, path.join(run, 'igo.db'));
  fs.writeFileSync(path.join(run, 'edited.kml'), kml);
  const cli = igoconv(run, 'e', 'edited.kml');
  assert.equal(cli.status, 0, cli.stderr);
  return Object.fromEntries(poiTables.map((table) => [table, tableRows(path.join(run, 'igo.db'), table)]));
}

test('the sample opens; its POIs are in #poi-list', async () => {
  await session.upload('#open-db', database);
  for (const { rowId } of [renamed, moved]) {
    assert.ok(await session.page.$(`#poi-list [data-id="${rowId}"]`), `#poi-list has POI ${rowId}`);
  }
});

test('#search filters #poi-list by name or description, whatever the case', async () => {
  const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'").replace(/&amp;/g, '&');
  const texts = placemarks(beforeKml).map((placemark) => ['name', 'description']
    .map((tag) => unescape(new RegExp(`<${tag}>([^<]*)</${tag}>`).exec(placemark)?.[1] ?? '')));
  for (const query of ['BU', 'ä', '& kaffee']) {
    const found = texts.filter((pair) => pair.some((text) => text.toLowerCase().includes(query.toLowerCase())));
    assert.ok(found.length > 0, `the sample has POIs with ${query}`);
    await session.act(async (page) => {
      await page.$eval('#search', (input) => { input.focus(); input.select(); });
      await page.keyboard.type(query);
    }, { worker: false });
    const items = await session.page.$$eval('#poi-list [data-id]', (rows) => rows.map((row) => row.textContent));
    assert.equal(items.length, found.length, `#poi-list for ${query}: ${items.join(' | ')}`);
    for (const [name] of found) assert.ok(items.some((item) => item.includes(name)), `${name} is found by ${query}`);
  }
  await session.act(async (page) => {
    await page.$eval('#search', (input) => { input.focus(); input.select(); });
    await page.keyboard.press('Backspace');
  }, { worker: false });
  assert.equal((await session.page.$$('#poi-list [data-id]')).length, texts.length, 'every POI once the search is empty');
});

test('a name changed in the form and a POI moved, saved: only those two rows change', async () => {
  await session.click(`#poi-list [data-id="${renamed.rowId}"]`);
  assert.equal(await session.page.$eval('#poi-name', (input) => input.value), 'Gundel', 'the form shows the POI');
  await session.page.$eval('#poi-name', (input) => { input.focus(); input.select(); });
  await session.page.keyboard.type(renamed.name);
  await session.click('#poi-save');
  await session.act((page) => page.evaluate(({ rowId, lon, lat }) => window.igoconvPage.movePoi(rowId, lon, lat), moved));

  const saved = path.join(folder, 'edited.db');
  assert.equal(await session.saveDatabase(saved), 'igo.db');

  // Mode d: the same document but for those two placemarks.
  assert.equal(kmlOf(saved, 'after'), editedKml(6, false));

  // The rows: the same IDs; the edited ones changed only where they were edited.
  for (const table of poiTables) {
    const rows = tableRows(saved, table);
    assert.deepEqual(rows.map((row) => row.ID), originalRows[table].map((row) => row.ID), `${table}: the same rows`);
    rows.forEach((row, i) => {
      const original = originalRows[table][i];
      const edited = table === 'WPOILABEL_V1' && [renamed.rowId, moved.rowId].includes(row.ID);
      if (!edited) {
        assert.deepEqual(row, original, `${table} row ${row.ID} keeps its bytes`);
        return;
      }
      assert.deepEqual({ ...row, DATA: '' }, { ...original, DATA: '' }, `row ${row.ID} keeps ID, F1, F2, HDR`);
      assert.notEqual(row.DATA, original.DATA, `row ${row.ID} was edited`);
      if (row.ID === moved.rowId) {
        assert.equal(hexBytes(row.DATA, 0, position[0]), hexBytes(original.DATA, 0, position[0]));
        assert.equal(hexBytes(row.DATA, position[1]), hexBytes(original.DATA, position[1]),
          'a move changes the position alone');
      } else {
        assert.equal(hexBytes(row.DATA, 4, nameStart), hexBytes(original.DATA, 4, nameStart),
          'a new name leaves the fields before the texts as they were');
      }
    });
  }
  // The same edits in igo.kml, imported (the page hands positions over at 8 decimals).
  const imported = rowsOfImport(editedKml(8, false), 'import-edits');
  for (const table of poiTables) assertSameRows(tableRows(saved, table), imported[table], `${table} against igoconv e`);
});

test('a POI deleted with #poi-delete, saved: the rows of igoconv e without its placemark', async () => {
  await session.click(`#poi-list [data-id="${deleted.rowId}"]`);
  assert.equal(await session.page.$eval('#poi-name', (input) => input.value), deleted.name, 'the form shows the POI');
  await session.click('#poi-delete');
  assert.equal(await session.page.$(`#poi-list [data-id="${deleted.rowId}"]`), null, 'gone from #poi-list');
  const saved = path.join(folder, 'deleted.db');
  await session.saveDatabase(saved);
  assert.equal(kmlOf(saved, 'after-deletion'), editedKml(6, true));
  const imported = rowsOfImport(editedKml(8, true), 'import-deletion');
  for (const table of poiTables) assertSameRows(tableRows(saved, table), imported[table], `${table} against igoconv e`);
});

test('undo three times, saved: the original rows, byte for byte; redo three times: the edited ones', async () => {
  for (let step = 0; step < 3; step++) await session.click('#undo');
  const undone = path.join(folder, 'undone.db');
  await session.saveDatabase(undone);
  for (const table of poiTables) assertSameRows(tableRows(undone, table), originalRows[table], table);

  for (let step = 0; step < 3; step++) await session.click('#redo');
  const redone = path.join(folder, 'redone.db');
  await session.saveDatabase(redone);
  const edited = path.join(folder, 'deleted.db');
  for (const table of poiTables) assertSameRows(tableRows(redone, table), tableRows(edited, table), `${table} redone`);
});

test('every request went to 127.0.0.1', () => {
  assert.deepEqual(session.outsideRequests(), []);
  assert.deepEqual(session.pageErrors, []);
});
