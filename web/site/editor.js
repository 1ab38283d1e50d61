// The POI editor: the selected POI's name (#poi-name), description
// (#poi-description) and group (#poi-group: the groups by index, then
// "New group...", which asks for the name in #poi-new-group); #poi-save
// saves, #poi-delete deletes. With several POIs selected it moves them to a
// group or deletes them all.

export class Editor {
  // save(change): change is {name, description, group, newGroupName}: null
  // (and group -1) where nothing changed. remove(): delete the selection.
  constructor(save, remove) {
    this.title = document.getElementById('editor-title');
    this.name = document.getElementById('poi-name');
    this.description = document.getElementById('poi-description');
    this.group = document.getElementById('poi-group');
    this.newGroup = document.getElementById('poi-new-group');
    this.position = document.getElementById('poi-position');
    this.saveButton = document.getElementById('poi-save');
    this.deleteButton = document.getElementById('poi-delete');
    this.original = null;
    this.group.addEventListener('change', () => {
      this.newGroup.hidden = this.group.value !== 'new';
      if (!this.newGroup.hidden) this.newGroup.focus();
    });
    this.saveButton.addEventListener('click', () => {
      const change = this.change();
      if (change) save(change);
    });
    this.deleteButton.addEventListener('click', () => remove());
    for (const field of [this.name, this.description, this.newGroup]) {
      field.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && (field !== this.description || event.ctrlKey)) {
          event.preventDefault();
          this.saveButton.click();
        }
      });
    }
  }

  // What the fields say differs from the POI (or the selection) as shown.
  change() {
    if (!this.original) return null;
    const picked = this.group.value;
    const change = { name: null, description: null, group: -1, newGroupName: null };
    if (picked === 'new') {
      const name = this.newGroup.value.trim();
      if (!name) {
        this.newGroup.focus();
        return null;
      }
      change.newGroupName = name;
    } else if (picked !== '' && Number(picked) !== this.original.group) {
      change.group = Number(picked);
    }
    if (this.original.single) {
      if (this.name.value !== this.original.name) change.name = this.name.value;
      if (this.description.value !== this.original.description) change.description = this.description.value;
    }
    return change;
  }

  // The change that the fields hold and that was not saved yet, or null.
  pending() {
    const change = this.change();
    const any = change && (change.name !== null || change.description !== null || change.group !== -1 || change.newGroupName !== null);
    return any ? change : null;
  }

  // The editor for the POIs `indices` of `data` (none: empty and disabled).
  show(data, indices) {
    const options = data ? data.groups.map((group) => new Option(data.groupName(group.index), String(group.index))) : [];
    options.push(new Option('New group...', 'new'));
    this.group.replaceChildren(...options);
    this.newGroup.value = '';
    this.newGroup.hidden = true;
    const single = indices.length === 1;
    const any = indices.length > 0;
    for (const control of [this.group, this.saveButton, this.deleteButton]) control.disabled = !any;
    this.name.disabled = !single;
    this.description.disabled = !single;
    if (!any) {
      this.original = null;
      this.title.textContent = 'No POI selected';
      this.name.value = '';
      this.description.value = '';
      this.position.textContent = 'Click a POI on the map or in the list.';
      this.group.value = '';
      return;
    }
    const first = indices[0];
    const sameGroup = indices.every((i) => data.group[i] === data.group[first]);
    if (single) {
      this.original = { single, name: data.name(first), description: data.description(first), group: data.group[first] };
      this.title.textContent = `POI ${data.rowId[first]}`;
      this.name.value = this.original.name;
      this.description.value = this.original.description;
      this.position.textContent = `${data.lonDegrees(first).toFixed(6)}, ${data.latDegrees(first).toFixed(6)}` +
        (data.isShown(first) ? '' : ' (hidden or deleted)');
      this.saveButton.textContent = 'Save';
      this.deleteButton.textContent = 'Delete';
    } else {
      this.original = { single, group: sameGroup ? data.group[first] : null };
      this.title.textContent = `${indices.length} POIs selected`;
      this.name.value = '';
      this.description.value = '';
      this.position.textContent = 'Choose a group to move them to, or delete them.';
      this.saveButton.textContent = 'Move';
      this.deleteButton.textContent = `Delete ${indices.length}`;
    }
    this.group.value = this.original.group === null ? '' : String(this.original.group);
  }
}
