// Opens a contact sheet (index.html) from disk in headless Chromium, as a user would, and
// checks what the user sees. Prints one JSON line of findings; exit status 1 on any failure.
//   node check_sheet.js SHEET SCREENSHOT EXPECT.json
// EXPECT: {"cards": N, "searches": [{"text": "...", "visible": ["relative path", ...]}],
//          "failed": ["relative path", ...], "orders": {"name": ["relative path", ...], ...}}
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

async function main() {
  const [sheet, screenshot, expectFile] = process.argv.slice(2);
  const expect = JSON.parse(fs.readFileSync(expectFile, 'utf8'));
  const problems = [];
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    // Nothing may be fetched but the sheet's own files.
    page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('fetched ' + r.url()); });
    page.on('requestfailed', (r) => problems.push('failed to load ' + r.url()));
    await page.goto(pathToFileURL(path.resolve(sheet)).href);

    // Opened from disk there is no 3D; the sheet says how to get it.
    const how = page.locator('#how3d');
    if (!(await how.isVisible()) || !(await how.textContent()).includes('zarnok serve OUTDIR'))
      problems.push('the sheet does not say how to get 3D');

    const cards = await page.locator('.card').count();
    if (cards !== expect.cards) problems.push(`${cards} cards, expected ${expect.cards}`);

    // Every picture, once scrolled into view (they load lazily), has loaded.
    for (const img of await page.locator('.card img').all()) {
      await img.scrollIntoViewIfNeeded();
      const loaded = await img.evaluate((el) => new Promise((done) => {
        if (el.complete) return done(el.naturalWidth > 0);
        el.addEventListener('load', () => done(el.naturalWidth > 0));
        el.addEventListener('error', () => done(false));
      }));
      if (!loaded) problems.push('picture not loaded: ' + await img.getAttribute('src'));
    }
    for (const failed of expect.failed || []) {
      const card = page.locator(`.card[data-path="${failed}"]`);
      if (!(await card.evaluate((el) => el.classList.contains('failed'))))
        problems.push('not marked failed: ' + failed);
    }
    // Sorting by polygons puts the largest first.
    await page.selectOption('#sort', 'polygons');
    const polygons = await page.$$eval('.card', (els) => els.map((e) => Number(e.dataset.polygons)));
    for (let i = 1; i < polygons.length; ++i)
      if (polygons[i] > polygons[i - 1]) { problems.push('not sorted by polygons: ' + polygons); break; }

    // Each order as expected: by name, a name's stem first (figure before figure_lod1).
    for (const [key, want] of Object.entries(expect.orders || {})) {
      await page.selectOption('#sort', key);
      const got = await page.$$eval('.card', (els) => els.map((e) => e.dataset.path));
      if (JSON.stringify(got) !== JSON.stringify(want))
        problems.push(`sorted by ${key}: ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
    }

    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: screenshot, fullPage: true });

    for (const search of expect.searches) {
      await page.fill('#search', '');
      await page.locator('#search').pressSequentially(search.text);
      const visible = await page.$$eval('.card', (els) =>
        els.filter((e) => !e.hidden && e.offsetParent !== null).map((e) => e.dataset.path));
      const want = [...search.visible].sort();
      if (JSON.stringify(visible.sort()) !== JSON.stringify(want))
        problems.push(`search "${search.text}" shows ${JSON.stringify(visible)}, expected ${JSON.stringify(want)}`);
      // A search that hides every card says so on the page, and only such a search does.
      const saysNoMatches = await page.getByText('no matches', { exact: true }).isVisible();
      if (saysNoMatches !== (want.length === 0))
        problems.push(`search "${search.text}" ${saysNoMatches ? 'says' : 'does not say'} "no matches"`);
    }
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify({ problems }));
  process.exit(problems.length ? 1 : 0);
}

main().catch((e) => { console.log(JSON.stringify({ problems: ['crashed: ' + e.message] })); process.exit(1); });
