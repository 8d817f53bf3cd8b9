'use strict';
// The page of wqxefs ui. Paths on the phone travel as bytes: every name the
// server lists comes with its bytes in hex, and every path sent back is
// percent-encoded from those bytes, so any name round-trips unchanged.

const $ = (id) => document.getElementById(id);

// ---- bytes, names, sizes ---------------------------------------------------

const encoder = new TextEncoder();
function hexOfText(text) {
  return Array.from(encoder.encode(text), (b) => b.toString(16).padStart(2, '0')).join('');
}
function labelOf(entry) {
  if (entry.name !== null) return entry.name;
  return entry.hex.replace(/../g, (pair) => {
    const byte = parseInt(pair, 16);
    return byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '\\x' + pair;
  });
}
const SLASH = '2f';
// A folder is the list of its parts (hex) below the top.
function pathHex(parts) { return SLASH + parts.join(SLASH); }
function pathParam(hex) { return hex.replace(/../g, (pair) => '%' + pair); }
function bytesText(n) {
  if (n < 1024) return n + ' B';
  const units = ['KiB', 'MiB', 'GiB'];
  let value = n / 1024, unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; ++unit; }
  return value.toFixed(1) + ' ' + units[unit];
}
function timeText(seconds) {
  if (!isFinite(seconds)) return '';
  if (seconds < 60) return Math.ceil(seconds) + ' s';
  return Math.floor(seconds / 60) + ' min ' + Math.ceil(seconds % 60) + ' s';
}

// ---- the server ------------------------------------------------------------

class ApiError extends Error {}
async function api(method, path, params = {}) {
  const query = Object.entries(params).map(([k, v]) => k + '=' + v).join('&');
  const response = await fetch('/api/' + path + (query ? '?' + query : ''), { method });
  const text = await response.text();
  let body = {};
  try { body = JSON.parse(text); } catch (e) { body = { error: text.trim() || response.statusText }; }
  if (!response.ok) throw new ApiError(body.error || response.statusText);
  return body;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- messages --------------------------------------------------------------

function showError(text) {
  const box = $('error');
  box.textContent = text;
  box.hidden = !text;
}
function notice(text) { $('notice').textContent = text; }
async function guarded(work) {
  try {
    showError('');
    await work();
  } catch (error) {
    showError(error.message || String(error));
  }
}

// ---- phones ----------------------------------------------------------------

let knownPhones = null;
let alertsSeen = 0;
async function refreshPhones() {
  const { phones, open, alert } = await api('GET', 'phones');
  if (alert.count > alertsSeen) {
    if (knownPhones !== null) showError('The library: ' + alert.text);
    alertsSeen = alert.count;
  }
  const names = phones.map((p) => p.name);
  const select = $('phone');
  if (knownPhones !== null) {
    const came = names.filter((n) => !knownPhones.includes(n));
    const went = knownPhones.filter((n) => !names.includes(n));
    if (came.length || went.length) {
      notice([came.length ? 'attached: ' + came.join(', ') : '', went.length ? 'detached: ' + went.join(', ') : '']
        .filter(Boolean).join('; '));
    }
  }
  const changed = knownPhones === null || names.join('\n') !== knownPhones.join('\n') || select.dataset.open !== (open || '');
  knownPhones = names;
  if (!changed) return false;
  select.replaceChildren(...phones.map((p) => new Option(p.name, p.path, false, p.path === open)));
  if (!open) select.prepend(new Option(phones.length ? 'choose a phone' : 'no phone attached', '', true, true));
  const wasOpen = select.dataset.open;
  select.dataset.open = open || '';
  return wasOpen !== select.dataset.open;
}
async function refreshInfo() {
  const box = $('info');
  box.replaceChildren();
  if (!$('phone').dataset.open) return;
  const info = await api('GET', 'info');
  const items = [['Battery', info.battery + ' %'], ['Free', bytesText(info.free)],
    ['Version', 'SV' + info.solutionVersion], ['Buffer', bytesText(info.bufferLength)]];
  for (const [term, value] of items) {
    const row = document.createElement('div');
    const dt = document.createElement('dt'); dt.textContent = term;
    const dd = document.createElement('dd'); dd.textContent = value;
    row.append(dt, dd);
    box.append(row);
  }
}
async function watchPhones() {
  for (;;) {
    await sleep(2000);
    if (busy) continue;
    try {
      if (await refreshPhones()) { await refreshInfo(); await openFolder([], []); }
    } catch (error) { /* the next round tries again */ }
  }
}

// ---- the folder ------------------------------------------------------------

let folder = [];       // hex parts
let folderLabels = []; // their labels
let entries = [];
let sortKey = 'name', sortUp = true;
const selected = new Set(); // hex names
let anchor = null;
let busy = false;

async function listFolder(hex) {
  let done = false;
  const listing = api('GET', 'list', { path: pathParam(hex) }).finally(() => { done = true; });
  // A folder of thousands of entries: show how far the listing came.
  (async () => {
    await sleep(150);
    const box = $('listing-progress');
    while (!done) {
      box.hidden = false;
      try {
        const p = await api('GET', 'progress');
        if (p.kind === 'list' && p.busy && p.total > 0) {
          setBar(box.querySelector('.bar'), p.done / p.total);
          $('listing-text').textContent = 'Listing… ' + p.done + ' of ' + p.total + ' entries';
        }
      } catch (e) { /* keep waiting for the listing */ }
      await sleep(150);
    }
    box.hidden = true;
  })();
  return listing;
}

async function openFolder(parts, labels) {
  const listing = await listFolder(pathHex(parts));
  folder = parts; folderLabels = labels;
  entries = listing.entries;
  selected.clear(); anchor = null;
  renderCrumbs();
  renderRows();
}
const reload = () => openFolder(folder, folderLabels);

function renderCrumbs() {
  const nav = $('crumbs');
  nav.replaceChildren();
  const add = (label, depth) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    if (depth === folder.length) button.setAttribute('aria-current', 'page');
    button.addEventListener('click', () => guarded(() => openFolder(folder.slice(0, depth), folderLabels.slice(0, depth))));
    nav.append(button);
  };
  add('Phone', 0);
  folderLabels.forEach((label, i) => {
    const sep = document.createElement('span'); sep.textContent = '/'; sep.setAttribute('aria-hidden', 'true');
    nav.append(sep);
    add(label, i + 1);
  });
}

function sorted() {
  const list = entries.slice();
  const direction = sortUp ? 1 : -1;
  const byName = (a, b) => labelOf(a).localeCompare(labelOf(b), undefined, { numeric: true });
  list.sort((a, b) => {
    if (a.folder !== b.folder) return a.folder ? -1 : 1;
    if (sortKey === 'size' && a.size !== b.size) return (a.size - b.size) * direction;
    if (sortKey === 'type') {
      const ta = typeOf(a), tb = typeOf(b);
      if (ta !== tb) return ta.localeCompare(tb) * direction;
    }
    return byName(a, b) * (sortKey === 'name' ? direction : 1);
  });
  return list;
}
function typeOf(entry) {
  if (entry.folder) return 'Folder';
  const label = labelOf(entry), dot = label.lastIndexOf('.');
  return dot > 0 ? label.slice(dot + 1).toUpperCase() + ' file' : 'File';
}

function renderRows() {
  const body = document.querySelector('#files tbody');
  const rows = document.createDocumentFragment();
  for (const entry of sorted()) rows.append(rowOf(entry));
  body.replaceChildren(rows);
  $('empty').hidden = entries.length > 0;
  for (const th of document.querySelectorAll('#files th[data-key]')) {
    th.setAttribute('aria-sort', th.dataset.key === sortKey ? (sortUp ? 'ascending' : 'descending') : 'none');
  }
  updateToolbar();
}
function rowOf(entry) {
  const row = document.createElement('tr');
  row.dataset.hex = entry.hex;
  row.setAttribute('aria-selected', selected.has(entry.hex) ? 'true' : 'false');
  const name = document.createElement('td');
  name.className = 'name';
  const label = labelOf(entry);
  if (entry.folder) {
    const open = document.createElement('button');
    open.type = 'button';
    open.textContent = label;
    open.addEventListener('click', (event) => { event.stopPropagation(); guarded(() => enter(entry)); });
    name.append(open);
  } else {
    name.textContent = label;
  }
  const size = document.createElement('td');
  size.className = 'size';
  size.textContent = entry.folder ? '' : bytesText(entry.size);
  const type = document.createElement('td');
  type.textContent = typeOf(entry);
  const pick = document.createElement('td');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = selected.has(entry.hex);
  box.setAttribute('aria-label', 'Select ' + label);
  box.addEventListener('click', (event) => { event.stopPropagation(); toggle(entry.hex, box.checked); });
  pick.append(box);
  row.append(name, size, type, pick);
  row.addEventListener('click', (event) => select(entry, event));
  row.addEventListener('dblclick', () => { if (entry.folder) guarded(() => enter(entry)); });
  return row;
}
function enter(entry) { return openFolder([...folder, entry.hex], [...folderLabels, labelOf(entry)]); }

function toggle(hex, on) {
  if (on) selected.add(hex); else selected.delete(hex);
  anchor = hex;
  syncSelection();
}
function select(entry, event) {
  if (event.shiftKey && anchor !== null) {
    const order = sorted().map((e) => e.hex);
    const [a, b] = [order.indexOf(anchor), order.indexOf(entry.hex)].sort((x, y) => x - y);
    if (!event.ctrlKey && !event.metaKey) selected.clear();
    order.slice(a, b + 1).forEach((hex) => selected.add(hex));
  } else if (event.ctrlKey || event.metaKey) {
    if (selected.has(entry.hex)) selected.delete(entry.hex); else selected.add(entry.hex);
    anchor = entry.hex;
  } else {
    selected.clear();
    selected.add(entry.hex);
    anchor = entry.hex;
  }
  syncSelection();
}
function syncSelection() {
  for (const row of document.querySelectorAll('#files tbody tr')) {
    const on = selected.has(row.dataset.hex);
    row.setAttribute('aria-selected', on ? 'true' : 'false');
    row.querySelector('input[type=checkbox]').checked = on;
  }
  updateToolbar();
}
function selectedEntries() { return entries.filter((e) => selected.has(e.hex)); }
function updateToolbar() {
  const count = selected.size;
  const phone = Boolean($('phone').dataset.open);
  for (const id of ['upload', 'upload-folder', 'new-folder', 'refresh']) $(id).disabled = !phone;
  $('rename').disabled = count !== 1;
  $('delete').disabled = count === 0;
  $('download').disabled = count === 0;
}

// ---- dialogs ---------------------------------------------------------------

function ask(dialog) {
  return new Promise((resolve) => {
    dialog.returnValue = '';
    dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true });
    dialog.showModal();
  });
}
async function askName(title, initial) {
  $('name-title').textContent = title;
  $('name-input').value = initial;
  const dialog = $('name-dialog');
  const answer = ask(dialog);
  $('name-input').select();
  return (await answer) === 'ok' ? $('name-input').value : null;
}
function checkName(name) {
  if (!name || name === '.' || name === '..' || /[/\\]/.test(name)) throw new Error('a name may not be empty, "." or "..", nor hold "/" or "\\"');
}

async function newFolder() {
  const name = await askName('New folder', '');
  if (name === null) return;
  checkName(name);
  await api('POST', 'mkdir', { path: pathParam(pathHex([...folder, hexOfText(name)])) });
  await reload();
}
async function renameSelected() {
  const [entry] = selectedEntries();
  if (!entry) return;
  const name = await askName('Rename ' + labelOf(entry), labelOf(entry));
  if (name === null || name === labelOf(entry)) return;
  checkName(name);
  await api('POST', 'rename', { from: pathParam(pathHex([...folder, entry.hex])), to: pathParam(pathHex([...folder, hexOfText(name)])) });
  await reload();
}
async function deleteSelected() {
  const chosen = selectedEntries();
  if (!chosen.length) return;
  const folders = chosen.filter((e) => e.folder);
  if (folders.length) {
    $('confirm-text').textContent = chosen.length === 1
      ? 'Delete the folder ' + labelOf(folders[0]) + ' with everything in it?'
      : 'Delete ' + chosen.length + ' entries, among them ' + folders.length + ' folder(s) with everything in them?';
    if ((await ask($('confirm-dialog'))) !== 'ok') return;
  }
  busy = true;
  try {
    for (const entry of chosen) {
      await api('POST', 'delete', { path: pathParam(pathHex([...folder, entry.hex])), folder: entry.folder ? '1' : '0' });
    }
  } finally {
    busy = false;
    await reload();
  }
}

// ---- transfers -------------------------------------------------------------

const queue = { items: [], running: false, cancelled: false, current: null, policy: 'ask' };
let transferId = 0;
function newId() { return Date.now().toString(36) + '-' + (++transferId) + '-' + Math.random().toString(36).slice(2); }

function setBar(bar, fraction) {
  const percent = Math.max(0, Math.min(100, Math.round(fraction * 100)));
  bar.setAttribute('aria-valuenow', String(percent));
  bar.querySelector('span').style.width = percent + '%';
}

// Each item: {label, size, state, done, run(item)} ; run moves item.done.
function addTransfers(items) {
  const list = $('transfer-list');
  if (!queue.running) {
    queue.items = []; list.replaceChildren(); queue.cancelled = false; queue.policy = 'ask';
    notice('Transfers under way…');
  }
  for (const item of items) {
    item.done = 0;
    item.li = document.createElement('li');
    const name = document.createElement('span'); name.textContent = item.label;
    item.stateBox = document.createElement('span'); item.stateBox.className = 'state'; item.stateBox.textContent = 'waiting';
    item.bar = document.createElement('div'); item.bar.className = 'bar';
    item.bar.setAttribute('role', 'progressbar'); item.bar.setAttribute('aria-label', item.label);
    item.bar.setAttribute('aria-valuemin', '0'); item.bar.setAttribute('aria-valuemax', '100');
    item.bar.append(document.createElement('span'));
    item.li.append(name, item.stateBox, item.bar);
    list.append(item.li);
    queue.items.push(item);
  }
  $('transfers').hidden = false;
  $('cancel').disabled = false;
  if (!queue.running) runQueue();
  drawOverall();
}
function itemState(item, text, failed = false) {
  item.state = text;
  item.stateBox.textContent = text;
  item.li.classList.toggle('failed', failed);
}
let started = 0;
function drawOverall() {
  const items = queue.items;
  // A skipped file has no bytes to move.
  const moving = items.filter((i) => i.state !== 'skipped');
  const total = moving.reduce((sum, i) => sum + i.size, 0);
  const done = moving.reduce((sum, i) => sum + Math.min(i.done, i.size), 0);
  const files = items.filter((i) => i.state === 'done' || i.state === 'skipped').length;
  setBar($('overall-bar'), total ? done / total : (files / Math.max(1, items.length)));
  const elapsed = (performance.now() - started) / 1000;
  const rate = elapsed > 0.5 ? done / elapsed : 0;
  let text = files + ' of ' + items.length + ' files, ' + bytesText(done) + ' of ' + bytesText(total);
  if (rate > 0) text += ', ' + bytesText(rate) + '/s';
  if (rate > 0 && queue.running && done < total) text += ', ' + timeText((total - done) / rate) + ' left';
  $('overall-text').textContent = text;
  for (const item of items) setBar(item.bar, item.size ? item.done / item.size : (item.state === 'done' ? 1 : 0));
}
async function runQueue() {
  queue.running = true;
  busy = true;
  started = performance.now();
  const timer = setInterval(drawOverall, 250);
  try {
    for (let index = 0; index < queue.items.length; ++index) {
      const item = queue.items[index];
      if (queue.cancelled) { itemState(item, 'cancelled'); continue; }
      queue.current = item;
      itemState(item, 'running');
      try {
        const outcome = await item.run(item);
        itemState(item, outcome || 'done');
        if (!outcome) item.done = item.size;
      } catch (error) {
        itemState(item, queue.cancelled ? 'cancelled' : 'failed', !queue.cancelled);
        if (!queue.cancelled) { item.li.title = error.message; showError(item.label + ': ' + error.message); }
      }
    }
  } finally {
    queue.current = null;
    queue.running = false;
    busy = false;
    clearInterval(timer);
    drawOverall();
    $('cancel').disabled = true;
    notice(queue.cancelled ? 'Transfers cancelled.' : 'Transfers finished.');
    await guarded(reload);
  }
}
async function cancelTransfers() {
  queue.cancelled = true;
  const item = queue.current;
  if (item && item.cancel) await item.cancel();
}

// Sends one file: its bytes go to the server, then the server writes them
// to the phone; the bar counts both halves.
function uploadRun(file, targetHex) {
  return (item) => new Promise((resolve, reject) => {
    const id = newId();
    const xhr = new XMLHttpRequest();
    let sent = 0, written = 0, polling = true;
    const draw = () => { item.done = (sent + written) / 2; };
    item.cancel = async () => {
      polling = false;
      xhr.abort();
      try { await api('POST', 'cancel', { id }); } catch (e) { /* the upload ends anyway */ }
    };
    xhr.upload.onprogress = (event) => { sent = event.loaded; draw(); };
    xhr.upload.onload = () => {
      sent = file.size; draw();
      itemState(item, 'writing');
      (async () => {
        while (polling) {
          try {
            const p = await api('GET', 'progress');
            if (p.id === id && p.kind === 'upload') { written = p.done; draw(); }
          } catch (e) { /* keep polling */ }
          await sleep(200);
        }
      })();
    };
    xhr.onload = () => {
      polling = false;
      let body = {};
      try { body = JSON.parse(xhr.responseText); } catch (e) { /* a refusal in plain text */ }
      if (xhr.status === 200) resolve();
      else reject(new ApiError(body.error || xhr.responseText || xhr.statusText));
    };
    xhr.onerror = () => { polling = false; reject(new ApiError('the upload of ' + file.name + ' failed')); };
    xhr.onabort = () => { polling = false; reject(new ApiError('cancelled')); };
    xhr.open('POST', '/api/upload?path=' + pathParam(targetHex) + '&id=' + id);
    xhr.setRequestHeader('Content-Type', 'application/octet-stream');
    xhr.send(file);
  });
}

// Listings of the target folders, asked once per upload.
async function folderNames(hex, cache) {
  if (!cache.has(hex)) {
    const listing = await api('GET', 'list', { path: pathParam(hex) });
    cache.set(hex, new Map(listing.entries.map((e) => [e.hex, e])));
  }
  return cache.get(hex);
}

// What to do with a file whose name is taken: ask, unless the user chose
// for all.
async function resolveConflict(label, existing) {
  if (existing.folder) throw new Error('a folder named ' + label + ' is there already');
  if (queue.policy === 'skip-all') return 'skip';
  if (queue.policy === 'replace-all') return 'replace';
  $('conflict-text').textContent = label + ' exists already on the phone.';
  const answer = (await ask($('conflict-dialog'))) || 'skip';
  if (answer === 'skip-all' || answer === 'replace-all') queue.policy = answer;
  return answer.startsWith('skip') ? 'skip' : 'replace';
}

// files: [{file, parts: [name, ...]}] below the current folder.
function upload(files) {
  if (!files.length) return;
  const base = folder.slice();
  const cache = new Map();
  const made = new Set();
  addTransfers(files.map(({ file, parts }) => ({
    label: parts.join('/'),
    size: file.size,
    run: async (item) => {
      let at = base;
      for (const part of parts.slice(0, -1)) {
        const hex = hexOfText(part);
        const names = await folderNames(pathHex(at), cache);
        const next = [...at, hex];
        const there = names.get(hex);
        if (there && !there.folder) throw new Error(part + ' is a file on the phone, not a folder');
        if (!there && !made.has(pathHex(next))) {
          await api('POST', 'mkdir', { path: pathParam(pathHex(next)) });
          names.set(hex, { hex, folder: true });
          cache.set(pathHex(next), new Map());
          made.add(pathHex(next));
        }
        at = next;
      }
      const nameHex = hexOfText(parts[parts.length - 1]);
      const existing = (await folderNames(pathHex(at), cache)).get(nameHex);
      if (existing && (await resolveConflict(item.label, existing)) === 'skip') return 'skipped';
      await uploadRun(file, pathHex([...at, nameHex]))(item);
      return null;
    },
  })));
}

function filesOfInput(input) {
  const files = Array.from(input.files, (file) => ({ file, parts: (file.webkitRelativePath || file.name).split('/') }));
  input.value = '';
  return files;
}

// A dropped folder arrives as entries to walk.
async function filesOfDrop(dataTransfer) {
  const found = [];
  const walk = async (entry, parts) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      found.push({ file, parts: [...parts, entry.name] });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        for (const child of batch) await walk(child, [...parts, entry.name]);
      }
    }
  };
  const roots = Array.from(dataTransfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (roots.length) {
    for (const root of roots) await walk(root, []);
  } else {
    for (const file of dataTransfer.files) found.push({ file, parts: [file.name] });
  }
  return found;
}

// A file downloads through the browser; a folder, file by file into a folder
// the user picks.
async function downloadSelected() {
  const chosen = selectedEntries();
  for (const entry of chosen.filter((e) => !e.folder)) {
    const link = document.createElement('a');
    link.href = '/api/download?path=' + pathParam(pathHex([...folder, entry.hex])) + '&id=' + newId();
    link.download = labelOf(entry);
    document.body.append(link);
    link.click();
    link.remove();
  }
  const folders = chosen.filter((e) => e.folder);
  if (!folders.length) return;
  if (!window.showDirectoryPicker) throw new Error('this browser cannot save into a folder; select the files instead');
  const target = await window.showDirectoryPicker({ mode: 'readwrite' });
  const items = [];
  const plan = async (parts, labels, into) => {
    const listing = await api('GET', 'list', { path: pathParam(pathHex(parts)) });
    for (const entry of listing.entries) {
      const label = labelOf(entry);
      if (entry.folder) {
        await plan([...parts, entry.hex], [...labels, label], await into.getDirectoryHandle(label, { create: true }));
      } else {
        items.push({ label: [...labels, label].join('/'), size: entry.size, run: saveRun([...parts, entry.hex], label, into) });
      }
    }
  };
  for (const entry of folders) {
    await plan([...folder, entry.hex], [labelOf(entry)], await target.getDirectoryHandle(labelOf(entry), { create: true }));
  }
  addTransfers(items);
}
function saveRun(parts, label, into) {
  return async (item) => {
    const controller = new AbortController();
    item.cancel = async () => controller.abort();
    const response = await fetch('/api/download?path=' + pathParam(pathHex(parts)) + '&id=' + newId(), { signal: controller.signal });
    if (!response.ok) throw new ApiError((await response.json()).error);
    const handle = await into.getFileHandle(label, { create: true });
    const counted = new TransformStream({ transform(chunk, out) { item.done += chunk.byteLength; out.enqueue(chunk); } });
    try {
      await response.body.pipeThrough(counted).pipeTo(await handle.createWritable());
    } catch (error) {
      await into.removeEntry(label).catch(() => {});
      throw error;
    }
    return null;
  };
}

// ---- wiring ----------------------------------------------------------------

function wire() {
  $('upload').addEventListener('click', () => $('file-input').click());
  $('upload-folder').addEventListener('click', () => $('folder-input').click());
  $('file-input').addEventListener('change', () => upload(filesOfInput($('file-input'))));
  $('folder-input').addEventListener('change', () => upload(filesOfInput($('folder-input'))));
  $('new-folder').addEventListener('click', () => guarded(newFolder));
  $('rename').addEventListener('click', () => guarded(renameSelected));
  $('delete').addEventListener('click', () => guarded(deleteSelected));
  $('download').addEventListener('click', () => guarded(downloadSelected));
  $('refresh').addEventListener('click', () => guarded(reload));
  $('cancel').addEventListener('click', () => guarded(cancelTransfers));
  $('close-transfers').addEventListener('click', () => { if (!queue.running) $('transfers').hidden = true; });
  $('phone').addEventListener('change', () => guarded(async () => {
    await api('POST', 'phone', { path: encodeURIComponent($('phone').value) });
    await refreshPhones();
    await refreshInfo();
    await openFolder([], []);
  }));
  $('stop-server').addEventListener('click', () => guarded(async () => {
    await api('POST', 'quit');
    document.body.replaceChildren(Object.assign(document.createElement('p'), { textContent: 'The server has stopped; close this page.' }));
  }));
  for (const th of document.querySelectorAll('#files th[data-key]')) {
    th.querySelector('button').addEventListener('click', () => {
      if (sortKey === th.dataset.key) sortUp = !sortUp; else { sortKey = th.dataset.key; sortUp = true; }
      renderRows();
    });
  }
  const area = $('drop-area');
  area.addEventListener('dragover', (event) => { event.preventDefault(); area.classList.add('dropping'); });
  area.addEventListener('dragleave', () => area.classList.remove('dropping'));
  area.addEventListener('drop', (event) => {
    event.preventDefault();
    area.classList.remove('dropping');
    guarded(async () => upload(await filesOfDrop(event.dataTransfer)));
  });
}

wire();
updateToolbar();
guarded(async () => {
  await refreshPhones();
  updateToolbar();
  if ($('phone').dataset.open) {
    await refreshInfo();
    await openFolder([], []);
  }
}).finally(watchPhones);
