// Editing on the page: a name changed through the form, a POI moved, the
// database saved: mode d on it differs in exactly those placemarks, every
// other row keeps its bytes, the edited ones their IDs; undo brings the
// original rows back.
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

test('the sample opens; its POIs are in #poi-list', async () => {
  await session.upload('#open-db', database);
  for (const { rowId } of [renamed, moved]) {
    assert.ok(await session.page.$(`#poi-list [data-id="${rowId}"]`), `#poi-list has POI ${rowId}`);
  }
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
  const beforeKml = kmlOf(database, 'before');
  const afterKml = kmlOf(saved, 'after');
  const [gundel, omv] = [0, 3].map((i) => placemarks(beforeKml)[i]);
  assert.match(gundel, /<name>Gundel<\/name>/);
  assert.match(omv, /<name>OMV Budapest<\/name>/);
  const expected = beforeKml
    .replace(gundel, gundel.replace('<name>Gundel</name>', `<name>${renamed.name}</name>`))
    .replace(omv, omv.replace(/<coordinates>[^<]*</, `<coordinates>${moved.lon.toFixed(6)},${moved.lat.toFixed(6)},0<`));
  assert.equal(afterKml, expected);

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
});

test('undo twice, saved: the original rows, byte for byte', async () => {
  await session.click('#undo');
  await session.click('#undo');
  const saved = path.join(folder, 'undone.db');
  await session.saveDatabase(saved);
  for (const table of poiTables) assertSameRows(tableRows(saved, table), originalRows[table], table);
});

test('every request went to 127.0.0.1', () => {
  assert.deepEqual(session.outsideRequests(), []);
  assert.deepEqual(session.pageErrors, []);
});
