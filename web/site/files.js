// Files in and out of the page: downloads of what the worker made, and a
// database opened in place through the File System Access API (where the
// browser has it), written back there on Save.

// A normal browser download of `bytes` as `name`.
export function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export const canOpenInPlace = typeof window.showOpenFilePicker === 'function';

// Asks for a file to open in place: {file, handle}, or null when the user
// chose none.
export async function pickInPlace() {
  try {
    const [handle] = await window.showOpenFilePicker({ multiple: false });
    return { handle, file: await handle.getFile() };
  } catch (e) {
    if (e.name === 'AbortError') return null;
    throw e;
  }
}

// Writes `bytes` back into the file of `handle` (asks for permission first
// when the browser wants it).
export async function writeInPlace(handle, bytes) {
  if (handle.requestPermission && (await handle.requestPermission({ mode: 'readwrite' })) !== 'granted') {
    throw new Error(`no permission to write ${handle.name}`);
  }
  const writable = await handle.createWritable();
  await writable.write(bytes);
  await writable.close();
}

export function sizeText(bytes) {
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(2)} GiB`;
  if (bytes >= 1024 ** 2) return `${(bytes / 1024 ** 2).toFixed(1)} MiB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${bytes} bytes`;
}
