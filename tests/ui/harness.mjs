// What the browser tests of wqxefs ui share: a phone emulator serving a
// scratch folder, `wqxefs ui` in front of it, Debian's chromium driven by
// playwright-core, and bounded waits.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const build = path.resolve(process.env.WQXEFS_BUILD || 'build/native');
export const artefacts = path.resolve(process.env.WQXEFS_UI_ARTEFACTS || path.join(build, 'ui-artefacts'));

// Waits until check() gives something true, at most `ms`.
export async function until(what, check, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Starts a program and collects what it prints; stop() ends it.
function start(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, out: '', err: '' };
  child.stdout.on('data', (d) => { run.out += d; });
  child.stderr.on('data', (d) => { run.err += d; });
  run.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await ended;
    clearTimeout(timer);
  };
  return run;
}

// A phone serving a new scratch folder, and the ui server for it.
export async function startPhoneAndUi(extraPhoneArgs = []) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'wqxefs-ui-test-'));
  const root = path.join(scratch, 'phone');
  fs.mkdirSync(root);
  const name = 'ui-' + process.pid + '-' + Math.floor(Math.random() * 1e6);
  const phone = start(path.join(build, 'phone/wqxefs-phone'), ['--root', root, '--name', name, ...extraPhoneArgs]);
  await until('the phone', () => phone.err.includes('serving') || phone.out.includes('serving'));
  const ui = start(path.join(build, 'cli/wqxefs'), ['ui', '-d', name, '--no-browser']);
  const address = await until('the address of the page', () => (ui.out.match(/^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+$/m) || [])[0]);
  const url = new URL(address);
  return {
    scratch, root, name, phone, ui, address,
    origin: url.origin, port: Number(url.port), token: url.searchParams.get('token'),
    async stop() {
      await ui.stop();
      await phone.stop();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// Debian's chromium (found on PATH or named by CHROMIUM), headless.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH');
}

export function launchOptions() {
  // The machine's closed network refuses the browser's own connections;
  // these flags keep it from trying. Without a sandbox only as root.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: chromiumPath(), headless: true, args, timeout: 30000 };
}

// Every file and folder below `dir`, as relative paths, sorted.
export function treeOf(dir) {
  const found = [];
  const walk = (at, rel) => {
    for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
      const r = rel ? rel + '/' + entry.name : entry.name;
      found.push(r + (entry.isDirectory() ? '/' : ''));
      if (entry.isDirectory()) walk(path.join(at, entry.name), r);
    }
  };
  walk(dir, '');
  return found.sort();
}
