// `zarnok serve` as a user runs it, over real connections: only the tree's regular files are
// served, with their types, lengths and validators; traversal attempts get the same 404 and
// reveal nothing; many concurrent connections are all answered on a bounded number of threads;
// only loopback is listened on unless --bind says otherwise; Ctrl-C ends it cleanly.
//   node serve_program_test.js ZARNOK
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const zarnok = process.argv[2];
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

// A tree like convert --gallery's, a secret beside it and links out of it.
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'zarnok-serve-'));
const site = path.join(base, 'site');
fs.mkdirSync(path.join(site, 'meshes'), { recursive: true });
fs.mkdirSync(path.join(site, 'thumbnails'));
fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>sheet</title>');
const glb = Buffer.alloc(300000, 7);
fs.writeFileSync(path.join(site, 'meshes', 'camp.glb'), glb);
fs.writeFileSync(path.join(site, 'meshes', 'camp.gltf'), '{}');
fs.writeFileSync(path.join(site, 'viewer.js'), 'export {};');
for (let i = 0; i < 50; i++) fs.writeFileSync(path.join(site, 'thumbnails', `t${i}.png`), Buffer.alloc(2000, i));
fs.writeFileSync(path.join(base, 'secret.txt'), 'SECRET-OUTSIDE');
fs.symlinkSync(path.join(base, 'secret.txt'), path.join(site, 'link-out.txt'));
fs.symlinkSync(base, path.join(site, 'up'));

function start(args) {
  const child = spawn(zarnok, ['serve', site, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const ended = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  const listening = new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error('no address printed: ' + out + err)), 15000);
    child.stdout.on('data', () => {
      const found = /at http:\/\/([^ ]+):(\d+)\//.exec(out);
      if (found) { clearTimeout(timer); done(Number(found[2])); }
    });
    ended.then((e) => fail(new Error(`ended ${JSON.stringify(e)}: ${err}`)));
  });
  return { child, listening, ended, output: () => ({ out, err }) };
}

// One request with its target sent exactly as written.
function get(port, target, headers = {}, host = '127.0.0.1', agent = false) {
  return new Promise((done, fail) => {
    const request = http.request({ host, port, path: target, headers, agent }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    request.on('error', fail);
    request.end();
  });
}

function threadsOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/Threads:\s+(\d+)/.exec(status)[1]);
}

async function main() {
  const server = start([]);
  const port = await server.listening;

  // Content types, lengths, the bytes themselves.
  const files = [
    ['/', 'text/html; charset=utf-8', '<!DOCTYPE html><title>sheet</title>'],
    ['/meshes/camp.glb', 'model/gltf-binary', glb],
    ['/meshes/camp.gltf', 'model/gltf+json', '{}'],
    ['/viewer.js', 'text/javascript; charset=utf-8', 'export {};'],
    ['/thumbnails/t3.png', 'image/png', Buffer.alloc(2000, 3)],
  ];
  for (const [target, type, body] of files) {
    const r = await get(port, target);
    check(r.status === 200, `${target}: status ${r.status}`);
    check(r.headers['content-type'] === type, `${target}: type ${r.headers['content-type']}`);
    check(Number(r.headers['content-length']) === Buffer.from(body).length, `${target}: length ${r.headers['content-length']}`);
    check(r.body.equals(Buffer.from(body)), `${target}: other bytes`);
  }

  // A revisit costs a 304, by tag or by date; a changed file is sent again.
  const first = await get(port, '/meshes/camp.glb');
  check(first.headers.etag && first.headers['last-modified'], 'no validators');
  const byTag = await get(port, '/meshes/camp.glb', { 'If-None-Match': first.headers.etag });
  check(byTag.status === 304 && byTag.body.length === 0, `If-None-Match: ${byTag.status}`);
  const byDate = await get(port, '/meshes/camp.glb', { 'If-Modified-Since': first.headers['last-modified'] });
  check(byDate.status === 304, `If-Modified-Since: ${byDate.status}`);
  fs.writeFileSync(path.join(site, 'meshes', 'camp.gltf'), '{"asset":{}}');
  const gltf = await get(port, '/meshes/camp.gltf');
  const changed = await get(port, '/meshes/camp.gltf', { 'If-None-Match': '"0-0"' });
  check(changed.status === 200 && changed.body.toString() === '{"asset":{}}', `changed file: ${changed.status}`);
  check((await get(port, '/meshes/camp.gltf', { 'If-None-Match': gltf.headers.etag })).status === 304, 'unchanged gltf');

  // Every traversal gets the one 404 and nothing of the secret.
  const notFound = await get(port, '/missing.png');
  check(notFound.status === 404, `missing: ${notFound.status}`);
  const attempts = ['/../secret.txt', '/meshes/../../secret.txt', '/%2e%2e/secret.txt', '/%2e%2e%2fsecret.txt',
    '/meshes/%2E%2E%2F%2E%2E%2Fsecret.txt', '/..%5csecret.txt', '/meshes\\..\\..\\secret.txt', '/..%255csecret.txt',
    '/%252e%252e/secret.txt', '//etc/passwd', '/' + path.join(base, 'secret.txt'), '/link-out.txt', '/up/secret.txt',
    '/meshes/', '/meshes', '/thumbnails/', '/index.html%00.png', '/%c0%ae%c0%ae/secret.txt'];
  for (const target of attempts) {
    let r;
    try { r = await get(port, target); } catch (e) { problems.push(`${target}: ${e.message}`); continue; }
    check(r.status === 404 || r.status === 400, `${target}: status ${r.status}`);
    check(!r.body.includes('SECRET') && !r.body.includes('root:') && !r.body.includes('camp'),
      `${target}: the answer tells ${r.body}`);
  }
  const post = await new Promise((done) => {
    const q = http.request({ port, path: '/index.html', method: 'POST', agent: false }, (r) => { r.resume(); done(r.statusCode); });
    q.end('x');
  });
  check(post === 405, `POST: ${post}`);

  // Many connections at once, each answered, on a bounded number of threads.
  const idle = threadsOf(server.child.pid);
  let peak = idle;
  const sampling = setInterval(() => { try { peak = Math.max(peak, threadsOf(server.child.pid)); } catch (e) {} }, 5);
  const many = await Promise.all(Array.from({ length: 400 }, (_, i) =>
    get(port, `/thumbnails/t${i % 50}.png`, { Connection: 'close' }).then((r) => r.status, (e) => e.message)));
  clearInterval(sampling);
  const answered = many.filter((s) => s === 200).length;
  check(answered === 400, `${answered} of 400 concurrent requests answered: ${[...new Set(many)]}`);
  check(peak <= idle, `threads grew from ${idle} to ${peak} under load`);
  // 16 threads answer; the main one listens, one more watches for Ctrl-C.
  check(idle <= 18, `${idle} threads`);

  // Loopback only: the machine's other addresses are not listened on.
  const other = Object.values(os.networkInterfaces()).flat().find((a) => a.family === 'IPv4' && !a.internal);
  if (other) {
    const refused = await new Promise((done) => {
      const s = net.connect({ host: other.address, port }, () => { s.destroy(); done(false); });
      s.on('error', () => done(true));
    });
    check(refused, `reachable on ${other.address} without --bind`);
  }

  // Ctrl-C: the server stops, says so and ends as the signal would.
  server.child.kill('SIGINT');
  const end = await server.ended;
  check(end.code === 130, `after SIGINT: ${JSON.stringify(end)}`);
  check(/Stopped serving/.test(server.output().out), 'no word of stopping: ' + server.output().out);

  // Another address only when --bind names it, with a warning.
  if (other) {
    const wide = start(['--bind', '0.0.0.0']);
    const widePort = await wide.listening;
    const r = await get(widePort, '/index.html', {}, other.address);
    check(r.status === 200, `--bind 0.0.0.0: ${r.status}`);
    wide.child.kill('SIGTERM');
    await wide.ended;
    check(/warning: serving on 0\.0\.0\.0/.test(wide.output().err), 'no warning: ' + wide.output().err);
  }

  // A folder that is not there is a usage error.
  const missing = spawn(zarnok, ['serve', path.join(base, 'nothing')], { stdio: 'ignore' });
  const missingEnd = await new Promise((done) => missing.on('exit', (code) => done(code)));
  check(missingEnd === 2, `serving a missing folder: exit ${missingEnd}`);
}

main().catch((e) => problems.push('crashed: ' + e.stack)).finally(() => {
  fs.rmSync(base, { recursive: true, force: true });
  console.log(JSON.stringify({ problems }, null, 1));
  process.exit(problems.length ? 1 : 0);
});
