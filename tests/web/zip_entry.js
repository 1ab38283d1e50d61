// The bytes of an entry of a zip archive, for the checks of the web build
// (the node check of the module and the page's tests in the browser).
'use strict';

const zlib = require('node:zlib');

// The bytes of the entry `name` of a zip archive (stored or deflated).
function zipEntry(archive, name) {
  let end = archive.length - 22;
  while (archive.readUInt32LE(end) !== 0x06054b50) end--;
  let entry = archive.readUInt32LE(end + 16);
  for (let i = archive.readUInt16LE(end + 10); i > 0; i--) {
    const nameLength = archive.readUInt16LE(entry + 28);
    const entryName = archive.toString('latin1', entry + 46, entry + 46 + nameLength);
    if (entryName === name) {
      const local = archive.readUInt32LE(entry + 42);
      const method = archive.readUInt16LE(entry + 10);
      const size = archive.readUInt32LE(entry + 20);
      const start = local + 30 + archive.readUInt16LE(local + 26) + archive.readUInt16LE(local + 28);
      const data = archive.subarray(start, start + size);
      return method === 0 ? Buffer.from(data) : zlib.inflateRawSync(data);
    }
    entry += 46 + nameLength + archive.readUInt16LE(entry + 30) + archive.readUInt16LE(entry + 32);
  }
  throw new Error(`no ${name} in the archive`);
}

module.exports = { zipEntry };
