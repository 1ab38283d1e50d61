// A Leaflet layer that is one canvas the size of the map, drawn again after
// each move or zoom (a subclass's draw(context, view)); during a drag it
// moves with the map's pane, during a zoom animation it is scaled as
// Leaflet's own renderers are.
const L = window.L;

export const CanvasLayer = L.Layer.extend({
  options: { pane: 'overlayPane' },

  onAdd(map) {
    this._canvas = L.DomUtil.create('canvas', 'igo-canvas-layer leaflet-zoom-animated');
    this.getPane().appendChild(this._canvas);
    this._reset();
  },

  onRemove() {
    L.DomUtil.remove(this._canvas);
    this._canvas = null;
  },

  getEvents() {
    return { moveend: this._reset, resize: this._reset, zoomanim: this._animateZoom, viewreset: this._reset };
  },

  redraw() {
    if (this._map && this._canvas) this._draw();
    return this;
  },

  _reset() {
    const map = this._map;
    const size = map.getSize();
    const ratio = window.devicePixelRatio || 1;
    const canvas = this._canvas;
    L.DomUtil.setPosition(canvas, map.containerPointToLayerPoint([0, 0]));
    if (canvas.width !== Math.round(size.x * ratio) || canvas.height !== Math.round(size.y * ratio)) {
      canvas.width = Math.round(size.x * ratio);
      canvas.height = Math.round(size.y * ratio);
      canvas.style.width = `${size.x}px`;
      canvas.style.height = `${size.y}px`;
    }
    this._center = map.getCenter();
    this._zoom = map.getZoom();
    this._draw();
  },

  _draw() {
    const map = this._map;
    const context = this._canvas.getContext('2d');
    const ratio = window.devicePixelRatio || 1;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    const size = map.getSize();
    context.clearRect(0, 0, size.x, size.y);
    const zoom = map.getZoom();
    // Pixel coordinates of the view's top left corner at this zoom, and the
    // world's size in pixels: a point at Mercator fractions (x, y) is drawn
    // at (x * scale - left, y * scale - top).
    const topLeft = map.containerPointToLayerPoint([0, 0]).add(map.getPixelOrigin());
    this.draw(context, { width: size.x, height: size.y, zoom, scale: 256 * 2 ** zoom, left: topLeft.x, top: topLeft.y });
  },

  // From Leaflet's Renderer: the canvas scaled and moved to where the
  // zoom animation will put the map.
  _animateZoom(event) {
    const map = this._map;
    const scale = map.getZoomScale(event.zoom, this._zoom);
    const position = L.DomUtil.getPosition(this._canvas);
    const viewHalf = map.getSize().multiplyBy(0.5);
    const currentCenter = map.project(this._center, event.zoom);
    const destinationCenter = map.project(event.center, event.zoom);
    const offset = viewHalf.multiplyBy(-scale).add(position).add(viewHalf).subtract(destinationCenter.subtract(currentCenter));
    L.DomUtil.setTransform(this._canvas, offset, scale);
  },
});
