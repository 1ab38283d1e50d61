// The preview of an import (#preview, hidden otherwise): the command line's
// counts line (.counts) and the POIs it would add, change and delete;
// #apply applies it, #cancel forgets it.

const LISTED = 200;

export class PreviewPanel {
  // focus(lon, lat): an entry was clicked.
  constructor(focus) {
    this.element = document.getElementById('preview');
    this.counts = this.element.querySelector('.counts');
    this.title = this.element.querySelector('.preview-title');
    this.lists = this.element.querySelector('.preview-lists');
    this.focus = focus;
    this.lists.addEventListener('click', (event) => {
      const entry = event.target.closest('li[data-lon]');
      if (entry) this.focus(Number(entry.dataset.lon), Number(entry.dataset.lat));
    });
  }

  // entries: {added, changed, deleted}: [{label, lon, lat}] in degrees.
  show(file, add, countsLine, entries) {
    this.title.textContent = `${add ? 'Add' : 'Import'} ${file}: preview`;
    this.counts.textContent = countsLine;
    const sections = [];
    if (entries) {
      for (const [kind, heading] of [['added', 'Added'], ['changed', 'Changed'], ['deleted', 'Deleted']]) {
        const list = entries[kind];
        if (list.length === 0) continue;
        const section = document.createElement('div');
        section.className = `preview-list ${kind}`;
        const title = document.createElement('h3');
        title.textContent = `${heading} (${list.length})`;
        const items = document.createElement('ul');
        for (const entry of list.slice(0, LISTED)) {
          const item = document.createElement('li');
          item.textContent = entry.label;
          item.dataset.lon = String(entry.lon);
          item.dataset.lat = String(entry.lat);
          items.append(item);
        }
        if (list.length > LISTED) {
          const more = document.createElement('li');
          more.className = 'more';
          more.textContent = `... and ${list.length - LISTED} more`;
          items.append(more);
        }
        section.append(title, items);
        sections.push(section);
      }
    }
    this.lists.replaceChildren(...sections);
    this.element.hidden = false;
  }

  hide() {
    this.element.hidden = true;
    this.lists.replaceChildren();
  }
}
