// The page's side of worker.js: requests as promises, and the busy flag:
// document.body.dataset.busy is "1" while a request is on its way or a task
// of the page (which reads a file, asks the worker and shows the answer) is
// not finished, "0" otherwise; "0" first once the module has started.

export class WorkerClient {
  constructor(url) {
    this.worker = new Worker(url);
    this.nextId = 1;
    this.waiting = new Map();
    this.worker.onmessage = (event) => {
      const resolve = this.waiting.get(event.data.id);
      this.waiting.delete(event.data.id);
      resolve(event.data);
      // After the code waiting for the answer has run its first part.
      setTimeout(() => this.showBusy(), 0);
    };
    this.worker.onerror = (event) => {
      console.error('worker:', event.message);
    };
    this.tasks = 0;
    this.ready = this.request('start');
  }

  // Runs the async function `work` as one task: busy from now until it ends.
  async task(work) {
    this.tasks++;
    this.showBusy();
    try {
      return await work();
    } finally {
      this.tasks--;
      this.showBusy();
    }
  }

  // Sends {id, op, ...fields}; resolves with the answer {id, ok, lines, ...}.
  request(op, fields = {}, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.showBusy();
      this.worker.postMessage({ id, op, ...fields }, transfer);
    });
  }

  get busy() {
    return this.waiting.size > 0 || this.tasks > 0;
  }

  showBusy() {
    document.body.dataset.busy = this.busy ? '1' : '0';
  }
}
