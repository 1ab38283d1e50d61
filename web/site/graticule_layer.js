// The background of a map without tiles (?tiles=none): lines of longitude
// and latitude every 10, 1 or 0.1 degrees as the zoom goes, labelled.
import { CanvasLayer } from './canvas_layer.js';
import { mercatorX, mercatorY } from './poi_data.js';

function stepFor(zoom) {
  if (zoom < 6) return 10;
  if (zoom < 10) return 1;
  return 0.1;
}

function latitudeOf(y) {
  return (Math.atan(Math.sinh(Math.PI * (1 - 2 * y))) * 180) / Math.PI;
}

export const GraticuleLayer = CanvasLayer.extend({
  options: { pane: 'tilePane' },

  draw(context, view) {
    const step = stepFor(view.zoom);
    const decimals = step < 1 ? 1 : 0;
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
      line(Math.abs(lon % (step * 10)) < 1e-9);
      context.beginPath();
      context.moveTo(x, 0);
      context.lineTo(x, view.height);
      context.stroke();
      context.fillText(`${lon.toFixed(decimals)}°`, x + 3, view.height - 6);
    }
    for (let k = first(Math.max(south, -85)); k * step <= Math.min(north, 85) + 1e-9; k++) {
      const lat = k * step;
      const y = Math.round(mercatorY(lat) * view.scale - view.top) + 0.5;
      line(Math.abs(lat % (step * 10)) < 1e-9);
      context.beginPath();
      context.moveTo(0, y);
      context.lineTo(view.width, y);
      context.stroke();
      context.fillText(`${lat.toFixed(decimals)}°`, 4, y - 3);
    }
  },
});
