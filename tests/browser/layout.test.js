// The page in a small window (1024x700), a middling one (1280x800) and a
// large one (1920x1080), with the sample open, a POI selected and edited,
// and an import's preview: every control a user needs is inside the window
// and is what a click at its middle reaches, the POI list shows rows, and
// the header keeps its height when there are changes not saved.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Session, igoconv, tempFolder, writeSample } from './support.js';

const folder = tempFolder();
const database = writeSample(folder);
assert.equal(igoconv(folder, 'd', 'pois.kml').status, 0);
fs.writeFileSync(path.join(folder, 'renamed.kml'),
  fs.readFileSync(path.join(folder, 'pois.kml'), 'utf8').replace('<name>Kispipa</name>', '<name>Kispipa Bár</name>'));
const session = await Session.start();
after(() => session.close());
// The second window opens the sample again, over the first one's edit.
session.page.on('dialog', (dialog) => dialog.accept());

const toolbar = ['open-db-handle', 'save-db', 'export-kml', 'export-tracks', 'undo', 'redo', 'tool-add', 'tool-add-group'];
const editor = ['poi-name', 'poi-description', 'poi-group', 'poi-save', 'poi-delete'];

// The controls of `ids` that are not wholly inside the window, or that a
// click at their middle would not reach.
const unreachable = (ids) => session.page.evaluate((ids) => ids.filter((id) => {
  const element = document.getElementById(id);
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) return true;
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return !(hit && (hit === element || element.contains(hit)));
}), ids);
const headerHeight = () => session.page.$eval('header', (header) => header.getBoundingClientRect().height);

for (const [width, height] of [[1024, 700], [1280, 800], [1920, 1080]]) {
  test(`a window of ${width}x${height}: the toolbar, the POI list, the editor and the preview are there to use`, async () => {
    await session.page.setViewport({ width, height });
    await session.upload('#open-db', database);
    assert.deepEqual(await unreachable(toolbar), [], 'the toolbar');
    const header = await headerHeight();

    await session.act((page) => page.click('#poi-list [data-id="1"]'), { worker: false });
    assert.deepEqual(await unreachable(editor), [], 'the editor of the selected POI');
    const rows = await session.page.$eval('#poi-list', (list) => list.clientHeight / 40);
    assert.ok(rows >= 2, `#poi-list shows ${rows} rows`);

    await session.page.$eval('#poi-name', (input, name) => { input.value = name; }, `Gundel ${width}`);
    await session.click('#poi-save');
    assert.equal(await session.page.evaluate(() => window.igoconvPage.state.dirty), true, 'the edit is made');
    assert.equal(await headerHeight(), header, 'the header keeps its height with changes not saved');
    assert.deepEqual(await unreachable([...toolbar, ...editor, 'unsaved']), [], 'everything, with changes not saved');

    await session.upload('#import-file', path.join(folder, 'renamed.kml'));
    assert.deepEqual(await unreachable(['apply', 'cancel']), [], 'Apply and Cancel of the preview');
    await session.click('#cancel');
  });
}

test('no error on the page', () => {
  assert.deepEqual(session.pageErrors, []);
});
