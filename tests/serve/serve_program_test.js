// `zarnok serve` as a user runs it, over real connections: only the tree's regular files are
// served, with their types, lengths and validators; traversal attempts get the same 404 and
// reveal nothing; many concurrent connections are all answered on a bounded number of threads;
// only loopback is listened on unless --bind says otherwise; Ctrl-C ends it cleanly. Hostile
// clients are bounded: a Host not naming the server gets 421, silent and trickling connections
// do not keep others waiting nor Ctrl-C from ending it, an endless request head is cut, byte
// ranges follow HTTP's rules, a port in use is refused. Every connection is to loopback, and
// every wait has a bound.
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
const kilo = Buffer.from(Array.from({ length: 1024 }, (_, i) => i % 251));
fs.writeFileSync(path.join(site, 'meshes', 'kilo.bin'), kilo);
fs.writeFileSync(path.join(site, 'meshes', 'a:b.png'), 'colon');
for (let i = 0; i < 50; i++) fs.writeFileSync(path.join(site, 'thumbnails', `t${i}.png`), Buffer.alloc(2000, i));
fs.writeFileSync(path.join(base, 'secret.txt'), 'SECRET-OUTSIDE');
fs.symlinkSync(path.join(base, 'secret.txt'), path.join(site, 'link-out.txt'));
fs.symlinkSync(base, path.join(site, 'up'));

const children = [];
function start(args, folder = site, env = process.env) {
  const child = spawn(zarnok, ['serve', folder, ...(args.includes('--port') ? [] : ['--port', '0']), ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
  let out = '', err = '';
  children.push(child);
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
    request.setTimeout(10000, () => request.destroy(new Error('no answer in 10 s')));
    request.end();
  });
}

// A request written byte for byte on a socket of its own (a Host of our choosing, or none); the
// status line of the answer, or what ended the connection.
function raw(port, text, host = '127.0.0.1') {
  return new Promise((done) => {
    const socket = net.connect({ host, port }, () => socket.write(text));
    let answer = '';
    const timer = setTimeout(() => { socket.destroy(); done('no answer'); }, 10000);
    socket.on('data', (d) => { answer += d; if (answer.includes('\r\n')) { clearTimeout(timer); socket.destroy(); done(answer.split('\r\n')[0]); } });
    socket.on('error', (e) => { clearTimeout(timer); done(e.code); });
    socket.on('close', () => { clearTimeout(timer); done(answer.split('\r\n')[0] || 'closed'); });
  });
}

// Connections that send nothing, and ones that send their request head a byte every 2 s.
function slowClients(port, silent, trickling) {
  const sockets = [];
  const timers = [];
  for (let i = 0; i < silent; i++) sockets.push(net.connect({ host: '127.0.0.1', port }).on('error', () => {}));
  for (let i = 0; i < trickling; i++) {
    const s = net.connect({ host: '127.0.0.1', port }, () => s.write('GET / HTTP/1.1\r\nX-Slow: '));
    s.on('error', () => {});
    sockets.push(s);
    timers.push(setInterval(() => { if (!s.destroyed) s.write('a'); }, 2000));
  }
  return () => { timers.forEach(clearInterval); sockets.forEach((s) => s.destroy()); };
}

// A promise that gives up after `ms`: a hang is a failure, not a stuck test.
function within(ms, promise, what) {
  return Promise.race([promise, new Promise((done) => setTimeout(() => done(`${what}: nothing after ${ms} ms`), ms))]);
}

function rssOf(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
}

function threadsOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/Threads:\s+(\d+)/.exec(status)[1]);
}

async function main() {
  const server = start([]);
  const port = await server.listening;

  stage = 'Content types';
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

  stage = 'Many connections at once';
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

  stage = 'Only the names that reach this server';
  // Only the names that reach this server: a page of another site resolving to 127.0.0.1 sends
  // its own name and is refused.
  const hosts = [
    [`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`LocalHost:${port}`, 200],
    [`[::1]:${port}`, 200], ['attacker.example', 421], [`attacker.example:${port}`, 421],
    [`localhost.attacker.example:${port}`, 421], [`127.0.0.1:${port + 1}`, 421], ['127.0.0.1', 421],
    ['localhost', 421], [`10.0.0.1:${port}`, 421], [`:${port}`, 421], ['', 421], [null, 421],
  ];
  for (const [host, status] of hosts) {
    const head = host === null ? '' : `Host: ${host}\r\n`;
    const line = await raw(port, `GET /index.html HTTP/1.1\r\n${head}Connection: close\r\n\r\n`);
    check(line.startsWith(`HTTP/1.1 ${status}`), `Host ${JSON.stringify(host)}: ${line}`);
  }

  stage = 'Byte ranges of a 1';
  // Byte ranges of a 1,024-byte file: clamped, merged, 416 past the end, never more than the file.
  const ranges = [
    ['bytes=0-99', 206, 'bytes 0-99/1024', [0, 100]],
    ['bytes=0-2000', 206, 'bytes 0-1023/1024', [0, 1024]],
    ['bytes=1000-', 206, 'bytes 1000-1023/1024', [1000, 1024]],
    ['bytes=-24', 206, 'bytes 1000-1023/1024', [1000, 1024]],
    ['bytes=-5000', 206, 'bytes 0-1023/1024', [0, 1024]],
    ['bytes=1024-', 416, 'bytes */1024', null],
    ['bytes=5000-6000', 416, 'bytes */1024', null],
    ['bytes=-0', 416, 'bytes */1024', null],
    ['bytes=0-9,5-19', 206, 'bytes 0-19/1024', [0, 20]],
    ['bytes=10-19,20-29', 206, 'bytes 10-29/1024', [10, 30]],
    ['bytes=0-9,100-109', 200, undefined, [0, 1024]],
    [Array(2500).fill('0-').join(',').replace(/^/, 'bytes='), 200, undefined, [0, 1024]],
    ['bytes=9-5', 200, undefined, [0, 1024]],
    ['lines=0-5', 200, undefined, [0, 1024]],
  ];
  for (const [range, status, contentRange, slice] of ranges) {
    const r = await get(port, '/meshes/kilo.bin', { Range: range });
    const what = `Range ${range.slice(0, 40)}`;
    check(r.status === status, `${what}: status ${r.status}`);
    check(r.headers['content-range'] === contentRange, `${what}: Content-Range ${r.headers['content-range']}`);
    if (slice) check(r.body.equals(kilo.subarray(...slice)) && Number(r.headers['content-length']) === r.body.length,
      `${what}: ${r.body.length} bytes, Content-Length ${r.headers['content-length']}`);
  }

  // A colon is a plain character of a POSIX name.
  const colon = await get(port, '/meshes/a%3Ab.png');
  check(colon.status === 200 && colon.body.toString() === 'colon', `a:b.png: ${colon.status}`);

  stage = 'Silent and trickling connections';
  // Silent and trickling connections keep no one else waiting.
  const stopSlow = slowClients(port, 50, 8);
  await new Promise((done) => setTimeout(done, 500));
  const busy = await within(5000, get(port, '/index.html').then((r) => r.status, (e) => e.message), 'GET beside slow clients');
  check(busy === 200, `GET beside 50 silent and 8 trickling connections: ${busy}`);

  stage = 'An endless request head';
  // An endless request head is cut short, and the server does not grow with it.
  const before = rssOf(server.child.pid);
  const flood = await within(20000, new Promise((done) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    let sent = 0;
    const line = Buffer.from(`X-Flood: ${'f'.repeat(1000)}\r\n`);
    const pump = () => {
      while (sent < 64 * 1024 * 1024 && !socket.destroyed) {
        sent += line.length;
        if (!socket.write(line)) return socket.once('drain', pump);
      }
      if (!socket.destroyed) { socket.destroy(); done(`took all ${sent} bytes`); }
    };
    socket.on('connect', () => { socket.write('GET / HTTP/1.1\r\n'); pump(); });
    socket.on('error', () => done('cut'));
    socket.on('close', () => done('cut'));
  }), 'endless head');
  check(flood === 'cut', `a 64 MB request head: ${flood}`);
  const grown = rssOf(server.child.pid) - before;
  check(grown < 32 * 1024 * 1024, `grew ${grown} bytes with an endless request head`);

  // Loopback only: the machine's other addresses are not listened on.
  const other = Object.values(os.networkInterfaces()).flat().find((a) => a.family === 'IPv4' && !a.internal);
  if (other) {
    const refused = await new Promise((done) => {
      const s = net.connect({ host: other.address, port }, () => { s.destroy(); done(false); });
      s.on('error', () => done(true));
    });
    check(refused, `reachable on ${other.address} without --bind`);
  }

  stage = 'Ctrl-C';
  // Ctrl-C: the server stops at once, trickling clients or not, says so and ends as the signal
  // would.
  server.child.kill('SIGINT');
  const end = await within(5000, server.ended, 'after SIGINT with trickling clients');
  stopSlow();
  check(end.code === 130, `after SIGINT: ${JSON.stringify(end)}`);
  check(/Stopped serving/.test(server.output().out), 'no word of stopping: ' + server.output().out);

  // Another address only when --bind names it, with a warning.
  if (other) {
    const wide = start(['--bind', '0.0.0.0']);
    const widePort = await wide.listening;
    const r = await get(widePort, '/index.html', {}, other.address);
    check(r.status === 200, `--bind 0.0.0.0: ${r.status}`);
    wide.child.kill('SIGTERM');
    await within(10000, wide.ended, "wide after SIGTERM");
    check(/warning: serving on 0\.0\.0\.0/.test(wide.output().err), 'no warning: ' + wide.output().err);
  }

  stage = 'A port in use';
  // A port in use is refused in one line naming it; the first server keeps it alone.
  const holder = start([]);
  const taken = await holder.listening;
  const second = start(['--port', String(taken)]);
  second.listening.catch(() => {});
  const secondEnd = await within(10000, second.ended, 'second server on a taken port');
  check(secondEnd.code === 1, `second server on port ${taken}: ${JSON.stringify(secondEnd)}`);
  const said = second.output().err.trim().split('\n');
  check(said.length === 1 && said[0].includes(String(taken)), `second server said: ${second.output().err}`);
  holder.child.kill('SIGTERM');
  await within(10000, holder.ended, "holder after SIGTERM");

  stage = '--bind';
  // --bind: empty is a usage error; 127.1 and [::1] are loopback, printed as the socket has them.
  const emptyBind = spawn(zarnok, ['serve', site, '--bind', ''], { stdio: 'ignore' });
  const emptyEnd = await within(10000, new Promise((done) => emptyBind.on('exit', done)), '--bind \'\'');
  check(emptyEnd === 2, `--bind '': exit ${emptyEnd}`);
  for (const [bind, shown, host] of [['127.1', '127.0.0.1', '127.0.0.1'], ['[::1]', '[::1]', '::1'], ['::1', '[::1]', '::1']]) {
    if (host === '::1' && !Object.values(os.networkInterfaces()).flat().some((a) => a.address === '::1')) continue;
    const bound = start(['--bind', bind]);
    const boundPort = await bound.listening.catch((e) => { problems.push(`--bind ${bind}: ${e.message}`); return 0; });
    if (!boundPort) continue;
    check(bound.output().out.includes(`http://${shown}:${boundPort}/`), `--bind ${bind} printed ${bound.output().out}`);
    const r = await get(boundPort, '/index.html', {}, host);
    check(r.status === 200, `--bind ${bind}: ${r.status}`);
    bound.child.kill('SIGTERM');
    await within(10000, bound.ended, "bound after SIGTERM");
    check(!/warning/.test(bound.output().err), `--bind ${bind} warned: ${bound.output().err}`);
  }

  stage = 'A folder converted without --gallery';
  // A folder converted without --gallery: said at the start, and / says what is missing.
  const bare = path.join(base, 'bare');
  fs.mkdirSync(bare);
  fs.writeFileSync(path.join(bare, 'model.glb'), 'glb');
  const bareServer = start([], bare);
  const barePort = await bareServer.listening;
  const bareRoot = await get(barePort, '/');
  check(bareRoot.status === 404 && /convert --gallery/.test(bareRoot.body), `/ of a folder without a sheet: ${bareRoot.body}`);
  bareServer.child.kill('SIGTERM');
  await within(10000, bareServer.ended, "bareServer after SIGTERM");
  check(/no index\.html.*convert --gallery/.test(bareServer.output().err), `no word of the missing sheet: ${bareServer.output().err}`);

  stage = '--open with a desktop opener';
  // --open with a desktop opener that fails: its own words are not passed on, ours say what
  // to do.
  const bin = path.join(base, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\necho OPENER-NOISE >&2\nexit 3\n', { mode: 0o755 });
  const opening = start(['--open'], site, { ...process.env, PATH: `${bin}:${process.env.PATH}` });
  const openPort = await opening.listening;
  for (let i = 0; i < 50 && !/xdg-open/.test(opening.output().err); i++) await new Promise((done) => setTimeout(done, 100));
  opening.child.kill('SIGTERM');
  await within(10000, opening.ended, 'opening after SIGTERM');
  const openSaid = opening.output().err;
  check(!openSaid.includes('OPENER-NOISE') && openSaid.includes(`could not open a browser`) && openSaid.includes(`http://127.0.0.1:${openPort}/ yourself`),
    `--open with a failing opener said: ${openSaid}`);

  // A folder that is not there is a usage error.
  const missing = spawn(zarnok, ['serve', path.join(base, 'nothing')], { stdio: 'ignore' });
  const missingEnd = await new Promise((done) => missing.on('exit', (code) => done(code)));
  check(missingEnd === 2, `serving a missing folder: exit ${missingEnd}`);
}

// The whole test is bounded too: whatever still waits after 100 s is a failure.
let stage = 'start';
setTimeout(() => { problems.push(`unfinished after 100 s, at: ${stage}`); finish(); }, 100000);

function finish() {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  fs.rmSync(base, { recursive: true, force: true });
  console.log(JSON.stringify({ problems }, null, 1));
  process.exit(problems.length ? 1 : 0);
}
main().catch((e) => problems.push('crashed: ' + e.stack)).finally(finish);
