// The page: its controls and its state. Every database operation is a
// request to the worker (worker.js); this thread keeps what the map, the
// list and the editor show, and draws.
//
// For tests and users' scripts, window.igoconvPage offers:
//   movePoi(rowId, lon, lat)  moves a POI (degrees), as a drag on the map does
//   selectPoi(rowId)          selects a POI, as a click on it does
//   state                     {name, pois, selected: [rowId], dirty, canUndo, canRedo, preview}
// each action returning a promise that settles when the page shows its result.
import { WorkerClient } from './worker_client.js';
import { PoiData, mercatorX, mercatorY, UNITS_PER_DEGREE } from './poi_data.js';
import { MapView } from './map_view.js';
import { PoiList } from './poi_list.js';
import { GroupsPanel } from './groups_panel.js';
import { Editor } from './editor.js';
import { PreviewPanel } from './preview_panel.js';
import { MessagesPanel } from './messages_panel.js';
import { download, canOpenInPlace, pickInPlace, writeInPlace, sizeText } from './files.js';

const SIZE_LIMIT = 1024 ** 3; // what the page opens; the command line opens any size
const $ = (id) => document.getElementById(id);

const client = new WorkerClient('worker.js');
const messages = new MessagesPanel($('messages'));

const state = {
  data: null, // PoiData
  name: null, // the database's file name
  handle: null, // its FileSystemFileHandle when opened in place
  hiddenGroups: new Set(),
  showHidden: false,
  mask: new Uint8Array(0), // 1 for each POI the map and the list show
  selected: new Uint8Array(0),
  query: '',
  found: new Int32Array(0),
  stateId: 0,
  savedStateId: 0,
  canUndo: false,
  canRedo: false,
  preview: null, // {file, add}
  addTool: false,
};

const map = new MapView($('map'), {
  pick: (index, additive) => pick(index, additive),
  clear: () => withEditKept([], select),
  box: (indices, additive) => withEditKept(indices, (kept) => select(additive ? [...selectedIndices(), ...kept] : kept)),
  move: (index, lon, lat) => movePoi(state.data.rowId[index], lon, lat),
  addAt: (lon, lat) => addAt(lon, lat),
  hover: (index, event) => showTip(index, event),
});
const list = new PoiList($('poi-list'), (index, event) => pick(index, event.ctrlKey || event.metaKey, true));
const groups = new GroupsPanel($('groups'), (index, visible) => {
  if (visible) state.hiddenGroups.delete(index);
  else state.hiddenGroups.add(index);
  showFilter();
});
const editor = new Editor(saveEdit, deleteSelection);
const preview = new PreviewPanel((lon, lat) => map.centerOn(lon, lat));

function dirty() {
  return state.data !== null && state.stateId !== state.savedStateId;
}

// The parts of the page that follow the state of the database and history.
function showControls() {
  const open = state.data !== null;
  for (const id of ['import-file', 'add-file', 'save-db', 'export-kml', 'export-kmz', 'export-gpx', 'export-tracks', 'search', 'tool-add', 'tool-add-group', 'select-found', 'show-hidden']) {
    $(id).disabled = !open;
  }
  for (const id of ['import-file', 'add-file']) $(id).closest('label').classList.toggle('disabled', !open);
  $('undo').disabled = !state.canUndo;
  $('redo').disabled = !state.canRedo;
  $('save-db').title = state.handle ? `Write ${state.name} back in place (Ctrl+S)` : `Download ${state.name || 'the database'} (Ctrl+S)`;
  $('unsaved').hidden = !dirty();
  $('save-db').classList.toggle('primary', dirty());
  document.title = state.name ? `${dirty() ? '• ' : ''}${state.name} – igoconv` : 'igoconv';
}

// Shows what the worker answered: its lines, the history, and the database
// when it sent it (`fit`: show all of it in the view).
function showAnswer(answer, fit = false) {
  messages.append(answer.lines);
  state.stateId = answer.stateId;
  state.canUndo = answer.canUndo;
  state.canRedo = answer.canRedo;
  if (answer.data) showData(answer.data, fit);
  showControls();
}

function showData(loaded, fit) {
  const before = state.data;
  const keep = before ? selectedIndices().map((i) => before.rowId[i]) : [];
  const data = new PoiData(loaded, before);
  state.data = data;
  state.selected = new Uint8Array(data.count);
  for (const rowId of keep) {
    const i = data.indexOf(rowId);
    if (i >= 0) state.selected[i] = 1;
  }
  $('status').textContent = data.statusLine;
  groups.show(data, state.hiddenGroups);
  const options = data.groups.map((group) => new Option(data.groupName(group.index), String(group.index)));
  const chosen = $('tool-add-group').value;
  $('tool-add-group').replaceChildren(...options);
  if (chosen && data.groups[Number(chosen)]) $('tool-add-group').value = chosen;
  computeMask();
  map.pois.selected = state.selected;
  map.setData(data, state.mask, !data.sameTracks(before));
  if (fit) map.fit(data, state.mask);
  showList();
  editor.show(data, selectedIndices());
}

function computeMask() {
  const data = state.data;
  const mask = new Uint8Array(data.count);
  let shown = 0;
  for (let i = 0; i < data.count; i++) {
    if ((state.showHidden || data.isShown(i)) && !state.hiddenGroups.has(data.group[i])) {
      mask[i] = 1;
      shown++;
    }
  }
  state.mask = mask;
  $('map').dataset.pois = String(shown);
}

function showFilter() {
  if (!state.data) return;
  computeMask();
  map.setData(state.data, state.mask, false);
  showList();
}

function showList() {
  const data = state.data;
  state.found = data.search(state.query, state.mask);
  list.show(data, state.found, state.selected);
  const shown = Number($('map').dataset.pois);
  $('poi-count').textContent = state.query ? `${state.found.length} of ${shown} POIs found` : `${shown} ${shown === 1 ? 'POI' : 'POIs'}`;
  $('select-found').hidden = !state.query || state.found.length === 0;
}

function selectedIndices() {
  const found = [];
  const selected = state.selected;
  for (let i = 0; i < selected.length; i++) if (selected[i]) found.push(i);
  return found;
}

function select(indices) {
  if (!state.data) return;
  state.selected = new Uint8Array(state.data.count);
  for (const i of indices) state.selected[i] = 1;
  map.pois.setSelection(state.selected);
  list.setSelection(state.selected);
  editor.show(state.data, selectedIndices());
}

// Runs `action` on the POIs `indices` once the edit that the form holds and
// that was not saved yet is saved (one step of the history, as Save makes
// it): choosing other POIs never drops what was typed.
async function withEditKept(indices, action) {
  const change = editor.pending();
  if (change) {
    const rowIds = indices.map((i) => state.data.rowId[i]);
    await saveEdit(change);
    indices = rowIds.map((rowId) => state.data.indexOf(rowId)).filter((i) => i >= 0);
  }
  return action(indices);
}

function pick(index, additive, fromList = false) {
  if (editor.pending()) {
    return withEditKept([index], ([kept]) => (kept === undefined ? undefined : pick(kept, additive, fromList)));
  }
  if (additive) {
    const indices = selectedIndices();
    select(state.selected[index] ? indices.filter((i) => i !== index) : [...indices, index]);
  } else {
    select([index]);
  }
  if (fromList) map.centerOn(state.data.lonDegrees(index), state.data.latDegrees(index));
  else list.reveal(index);
}

function showTip(index, event) {
  const tip = $('map-tip');
  if (index < 0 || !state.data) {
    tip.hidden = true;
    return;
  }
  const box = $('map').getBoundingClientRect();
  tip.textContent = state.data.name(index) || '(no name)';
  tip.style.left = `${event.clientX - box.left + 12}px`;
  tip.style.top = `${event.clientY - box.top + 12}px`;
  tip.hidden = false;
}

// Opening ---------------------------------------------------------------

// Whether the changes not saved yet may be dropped for `next`: the user says so.
function mayDropChanges(next) {
  return (!dirty() && !editor.pending()) || window.confirm(`The changes to ${state.name} are not saved. Open ${next} instead and drop them?`);
}

function openFile(file, handle = null) {
  if (!mayDropChanges(file.name)) return Promise.resolve();
  return client.task(async () => {
    if (file.size > SIZE_LIMIT) {
      messages.append([{
        kind: 'error',
        text: `igoconv: ${file.name}: ${sizeText(file.size)} (${file.size} bytes) is larger than the page opens ` +
          `(${sizeText(SIZE_LIMIT)}); the command line (igoconv) opens a database of any size`,
      }]);
      return;
    }
    const bytes = await file.arrayBuffer();
    const answer = await client.request('open', { name: file.name, bytes }, [bytes]);
    if (answer.ok) {
      state.name = answer.name;
      state.handle = handle;
      state.hiddenGroups.clear();
      clearTimeout(searchTimer);
      state.query = '';
      $('search').value = '';
      setAddTool(false);
      state.data = null;
      state.preview = null;
      preview.hide();
      map.pois.setPreview(null);
      state.savedStateId = answer.stateId;
    }
    showAnswer(answer, answer.ok);
  });
}

async function openInPlace() {
  const picked = await pickInPlace();
  if (picked) await openFile(picked.file, picked.handle);
}

// Import and add: the preview, then Apply or Cancel ----------------------

function previewFile(file, add) {
  return client.task(async () => {
    await forgetPreview();
    const bytes = await file.arrayBuffer();
    const answer = await client.request('preview', { name: file.name, bytes, add }, [bytes]);
    showAnswer(answer);
    if (!answer.ok) return;
    state.preview = { file: answer.file, add };
    const entries = previewEntries(answer.preview);
    preview.show(answer.file, add, answer.counts, entries);
    $('apply').disabled = false;
    if (entries) map.fitPlaces([...entries.added, ...entries.changed, ...entries.deleted.filter((d) => d.index >= 0)]);
  });
}

// The preview's POIs, for the map (Mercator) and for the panel's lists.
function previewEntries(json) {
  if (!json) {
    map.pois.setPreview(null);
    return null;
  }
  const data = state.data;
  const degrees = (units) => units / UNITS_PER_DEGREE;
  const label = (name, group) => `${name || '(no name)'} · ${group === null ? '(no name)' : group}`;
  const added = json.added.map((poi) => ({ label: label(poi.name, poi.group), lon: degrees(poi.lon), lat: degrees(poi.lat) }));
  const changed = json.changed.map((poi) => ({ label: label(poi.name, poi.group), lon: degrees(poi.lon), lat: degrees(poi.lat), index: data.indexOf(poi.rowId) }));
  const deleted = json.deleted.map((rowId) => {
    const i = data.indexOf(rowId);
    return i < 0 ? { label: `row ${rowId}`, lon: 0, lat: 0, index: -1 }
      : { label: label(data.name(i), data.groupName(data.group[i])), lon: data.lonDegrees(i), lat: data.latDegrees(i), index: i };
  });
  map.pois.setPreview({
    added: added.map((a) => ({ mx: mercatorX(a.lon), my: mercatorY(a.lat) })),
    changed: changed.map((c) => ({ index: c.index, mx: mercatorX(c.lon), my: mercatorY(c.lat) })),
    deleted: deleted.map((d) => d.index),
  });
  return { added, changed, deleted };
}

// Drops a preview still shown (before any other change of the database).
async function forgetPreview() {
  if (!state.preview) return;
  state.preview = null;
  preview.hide();
  map.pois.setPreview(null);
  await client.request('cancel');
}

function apply() {
  return client.task(async () => {
    if (!state.preview) return;
    $('apply').disabled = true;
    const answer = await client.request('apply');
    state.preview = null;
    preview.hide();
    map.pois.setPreview(null);
    showAnswer(answer);
  });
}

function cancel() {
  return client.task(forgetPreview);
}

// Changes ------------------------------------------------------------------

// One commit of `edits` (see worker.js, runEdits).
function commit(edits) {
  return client.task(async () => {
    if (!state.data || edits.length === 0) return null;
    await forgetPreview();
    const answer = await client.request('edit', { edits });
    showAnswer(answer);
    return answer;
  });
}

function position(lon, lat) {
  return `${lon.toFixed(8)},${lat.toFixed(8)}`;
}

async function movePoi(rowId, lon, lat) {
  try {
    await commit([{ op: 'poi', rowId, name: null, description: null, position: position(lon, lat), group: -1 }]);
  } finally {
    map.pois.setDrag(null);
  }
}

function saveEdit(change) {
  const indices = selectedIndices();
  const edits = [];
  let group = change.group;
  if (change.newGroupName !== null) {
    edits.push({ op: 'addGroup', name: change.newGroupName });
    group = { newGroup: 0 };
  }
  for (const i of indices) {
    const edit = { op: 'poi', rowId: state.data.rowId[i], name: change.name, description: change.description, position: null, group };
    if (edit.name !== null || edit.description !== null || edit.group !== -1) edits.push(edit);
  }
  if (edits.some((edit) => edit.op === 'poi')) return commit(edits);
  return Promise.resolve(null);
}

function deleteSelection() {
  const edits = selectedIndices().map((i) => ({ op: 'delete', rowId: state.data.rowId[i] }));
  return commit(edits);
}

async function addAt(lon, lat) {
  const data = state.data;
  if (!data) return;
  const before = data.maxRowId;
  const chosen = $('tool-add-group').value;
  const edits = [];
  let group = Number(chosen);
  if (chosen === '') {
    edits.push({ op: 'addGroup', name: 'New group' });
    group = { newGroup: 0 };
  } else {
    state.hiddenGroups.delete(group); // the new POI is shown where it was clicked
  }
  edits.push({ op: 'add', group, name: 'New POI', description: '', position: position(lon, lat) });
  setAddTool(false);
  const answer = await commit(edits);
  if (answer && answer.ok) {
    const added = [];
    for (let i = 0; i < state.data.count; i++) if (state.data.rowId[i] > before) added.push(i);
    select(added);
    if (added.length > 0) list.reveal(added[0]);
    $('poi-name').focus();
    $('poi-name').select();
  }
}

function setAddTool(on) {
  state.addTool = on;
  map.setAddTool(on);
  $('tool-add').classList.toggle('active', on);
  $('tool-add').setAttribute('aria-pressed', String(on));
}

function step(op) {
  return client.task(async () => {
    if (!(op === 'undo' ? state.canUndo : state.canRedo)) return;
    await forgetPreview();
    showAnswer(await client.request(op));
  });
}

// Saving and exports -------------------------------------------------------

function save() {
  return client.task(async () => {
    if (!state.data) return;
    const answer = await client.request('save');
    const savedId = answer.stateId;
    if (state.handle) {
      try {
        await writeInPlace(state.handle, answer.bytes);
        note(`Saved ${answer.name} in place.`);
      } catch (e) {
        note(`Could not write ${answer.name} in place (${e.message}); downloading it instead.`);
        download(answer.bytes, answer.name);
      }
    } else {
      download(answer.bytes, answer.name);
    }
    state.savedStateId = savedId;
    showControls();
  });
}

function exportAs(what) {
  return client.task(async () => {
    const answer = await client.request('export', { what });
    messages.append(answer.lines);
    if (answer.ok) download(answer.bytes, answer.file);
  });
}

function note(text) {
  $('note').textContent = text;
}

// Wiring ---------------------------------------------------------------------

function onFile(input, use) {
  input.addEventListener('change', () => {
    const file = input.files[0];
    if (!file) return;
    const done = use(file);
    Promise.resolve(done).finally(() => {
      input.value = '';
    });
  });
}

onFile($('open-db'), (file) => openFile(file));
onFile($('import-file'), (file) => previewFile(file, false));
onFile($('add-file'), (file) => previewFile(file, true));
$('open-db-handle').addEventListener('click', () => openInPlace());
if (!canOpenInPlace) {
  $('open-db-handle').disabled = true;
  $('open-db-handle').title = 'This browser cannot write a file in place (File System Access API); use Open and Save';
}
$('apply').addEventListener('click', apply);
$('cancel').addEventListener('click', cancel);
$('save-db').addEventListener('click', save);
for (const what of ['kml', 'kmz', 'gpx', 'tracks']) $(`export-${what}`).addEventListener('click', () => exportAs(what));
$('undo').addEventListener('click', () => step('undo'));
$('redo').addEventListener('click', () => step('redo'));
$('tool-add').addEventListener('click', () => setAddTool(!state.addTool));
$('show-hidden').addEventListener('change', (event) => {
  state.showHidden = event.target.checked;
  showFilter();
});
let searchTimer = 0;
$('search').addEventListener('input', (event) => {
  clearTimeout(searchTimer);
  const query = event.target.value;
  const delay = state.data && state.data.count > 100000 ? 200 : 0;
  const run = () => {
    state.query = query;
    if (state.data) showList();
  };
  if (delay) searchTimer = setTimeout(run, delay);
  else run();
});
$('select-found').addEventListener('click', () => select(Array.from(state.found)));

function typing(target) {
  return target.closest('input, textarea, select, [contenteditable]') !== null && target.type !== 'checkbox';
}

document.addEventListener('keydown', (event) => {
  const control = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (control && key === 's') {
    event.preventDefault();
    // What the editor's fields hold and was not saved yet goes into the database first.
    const change = event.target.closest('#editor') ? editor.pending() : null;
    Promise.resolve(change ? saveEdit(change) : null).then(save);
  } else if (control && key === 'z' && !event.shiftKey && !typing(event.target)) {
    event.preventDefault();
    step('undo');
  } else if (control && (key === 'y' || (key === 'z' && event.shiftKey)) && !typing(event.target)) {
    event.preventDefault();
    step('redo');
  } else if (event.key === 'Delete' && !typing(event.target) && state.data && selectedIndices().length > 0) {
    event.preventDefault();
    deleteSelection();
  } else if (event.key === 'Escape') {
    if (state.addTool) setAddTool(false);
    else if (!typing(event.target)) select([]);
  }
});

// A database (or a file to import: .kml, .kmz, .gpx) dropped on the page.
document.addEventListener('dragover', (event) => {
  if (!event.dataTransfer.types.includes('Files')) return;
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const file = event.dataTransfer.files[0];
  if (!file) return;
  if (/\.(kml|kmz|gpx)$/i.test(file.name) && state.data) previewFile(file, false);
  else openFile(file);
});

window.addEventListener('beforeunload', (event) => {
  if (!dirty() && !editor.pending()) return; // also a POI's fields edited, not saved yet
  event.preventDefault();
  event.returnValue = '';
});

window.igoconvPage = {
  movePoi,
  selectPoi(rowId) {
    const i = state.data ? state.data.indexOf(rowId) : -1;
    if (i >= 0) pick(i, false);
    return Promise.resolve(i >= 0);
  },
  get state() {
    return {
      name: state.name,
      pois: state.data ? state.data.count : 0,
      selected: selectedIndices().map((i) => state.data.rowId[i]),
      dirty: dirty(),
      canUndo: state.canUndo,
      canRedo: state.canRedo,
      preview: state.preview !== null,
      lastDrawMs: map.pois.lastDrawMs,
    };
  },
  map: map.map,
};

showControls();
editor.show(null, []);
client.ready.then(() => {
  $('status').textContent = 'Open igo.db (Open, or drop it on the page) to see its POIs and tracks.';
});
