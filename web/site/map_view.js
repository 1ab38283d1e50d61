// The map: Leaflet with the tile layer the address asks for (?tiles=none: a
// graticule on a plain background, no request; ?tiles=TEMPLATE: that URL;
// else OpenStreetMap's standard tiles), the tracks as polylines, the POI
// layer, and what the pointer does on it: a click selects (Ctrl or Shift
// adds to the selection), a click on a cluster zooms in, Shift+drag selects
// a rectangle, dragging a selected POI moves it, and with the add tool a
// click adds a POI.
import { PoiLayer } from './poi_layer.js';
import { GraticuleLayer } from './graticule_layer.js';
import { UNITS_PER_DEGREE } from './poi_data.js';

const L = window.L;
const OSM_TILES = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
const OSM_ATTRIBUTION = '© <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';

export class MapView {
  // handlers: {pick(index, additive), clear(), box(indices, additive),
  //            move(index, lon, lat), addAt(lon, lat), hover(index)}
  constructor(element, handlers) {
    this.element = element;
    this.handlers = handlers;
    this.addTool = false;
    this.map = L.map(element, { boxZoom: false, preferCanvas: true, worldCopyJump: false, zoomSnap: 0.5 });
    this.map.setView([48, 10], 4);
    const tiles = new URLSearchParams(location.search).get('tiles');
    if (tiles === 'none') {
      element.classList.add('plain');
      new GraticuleLayer().addTo(this.map);
    } else {
      L.tileLayer(tiles || OSM_TILES, { maxZoom: 19, attribution: tiles ? '' : OSM_ATTRIBUTION }).addTo(this.map);
    }
    this.map.createPane('poiPane').style.zIndex = 450;
    this.trackRenderer = L.canvas({ padding: 0.2 });
    this.tracks = L.layerGroup().addTo(this.map);
    this.pois = new PoiLayer().addTo(this.map);
    this.listen();
  }

  setData(data, mask, tracksChanged) {
    this.pois.setData(data, mask);
    if (tracksChanged) this.showTracks(data);
  }

  // One polyline per segment, with the track's start and end as tooltip.
  showTracks(data) {
    this.tracks.clearLayers();
    const points = data.trackPoints;
    for (const track of data.tracks) {
      const label = `Track ${track.rowId}: ${track.start || '?'} – ${track.end || '?'}`;
      for (const [first, n] of track.segments) {
        const line = [];
        for (let k = first; k < first + n; k++) {
          line.push([points[2 * k + 1] / UNITS_PER_DEGREE, points[2 * k] / UNITS_PER_DEGREE]);
        }
        L.polyline(line, { renderer: this.trackRenderer, color: '#6a3d9a', weight: 3, opacity: 0.75, interactive: true })
          .bindTooltip(label, { sticky: true })
          .addTo(this.tracks);
      }
    }
  }

  // Shows every POI of `indices` (or everything) in the view.
  fit(data, mask) {
    let west = Infinity;
    let east = -Infinity;
    let south = Infinity;
    let north = -Infinity;
    for (let i = 0; i < data.count; i++) {
      if (!mask[i]) continue;
      const lon = data.lon[i];
      const lat = data.lat[i];
      if (lon < west) west = lon;
      if (lon > east) east = lon;
      if (lat < south) south = lat;
      if (lat > north) north = lat;
    }
    const points = data.trackPoints;
    for (let k = 0; k < points.length; k += 2) {
      if (points[k] < west) west = points[k];
      if (points[k] > east) east = points[k];
      if (points[k + 1] < south) south = points[k + 1];
      if (points[k + 1] > north) north = points[k + 1];
    }
    if (west > east) return;
    const bounds = L.latLngBounds([south / UNITS_PER_DEGREE, west / UNITS_PER_DEGREE], [north / UNITS_PER_DEGREE, east / UNITS_PER_DEGREE]);
    this.map.fitBounds(bounds.pad(0.05), { maxZoom: 16, animate: false });
  }

  centerOn(lon, lat) {
    this.map.setView([lat, lon], Math.max(this.map.getZoom(), 14));
  }

  // Shows the places [{lon, lat}] (degrees), clear of the preview panel.
  fitPlaces(places) {
    if (places.length === 0) return;
    let south = 90;
    let north = -90;
    let west = 180;
    let east = -180;
    for (const { lon, lat } of places) {
      south = Math.min(south, lat);
      north = Math.max(north, lat);
      west = Math.min(west, lon);
      east = Math.max(east, lon);
    }
    this.map.fitBounds([[south, west], [north, east]], { paddingTopLeft: [40, 40], paddingBottomRight: [400, 40], maxZoom: 15, animate: false });
  }

  setAddTool(on) {
    this.addTool = on;
    this.element.classList.toggle('adding', on);
  }

  listen() {
    const map = this.map;
    const container = map.getContainer();
    let suppressClick = false;
    map.on('click', (event) => {
      if (suppressClick) {
        suppressClick = false;
        return;
      }
      const original = event.originalEvent;
      if (this.addTool) {
        const { lat, lng } = event.latlng.wrap();
        this.handlers.addAt(lng, lat);
        return;
      }
      const hit = this.pois.hitTest(event.containerPoint);
      const additive = original.ctrlKey || original.metaKey || original.shiftKey;
      if (hit && hit.poi !== undefined) this.handlers.pick(hit.poi, additive);
      else if (hit && hit.cluster) map.setView(map.containerPointToLatLng([hit.cluster.x, hit.cluster.y]), Math.min(map.getZoom() + 2, 18));
      else if (!additive) this.handlers.clear();
    });

    // Before Leaflet's own dragging sees the press: a drag of a selected
    // POI, or Shift+drag for a rectangle.
    container.addEventListener('mousedown', (event) => {
      // A drag or rectangle ended outside the map, or Leaflet gave no click
      // after it: its suppression must not swallow this press's click.
      suppressClick = false;
      if (event.button !== 0 || this.addTool) return;
      if (event.target.closest('.leaflet-control')) return;
      const point = map.mouseEventToContainerPoint(event);
      if (event.shiftKey) {
        event.stopPropagation();
        event.preventDefault();
        this.rectangle(point, event.ctrlKey || event.metaKey, () => (suppressClick = true));
        return;
      }
      const hit = this.pois.hitTest(point);
      if (hit && hit.poi !== undefined && this.pois.selected && this.pois.selected[hit.poi]) {
        event.stopPropagation();
        event.preventDefault();
        this.dragPoi(hit.poi, point, () => (suppressClick = true));
      }
    }, true);

    container.addEventListener('mousemove', (event) => {
      if (event.buttons !== 0) return;
      const hit = this.pois.hitTest(map.mouseEventToContainerPoint(event));
      container.classList.toggle('over-poi', Boolean(hit));
      this.handlers.hover(hit && hit.poi !== undefined ? hit.poi : -1, event);
    });
  }

  rectangle(start, additive, moved) {
    const map = this.map;
    const box = L.DomUtil.create('div', 'selection-box', map.getContainer());
    const place = (point) => {
      L.DomUtil.setPosition(box, L.point(Math.min(start.x, point.x), Math.min(start.y, point.y)));
      box.style.width = `${Math.abs(point.x - start.x)}px`;
      box.style.height = `${Math.abs(point.y - start.y)}px`;
    };
    place(start);
    const onMove = (event) => place(map.mouseEventToContainerPoint(event));
    const onUp = (event) => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
      L.DomUtil.remove(box);
      const end = map.mouseEventToContainerPoint(event);
      if (Math.abs(end.x - start.x) < 3 && Math.abs(end.y - start.y) < 3) return;
      moved();
      this.handlers.box(this.pois.indicesInRect(start, end), additive);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
  }

  dragPoi(index, start, moved) {
    const map = this.map;
    let dragging = false;
    const onMove = (event) => {
      const point = map.mouseEventToContainerPoint(event);
      if (!dragging && Math.abs(point.x - start.x) + Math.abs(point.y - start.y) < 4) return;
      dragging = true;
      this.pois.setDrag({ index, x: point.x, y: point.y });
    };
    const onUp = (event) => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
      if (!dragging) return; // a click: the click handler selects
      moved();
      const { lat, lng } = map.containerPointToLatLng(map.mouseEventToContainerPoint(event)).wrap();
      this.handlers.move(index, lng, lat);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
  }
}
