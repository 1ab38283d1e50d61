// The page's Web Worker: it owns the WebAssembly module (igoconv.js) and the
// open database, so that no database work ever runs on the page's thread.
//
// Requests are {id, op, ...}; every answer is {id, ok, lines, canUndo,
// canRedo, stateId, ...}: `lines` are the lines the command line would have
// printed for the same run ({kind, text}, text without its line end).
//
//   open {name, bytes}        opens a database (bytes: an ArrayBuffer); when
//                             the module refuses it, the open one stays
//   export {what}             "kml" | "kmz" | "gpx" | "tracks" -> {file, bytes}
//   save                      -> {name, bytes}: the database as it is now
//   preview {name, bytes, add} the dry run of an import -> {counts, preview}
//   apply                     imports the previewed file
//   cancel                    forgets it
//   edit {edits}              one commit of edits (see runEdits)
//   undo, redo                steps through the history of changes
// An answer that changed or opened the database carries `data`, the map's
// copy of it (see loadedData), with its typed arrays transferred.
//
// The database lives in MEMFS under its own name in a folder of its own, the
// working directory, so that every message names files as a command line run
// in that folder does. Before every change the database's bytes are kept for
// undo, within HISTORY_BUDGET bytes in all.
'use strict';

importScripts('igoconv.js');

const HISTORY_BUDGET = 1024 * 1024 * 1024;
const EXPORT_FILES = { kml: 'igo.kml', kmz: 'igo.kmz', gpx: 'igo.gpx', tracks: 'tracks.gpx' };

let igo = null;
let current = null; // {folder, name} of the open database
let folderSerial = 0;
let stateSerial = 0; // each state of the database gets an id; the page compares them
let stateId = 0;
let undoStack = []; // [{bytes, stateId}], oldest first
let redoStack = [];
let pending = null; // the previewed import: {name, bytes, add}

// The lines the command line prints for `messages`, in their order:
// standard output as written (split at its line ends), then each line of
// standard error.
function printedLines(messages) {
  const lines = [];
  let out = '';
  let outKind = 'progress';
  const flush = () => {
    let end;
    while ((end = out.indexOf('\n')) >= 0) {
      lines.push({ kind: outKind, text: out.slice(0, end) });
      out = out.slice(end + 1);
    }
  };
  for (const { kind, text } of messages) {
    if (kind === 'progress' || kind === 'notice') {
      out += text;
      outKind = kind;
      flush();
    } else {
      if (out) {
        lines.push({ kind: outKind, text: out });
        out = '';
      }
      lines.push({ kind, text: (kind === 'warning' ? 'igoconv: warning: ' : 'igoconv: ') + text });
    }
  }
  if (out) lines.push({ kind: outKind, text: out });
  return lines;
}

// Calls a function of the module that returns a status; its printed lines
// are appended to `lines`.
function run(lines, name, types, args) {
  const status = igo.ccall(name, 'number', types, args);
  const messages = JSON.parse(igo.ccall('igoconv_messages', 'string', [], []));
  lines.push(...printedLines(messages));
  return status;
}

function number(name, args = []) {
  return igo.ccall(name, 'number', args.map(() => 'number'), args);
}

function text(name) {
  return igo.ccall(name, 'string', [], []);
}

// The database as the map needs it, copied out of the wasm heap as typed
// arrays (no object per POI): {statusLine, groups, count, rowId, group,
// lon, lat, state, texts, textEnds, tracks, trackPoints}. Null when the
// module could not load it (its lines say why).
function loadedData(lines) {
  const name = current.name;
  if (run(lines, 'igoconv_load', ['string'], [name]) !== 0) return null;
  const count = number('igoconv_poi_count');
  const column = (c) => {
    const at = number('igoconv_poi_column', [c]) >> 2;
    return igo.HEAP32.slice(at, at + count);
  };
  const data = {
    statusLine: text('igoconv_status_line'),
    groups: JSON.parse(text('igoconv_groups_json')),
    count,
    rowId: column(0),
    group: column(1),
    lon: column(2),
    lat: column(3),
    state: column(4),
  };
  const endsAt = number('igoconv_poi_text_ends') >> 2;
  data.textEnds = igo.HEAPU32.slice(endsAt, endsAt + 2 * count);
  const textsAt = number('igoconv_poi_texts');
  data.texts = igo.HEAPU8.slice(textsAt, textsAt + (count > 0 ? data.textEnds[2 * count - 1] : 0));
  data.tracks = JSON.parse(text('igoconv_tracks_json'));
  const pointCount = number('igoconv_track_point_count');
  const pointsAt = number('igoconv_track_points') >> 2;
  data.trackPoints = igo.HEAP32.slice(pointsAt, pointsAt + 2 * pointCount);
  return data;
}

function transferOf(data) {
  if (!data) return [];
  return ['rowId', 'group', 'lon', 'lat', 'state', 'texts', 'textEnds', 'trackPoints'].map((k) => data[k].buffer);
}

function databasePath() {
  return `${current.folder}/${current.name}`;
}

function historyBytes() {
  let total = 0;
  for (const entry of undoStack) total += entry.bytes.length;
  for (const entry of redoStack) total += entry.bytes.length;
  return total;
}

// Keeps the history within its budget, dropping the oldest states first (the
// latest one stays, whatever its size).
function trimHistory() {
  let total = historyBytes();
  while (total > HISTORY_BUDGET && undoStack.length + redoStack.length > 1) {
    const dropped = undoStack.length > 0 ? undoStack.shift() : redoStack.shift();
    total -= dropped.bytes.length;
  }
}

function remove(path) {
  try {
    igo.FS.unlink(path);
  } catch (e) {
    // not there
  }
}

function removeFolder(folder) {
  for (const entry of igo.FS.readdir(folder)) {
    if (entry !== '.' && entry !== '..') remove(`${folder}/${entry}`);
  }
  igo.FS.rmdir(folder);
}

const ops = {
  open({ name, bytes }, lines) {
    const folder = `/db${++folderSerial}`;
    igo.FS.mkdir(folder);
    igo.FS.writeFile(`${folder}/${name}`, new Uint8Array(bytes));
    igo.FS.chdir(folder);
    const previous = current;
    current = { folder, name };
    let data = null;
    try {
      if (run(lines, 'igoconv_open', ['string', 'number'], [name, 0]) === 0) data = loadedData(lines);
    } catch (e) {
      current = previous;
      igo.FS.chdir(previous ? previous.folder : '/');
      removeFolder(folder);
      throw e;
    }
    if (!data) {
      current = previous;
      igo.FS.chdir(previous ? previous.folder : '/');
      removeFolder(folder);
      // The module keeps what it loaded last, on which the edits rest.
      if (previous) loadedData([]);
      return { ok: false };
    }
    if (previous) removeFolder(previous.folder);
    undoStack = [];
    redoStack = [];
    pending = null;
    stateId = ++stateSerial;
    return { ok: true, data, name };
  },

  export({ what }, lines) {
    const file = EXPORT_FILES[what];
    const status = what === 'tracks'
      ? run(lines, 'igoconv_export_tracks', ['string', 'string'], [current.name, file])
      : run(lines, 'igoconv_export_pois', ['string', 'string', 'string'], [current.name, file, what]);
    if (status !== 0) return { ok: false, file };
    const bytes = igo.FS.readFile(file);
    if (file !== current.name) remove(file);
    return { ok: true, file, bytes, transfer: [bytes.buffer] };
  },

  save() {
    const bytes = igo.FS.readFile(current.name);
    return { ok: true, name: current.name, bytes, transfer: [bytes.buffer] };
  },

  preview({ name, bytes, add }, lines) {
    pending = null;
    if (name === current.name) {
      lines.push({ kind: 'error', text: `igoconv: ${name}: the open database has this name; rename the file to import it` });
      return { ok: false };
    }
    const file = new Uint8Array(bytes);
    igo.FS.writeFile(name, file);
    const status = run(lines, 'igoconv_preview', ['string', 'string', 'number'], [current.name, name, add ? 1 : 0]);
    const preview = status === 0 ? JSON.parse(text('igoconv_preview_json')) : null;
    remove(name);
    const countsLine = lines.filter((line) => line.kind === 'counts').pop();
    if (status !== 0) return { ok: false, counts: countsLine ? countsLine.text : null };
    pending = { name, bytes: file, add };
    return { ok: true, counts: countsLine ? countsLine.text : '', preview, file: name, add };
  },

  apply(request, lines) {
    if (!pending) return { ok: false };
    const { name, bytes, add } = pending;
    pending = null;
    igo.FS.writeFile(name, bytes);
    const change = changeOf(lines, () =>
      run(lines, 'igoconv_import', ['string', 'string', 'number', 'number'], [current.name, name, add ? 1 : 0, 0]));
    remove(name);
    return change;
  },

  cancel() {
    pending = null;
    return { ok: true };
  },

  edit({ edits }, lines) {
    return changeOf(lines, () => runEdits(edits, lines));
  },

  undo(request, lines) {
    return step(undoStack, redoStack, lines);
  },

  redo(request, lines) {
    return step(redoStack, undoStack, lines);
  },
};

// One change of the database: `change` returns the status; on success the
// earlier bytes go into the history and the database is loaded again; on
// failure the earlier bytes are written back, so nothing changed.
function changeOf(lines, change) {
  const before = igo.FS.readFile(current.name);
  let status;
  try {
    status = change();
  } catch (e) {
    rescued = before; // what a restarted module opens again
    throw e;
  }
  if (status !== 0) {
    igo.FS.writeFile(current.name, before);
    return { ok: false };
  }
  undoStack.push({ bytes: before, stateId });
  redoStack = [];
  trimHistory();
  stateId = ++stateSerial;
  const data = loadedData(lines);
  return { ok: data !== null, data };
}

// Queues `edits` and commits them in one transaction. Each edit is one of
//   {op: "poi", rowId, name, description, position, group}   (null / -1: unchanged)
//   {op: "delete", rowId}
//   {op: "addGroup", name}
//   {op: "add", group, name, description, position}
// where a group may be {newGroup: k}: the k-th group added by this request.
function runEdits(edits, lines) {
  // Queueing says nothing: only the commit has messages.
  const queue = (name, types, args) => igo.ccall(name, 'number', types, args);
  queue('igoconv_edit_begin', [], []);
  const added = [];
  const groupOf = (group) => (group !== null && typeof group === 'object' ? added[group.newGroup] : group);
  for (const edit of edits) {
    if (edit.op === 'poi') {
      queue('igoconv_edit_poi', ['number', 'string', 'string', 'string', 'number'],
            [edit.rowId, edit.name, edit.description, edit.position, groupOf(edit.group)]);
    } else if (edit.op === 'delete') {
      queue('igoconv_edit_delete', ['number'], [edit.rowId]);
    } else if (edit.op === 'addGroup') {
      added.push(queue('igoconv_edit_add_group', ['string'], [edit.name]));
    } else if (edit.op === 'add') {
      queue('igoconv_edit_add', ['number', 'string', 'string', 'string'],
            [groupOf(edit.group), edit.name, edit.description, edit.position]);
    }
  }
  return run(lines, 'igoconv_edit_commit', ['string'], [current.name]);
}

function step(from, to, lines) {
  if (from.length === 0) return { ok: false };
  const entry = from.pop();
  to.push({ bytes: igo.FS.readFile(current.name), stateId });
  igo.FS.writeFile(current.name, entry.bytes);
  stateId = entry.stateId;
  trimHistory();
  const data = loadedData(lines);
  return { ok: data !== null, data };
}

function answer(id, result, lines) {
  const { transfer = [], ...fields } = result;
  const message = {
    id, lines, ...fields,
    canUndo: undoStack.length > 0,
    canRedo: redoStack.length > 0,
    stateId,
    pending: pending !== null,
  };
  self.postMessage(message, [...transfer, ...transferOf(result.data)]);
}

function startModule() {
  return createIgoconv({ print: () => {}, printErr: (line) => console.warn(`igoconv: ${line}`) }).then((module) => {
    igo = module;
  });
}

// A module that aborted (a fault of the WebAssembly code, not a failed
// conversion) cannot be called again: a new one opens the database as it
// was before the request that broke, from the old one's file system (plain
// JavaScript, still readable).
let rescued = null;
async function restartModule(lines) {
  const bytes = rescued || (current ? igo.FS.readFile(databasePath()) : null);
  rescued = null;
  await startModule();
  if (!current) return null;
  igo.FS.mkdir(current.folder);
  igo.FS.writeFile(databasePath(), bytes);
  igo.FS.chdir(current.folder);
  pending = null;
  return loadedData(lines);
}

let started = startModule();

self.onmessage = async (event) => {
  const { id, op, ...request } = event.data;
  const lines = [];
  try {
    await started;
    if (op === 'start') return answer(id, { ok: true }, lines);
    if (op !== 'open' && !current) return answer(id, { ok: false }, lines);
    answer(id, ops[op](request, lines), lines);
  } catch (e) {
    lines.push({ kind: 'error', text: `igoconv: ${e && e.message ? e.message : e}` });
    let data = null;
    if (e instanceof WebAssembly.RuntimeError) {
      const restarted = restartModule(lines);
      started = restarted;
      data = await restarted;
    }
    answer(id, { ok: false, data }, lines);
  }
};
