// How `zarnok serve` stands hostile clients, on loopback: 200 silent connections, 16 that send
// their request head a byte every 3 s, one that streams 300 MB of header lines; then how long a
// legitimate GET waits, how much the server grew, and how long SIGINT takes to end it. Every
// wait is bounded (60 s), and the run ends by itself.
//   node bench/serve/slow_clients.js ZARNOK [--silent N] [--trickling N] [--flood-mb N]
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const args = process.argv.slice(2);
const zarnok = args[0];
const option = (name, fallback) => { const at = args.indexOf(name); return at > 0 ? Number(args[at + 1]) : fallback; };
const silent = option('--silent', 200);
const trickling = option('--trickling', 16);
const floodBytes = option('--flood-mb', 300) * 1024 * 1024;
const kLimit = 60000;

const site = fs.mkdtempSync(path.join(os.tmpdir(), 'zarnok-serve-bench-'));
fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>sheet</title>');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const rssOf = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

function timedGet(port) {
  const started = process.hrtime.bigint();
  return new Promise((done) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/index.html', agent: false, timeout: kLimit }, (r) => {
      r.resume();
      r.on('end', () => done({ status: r.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    });
    request.on('timeout', () => { request.destroy(); done({ status: 'none', ms: kLimit }); });
    request.on('error', (e) => done({ status: e.code, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
  });
}

async function main() {
  const server = spawn(zarnok, ['serve', site, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((done) => server.on('exit', (code, signal) => done({ code, signal })));
  const port = await new Promise((done) => {
    let out = '';
    server.stdout.on('data', (d) => { out += d; const m = /:(\d+)\//.exec(out); if (m) done(Number(m[1])); });
  });
  const sockets = [];
  const timers = [];
  const figures = { silent, trickling, floodMB: floodBytes / 1048576 };
  figures.idleGetMs = (await timedGet(port)).ms;

  for (let i = 0; i < silent; i++) sockets.push(net.connect({ host: '127.0.0.1', port }).on('error', () => {}));
  for (let i = 0; i < trickling; i++) {
    const s = net.connect({ host: '127.0.0.1', port }, () => s.write('GET / HTTP/1.1\r\nX-Slow: '));
    s.on('error', () => {});
    sockets.push(s);
    timers.push(setInterval(() => { if (!s.destroyed) s.write('a'); }, 3000));
  }
  let peakRss = rssOf(server.pid);
  timers.push(setInterval(() => { try { peakRss = Math.max(peakRss, rssOf(server.pid)); } catch (e) {} }, 100));
  const flood = new Promise((done) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    sockets.push(socket);
    let sent = 0;
    const line = Buffer.from(`X-Flood: ${'f'.repeat(1000)}\r\n`);
    const pump = () => {
      while (sent < floodBytes && !socket.destroyed) {
        sent += line.length;
        if (!socket.write(line)) return socket.once('drain', pump);
      }
      done(sent);
    };
    socket.on('connect', () => { socket.write('GET / HTTP/1.1\r\n'); pump(); });
    socket.on('error', () => done(sent));
    socket.on('close', () => done(sent));
    setTimeout(() => done(sent), kLimit);
  });
  await sleep(1000);
  const busy = await timedGet(port);
  figures.getBesideSlowClients = busy;
  figures.floodAcceptedKB = Math.round((await flood) / 1024);
  await sleep(500);
  figures.peakRssMB = Math.round(peakRss);
  figures.rssAfterFloodMB = Math.round(rssOf(server.pid));

  const stopping = process.hrtime.bigint();
  server.kill('SIGINT');
  const end = await Promise.race([ended, sleep(kLimit).then(() => 'still running')]);
  figures.sigintMs = Math.round(Number(process.hrtime.bigint() - stopping) / 1e6);
  figures.exit = end;
  if (end === 'still running') server.kill('SIGKILL');
  timers.forEach(clearInterval);
  sockets.forEach((s) => s.destroy());
  console.log(JSON.stringify(figures, null, 1));
}

main().finally(() => { fs.rmSync(site, { recursive: true, force: true }); process.exit(0); });
