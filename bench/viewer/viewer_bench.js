// Figures for the 3D viewer and `zarnok serve`, in headless Chromium (SwiftShader) and Node:
//   node viewer_bench.js GRID_URL SHEET_URL THUMBNAIL_URLS.json PACKED_GRID_URL
// GRID_URL: a served sheet with meshes/grid.model; SHEET_URL: a served sheet of 5,000 cards;
// THUMBNAIL_URLS: addresses of thumbnails to fetch as fast as possible; PACKED_GRID_URL: the
// grid converted with --compress, opened in turn with GRID_URL. GRID_ONLY=1 times the grids
// alone. Prints JSON.
const { chromium } = require('playwright-core');
const fs = require('fs');
const http = require('http');

const launch = () => chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
         '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});

// Opening the grid by its link: from navigation to the first frame drawn with the model.
async function firstFrame(browser, url, rounds = 3) {
  const times = [];
  for (let round = 0; round < rounds; round++) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    const started = Date.now();
    await page.goto(url + '#model=meshes%2Fgrid.model&view=iso');
    await page.waitForFunction(() => window.zarnokViewer && window.zarnokViewer.ready, null, { timeout: 300000, polling: 10 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    times.push(Date.now() - started);
    const triangles = await page.evaluate(() => window.zarnokViewer.triangles());
    if (triangles !== 1000000) throw new Error(`the grid shows ${triangles} triangles`);
    await page.close();
  }
  return times;
}

// The sheet of 5,000 cards: first card on screen, then a search typed key by key.
async function sheet(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const started = Date.now();
  await page.goto(url);
  await page.waitForSelector('.card img');
  const open = Date.now() - started;
  const keys = [];
  for (const key of process.env.SEARCH || 'props crate') {
    const t = Date.now();
    await page.keyboard.type(key);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    keys.push(Date.now() - t);
  }
  const shown = await page.locator('#count').textContent();
  await page.close();
  return { open, keys, shown };
}

// Thumbnails fetched for `seconds` by `parallel` clients, each on a kept-alive connection
// (as a browser fetches them) or on a new connection per request.
async function throughput(urls, parallel, keepAlive, seconds) {
  const agent = new http.Agent({ keepAlive, maxSockets: parallel });
  let done = 0, bytes = 0, failed = 0;
  const end = Date.now() + seconds * 1000;
  const client = async (k) => {
    for (let i = k; Date.now() < end; i += parallel) {
      await new Promise((ok) => {
        http.get(urls[i % urls.length], { agent }, (r) => {
          r.on('data', (c) => { bytes += c.length; });
          r.on('end', () => { if (r.statusCode === 200) done++; else failed++; ok(); });
        }).on('error', () => { failed++; ok(); });
      });
    }
  };
  await Promise.all(Array.from({ length: parallel }, (_, k) => client(k)));
  agent.destroy();
  return { perSecond: Math.round(done / seconds), megabytesPerSecond: +(bytes / seconds / 1e6).toFixed(1), failed };
}

async function main() {
  const [gridUrl, sheetUrl, urlsFile, packedGridUrl] = process.argv.slice(2);
  const urls = JSON.parse(fs.readFileSync(urlsFile, 'utf8'));
  const browser = await launch();
  const result = { gridFirstFrameMs: [], packedGridFirstFrameMs: [] };
  try {
    // Plain and packed in turn, so that both meet the same load.
    for (let round = 0; round < 3; round++) {
      result.gridFirstFrameMs.push(...await firstFrame(browser, gridUrl, 1));
      if (packedGridUrl) result.packedGridFirstFrameMs.push(...await firstFrame(browser, packedGridUrl, 1));
    }
    if (process.env.GRID_ONLY) {
      console.log(JSON.stringify(result, null, 1));
      return;
    }
    result.sheet5000 = await sheet(browser, sheetUrl);
  } finally {
    await browser.close();
  }
  result.thumbnails = {
    keptAlive6: await throughput(urls, 6, true, 5),
    newConnection6: await throughput(urls, 6, false, 5),
    keptAlive32: await throughput(urls, 32, true, 5),
  };
  console.log(JSON.stringify(result, null, 1));
}

main().catch((e) => { console.error(e); process.exit(1); });
