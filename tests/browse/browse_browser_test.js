// `zarnok browse` as a user meets it: the sample tree (and a damaged model put beside it) browsed
// on loopback and opened in headless Chromium through the printed address. The sheet is there
// before any picture, search works then, pictures arrive, the damaged model's card and the
// viewer say why it failed, a card opens in 3D, the opened model downloads as a .glb that holds
// what `zarnok import` makes of the model, a texture changed on disk redraws its model on reload,
// a second browse shows every picture from the cache at once, and nothing is answered without
// the token (nor to a Host that does not name the server). Every wait is bounded.
//   node browse_browser_test.js ZARNOK SOURCE_DIR ARTIFACT_DIR
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { chromium } = require(path.join(__dirname, '../gallery/browser/node_modules/playwright-core'));

const [zarnok, source, artifacts] = process.argv.slice(2);
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'zarnok-browse-'));
const content = path.join(base, 'content');
fs.cpSync(path.join(source, 'examples/content'), content, { recursive: true });
fs.writeFileSync(path.join(content, 'meshes', 'broken.model'), 'not a model');
const cache = path.join(base, 'cache');
fs.mkdirSync(artifacts, { recursive: true });

const children = [];
// Starts a browse and resolves with its printed address.
function browse() {
  const child = spawn(zarnok, ['browse', '--meshes', content, '--port', '0', '--cache', cache, '-j', '2'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let out = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address printed: ' + out)), 20000);
    const take = (data) => {
      out += data;
      const found = / at (http:\/\/\S+) /.exec(out);
      if (found) { clearTimeout(timer); resolve({ child, url: found[1], started: Date.now() }); }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error('browse ended: ' + code + ' ' + out)));
  });
}
function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.on('exit', (code) => { clearTimeout(timer); resolve(code); });
    child.kill('SIGINT');
  });
}
// A bare request on loopback: its status and body.
function request(url, headers = {}) {
  return new Promise((resolve) => {
    const req = http.get(url, { headers, timeout: 10000 }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('timeout', () => req.destroy());
    req.on('error', (e) => resolve({ status: 0, body: e.message }));
  });
}
// A .glb's parts: its JSON, checked for the container's own rules.
function readGlb(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 0, 4) !== 'glTF' || bytes.readUInt32LE(4) !== 2 || bytes.readUInt32LE(8) !== bytes.length)
    return null;
  const jsonLength = bytes.readUInt32LE(12);
  if (bytes.readUInt32LE(16) !== 0x4e4f534a) return null;
  return JSON.parse(bytes.toString('utf8', 20, 20 + jsonLength));
}

async function main() {
  let { child, url } = await browse();
  const origin = new URL(url).origin;
  const port = new URL(url).port;
  // Nothing without the token, nor with another; the address alone hands out the cookie.
  for (const route of ['/', '/index.html', '/api/cards?ids=0', '/picture/0.png', '/model/1.glb', '/download/1.glb', '/viewer/viewer.js', '/meshes/camp.model']) {
    check((await request(origin + route)).status === 403, 'answered without the token: ' + route);
    check((await request(origin + route, { Cookie: 'zarnok_browse=' + '0'.repeat(64) })).status === 403, 'answered a wrong token: ' + route);
  }
  const token = new URL(url).searchParams.get('token');
  const exchanged = await request(url);
  check(exchanged.status === 303 && /HttpOnly/.test(exchanged.headers['set-cookie']) && /SameSite=Strict/.test(exchanged.headers['set-cookie']),
    'the token is not exchanged for a strict cookie: ' + JSON.stringify(exchanged.headers));
  check(!Object.keys(exchanged.headers).some((h) => h.startsWith('access-control')), 'a CORS header');
  check((await request(origin + '/', { Host: `attacker.example:${port}`, Cookie: 'zarnok_browse=' + token })).status === 421,
    'a foreign Host is answered');

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, acceptDownloads: true });
    const page = await context.newPage();
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('request', (r) => { if (!r.url().startsWith(origin) && !/^(data|blob):/.test(r.url())) problems.push('fetched ' + r.url()); });
    // The sheet before any picture: the page's questions wait until it has been looked at.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/api/cards*', async (route) => { await held; await route.continue(); });
    await page.goto(url);
    const cards = await page.locator('main .card').count();
    check(cards === 4, 'cards before any picture: ' + cards);
    check(await page.locator('main .card img').count() === 0, 'a picture before any was drawn');
    check(await page.locator('main .card .nopicture', { hasText: 'not drawn yet' }).count() === 4, 'placeholders missing');
    check(/bytes|KB/.test(await page.locator('.card[data-path="meshes/camp.model"] .counts').textContent()), 'no file size on a waiting card');
    await page.fill('#search', 'camp');
    check(await page.locator('main .card').count() === 1, 'search before pictures');
    await page.fill('#search', '');
    await page.selectOption('#sort', 'folder');
    check(await page.locator('main .card').count() === 4, 'sort before pictures');
    await page.screenshot({ path: path.join(artifacts, 'browse-waiting.png') });
    release();

    // Pictures arrive; the damaged model says why.
    // Each picture counted once its bytes have arrived, not when its element appears.
    await page.waitForFunction(() => {
      const imgs = Array.from(document.querySelectorAll('main .card img'));
      return imgs.length === 3 && imgs.every((img) => img.complete) &&
        document.querySelector('.card[data-path="meshes/broken.model"]').classList.contains('failed');
    }, null, { timeout: 60000 });
    const loaded = await page.evaluate(() => Array.from(document.querySelectorAll('main .card img')).map((img) => img.complete && img.naturalWidth));
    check(loaded.every((w) => w === 256), 'pictures not loaded: ' + loaded);
    const mark = await page.locator('.card[data-path="meshes/broken.model"] .mark').textContent();
    check(/^failed: .*no meshes/.test(mark), 'the damaged model\'s card: ' + mark);
    await page.screenshot({ path: path.join(artifacts, 'browse.png') });

    // Opened in 3D, then downloaded.
    await page.click('.card[data-path="meshes/camp.model"] .name');
    await page.waitForFunction(() => window.zarnokViewer && window.zarnokViewer.ready && window.zarnokViewer.item.path === 'meshes/camp.model', null, { timeout: 60000 });
    check(await page.evaluate(() => window.zarnokViewer.triangles()) > 0, 'camp shows no triangles');
    await page.waitForFunction(() => !document.getElementById('download').hidden, null, { timeout: 5000 });
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.click('#download')]);
    check(download.suggestedFilename() === 'camp.glb', 'downloaded as ' + download.suggestedFilename());
    const saved = path.join(base, 'downloaded.glb');
    await download.saveAs(saved);
    execFileSync(zarnok, ['import', '--yes', '--quiet', path.join(content, 'meshes/camp.model'), '-o', path.join(base, 'imported.glb')]);
    const got = readGlb(saved), made = readGlb(path.join(base, 'imported.glb'));
    check(got && made && got.meshes.length === made.meshes.length && got.nodes.length === made.nodes.length &&
          (got.images || []).length === (made.images || []).length,
      'the download is not the model as zarnok import makes it');

    // The damaged model in the viewer: the reason, not an empty view.
    await page.evaluate(() => { location.hash = ''; });
    await page.keyboard.press('Escape');
    await page.evaluate(() => { location.hash = '#model=' + encodeURIComponent('meshes/broken.model'); });
    await page.waitForFunction(() => /failed/.test(document.querySelector('#viewer .message')?.textContent || ''), null, { timeout: 30000 });
    const said = await page.locator('#viewer').textContent();
    check(/no meshes/.test(said), 'the viewer does not say why the model failed: ' + said);

    // A texture changed on disk: camp is drawn again when the page is loaded again.
    const before = await page.evaluate(() => document.querySelector('.card[data-path="meshes/camp.model"] img').getAttribute('src'));
    const props = path.join(content, 'textures/Props');
    const earlier = new Date(Date.now() - 60000);
    for (const texture of fs.readdirSync(props)) fs.utimesSync(path.join(props, texture), earlier, earlier);
    await page.goto(origin + '/');
    await page.waitForFunction((old) => {
      const img = document.querySelector('.card[data-path="meshes/camp.model"] img');
      return img && img.getAttribute('src') !== old;
    }, before, { timeout: 60000 });
    await page.close();
    await stop(child);

    // A second browse: every picture from the cache, at once.
    ({ child, url } = await browse());
    const second = await context.newPage();
    const begun = Date.now();
    await second.goto(url);
    await second.waitForFunction(() => document.querySelectorAll('main .card img').length === 3, null, { timeout: 30000 });
    const seconds = (Date.now() - begun) / 1000;
    check(seconds < 10, 'cached pictures took ' + seconds + ' s');
    console.log(JSON.stringify({ cards, cachedPicturesSeconds: seconds }));
  } finally {
    await browser.close();
    for (const c of children) await stop(c);
    fs.rmSync(base, { recursive: true, force: true });
  }
}

main().then(() => {
  if (problems.length) { console.error(problems.join('\n')); process.exit(1); }
  console.log('browse checked');
}, (e) => { console.error(e); for (const c of children) c.kill('SIGKILL'); process.exit(1); });
