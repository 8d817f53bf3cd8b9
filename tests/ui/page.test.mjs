// The page of wqxefs ui in Debian's chromium, against the emulator: list,
// open a folder, upload by the file chooser and by a dropped folder,
// download a file and a folder and compare, rename, new folder, delete,
// cancel a large upload, skip and replace an existing name (one at a time
// and for all), a folder of 3,000 entries. Screenshots of the main states go
// to the artefacts folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { artefacts, launchOptions, startPhoneAndUi, treeOf, until } from './harness.mjs';

let run, browser, page;
const local = (...parts) => path.join(run.scratch, 'local', ...parts);
const onPhone = (...parts) => path.join(run.root, ...parts);
const shot = (name) => page.screenshot({ path: path.join(artefacts, name + '.png') });
const row = (name) => page.getByRole('row', { name: new RegExp('^' + name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '\\b') });
const button = (name) => page.getByRole('button', { name, exact: true });
const dialog = () => page.getByRole('dialog');

function sameBytes(a, b, what) {
  assert.ok(fs.readFileSync(a).equals(fs.readFileSync(b)), what + ': ' + a + ' and ' + b + ' differ');
}
function randomFile(file, size) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, crypto.randomBytes(size));
}
// The transfers panel says "Transfers finished." once the queue is through;
// the test takes the words away, so that the next wait sees the next end.
async function transfersDone() {
  await page.getByRole('status').filter({ hasText: /Transfers (finished|cancelled)\./ }).waitFor({ timeout: 30000 });
  await page.getByRole('status').evaluate((status) => { status.textContent = ''; });
}
function sha256(bytes) { return crypto.createHash('sha256').update(bytes).digest('hex'); }
// Every file below `dir` on the phone: relative path -> digest of its bytes.
function digestsOnPhone(dir) {
  return Object.fromEntries(treeOf(dir).filter((n) => !n.endsWith('/')).map((n) => [n, sha256(fs.readFileSync(path.join(dir, n)))]));
}
async function chooseFiles(...files) {
  const chooser = page.waitForEvent('filechooser');
  await button('Upload').click();
  await (await chooser).setFiles(files);
}
// What the transfers panel shows once the queue is through.
async function transferPanel() {
  return {
    overall: await page.locator('#overall-text').textContent(),
    bar: await page.getByRole('progressbar', { name: 'All transfers' }).getAttribute('aria-valuenow'),
    states: await page.locator('#transfer-list .state').allTextContents(),
  };
}
async function openTop() {
  await page.getByRole('navigation', { name: 'Breadcrumbs' }).getByRole('button', { name: 'Phone' }).click();
  await row('hello.txt').waitFor();
}

before(async () => {
  fs.mkdirSync(artefacts, { recursive: true });
  run = await startPhoneAndUi();
  fs.writeFileSync(onPhone('hello.txt'), 'Hello from the phone.\n');
  randomFile(onPhone('photos', 'a.jpg'), 20000);
  randomFile(onPhone('photos', 'b.jpg'), 30000);
  fs.mkdirSync(onPhone('many'));
  for (let i = 0; i < 3000; ++i) fs.writeFileSync(onPhone('many', 'entry-' + String(i).padStart(4, '0') + '.txt'), String(i));
  browser = await chromium.launch(launchOptions());
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 760 } });
  context.setDefaultTimeout(15000);
  page = await context.newPage();
  await page.goto(run.address);
  await row('hello.txt').waitFor();
});

after(async () => {
  await browser?.close();
  await run?.stop();
});

test('lists the top folder, opens a folder and comes back by the breadcrumbs', async () => {
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address');
  await row('photos').waitFor();
  assert.match(await page.locator('#info').textContent(), /Battery100 %/);
  await shot('01-top-folder');
  await row('photos').getByRole('button', { name: 'photos' }).click();
  await row('a.jpg').waitFor();
  assert.equal(await page.locator('#files tbody tr').count(), 2);
  await shot('02-folder');
  await openTop();
});

test('uploads a file through the file chooser', async () => {
  randomFile(local('chosen.bin'), 300000);
  const chooser = page.waitForEvent('filechooser');
  await button('Upload').click();
  await (await chooser).setFiles(local('chosen.bin'));
  await transfersDone();
  await row('chosen.bin').waitFor();
  sameBytes(onPhone('chosen.bin'), local('chosen.bin'), 'the upload');
  assert.equal(await page.getByRole('progressbar', { name: 'All transfers' }).getAttribute('aria-valuenow'), '100');
  await shot('03-uploaded');
});

test('uploads a dropped folder with its tree', async () => {
  randomFile(local('album', '2026', 'one.jpg'), 40000);
  randomFile(local('album', '2026', 'two.jpg'), 50000);
  randomFile(local('album', 'cover.png'), 1000);
  // A drop as the system makes it: the folder's path in the drag data.
  const cdp = await page.context().newCDPSession(page);
  const box = await page.locator('#table-box').boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [local('album')], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
  await transfersDone();
  await row('album').waitFor();
  assert.deepEqual(treeOf(onPhone('album')), ['2026/', '2026/one.jpg', '2026/two.jpg', 'cover.png']);
  for (const file of ['2026/one.jpg', '2026/two.jpg', 'cover.png']) {
    sameBytes(onPhone('album', file), local('album', file), 'the dropped tree');
  }
});

test('downloads a file with the same bytes', async () => {
  await row('a.jpg').count(); // (the top folder is open)
  await row('chosen.bin').click();
  const download = page.waitForEvent('download');
  await button('Download').click();
  const saved = local('downloaded.bin');
  await (await download).saveAs(saved);
  sameBytes(saved, onPhone('chosen.bin'), 'the download');
});

test('downloads a folder file by file into a folder the user picks', async () => {
  randomFile(onPhone('photos', '2026', 'c.jpg'), 70000);
  fs.writeFileSync(onPhone('photos', 'zero.txt'), '');
  fs.mkdirSync(onPhone('photos', 'empty'));
  await button('Refresh').click();
  // The picker is the system's dialog; the page gets the browser's private
  // file system in its place, with the same handles a picked folder has.
  await page.evaluate(() => {
    window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('picked', { create: true });
  });
  await row('photos').click();
  await button('Download').click();
  await transfersDone();
  const saved = await page.evaluate(async () => {
    const found = {};
    const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
    const walk = async (dir, prefix) => {
      for await (const [name, handle] of dir.entries()) {
        if (handle.kind === 'directory') {
          found[prefix + name + '/'] = null;
          await walk(handle, prefix + name + '/');
        } else {
          found[prefix + name] = hex(await crypto.subtle.digest('SHA-256', await (await handle.getFile()).arrayBuffer()));
        }
      }
    };
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('picked'), '');
    return found;
  });
  const expected = Object.fromEntries(Object.entries(digestsOnPhone(onPhone('photos'))).map(([n, d]) => ['photos/' + n, d]));
  for (const folder of ['photos/', 'photos/2026/', 'photos/empty/']) expected[folder] = null;
  assert.deepEqual(saved, expected);
  const panel = await transferPanel();
  assert.match(panel.overall, /^4 of 4 files, 117\.2 KiB of 117\.2 KiB/);
  assert.equal(panel.bar, '100');
  assert.deepEqual(panel.states, ['done', 'done', 'done', 'done']);
  await shot('04-folder-downloaded');
});

test('renames an entry and makes a new folder', async () => {
  await row('hello.txt').click();
  await button('Rename').click();
  await dialog().getByLabel('Name').fill('greeting.txt');
  await dialog().getByRole('button', { name: 'OK' }).click();
  await row('greeting.txt').waitFor();
  assert.ok(fs.existsSync(onPhone('greeting.txt')) && !fs.existsSync(onPhone('hello.txt')));

  await button('New folder').click();
  await dialog().getByLabel('Name').fill('Holidays 2027');
  await shot('05-new-folder-dialog');
  await dialog().getByRole('button', { name: 'OK' }).click();
  await row('Holidays 2027').waitFor();
  assert.ok(fs.statSync(onPhone('Holidays 2027')).isDirectory());

  await row('greeting.txt').click();
  await button('Rename').click();
  await dialog().getByLabel('Name').fill('hello.txt');
  await dialog().getByRole('button', { name: 'OK' }).click();
  await row('hello.txt').waitFor();
});

test('deletes a file at once and a folder after confirmation', async () => {
  fs.writeFileSync(onPhone('scrap.txt'), 'scrap');
  await button('Refresh').click();
  await row('scrap.txt').click();
  await button('Delete').click();
  await until('scrap.txt to go', () => !fs.existsSync(onPhone('scrap.txt')));
  await row('scrap.txt').waitFor({ state: 'detached' });

  await row('album').click();
  await button('Delete').click();
  await dialog().getByText('with everything in it').waitFor();
  await shot('06-delete-confirmation');
  await dialog().getByRole('button', { name: 'Cancel' }).click();
  assert.ok(fs.existsSync(onPhone('album', 'cover.png')), 'Cancel keeps the folder');
  await button('Delete').click();
  await dialog().getByRole('button', { name: 'Delete' }).click();
  await row('album').waitFor({ state: 'detached' });
  assert.ok(!fs.existsSync(onPhone('album')));
});

test('skips, then replaces a name that exists', async () => {
  randomFile(local('again', 'chosen.bin'), 1234);
  const before = fs.readFileSync(onPhone('chosen.bin'));
  const upload = async () => {
    const chooser = page.waitForEvent('filechooser');
    await button('Upload').click();
    await (await chooser).setFiles(local('again', 'chosen.bin'));
    await dialog().getByText('chosen.bin exists already').waitFor();
  };
  await upload();
  await shot('07-name-exists');
  await dialog().getByRole('button', { name: 'Skip', exact: true }).click();
  await transfersDone();
  assert.ok(fs.readFileSync(onPhone('chosen.bin')).equals(before), 'Skip keeps the file on the phone');

  await upload();
  await dialog().getByRole('button', { name: 'Replace', exact: true }).click();
  await transfersDone();
  sameBytes(onPhone('chosen.bin'), local('again', 'chosen.bin'), 'Replace');
});

test('skips all, then replaces all, the names that exist in a multi-file upload', async () => {
  fs.mkdirSync(onPhone('batch'));
  for (const name of ['x.bin', 'y.bin']) randomFile(onPhone('batch', name), 5000);
  const kept = digestsOnPhone(onPhone('batch'));
  await button('Refresh').click();
  await row('batch').getByRole('button', { name: 'batch' }).click();
  await row('x.bin').waitFor();
  const files = ['x.bin', 'y.bin', 'z.bin'].map((name) => local('batch', name));
  for (const file of files) randomFile(file, 3000);

  await chooseFiles(...files);
  await dialog().getByText('x.bin exists already').waitFor();
  await dialog().getByRole('button', { name: 'Skip all', exact: true }).click();
  await transfersDone();
  assert.equal(await dialog().count(), 0, 'no second question after Skip all');
  assert.deepEqual(digestsOnPhone(onPhone('batch')), { ...kept, 'z.bin': sha256(fs.readFileSync(files[2])) });
  let panel = await transferPanel();
  assert.deepEqual(panel.states, ['skipped', 'skipped', 'done']);
  // Skipped files have no bytes to move: what was to move has moved.
  assert.match(panel.overall, /^3 of 3 files, 2\.9 KiB of 2\.9 KiB/);
  assert.equal(panel.bar, '100');

  for (const file of files) randomFile(file, 4000);
  await chooseFiles(...files);
  await dialog().getByText('x.bin exists already').waitFor();
  await dialog().getByRole('button', { name: 'Replace all', exact: true }).click();
  await transfersDone();
  assert.equal(await dialog().count(), 0, 'no second question after Replace all');
  for (const [i, name] of ['x.bin', 'y.bin', 'z.bin'].entries()) sameBytes(onPhone('batch', name), files[i], 'Replace all');
  panel = await transferPanel();
  assert.deepEqual(panel.states, ['done', 'done', 'done']);
  assert.match(panel.overall, /^3 of 3 files, 11\.7 KiB of 11\.7 KiB/);
  await openTop();
});

test('cancels a large upload and leaves nothing on either side', async () => {
  const big = local('big.bin');
  fs.writeFileSync(big, Buffer.alloc(256 << 20, 7));
  const chooser = page.waitForEvent('filechooser');
  await button('Upload').click();
  await (await chooser).setFiles(big);
  const bar = page.getByRole('progressbar', { name: 'big.bin' });
  await until('the upload to be under way', async () => Number(await bar.getAttribute('aria-valuenow')) >= 5, 20000);
  await shot('08-uploading');
  await button('Cancel').click();
  await transfersDone();
  await until('the phone to drop the file', () => !treeOf(run.root).some((n) => n.includes('big.bin') || n.includes('.wqxefs-partial-')));
  // The server's temporary folder keeps no part of the upload.
  const spool = path.join(os.tmpdir(), 'wqxefs-ui-' + run.token.slice(0, 16));
  await until('the spooled upload to go', () => fs.readdirSync(spool).length === 0);
  await row('big.bin').waitFor({ state: 'detached' });
});

test('lists a folder of 3,000 entries and scrolls to its end', async () => {
  await row('many').getByRole('button', { name: 'many' }).click();
  await row('entry-2999.txt').waitFor({ state: 'attached', timeout: 30000 });
  assert.equal(await page.locator('#files tbody tr').count(), 3000);
  await shot('09-folder-of-3000');
  await row('entry-2999.txt').scrollIntoViewIfNeeded();
  await row('entry-2999.txt').click();
  assert.equal(await row('entry-2999.txt').getAttribute('aria-selected'), 'true');
  // Sorting by name the other way brings the last entry to the top.
  await page.getByRole('columnheader', { name: 'Name' }).getByRole('button').click();
  assert.equal(await page.getByRole('columnheader', { name: 'Name' }).getAttribute('aria-sort'), 'descending');
  assert.match(await page.locator('#files tbody tr').first().textContent(), /^entry-2999\.txt/);
  await openTop();
});
