// The POIs on the map: one canvas, no element or marker per POI. After each
// move or zoom the POIs of the view are counted into a grid of screen cells;
// below CLUSTER_BELOW_ZOOM a cell holding several is drawn as a cluster (a
// circle with the count), a cell holding one as a dot in its group's colour.
// Selected POIs are ringed; a preview's added POIs are green, changed ones
// orange (at their new place), deleted ones red and crossed.
import { CanvasLayer } from './canvas_layer.js';

const CELL = 64; // px: the cells are fixed in the world, so clusters keep their places while panning
const CLUSTER_BELOW_ZOOM = 15;
const DOT = 4.5; // radius, px
const HIT = 9; // px

export const PALETTE = [
  '#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf',
  '#8c564b', '#e377c2', '#bcbd22', '#7f7f7f', '#393b79', '#637939',
];

export function groupColour(index) {
  return index >= 0 ? PALETTE[index % PALETTE.length] : '#555';
}

function shortCount(n) {
  if (n < 1000) return String(n);
  if (n < 10000) return `${(n / 1000).toFixed(1)}k`;
  if (n < 1000000) return `${Math.round(n / 1000)}k`;
  return `${(n / 1000000).toFixed(1)}M`;
}

export const PoiLayer = CanvasLayer.extend({
  options: { pane: 'poiPane' },

  initialize() {
    this.data = null;
    this.mask = null; // Uint8Array: 1 for each POI the map shows
    this.selected = null; // Uint8Array: 1 for each selected POI
    this.preview = null; // {added: [{mx, my}], changed: [{index, mx, my}], deleted: [index]}
    this.drag = null; // {index, x, y}: a POI being dragged, at a container point
    this.dots = { count: 0, index: new Int32Array(0), x: new Float32Array(0), y: new Float32Array(0) };
    this.clusters = [];
  },

  setData(data, mask) {
    this.data = data;
    this.mask = mask;
    if (this.dots.index.length < data.count) {
      this.dots = { count: 0, index: new Int32Array(data.count), x: new Float32Array(data.count), y: new Float32Array(data.count) };
    }
    return this.redraw();
  },

  setSelection(selected) {
    this.selected = selected;
    return this.redraw();
  },

  setPreview(preview) {
    this.preview = preview;
    return this.redraw();
  },

  setDrag(drag) {
    this.drag = drag;
    return this.redraw();
  },

  draw(context, view) {
    this.view = view;
    this.dots.count = 0;
    this.clusters = [];
    const data = this.data;
    if (!data) return;
    const started = performance.now();
    const { mx, my, group, count } = data;
    const mask = this.mask;
    const { scale, left, top, width, height } = view;
    const clustering = view.zoom < CLUSTER_BELOW_ZOOM;
    const margin = DOT + 2;
    const columns = Math.ceil(width / CELL) + 2;
    const rows = Math.ceil(height / CELL) + 2;
    const firstColumn = Math.floor((left - margin) / CELL);
    const firstRow = Math.floor((top - margin) / CELL);
    const cells = columns * rows;
    const cellCount = new Int32Array(cells);
    const cellFirst = new Int32Array(cells);
    const cellX = new Float64Array(cells);
    const cellY = new Float64Array(cells);
    const dots = this.dots;
    const selectedInView = [];
    for (let i = 0; i < count; i++) {
      if (!mask[i]) continue;
      const x = mx[i] * scale - left;
      const y = my[i] * scale - top;
      if (x < -margin || y < -margin || x > width + margin || y > height + margin) continue;
      if (this.selected && this.selected[i]) selectedInView.push(i);
      if (clustering) {
        const cell = (Math.floor((y + top) / CELL) - firstRow) * columns + (Math.floor((x + left) / CELL) - firstColumn);
        if (cellCount[cell]++ === 0) cellFirst[cell] = i;
        cellX[cell] += x;
        cellY[cell] += y;
      } else {
        dots.index[dots.count] = i;
        dots.x[dots.count] = x;
        dots.y[dots.count] = y;
        dots.count++;
      }
    }
    if (clustering) {
      for (let cell = 0; cell < cells; cell++) {
        const n = cellCount[cell];
        if (n === 1) {
          const i = cellFirst[cell];
          dots.index[dots.count] = i;
          dots.x[dots.count] = cellX[cell];
          dots.y[dots.count] = cellY[cell];
          dots.count++;
        } else if (n > 1) {
          this.clusters.push({ x: cellX[cell] / n, y: cellY[cell] / n, count: n });
        }
      }
    }
    this.drawClusters(context);
    this.drawDots(context, group);
    this.drawSelected(context, selectedInView, view);
    this.drawPreview(context, view);
    this.drawDragged(context);
    this.lastDrawMs = performance.now() - started;
  },

  drawClusters(context) {
    context.font = '600 11px system-ui, sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    for (const { x, y, count } of this.clusters) {
      const r = Math.min(19, 9 + Math.log10(count) * 3);
      context.beginPath();
      context.arc(x, y, r + 3, 0, 2 * Math.PI);
      context.fillStyle = 'rgba(37, 99, 166, 0.2)';
      context.fill();
      context.beginPath();
      context.arc(x, y, r, 0, 2 * Math.PI);
      context.fillStyle = 'rgba(37, 99, 166, 0.88)';
      context.fill();
      context.fillStyle = '#fff';
      context.fillText(shortCount(count), x, y + 0.5);
    }
  },

  // Dots batched by colour: one path per colour.
  drawDots(context, group) {
    const dots = this.dots;
    const byColour = new Map();
    for (let k = 0; k < dots.count; k++) {
      const colour = groupColour(group[dots.index[k]]);
      let list = byColour.get(colour);
      if (!list) byColour.set(colour, (list = []));
      list.push(k);
    }
    context.lineWidth = 1.25;
    context.strokeStyle = '#fff';
    for (const [colour, list] of byColour) {
      context.beginPath();
      for (const k of list) {
        if (this.drag && dots.index[k] === this.drag.index) continue;
        context.moveTo(dots.x[k] + DOT, dots.y[k]);
        context.arc(dots.x[k], dots.y[k], DOT, 0, 2 * Math.PI);
      }
      context.fillStyle = colour;
      context.fill();
      context.stroke();
    }
  },

  drawSelected(context, selectedInView, view) {
    const { mx, my, group } = this.data;
    const many = selectedInView.length > 5000;
    context.lineWidth = 2.5;
    context.strokeStyle = '#111';
    context.beginPath();
    for (const i of selectedInView) {
      if (this.drag && i === this.drag.index) continue;
      const x = mx[i] * view.scale - view.left;
      const y = my[i] * view.scale - view.top;
      if (many) {
        context.rect(x - 3, y - 3, 6, 6);
      } else {
        context.moveTo(x + DOT + 3, y);
        context.arc(x, y, DOT + 3, 0, 2 * Math.PI);
      }
    }
    context.stroke();
    if (!many) {
      for (const i of selectedInView) {
        if (this.drag && i === this.drag.index) continue;
        context.beginPath();
        context.arc(mx[i] * view.scale - view.left, my[i] * view.scale - view.top, DOT, 0, 2 * Math.PI);
        context.fillStyle = groupColour(group[i]);
        context.fill();
      }
    }
  },

  drawPreview(context, view) {
    const preview = this.preview;
    if (!preview) return;
    const { mx, my } = this.data;
    const at = (x, y) => [x * view.scale - view.left, y * view.scale - view.top];
    const inView = ([x, y]) => x > -10 && y > -10 && x < view.width + 10 && y < view.height + 10;
    const mark = (points, fill, cross) => {
      const shown = points.filter(inView);
      const r = shown.length > 3000 ? 3 : 6;
      context.beginPath();
      for (const [x, y] of shown) {
        context.moveTo(x + r, y);
        context.arc(x, y, r, 0, 2 * Math.PI);
      }
      context.fillStyle = fill;
      context.fill();
      context.lineWidth = 1.5;
      context.strokeStyle = '#fff';
      context.stroke();
      if (cross) {
        context.beginPath();
        for (const [x, y] of shown) {
          context.moveTo(x - r * 0.6, y - r * 0.6);
          context.lineTo(x + r * 0.6, y + r * 0.6);
          context.moveTo(x + r * 0.6, y - r * 0.6);
          context.lineTo(x - r * 0.6, y + r * 0.6);
        }
        context.lineWidth = 2;
        context.stroke();
      }
    };
    // A changed POI that moves: a thin line from where it is now.
    context.beginPath();
    for (const change of preview.changed) {
      if (change.index < 0) continue;
      const from = at(mx[change.index], my[change.index]);
      const to = at(change.mx, change.my);
      if ((inView(from) || inView(to)) && (from[0] !== to[0] || from[1] !== to[1])) {
        context.moveTo(from[0], from[1]);
        context.lineTo(to[0], to[1]);
      }
    }
    context.lineWidth = 1.5;
    context.strokeStyle = '#e8710a';
    context.stroke();
    mark(preview.deleted.filter((i) => i >= 0).map((i) => at(mx[i], my[i])), '#d93025', true);
    mark(preview.changed.map((c) => at(c.mx, c.my)), '#e8710a', false);
    mark(preview.added.map((a) => at(a.mx, a.my)), '#188038', false);
  },

  drawDragged(context) {
    if (!this.drag) return;
    const { x, y, index } = this.drag;
    context.beginPath();
    context.arc(x, y, DOT + 2, 0, 2 * Math.PI);
    context.fillStyle = groupColour(this.data.group[index]);
    context.fill();
    context.lineWidth = 2.5;
    context.strokeStyle = '#111';
    context.stroke();
  },

  // What is drawn at a container point: {poi: index} (the nearest dot,
  // selected ones first), {cluster: {x, y, count}}, or null.
  hitTest(point) {
    if (!this.view) return null;
    let best = -1;
    let bestDistance = HIT * HIT;
    const dots = this.dots;
    for (let k = 0; k < dots.count; k++) {
      const dx = dots.x[k] - point.x;
      const dy = dots.y[k] - point.y;
      const d = dx * dx + dy * dy;
      if (d <= bestDistance) {
        bestDistance = d;
        best = dots.index[k];
      }
    }
    // A selected POI may lie inside a cluster: it is drawn apart.
    const selected = this.selectedNear(point);
    if (selected >= 0) return { poi: selected };
    if (best >= 0) return { poi: best };
    for (const cluster of this.clusters) {
      const dx = cluster.x - point.x;
      const dy = cluster.y - point.y;
      if (dx * dx + dy * dy <= 22 * 22) return { cluster };
    }
    return null;
  },

  selectedNear(point) {
    if (!this.selected || !this.data) return -1;
    const { mx, my } = this.data;
    const view = this.view;
    let best = -1;
    let bestDistance = HIT * HIT;
    for (let i = 0; i < this.data.count; i++) {
      if (!this.selected[i] || !this.mask[i]) continue;
      const dx = mx[i] * view.scale - view.left - point.x;
      const dy = my[i] * view.scale - view.top - point.y;
      const d = dx * dx + dy * dy;
      if (d <= bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  },

  // The POIs the map shows inside the rectangle of two container points.
  indicesInRect(a, b) {
    const view = this.view;
    const data = this.data;
    if (!view || !data) return [];
    const x0 = Math.min(a.x, b.x);
    const x1 = Math.max(a.x, b.x);
    const y0 = Math.min(a.y, b.y);
    const y1 = Math.max(a.y, b.y);
    const found = [];
    for (let i = 0; i < data.count; i++) {
      if (!this.mask[i]) continue;
      const x = data.mx[i] * view.scale - view.left;
      const y = data.my[i] * view.scale - view.top;
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) found.push(i);
    }
    return found;
  },
});
