// Transfers of wqxefs ui asked with a plain HTTP client, where a browser's
// own download cannot be watched: a download cancelled while the browser
// takes no bytes (the phone's read waiting for room) frees the phone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startPhoneAndUi, until } from './harness.mjs';

let run;
const size = 64 << 20;
const headers = () => ({ Host: '127.0.0.1:' + run.port, 'X-Wqxefs-Token': run.token, Origin: run.origin });

function ask(method, target) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: run.port, method, path: target, headers: headers(), timeout: 30000 },
      (response) => {
        let text = '';
        response.on('data', (d) => { text += d; });
        response.on('end', () => resolve({ status: response.statusCode, text }));
      });
    request.on('timeout', () => request.destroy(new Error('no answer in 30 s')));
    request.on('error', reject);
    request.end();
  });
}

before(async () => {
  run = await startPhoneAndUi();
  fs.writeFileSync(path.join(run.root, 'big.bin'), Buffer.alloc(size, 3));
});
after(async () => { await run?.stop(); });

test('a download cancelled while the browser takes no bytes frees the phone and ends short', async () => {
  const events = [];
  let received = 0, response = null;
  const ended = new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port: run.port, path: '/api/download?path=/big.bin&id=paused', headers: headers() },
      (answer) => {
        response = answer;
        // The first bytes, then a browser that stops reading.
        answer.on('data', (d) => {
          received += d.length;
          if (!events.includes('paused')) { answer.pause(); events.push('paused'); }
        });
        answer.on('close', resolve);
      });
    request.on('error', resolve);
  });
  await until('the first bytes', () => events.includes('paused'));
  assert.equal(response.statusCode, 200);
  // The phone's read comes to wait for room once the buffers between are full.
  let last = -1;
  await until('the read to wait for the browser', async () => {
    const { done } = JSON.parse((await ask('GET', '/api/progress')).text);
    const still = done === last && done > 0 && done < size;
    last = done;
    return still;
  }, 30000);
  assert.equal((await ask('POST', '/api/cancel?id=paused')).status, 200);
  // The phone is free for the next request.
  assert.equal((await ask('GET', '/api/list?path=/')).status, 200);
  response.resume();
  await ended;
  assert.ok(received < size, 'the cancelled download ends short');
});
