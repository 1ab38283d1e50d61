// The background of a map without tiles (?tiles=none): lines of longitude
// and latitude every 10, 1 or 0.1 degrees as the zoom goes (0.01 closest
// in), labelled where the labels have room.
import { CanvasLayer } from './canvas_layer.js';
import { mercatorX, mercatorY } from './poi_data.js';

function stepFor(zoom) {
  if (zoom < 6) return 10;
  if (zoom < 10) return 1;
  if (zoom < 14) return 0.1;
  return 0.01;
}

function latitudeOf(y) {
  return (Math.atan(Math.sinh(Math.PI * (1 - 2 * y))) * 180) / Math.PI;
}

export const GraticuleLayer = CanvasLayer.extend({
  options: { pane: 'tilePane' },

  draw(context, view) {
    const step = stepFor(view.zoom);
    const decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    const every = Math.max(1, Math.ceil(48 / ((step / 360) * view.scale))); // lines per label
    const west = (view.left / view.scale) * 360 - 180;
    const east = ((view.left + view.width) / view.scale) * 360 - 180;
    const north = latitudeOf(view.top / view.scale);
    const south = latitudeOf((view.top + view.height) / view.scale);
    context.lineWidth = 1;
    context.font = '11px system-ui, sans-serif';
    context.fillStyle = '#8a96a3';
    const line = (major) => {
      context.strokeStyle = major ? '#c3ccd6' : '#dde3ea';
    };
    const first = (from) => Math.ceil(from / step - 1e-9);
    for (let k = first(Math.max(west, -180)); k * step <= Math.min(east, 180) + 1e-9; k++) {
      const lon = k * step;
      const x = Math.round(mercatorX(lon) * view.scale - view.left) + 0.5;
      line(k % 10 === 0);
      context.beginPath();
      context.moveTo(x, 0);
      context.lineTo(x, view.height);
      context.stroke();
      if (k % every === 0) context.fillText(`${lon.toFixed(decimals)}°`, x + 3, view.height - 6);
    }
    for (let k = first(Math.max(south, -85)); k * step <= Math.min(north, 85) + 1e-9; k++) {
      const lat = k * step;
      const y = Math.round(mercatorY(lat) * view.scale - view.top) + 0.5;
      line(k % 10 === 0);
      context.beginPath();
      context.moveTo(0, y);
      context.lineTo(view.width, y);
      context.stroke();
      if (k % every === 0) context.fillText(`${lat.toFixed(decimals)}°`, view.width - 44, y - 3);
    }
  },
});
