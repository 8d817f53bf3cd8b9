// Who the server of wqxefs ui lets in, asked with a plain HTTP client: a
// request without the token, with a wrong one, naming a foreign host (DNS
// rebinding) or coming from another page's origin is refused with 403, and
// the phone's files stay as they were.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startPhoneAndUi, treeOf } from './harness.mjs';

let run;

function ask(method, target, headers = {}, body = '') {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: run.port, method, path: target, headers, timeout: 10000 },
      (response) => {
        let text = '';
        response.on('data', (d) => { text += d; });
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, text }));
      });
    request.on('timeout', () => request.destroy(new Error('no answer in 10 s')));
    request.on('error', reject);
    request.end(body);
  });
}
const host = () => '127.0.0.1:' + run.port;
const good = () => ({ Host: host(), 'X-Wqxefs-Token': run.token, Origin: run.origin });

before(async () => {
  run = await startPhoneAndUi();
  fs.writeFileSync(path.join(run.root, 'keep.txt'), 'keep');
  fs.mkdirSync(path.join(run.root, 'folder'));
});
after(async () => { await run?.stop(); });

test('the page\'s own requests pass', async () => {
  const listing = await ask('GET', '/api/list?path=/', good());
  assert.equal(listing.status, 200);
  assert.deepEqual(JSON.parse(listing.text).entries.map((e) => e.name).sort(), ['folder', 'keep.txt']);
  const first = await ask('GET', '/?token=' + run.token, { Host: host() });
  assert.equal(first.status, 303);
  const cookie = first.headers['set-cookie'][0].split(';')[0];
  assert.match(first.headers['set-cookie'][0], /HttpOnly; SameSite=Strict/);
  const page = await ask('GET', '/', { Host: host(), Cookie: cookie });
  assert.equal(page.status, 200);
  assert.match(page.headers['content-security-policy'], /script-src 'self'/);
  assert.equal(page.headers['access-control-allow-origin'], undefined);
});

const refusals = [
  ['no token', 'GET', '/api/list?path=/', () => ({ Host: host() })],
  ['no token on the page', 'GET', '/', () => ({ Host: host() })],
  ['a wrong token', 'GET', '/api/list?path=/', () => ({ ...good(), 'X-Wqxefs-Token': '0'.repeat(64) })],
  ['a wrong token in the address', 'GET', '/?token=' + '1'.repeat(64), () => ({ Host: host() })],
  ['a wrong cookie', 'GET', '/api/list?path=/', () => ({ Host: host(), Cookie: 'wqxefs_token_' + run.port + '=' + 'f'.repeat(64) })],
  ['a foreign Host', 'GET', '/api/list?path=/', () => ({ ...good(), Host: 'rebound.example:' + run.port })],
  ['a foreign Host on a change', 'POST', '/api/mkdir?path=/made', () => ({ ...good(), Host: 'rebound.example:' + run.port, Origin: 'http://rebound.example:' + run.port })],
  ['a cross-origin POST', 'POST', '/api/delete?path=/keep.txt&folder=0', () => ({ ...good(), Origin: 'http://evil.example' })],
  ['a POST without Origin', 'POST', '/api/mkdir?path=/made', () => ({ Host: host(), 'X-Wqxefs-Token': run.token })],
  ['a cross-origin upload', 'POST', '/api/upload?path=/new.bin&id=x1', () => ({ ...good(), Origin: 'http://localhost:1' })],
  ['a cross-origin rename', 'POST', '/api/rename?from=/keep.txt&to=/gone.txt', () => ({ ...good(), Origin: 'null' })],
  ['a cross-origin stop', 'POST', '/api/quit', () => ({ ...good(), Origin: 'http://evil.example' })],
  ['another method', 'PATCH', '/api/list?path=/', () => good()],
];

for (const [what, method, target, headers] of refusals) {
  test('refuses ' + what + ' with 403', async () => {
    const answer = await ask(method, target, { 'Content-Length': '4', ...headers() }, 'data');
    assert.equal(answer.status, 403, what + ': ' + answer.text);
    assert.match(answer.text, /^forbidden: /);
    assert.equal(answer.headers['access-control-allow-origin'], undefined);
  });
}

test('the refused requests changed nothing', async () => {
  assert.deepEqual(treeOf(run.root), ['folder/', 'keep.txt']);
  assert.equal(fs.readFileSync(path.join(run.root, 'keep.txt'), 'utf8'), 'keep');
  // The server still runs: the cross-origin stop was refused.
  assert.equal((await ask('GET', '/api/list?path=/', good())).status, 200);
});
