// The open database as the page holds it: the typed arrays the worker
// copied out of the module (one entry per POI row, no object per POI), the
// POIs' Web Mercator coordinates, their texts, and the search over them.

export const UNITS_PER_DEGREE = 8388608; // record units: degrees * 2^23
export const STATE_HIDDEN = 1;
export const STATE_DELETED = 2;
export const STATE_GROUP_MISSING = 4;
const NOT_SHOWN = STATE_HIDDEN | STATE_DELETED | STATE_GROUP_MISSING;
const MAX_LATITUDE = 85.0511287798;

// Web Mercator of a position in degrees, as fractions of the world (0..1,
// y downwards), the projection Leaflet's pixel coordinates scale.
export function mercatorX(lon) {
  return (lon + 180) / 360;
}

export function mercatorY(lat) {
  const clamped = Math.max(-MAX_LATITUDE, Math.min(MAX_LATITUDE, lat));
  const s = Math.sin((clamped * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}

const decoder = new TextDecoder();

export class PoiData {
  // `loaded`: the worker's answer (see worker.js, loadedData); `previous`:
  // the data it replaces, whose coordinates are taken over for the rows that
  // stayed where they were (an edit changes few).
  constructor(loaded, previous = null) {
    Object.assign(this, loaded);
    const n = this.count;
    this.mx = new Float64Array(n);
    this.my = new Float64Array(n);
    const same = previous && previous.count === n ? previous : null;
    let sorted = true;
    for (let i = 0; i < n; i++) {
      if (same && same.rowId[i] === this.rowId[i] && same.lon[i] === this.lon[i] && same.lat[i] === this.lat[i]) {
        this.mx[i] = same.mx[i];
        this.my[i] = same.my[i];
      } else {
        this.mx[i] = mercatorX(this.lon[i] / UNITS_PER_DEGREE);
        this.my[i] = mercatorY(this.lat[i] / UNITS_PER_DEGREE);
      }
      if (i > 0 && this.rowId[i] <= this.rowId[i - 1]) sorted = false;
    }
    this.rowIndex = sorted ? null : new Map(Array.from(this.rowId, (id, i) => [id, i]));
    this.maxRowId = n > 0 ? (sorted ? this.rowId[n - 1] : this.rowId.reduce((a, b) => Math.max(a, b))) : 0;
    this.searchText = null; // made at the first search
  }

  // Whether the tracks are those of `other`.
  sameTracks(other) {
    if (!other || other.trackPoints.length !== this.trackPoints.length) return false;
    if (JSON.stringify(other.tracks) !== JSON.stringify(this.tracks)) return false;
    for (let k = 0; k < this.trackPoints.length; k++) if (other.trackPoints[k] !== this.trackPoints[k]) return false;
    return true;
  }

  isShown(i) {
    return (this.state[i] & NOT_SHOWN) === 0;
  }

  // The index of the row `rowId`, or -1.
  indexOf(rowId) {
    if (this.rowIndex) return this.rowIndex.has(rowId) ? this.rowIndex.get(rowId) : -1;
    let low = 0;
    let high = this.count - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const id = this.rowId[middle];
      if (id === rowId) return middle;
      if (id < rowId) low = middle + 1;
      else high = middle - 1;
    }
    return -1;
  }

  name(i) {
    return decoder.decode(this.texts.subarray(i === 0 ? 0 : this.textEnds[2 * i - 1], this.textEnds[2 * i]));
  }

  description(i) {
    return decoder.decode(this.texts.subarray(this.textEnds[2 * i], this.textEnds[2 * i + 1]));
  }

  lonDegrees(i) {
    return this.lon[i] / UNITS_PER_DEGREE;
  }

  latDegrees(i) {
    return this.lat[i] / UNITS_PER_DEGREE;
  }

  groupName(index) {
    const group = this.groups[index];
    if (!group) return `(missing group ${index})`;
    return group.name === null ? '(no name)' : group.name;
  }

  // Every text in one string, and where each ends in it (UTF-16 units):
  // the texts are valid UTF-8 as the module writes them; should the decoded
  // string not have the counted length, each text is decoded on its own.
  prepareSearch() {
    const n = this.count;
    const ends = new Float64Array(2 * n);
    let all = decoder.decode(this.texts);
    let units = 0;
    let at = 0;
    const bytes = this.texts;
    for (let k = 0; k < 2 * n; k++) {
      const end = this.textEnds[k];
      for (; at < end; at++) {
        const b = bytes[at];
        if (b < 0x80 || b >= 0xc0) units += b >= 0xf0 ? 2 : 1;
      }
      ends[k] = units;
    }
    if (all.length !== units) {
      const parts = [];
      units = 0;
      for (let i = 0; i < n; i++) {
        for (const part of [this.name(i), this.description(i)]) {
          parts.push(part);
          units += part.length;
          ends[parts.length - 1] = units;
        }
      }
      all = parts.join('');
    }
    this.searchText = { all, ends };
  }

  // The indices, in row order, of the POIs with `mask[i]` set whose name or
  // description holds `query` (case-insensitive); all of them for "".
  search(query, mask) {
    const found = [];
    if (query === '') {
      let n = 0;
      for (let i = 0; i < this.count; i++) n += mask[i];
      const all = new Int32Array(n);
      for (let i = 0, k = 0; i < this.count; i++) if (mask[i]) all[k++] = i;
      return all;
    }
    if (!this.searchText) this.prepareSearch();
    const { all, ends } = this.searchText;
    const pattern = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'giu');
    let match;
    while ((match = pattern.exec(all)) !== null) {
      const start = match.index;
      // The text the match begins in: the first whose end lies after it.
      let low = 0;
      let high = ends.length - 1;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (ends[middle] > start) high = middle;
        else low = middle + 1;
      }
      if (start + match[0].length <= ends[low]) {
        const poi = low >> 1;
        if (mask[poi]) found.push(poi);
        pattern.lastIndex = ends[2 * poi + 1]; // on to the next POI
      } else {
        pattern.lastIndex = start + 1; // across two texts: not a match
      }
      if (pattern.lastIndex <= start) pattern.lastIndex = start + 1;
    }
    return Int32Array.from(found);
  }
}
