// The map under the mouse, as a user meets it on the sample in Budapest: a
// selected POI dragged away, then the next clicks on the map; a rectangle
// drawn with Shift, then a click; a POI added with "+ POI" into a group
// that the groups panel hides.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Session, expectedStatus, tempFolder, writeSample } from './support.js';

const folder = tempFolder();
const database = writeSample(folder);
const session = await Session.start();
after(() => session.close());

// Two POIs of the sample: Gundel (row 1) and Kispipa (row 2), of group 0.
const gundel = { rowId: 1, lon: 19.078125, lat: 47.515625 };
const kispipa = { rowId: 2, lon: 19.0625, lat: 47.5 };
const selected = () => session.page.evaluate(() => window.igoconvPage.state.selected);

// The page's point (CSS pixels) of a position on the map.
const pointOf = ({ lon, lat }) => session.page.evaluate((lon, lat) => {
  const map = window.igoconvPage.map;
  const point = map.latLngToContainerPoint([lat, lon]);
  const box = map.getContainer().getBoundingClientRect();
  return { x: box.left + point.x, y: box.top + point.y };
}, lon, lat);
const click = (point, modifier = null) => session.act(async (page) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.mouse.click(point.x, point.y);
  if (modifier) await page.keyboard.up(modifier);
}, { worker: false });
// A press at `from`, moves, and the release at `to`.
const drag = (from, to, modifier = null, worker = true) => session.act(async (page) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 5 });
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  if (modifier) await page.keyboard.up(modifier);
}, { worker });

test('the sample, zoomed to Budapest: a click on a POI selects it', async () => {
  await session.upload('#open-db', database);
  await session.act((page) => page.evaluate(() => new Promise((resolve) => {
    const map = window.igoconvPage.map;
    map.once('moveend', () => requestAnimationFrame(() => setTimeout(resolve)));
    map.fitBounds([[47.455, 19.02], [47.53, 19.14]], { animate: false });
  })), { worker: false });
  await click(await pointOf(gundel));
  assert.deepEqual(await selected(), [gundel.rowId]);
});

test('a selected POI dragged away moves; the next click selects another POI, a click beside every POI none', async () => {
  const from = await pointOf(gundel);
  const before = await session.text('#poi-position');
  await drag(from, { x: from.x + 40, y: from.y + 30 });
  assert.notEqual(await session.text('#poi-position'), before, 'the POI is where it was dropped');
  assert.equal(await session.page.evaluate(() => window.igoconvPage.state.canUndo), true);
  await click(await pointOf(kispipa));
  assert.deepEqual(await selected(), [kispipa.rowId], 'the first click after the drag selects');
  await click({ x: from.x - 150, y: from.y + 150 });
  assert.deepEqual(await selected(), [], 'a click beside every POI clears the selection');
});

test('a rectangle drawn with Shift selects the POIs in it; the next click selects one POI', async () => {
  const corner = await pointOf({ lon: 19.02, lat: 47.51 });
  const other = await pointOf({ lon: 19.13, lat: 47.46 });
  await drag(corner, other, 'Shift', false);
  const inside = await selected();
  assert.ok(inside.length > 1 && inside.includes(kispipa.rowId), `the rectangle's POIs: ${inside}`);
  await click(await pointOf(kispipa));
  assert.deepEqual(await selected(), [kispipa.rowId], 'the first click after the rectangle selects');
});

test('"+ POI" into a group the panel hides: the group is shown again, with its new POI', async () => {
  await session.act((page) => page.click('#groups input[data-index="0"]'), { worker: false });
  assert.equal(await session.page.$eval('#groups input[data-index="0"]', (box) => box.checked), false);
  assert.equal(await session.page.$eval('#tool-add-group', (select) => select.value), '0');
  const shownBefore = Number(await session.page.$eval('#map', (map) => map.dataset.pois));
  await session.click('#tool-add');
  const place = await pointOf({ lon: 19.1, lat: 47.48 });
  await session.act((page) => page.mouse.click(place.x, place.y));
  const [added] = await selected();
  assert.ok(added > 0, 'the new POI is selected');
  assert.equal(await session.page.$eval('#groups input[data-index="0"]', (box) => box.checked), true,
    'its group is shown');
  assert.ok(await session.page.$(`#poi-list [data-id="${added}"]`), 'the new POI is in #poi-list');
  // Every POI of the database on the map, as mode d counts them.
  const saved = path.join(folder, 'added', 'igo.db');
  fs.mkdirSync(path.dirname(saved));
  await session.saveDatabase(saved);
  const expected = expectedStatus(path.dirname(saved));
  assert.equal(await session.page.$eval('#map', (map) => map.dataset.pois), String(expected.pois));
  assert.ok(expected.pois > shownBefore);
});

test('no error on the page', () => {
  assert.deepEqual(session.pageErrors, []);
});
