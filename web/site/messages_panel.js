// The message panel (#messages): one div per line the command line would
// have printed, appended in order; old lines stay.

export class MessagesPanel {
  constructor(element) {
    this.element = element;
  }

  // lines: [{kind, text}] as the worker sends them.
  append(lines) {
    if (lines.length === 0) return;
    const fragment = document.createDocumentFragment();
    for (const { kind, text } of lines) {
      const line = document.createElement('div');
      line.className = `line ${kind}`;
      line.textContent = text;
      fragment.append(line);
    }
    this.element.append(fragment);
    this.element.scrollTop = this.element.scrollHeight;
  }
}
