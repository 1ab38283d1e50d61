// The four exports: the files igoconv writes of the same database, under the
// names it gives them, and the lines it prints in #messages. The database is
// opened under a name of its own, which Save keeps.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import {
  Session, asPrinted, assertSameBytes, igoconv, printedLines, tempFolder, writeSample, zipEntry,
} from './support.js';

const folder = tempFolder();
const database = writeSample(folder, 'Auto 2.db');
const session = await Session.start();
after(() => session.close());

const exports = [
  // control, file, command line
  ['#export-kml', 'igo.kml', ['d', 'igo.kml']],
  ['#export-kmz', 'igo.kmz', ['d', 'igo.kmz']],
  ['#export-gpx', 'igo.gpx', ['d', 'igo.gpx']],
  ['#export-tracks', 'tracks.gpx', ['t', 'tracks.gpx']],
];

test('the sample opens', async () => {
  await session.upload('#open-db', database);
  assert.match(await session.text('#status'), /^\s*\d+ POIs? in /);
});

for (const [control, file, args] of exports) {
  test(`${control} downloads ${file} as igoconv ${args.join(' ')} writes it`, async () => {
    const cli = igoconv(folder, ...args, '--db', 'Auto 2.db');
    assert.equal(cli.status, 0, cli.stderr);
    let download;
    const lines = await session.newMessages(async () => { download = await session.download(control); });
    assert.equal(download.name, file);
    const written = fs.readFileSync(path.join(folder, file));
    if (file.endsWith('.kmz')) {
      assertSameBytes(zipEntry(download.bytes, 'doc.kml'), zipEntry(written, 'doc.kml'), `${file}'s doc.kml`);
    } else {
      assertSameBytes(download.bytes, written, file);
    }
    assert.deepEqual(asPrinted(lines), printedLines(cli), `#messages of ${control}`);
  });
}

test('#save-db downloads the database under the name it was opened with, as it was', async () => {
  const { name, bytes } = await session.download('#save-db');
  assert.equal(name, 'Auto 2.db');
  assertSameBytes(bytes, fs.readFileSync(database), 'the saved database');
});

test('every request went to 127.0.0.1', () => {
  assert.deepEqual(session.outsideRequests(), []);
  assert.deepEqual(session.pageErrors, []);
});
