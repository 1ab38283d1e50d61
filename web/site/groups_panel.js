// The groups in the side panel (#groups): colour swatch, name, counts and a
// checkbox that shows or hides the group's POIs on the map and in the list.
import { groupColour } from './poi_layer.js';

export class GroupsPanel {
  // toggle(index, visible)
  constructor(element, toggle) {
    this.element = element;
    this.toggle = toggle;
    element.addEventListener('change', (event) => {
      const box = event.target.closest('input[type=checkbox]');
      if (box) this.toggle(Number(box.dataset.index), box.checked);
    });
  }

  // hiddenGroups: a Set of the group indices not shown.
  show(data, hiddenGroups) {
    const items = data.groups.map((group) => {
      const item = document.createElement('li');
      item.className = 'group';
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = !hiddenGroups.has(group.index);
      box.dataset.index = String(group.index);
      box.title = 'Show or hide this group on the map';
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = groupColour(group.index);
      const name = document.createElement('span');
      name.className = group.name === null ? 'name no-name' : 'name';
      name.textContent = data.groupName(group.index);
      const counts = document.createElement('span');
      counts.className = 'counts';
      const other = [];
      if (group.hidden) other.push(`${group.hidden} hidden`);
      if (group.deleted) other.push(`${group.deleted} deleted`);
      counts.textContent = String(group.shown) + (other.length ? ` (+${other.join(', ')})` : '');
      counts.title = `${group.shown} shown` + (other.length ? `, ${other.join(', ')}` : '');
      label.append(box, swatch, name, counts);
      item.append(label);
      return item;
    });
    this.element.replaceChildren(...items);
  }
}
