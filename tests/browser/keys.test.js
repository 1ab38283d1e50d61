// The page's keys, as a user at the keyboard meets them: Ctrl+Z and Ctrl+Y
// step through the history, Delete deletes the selection, Ctrl+S saves
// what the page holds, and leaving the page with changes not saved asks
// first (and does not once they are saved).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Session, igoconv, tableRows, tempFolder, writeSample } from './support.js';

const folder = tempFolder();
const database = writeSample(folder);
const session = await Session.start();
after(() => session.close());

const renamed = { rowId: 2, name: 'Kispipa Bár' };
const nameInList = (rowId) => session.page.$eval(`#poi-list [data-id="${rowId}"]`, (row) => row.textContent);
// Keys go to the page, not to a field of the form.
const press = (...keys) => session.act(async (page) => {
  await page.evaluate(() => document.activeElement?.blur());
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys[keys.length - 1]);
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
});

// Whether closing the page now asks before it leaves: the dialog, dismissed.
async function asksBeforeLeaving() {
  let asked = false;
  const onDialog = async (dialog) => {
    asked = asked || dialog.type() === 'beforeunload';
    await dialog.dismiss();
  };
  session.page.on('dialog', onDialog);
  try {
    // A user's gesture first: without one, Chromium leaves without asking.
    await session.page.click('#status');
    await session.page.close({ runBeforeUnload: true });
    await new Promise((resolve) => setTimeout(resolve, 500));
  } finally {
    session.page.off('dialog', onDialog);
  }
  return asked;
}

// A new page with the sample open.
async function freshPage() {
  session.page = await session.context.newPage();
  await session.load('?tiles=none');
  await session.upload('#open-db', database);
}

// Types the new name of `renamed` into the form, not saving it.
async function typeName() {
  await session.click(`#poi-list [data-id="${renamed.rowId}"]`);
  await session.page.$eval('#poi-name', (input) => { input.focus(); input.select(); });
  await session.page.keyboard.type(renamed.name);
}

test('Ctrl+Z and Ctrl+Y undo and redo an edit; Delete deletes the selected POI', async () => {
  await session.upload('#open-db', database);
  const before = await nameInList(renamed.rowId);
  await typeName();
  await session.click('#poi-save');
  assert.ok((await nameInList(renamed.rowId)).includes(renamed.name), 'the list shows the new name');
  await press('Control', 'z');
  assert.equal(await nameInList(renamed.rowId), before, 'Ctrl+Z: the name as it was');
  await press('Control', 'y');
  assert.ok((await nameInList(renamed.rowId)).includes(renamed.name), 'Ctrl+Y: the new name again');

  await session.click('#poi-list [data-id="3"]');
  await press('Delete');
  assert.equal(await session.page.$('#poi-list [data-id="3"]'), null, 'Delete: the POI is gone');
});

test('Ctrl+S saves the database as the page holds it; then the page leaves without asking', async () => {
  const { name, bytes } = await session.download((page) => press('Control', 's').then(() => page));
  assert.equal(name, 'igo.db');
  const saved = path.join(folder, 'saved.db');
  fs.writeFileSync(saved, bytes);
  const labels = tableRows(saved, 'WPOILABEL_V1');
  assert.equal(labels.find((row) => row.ID === 3), undefined, 'the deleted POI is not in the saved file');
  assert.equal(labels.length, tableRows(database, 'WPOILABEL_V1').length - 1);
  assert.equal(await asksBeforeLeaving(), false, 'nothing unsaved: no question');
});

test('with a change not saved, leaving the page asks first', async () => {
  await freshPage();
  await session.act((page) => page.evaluate(() => window.igoconvPage.movePoi(1, 19.0625, 47.5)));
  assert.equal(await asksBeforeLeaving(), true, 'a move not saved: the page asks');
});

test('a name typed in the form and not saved yet: leaving asks; Ctrl+S in the field saves it with the database', async () => {
  await freshPage();
  await typeName();
  assert.equal(await asksBeforeLeaving(), true, 'a name typed, not saved: the page asks');

  await freshPage();
  await typeName();
  const { bytes } = await session.download(async (page) => {
    await page.keyboard.down('Control');
    await page.keyboard.press('s');
    await page.keyboard.up('Control');
  });
  const saved = path.join(folder, 'typed.db');
  fs.writeFileSync(saved, bytes);
  assert.ok((await nameInList(renamed.rowId)).includes(renamed.name), 'the list shows the new name');
  assert.equal(await session.page.evaluate(() => window.igoconvPage.state.dirty), false, 'saved');
  const run = path.join(folder, 'typed');
  fs.mkdirSync(run);
  fs.copyFileSync(saved, path.join(run, 'igo.db'));
  assert.equal(igoconv(run, 'd').status, 0);
  assert.ok(fs.readFileSync(path.join(run, 'igo.kml'), 'utf8').includes(`<name>${renamed.name}</name>`),
    'the saved database holds the name typed');
  assert.equal(await asksBeforeLeaving(), false, 'all saved, the POI still selected: no question');
});

test('a name typed and not saved, then another POI chosen: the name is saved first, one step of the history', async () => {
  await freshPage();
  await typeName();
  await session.click('#poi-list [data-id="1"]');
  assert.ok((await nameInList(renamed.rowId)).includes(renamed.name), 'the name typed is kept');
  assert.equal(await session.page.$eval('#poi-name', (input) => input.value), 'Gundel', 'the form shows the POI chosen');
  assert.deepEqual(await session.page.evaluate(() => window.igoconvPage.state.selected), [1]);
  await press('Control', 'z');
  assert.ok(!(await nameInList(renamed.rowId)).includes(renamed.name), 'undo takes the name back');
});

test('in the POI list, the arrow keys, Home and End choose the POI after, before, first and last', async () => {
  const listed = () => session.page.$$eval('#poi-list [data-id]', (rows) => rows
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top)).map((row) => Number(row.dataset.id)));
  const order = await listed();
  const chosen = () => session.page.evaluate(() => window.igoconvPage.state.selected);
  await session.click(`#poi-list [data-id="${order[1]}"]`);
  await session.page.focus('#poi-list');
  const key = (name) => session.act((page) => page.keyboard.press(name), { worker: false });
  await key('ArrowDown');
  assert.deepEqual(await chosen(), [order[2]]);
  assert.equal(await session.page.$eval('#poi-name', (input) => input.value),
    await session.page.$eval(`#poi-list [data-id="${order[2]}"] .name`, (name) => name.textContent));
  await key('ArrowUp');
  await key('ArrowUp');
  assert.deepEqual(await chosen(), [order[0]]);
  await key('ArrowUp');
  assert.deepEqual(await chosen(), [order[0]], 'the first stays chosen');
  await key('End');
  assert.deepEqual(await chosen(), [order[order.length - 1]]);
  await key('Home');
  assert.deepEqual(await chosen(), [order[0]]);
});
