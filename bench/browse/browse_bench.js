// The browser side of browse_bench.sh: prints one JSON line of figures.
//   node browse_bench.js ZARNOK TREE SAMPLE CACHE
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { chromium } = require(path.join(__dirname, '../../tests/gallery/browser/node_modules/playwright-core'));

const [zarnok, tree, sample, cache] = process.argv.slice(2);

function browse(folder, extra = []) {
  const started = Date.now();
  const child = spawn(zarnok, ['browse', folder, '--port', '0', '--cache', cache, ...extra], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  return new Promise((resolve, reject) => {
    const take = (data) => {
      out += data;
      const found = / at (http:\/\/\S+) /.exec(out);
      if (found) resolve({ child, url: found[1], started });
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error('browse ended: ' + code + ' ' + out)));
  });
}
function stop(child) {
  return new Promise((resolve) => { child.removeAllListeners('exit'); child.on('exit', resolve); child.kill('SIGINT'); });
}
// The page's first frame with cards in it, in ms since `started`.
async function firstPaint(page, url, started) {
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('main .card'));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return Date.now() - started;
}
const drawnInView = (page) => page.evaluate(() => {
  const cards = Array.from(document.querySelectorAll('main .card')).filter((c) => {
    const b = c.getBoundingClientRect(); return b.bottom > 0 && b.top < innerHeight;
  });
  return { shown: cards.length, drawn: cards.filter((c) => c.querySelector('img')?.complete).length };
});

async function main() {
  fs.rmSync(cache, { recursive: true, force: true });
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  const figures = {};
  try {
    // Cold: the first painted sheet, then ten screens scrolled, each once its pictures are in.
    let { child, url, started } = await browse(tree);
    let page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    figures.firstPaintMs = await firstPaint(page, url, started);
    figures.cards = await page.evaluate(() => document.getElementById('count').textContent);
    const scrolled = Date.now();
    let pictures = 0;
    for (let screen = 0; screen < 10; screen++) {
      await page.evaluate((y) => scrollTo(0, y), screen * 800 * 3);
      await page.waitForFunction(() => {
        const cards = Array.from(document.querySelectorAll('main .card')).filter((c) => {
          const b = c.getBoundingClientRect(); return b.bottom > 0 && b.top < innerHeight;
        });
        return cards.length && cards.every((c) => c.querySelector('img')?.complete);
      }, null, { timeout: 120000 });
      pictures += (await drawnInView(page)).drawn;
    }
    figures.scrolling = { pictures, perSecond: pictures / ((Date.now() - scrolled) / 1000) };
    await page.close();
    await stop(child);

    // Warm: the second browse's first paint, and the first screen's pictures all there.
    ({ child, url, started } = await browse(tree));
    page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    figures.cachedFirstPaintMs = await firstPaint(page, url, started);
    await page.waitForFunction(() => {
      const cards = Array.from(document.querySelectorAll('main .card')).filter((c) => c.getBoundingClientRect().top < innerHeight);
      return cards.length && cards.every((c) => c.querySelector('img')?.complete);
    }, null, { timeout: 60000 });
    figures.cachedPicturesMs = Date.now() - started;
    await page.close();
    await stop(child);

    // The sample's camp, opened cold in 3D.
    fs.rmSync(cache, { recursive: true, force: true });
    ({ child, url, started } = await browse(sample, ['--meshes']));
    page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.route('**/api/cards*', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"cards":[]}' }));
    await page.goto(url);
    const opened = Date.now();
    await page.click('.card[data-path="meshes/camp.model"] .name');
    await page.waitForFunction(() => window.zarnokViewer && window.zarnokViewer.ready && window.zarnokViewer.item.path === 'meshes/camp.model', null, { timeout: 60000 });
    figures.coldCampIn3dMs = Date.now() - opened;
    await page.close();
    await stop(child);
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify(figures));
}

main().catch((e) => { console.error(e); process.exit(1); });
