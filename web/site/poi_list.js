// The POI list (#poi-list): a virtual list, only the rows in view (and a few
// more) exist in the DOM; each row carries data-id, the POI's row ID. With
// the focus on it, the arrow keys, Page Up/Down, Home and End choose the
// POI before or after the one selected.
import { groupColour } from './poi_layer.js';

const ROW_HEIGHT = 40;
const SPARE = 6;

export class PoiList {
  // pick(index, event): a row was clicked.
  constructor(element, pick) {
    this.element = element;
    this.pick = pick;
    this.data = null;
    this.items = new Int32Array(0); // POI indices, in list order
    this.selected = null;
    this.spacer = document.createElement('div');
    this.spacer.className = 'poi-list-spacer';
    element.append(this.spacer);
    element.addEventListener('scroll', () => this.render());
    element.addEventListener('click', (event) => {
      const row = event.target.closest('.poi-item');
      if (row) this.pick(Number(row.dataset.index), event);
    });
    element.tabIndex = 0;
    element.addEventListener('keydown', (event) => this.key(event));
    new ResizeObserver(() => this.render()).observe(element);
  }

  show(data, items, selected) {
    this.data = data;
    this.items = items;
    this.selected = selected;
    this.spacer.style.height = `${items.length * ROW_HEIGHT}px`;
    this.render(true);
  }

  setSelection(selected) {
    this.selected = selected;
    this.render(true);
  }

  // The place in the list of the first POI selected, or -1.
  selectedPlace() {
    if (!this.selected) return -1;
    for (let k = 0; k < this.items.length; k++) if (this.selected[this.items[k]]) return k;
    return -1;
  }

  key(event) {
    const page = Math.max(1, Math.floor(this.element.clientHeight / ROW_HEIGHT) - 1);
    const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, Home: -Infinity, End: Infinity };
    const step = steps[event.key];
    if (step === undefined || event.ctrlKey || event.metaKey || event.altKey || this.items.length === 0) return;
    event.preventDefault();
    const place = this.selectedPlace();
    const wanted = place < 0 ? (step > 0 ? 0 : this.items.length - 1) : place + step;
    const at = Math.min(this.items.length - 1, Math.max(0, wanted));
    if (at === place) return;
    this.reveal(this.items[at]);
    this.pick(this.items[at], event);
  }

  // Scrolls the row of POI `index` into view, when it is listed.
  reveal(index) {
    const at = this.items.indexOf(index);
    if (at < 0) return;
    const top = at * ROW_HEIGHT;
    if (top < this.element.scrollTop || top + ROW_HEIGHT > this.element.scrollTop + this.element.clientHeight) {
      this.element.scrollTop = top - this.element.clientHeight / 2 + ROW_HEIGHT / 2;
      this.render(); // now, not at the scroll event of the next frame
    }
  }

  render(force = false) {
    const first = Math.max(0, Math.floor(this.element.scrollTop / ROW_HEIGHT) - SPARE);
    const last = Math.min(this.items.length, Math.ceil((this.element.scrollTop + this.element.clientHeight) / ROW_HEIGHT) + SPARE);
    if (!force && first === this.first && last === this.last) return;
    this.first = first;
    this.last = last;
    const rows = [];
    const data = this.data;
    for (let k = first; k < last; k++) {
      const i = this.items[k];
      const row = document.createElement('div');
      row.className = 'poi-item';
      if (this.selected && this.selected[i]) row.classList.add('selected');
      if (!data.isShown(i)) row.classList.add('not-shown');
      row.dataset.id = String(data.rowId[i]);
      row.dataset.index = String(i);
      row.style.top = `${k * ROW_HEIGHT}px`;
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = groupColour(data.group[i]);
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = data.name(i) || '(no name)';
      const description = document.createElement('span');
      description.className = 'description';
      description.textContent = data.description(i);
      row.append(swatch, name, description);
      rows.push(row);
    }
    this.element.replaceChildren(this.spacer, ...rows);
  }
}
