// The WebAssembly module against the command line: every conversion the
// page runs gives the files, messages and exit status that igoconv gives
// for the same database and files.
//
// node tests/web/web_test.js BUILD-WEB/igoconv.js BUILD/igoconv BUILD/igoconv-sample
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { zipEntry } = require('./zip_entry.js');

const [modulePath, igoconv, sampleMaker] = process.argv.slice(2).map((p) => path.resolve(p));
if (!sampleMaker) {
  console.error('usage: node web_test.js igoconv.js igoconv igoconv-sample');
  process.exit(2);
}

// The native program in `folder`: its exit status and output.
function native(folder, args) {
  const run = childProcess.spawnSync(igoconv, args, { cwd: folder });
  return { status: run.status, stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8') };
}

// What the module's messages would have printed on the command line.
function printed(messages) {
  let stdout = '';
  let stderr = '';
  for (const { kind, text } of messages) {
    if (kind === 'progress' || kind === 'notice') stdout += text;
    else stderr += (kind === 'warning' ? 'igoconv: warning: ' : 'igoconv: ') + text + '\n';
  }
  return { stdout, stderr };
}

// Every row of a POI table as the sqlite3 shell shows it, by ID.
function rows(database, table) {
  const out = childProcess.execFileSync('sqlite3', [database,
    `select ID, F1, F2, quote(HDR), quote(DATA) from ${table} order by ID`]).toString();
  return new Map(out.split('\n').filter((line) => line).map((line) => [Number(line.split('|')[0]), line]));
}

async function main() {
  const started = Date.now();
  const createIgoconv = require(modulePath);
  const igo = await createIgoconv({
    wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')),
    print: () => {},
    printErr: (line) => console.error(`module: ${line}`),
  });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'igoconv-web-'));
  igo.FS.mkdir('/run');
  igo.FS.chdir('/run');
  const put = (name) => igo.FS.writeFile(name, fs.readFileSync(path.join(folder, name)));
  const call = (name, types, args) => {
    const status = igo.ccall(name, 'number', types, args);
    const messages = JSON.parse(igo.ccall('igoconv_messages', 'string', [], []));
    return { status, ...printed(messages) };
  };
  let checks = 0;
  const sameRun = (what, web, args) => {
    const cli = native(folder, args);
    assert.deepEqual(web, cli, `${what}: the module and igoconv ${args.join(' ')} differ`);
    checks++;
  };
  const sameFile = (what, webBytes, nativeBytes) => {
    assert.ok(Buffer.from(webBytes).equals(nativeBytes), `${what}: the files differ`);
    checks++;
  };

  try {
    childProcess.execFileSync(sampleMaker, [path.join(folder, 'igo.db')], { stdio: 'ignore' });
    put('igo.db');

    // The exports: the same files and messages.
    const exports = [
      ['kml', 'pois.kml', 'igoconv_export_pois', 'd'],
      ['gpx', 'pois.gpx', 'igoconv_export_pois', 'd'],
      ['kmz', 'pois.kmz', 'igoconv_export_pois', 'd'],
      [null, 'tracks.gpx', 'igoconv_export_tracks', 't'],
    ];
    for (const [format, file, fn, mode] of exports) {
      const web = format
        ? call(fn, ['string', 'string', 'string'], ['igo.db', file, format])
        : call(fn, ['string', 'string'], ['igo.db', file]);
      sameRun(file, web, [mode, file, '--db', 'igo.db']);
      const webBytes = Buffer.from(igo.FS.readFile(file));
      const nativeBytes = fs.readFileSync(path.join(folder, file));
      if (format === 'kmz') sameFile(file, zipEntry(webBytes, 'doc.kml'), zipEntry(nativeBytes, 'doc.kml'));
      else sameFile(file, webBytes, nativeBytes);
    }

    // What the map is given: the POIs and groups mode d writes, every row,
    // the tracks and segments of mode t with their first and last times.
    assert.equal(call('igoconv_load', ['string'], ['igo.db']).status, 0);
    const kmlText = fs.readFileSync(path.join(folder, 'pois.kml'), 'utf8');
    const gpxText = fs.readFileSync(path.join(folder, 'tracks.gpx'), 'utf8');
    const placemarkCount = (kmlText.match(/<Placemark>/g) || []).length;
    const folders = (kmlText.match(/^  <Folder>/gm) || []).length;  // inside the document's folder
    const tracks = gpxText.split('<trk>').slice(1);
    const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
    const status = igo.ccall('igoconv_status_line', 'string', [], []);
    assert.ok(status.startsWith(`${plural(placemarkCount, 'POI')} in ${plural(folders, 'group')}, ` +
      `${plural(tracks.length, 'track')}`), status);
    checks++;
    const labelRows = rows(path.join(folder, 'igo.db'), 'WPOILABEL_V1');
    const count = igo.ccall('igoconv_poi_count', 'number', [], []);
    assert.equal(count, labelRows.size);
    const column = (c) => new Int32Array(igo.HEAP32.buffer, igo.ccall('igoconv_poi_column', 'number',
      ['number'], [c]), count).slice();
    assert.deepEqual([...column(0)], [...labelRows.keys()]);
    const states = column(4);
    assert.equal(states.filter((state) => (state & 7) === 0).length, placemarkCount);
    const groupsJson = JSON.parse(igo.ccall('igoconv_groups_json', 'string', [], []));
    assert.equal(groupsJson.reduce((sum, g) => sum + g.shown, 0), placemarkCount);
    const ends = new Uint32Array(igo.HEAPU8.buffer, igo.ccall('igoconv_poi_text_ends', 'number', [], []),
      2 * count).slice();
    const texts = Buffer.from(igo.HEAPU8.buffer, igo.ccall('igoconv_poi_texts', 'number', [], []),
      ends[2 * count - 1]);
    const firstShown = states.findIndex((state) => (state & 7) === 0);
    const firstName = texts.toString('utf8', firstShown === 0 ? 0 : ends[2 * firstShown - 1], ends[2 * firstShown]);
    assert.ok(kmlText.includes(`<name>${firstName.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</name>`), firstName);
    const trackJson = JSON.parse(igo.ccall('igoconv_tracks_json', 'string', [], []));
    assert.equal(trackJson.length, tracks.length);
    trackJson.forEach((track, i) => {
      const times = [...tracks[i].matchAll(/<time>([^<]*)<\/time>/g)].map((m) => m[1]);
      assert.equal(track.segments.length, tracks[i].split('<trkseg>').length - 1, `segments of track ${i}`);
      assert.equal(track.segments.reduce((sum, [, n]) => sum + n, 0),
        (tracks[i].match(/<trkpt /g) || []).length, `points of track ${i}`);
      assert.equal(track.start, times[0] ?? null);
      assert.equal(track.end, times[times.length - 1] ?? null);
    });
    checks++;

    // An edit of a name in the page gives the rows of the same edit imported.
    const firstRow = column(0)[firstShown];
    fs.copyFileSync(path.join(folder, 'igo.db'), path.join(folder, 'edit.db'));
    put('edit.db');
    const editedName = 'Edited in the page';
    const kmlEdit = kmlText.replace(`<name>${firstName}</name>`, `<name>${editedName}</name>`);
    fs.writeFileSync(path.join(folder, 'name.kml'), kmlEdit);
    native(folder, ['e', 'name.kml', '--db', 'edit.db']);
    igo.ccall('igoconv_edit_begin', null, [], []);
    igo.ccall('igoconv_edit_poi', null, ['number', 'string', 'string', 'string', 'number'],
      [firstRow, editedName, null, null, -1]);
    const committed = call('igoconv_edit_commit', ['string'], ['igo.db']);
    assert.deepEqual(committed, { status: 0, stdout: '', stderr: '' });
    fs.writeFileSync(path.join(folder, 'page.db'), igo.FS.readFile('igo.db'));
    assert.deepEqual(rows(path.join(folder, 'page.db'), 'WPOILABEL_V1'),
      rows(path.join(folder, 'edit.db'), 'WPOILABEL_V1'), 'the page edit and the import differ');
    checks++;
    put('igo.db');  // as it was

    // An edited KML: one name changed, one placemark gone.
    const kml = fs.readFileSync(path.join(folder, 'pois.kml'), 'utf8');
    const placemarks = [...kml.matchAll(/<Placemark>[\s\S]*?<\/Placemark>\s*/g)];
    assert.ok(placemarks.length >= 2, 'the sample holds at least two placemarks');
    const renamed = placemarks[0][0].replace(/<name>[^<]*<\/name>/, '<name>Renamed in the page</name>');
    const edited = kml.replace(placemarks[1][0], '').replace(placemarks[0][0], renamed);
    fs.writeFileSync(path.join(folder, 'edited.kml'), edited);
    put('edited.kml');
    fs.copyFileSync(path.join(folder, 'pois.gpx'), path.join(folder, 'added.gpx'));
    put('added.gpx');

    // Dry runs: the same counts; the database stays as it was.
    const before = Buffer.from(igo.FS.readFile('igo.db'));
    for (const [file, add] of [['edited.kml', 0], ['added.gpx', 1]]) {
      const web = call('igoconv_import', ['string', 'string', 'number', 'number'], ['igo.db', file, add, 1]);
      assert.match(web.stderr, /^igoconv: /m, `${file}: a dry run says its counts`);
      sameRun(`dry run of ${file}`, web, ['e', file, '--db', 'igo.db', '--dry-run', ...(add ? ['--add'] : [])]);
      sameFile(`igo.db after the dry run of ${file}`, igo.FS.readFile('igo.db'), before);
    }

    // The preview names exactly the rows the import then adds, changes and
    // deletes.
    const preview = call('igoconv_preview', ['string', 'string', 'number'], ['igo.db', 'edited.kml', 0]);
    sameRun('preview of edited.kml', preview, ['e', 'edited.kml', '--db', 'igo.db', '--dry-run']);
    const changes = JSON.parse(igo.ccall('igoconv_preview_json', 'string', [], []));
    fs.copyFileSync(path.join(folder, 'igo.db'), path.join(folder, 'imported.db'));
    native(folder, ['e', 'edited.kml', '--db', 'imported.db']);
    const beforeRows = rows(path.join(folder, 'igo.db'), 'WPOILABEL_V1');
    const afterRows = rows(path.join(folder, 'imported.db'), 'WPOILABEL_V1');
    assert.deepEqual(changes.deleted, [...beforeRows.keys()].filter((id) => !afterRows.has(id)));
    assert.deepEqual(changes.changed.map((poi) => poi.rowId),
      [...beforeRows.keys()].filter((id) => afterRows.has(id) && afterRows.get(id) !== beforeRows.get(id)));
    assert.equal(changes.changed[0].name, 'Renamed in the page');
    assert.equal(changes.added.length, [...afterRows.keys()].filter((id) => !beforeRows.has(id)).length);
    checks++;

    // The import itself, then an export of what it made.
    const web = call('igoconv_import', ['string', 'string', 'number', 'number'], ['igo.db', 'edited.kml', 0, 0]);
    sameRun('import of edited.kml', web, ['e', 'edited.kml', '--db', 'igo.db']);
    sameRun('export after the import', call('igoconv_export_pois', ['string', 'string', 'string'],
      ['igo.db', 'after.kml', 'kml']), ['d', 'after.kml', '--db', 'igo.db']);
    sameFile('after.kml', igo.FS.readFile('after.kml'), fs.readFileSync(path.join(folder, 'after.kml')));

    // Numbers in every form the coordinates take, added and exported again;
    // positions off the Earth, with the degrees in their messages.
    const kmlOf = (positions) => '<?xml version="1.0" encoding="UTF-8"?>\n' +
      '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Folder><name>Numbers</name>\n' +
      positions.map((position, i) => `<Placemark><name>n${i}</name><Point><coordinates>${position}` +
        '</coordinates></Point></Placemark>\n').join('') + '</Folder></Document></kml>\n';
    const documents = {
      'numbers.kml': kmlOf(['0x1.8p4,0x2p3', '1e1,.5e1', '12.3456785,48.0000005',
        '-0.0000005,1e-50', '  +7.,-0X.8P1', '179.99999999,-89.999999999']),
      'off.kml': kmlOf(['200.3,-95.7']),
      'swapped.kml': kmlOf(['45.5,95.123456789']),
      'off.gpx': '<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">' +
        '<wpt lat="95.5" lon="12.75"><name>w</name></wpt></gpx>\n',
    };
    for (const [file, text] of Object.entries(documents)) {
      fs.writeFileSync(path.join(folder, file), text);
      put(file);
    }
    for (const file of ['off.kml', 'swapped.kml', 'off.gpx']) {
      sameRun(`dry run of ${file}`, call('igoconv_import', ['string', 'string', 'number', 'number'],
        ['igo.db', file, 1, 1]), ['e', file, '--db', 'igo.db', '--dry-run', '--add']);
    }
    sameRun('adding numbers.kml', call('igoconv_import', ['string', 'string', 'number', 'number'],
      ['igo.db', 'numbers.kml', 1, 0]), ['e', 'numbers.kml', '--db', 'igo.db', '--add']);
    sameRun('export after adding', call('igoconv_export_pois', ['string', 'string', 'string'],
      ['igo.db', 'numbers.gpx', 'gpx']), ['d', 'numbers.gpx', '--db', 'igo.db']);
    sameFile('numbers.gpx', igo.FS.readFile('numbers.gpx'), fs.readFileSync(path.join(folder, 'numbers.gpx')));

    // Adding after a dry run of another file gives the command line's rows
    // (a new record's random value aside): no record's padding holds bytes
    // of the dry run's records.
    const long = `Long ${'name '.repeat(40)}`;
    fs.writeFileSync(path.join(folder, 'long.kml'), kmlOf(['13,47']).replace('<name>n0</name>', `<name>${long}</name>`));
    put('long.kml');
    fs.writeFileSync(path.join(folder, 'short.kml'), kmlOf(['14,48']).replace('<name>n0</name>', '<name>S</name>'));
    put('short.kml');
    fs.copyFileSync(path.join(folder, 'igo.db'), path.join(folder, 'added.db'));
    put('added.db');
    call('igoconv_import', ['string', 'string', 'number', 'number'], ['added.db', 'long.kml', 1, 1]);
    sameRun('adding short.kml', call('igoconv_import', ['string', 'string', 'number', 'number'],
      ['added.db', 'short.kml', 1, 0]), ['e', 'short.kml', '--db', 'added.db', '--add']);
    fs.writeFileSync(path.join(folder, 'page-added.db'), igo.FS.readFile('added.db'));
    // quote(DATA) is X'...': the random value is the 32 bits after the
    // record length and the head byte.
    const masked = (table) => new Map([...table].map(([id, line]) =>
      [id, line.replace(/X'(.{10}).{8}/, "X'$1xxxxxxxx")]));
    assert.deepEqual(masked(rows(path.join(folder, 'page-added.db'), 'WPOILABEL_V1')),
      masked(rows(path.join(folder, 'added.db'), 'WPOILABEL_V1')), 'the rows added differ');
    checks++;

    // What cannot be opened: the command line's messages.
    fs.writeFileSync(path.join(folder, 'text.db'), 'not a database\n');
    put('text.db');
    fs.writeFileSync(path.join(folder, 'empty.db'), '');
    put('empty.db');
    const opened = call('igoconv_open', ['string', 'number'], ['igo.db', 1]);
    assert.deepEqual(opened, { status: 0, stdout: '', stderr: '' }, 'igo.db opens for an import');
    checks++;
    for (const database of ['text.db', 'empty.db', 'missing.db']) {
      sameRun(`opening ${database}`, call('igoconv_open', ['string', 'number'], [database, 0]),
        ['d', 'x.kml', '--db', database]);
      sameRun(`export from ${database}`, call('igoconv_export_pois', ['string', 'string', 'string'],
        [database, 'x.kml', 'kml']), ['d', 'x.kml', '--db', database]);
      sameRun(`import into ${database}`, call('igoconv_import', ['string', 'string', 'number', 'number'],
        [database, 'edited.kml', 0, 0]), ['e', 'edited.kml', '--db', database]);
    }
    fs.writeFileSync(path.join(folder, 'broken.kml'), '<kml><Document><Placemark>');
    put('broken.kml');
    sameRun('dry run of a damaged KML', call('igoconv_import', ['string', 'string', 'number', 'number'],
      ['igo.db', 'broken.kml', 0, 1]), ['e', 'broken.kml', '--db', 'igo.db', '--dry-run']);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`web_test: ${checks} checks passed in ${Date.now() - started} ms`);
}

main().catch((error) => {
  // The module's file system throws its errors with their number.
  const errno = error.errno !== undefined ? ` (file system error ${error.errno})` : '';
  console.error(`web_test: ${error.stack || error}${errno}`);
  process.exit(1);
});
