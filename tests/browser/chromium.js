// Chromium as the tests and the benchmark run it: Debian's /usr/bin/chromium
// (or $CHROMIUM), headless, without the work of a browser that a user
// keeps (updates, sync, background requests), in a profile of its own.
export function launchOptions(userDataDir) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', `--user-data-dir=${userDataDir}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium's sandbox refuses root
  return {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    defaultViewport: { width: 1280, height: 800 },
  };
}
