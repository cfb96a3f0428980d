// Opens a contact sheet of many cards (written by contact_sheet_of_cards) from disk in headless
// Chromium, types into its search box and sorts it, and checks that the cards on screen are the
// right ones in the right order: the first screenful, and the last once scrolled to the bottom.
// Prints one JSON line of findings and of the times the page took (first card painted, sheet
// ready, each keystroke and each sort through the next frame); times are reported, not judged.
// Exit status 1 on any failure.
//   node check_large_sheet.js SHEET CARDS.json [--times-only]
// CARDS.json: [{"path": "...", "name": "...", "polygons": N, "failed": bool}, ...]
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

// Typed one key at a time; the expected cards are worked out here from CARDS.json. All but the
// last two find cards in the generated tree, in other letter cases than typed.
const kSearches = ['tower', 'VEHICLES/set_07 tower', 'PROPS/SET_07 WALL', 'onerror', "'q' &",
                   'Rock_1999', 'set_3', 'no-card-is-called-this', ''];

// Runs in the page before its own script: notes when the first card is on screen, when the
// sheet's script has counted the cards, and how long each keystroke and sort takes from the
// event to the frame after it.
function instrument() {
  const times = { firstCard: null, ready: null, keys: [], sorts: [] };
  window.__sheetTimes = times;
  const afterNextFrame = (done) => requestAnimationFrame(() => setTimeout(done, 0));
  (function poll() {
    const card = document.querySelector('main .card');
    if (times.firstCard === null && card && card.getBoundingClientRect().top < innerHeight)
      afterNextFrame(() => { if (times.firstCard === null) times.firstCard = performance.now(); });
    const count = document.getElementById('count');
    if (times.ready === null && count && count.textContent)
      afterNextFrame(() => { if (times.ready === null) times.ready = performance.now(); });
    if (times.firstCard === null || times.ready === null) requestAnimationFrame(poll);
  })();
  let typed = null;
  addEventListener('keydown', (e) => { if (e.target.id === 'search') typed = performance.now(); },
                   true);
  // On window, bubbling: after the page's own handler on the element.
  addEventListener('input', (e) => {
    if (e.target.id === 'search' && typed !== null) {
      const start = typed;
      typed = null;
      afterNextFrame(() => times.keys.push(performance.now() - start));
    }
  });
  let chosen = null;
  addEventListener('input', (e) => { if (e.target.id === 'sort') chosen = performance.now(); }, true);
  addEventListener('change', (e) => {
    if (e.target.id === 'sort' && chosen !== null) {
      const start = chosen;
      chosen = null;
      afterNextFrame(() => times.sorts.push(performance.now() - start));
    }
  });
}

// The cards the user sees, in reading order.
function onScreen() {
  const header = document.querySelector('header').getBoundingClientRect().bottom;
  return Array.from(document.querySelectorAll('.card'))
    .filter((e) => !e.hidden && e.offsetParent !== null)
    .map((e) => ({ e, r: e.getBoundingClientRect() }))
    .filter(({ r }) => r.bottom > header && r.top < innerHeight)
    .sort((a, b) => a.r.top - b.r.top || a.r.left - b.r.left)
    .map(({ e }) => e.dataset.path);
}

const settle = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));

function summary(values) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const round = (v) => Math.round(v * 10) / 10;
  return { n: values.length, median: round(at(0.5)), p90: round(at(0.9)), max: round(sorted.at(-1)) };
}

async function main() {
  const [sheet, cardsFile, mode] = process.argv.slice(2);
  const timesOnly = mode === '--times-only';
  const cards = JSON.parse(fs.readFileSync(cardsFile, 'utf8'));
  const problems = [];
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  let times = {};
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('dialog', (d) => { problems.push('a name ran script: ' + d.message()); d.dismiss(); });
    page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('fetched ' + r.url()); });
    page.on('requestfailed', (r) => problems.push('failed to load ' + r.url()));
    await page.addInitScript(instrument);
    await page.goto(pathToFileURL(path.resolve(sheet)).href, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.__sheetTimes.ready !== null &&
                                     window.__sheetTimes.firstCard !== null, null, { timeout: 60000 });
    const paint = await page.evaluate(() =>
      performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null);

    // What the page should show, in the order the sheet's own sort keys give (the browser's
    // collation, as the page uses, with numbers in their order; a name by its stem, then
    // whole).
    const orders = await page.evaluate((cards) => {
      const compare = new Intl.Collator(undefined, { numeric: true }).compare;
      const folder = (p) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');
      const stem = (n) => (n.lastIndexOf('.') > 0 ? n.slice(0, n.lastIndexOf('.')) : n);
      const byName = (a, b) => compare(stem(cards[a].name), stem(cards[b].name)) || compare(cards[a].name, cards[b].name);
      const index = cards.map((_, i) => i);
      const by = {
        name: (a, b) => byName(a, b) || compare(cards[a].path, cards[b].path),
        polygons: (a, b) => cards[b].polygons - cards[a].polygons ||
                            compare(cards[a].path, cards[b].path),
        folder: (a, b) => compare(folder(cards[a].path), folder(cards[b].path)) || byName(a, b),
      };
      const out = {};
      for (const key of Object.keys(by)) out[key] = index.slice().sort(by[key]).map((i) => cards[i].path);
      return out;
    }, cards);

    // The top and the bottom of the list on screen are the first and last of `want`.
    const checkScreen = async (label, want) => {
      const count = await page.textContent('#count');
      if (count !== `${want.length} of ${cards.length}`)
        problems.push(`${label}: count says "${count}", expected ${want.length} of ${cards.length}`);
      await page.evaluate(() => window.scrollTo(0, 0));
      await settle(page);
      const top = await page.evaluate(onScreen);
      if (want.length && !top.length) problems.push(`${label}: no card on screen`);
      if (JSON.stringify(top) !== JSON.stringify(want.slice(0, top.length)))
        problems.push(`${label}: first cards ${JSON.stringify(top.slice(0, 4))}..., expected ` +
                      JSON.stringify(want.slice(0, 4)));
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await settle(page);
      await settle(page);
      const bottom = await page.evaluate(onScreen);
      if (want.length && !bottom.length) problems.push(`${label}: no card on screen at the bottom`);
      if (JSON.stringify(bottom) !== JSON.stringify(want.slice(want.length - bottom.length)))
        problems.push(`${label}: last cards ${JSON.stringify(bottom.slice(-4))}, expected ` +
                      JSON.stringify(want.slice(-4)));
      await page.evaluate(() => window.scrollTo(0, 0));
      await settle(page);
    };

    await checkScreen('as opened', orders.name);
    for (const [n, text] of kSearches.entries()) {
      await page.fill('#search', '');
      await settle(page);
      if (text) await page.locator('#search').pressSequentially(text, { delay: 60 });
      await settle(page);
      const words = text.toLowerCase().split(/\s+/).filter((w) => w);
      const want = orders.name.filter((p) => words.every((w) => p.toLowerCase().includes(w)));
      if (n < kSearches.length - 2 && !want.length)
        problems.push(`search "${text}" finds no card in ${cardsFile}: the test needs some`);
      if (!timesOnly) await checkScreen(`search "${text}"`, want);
    }
    for (const key of ['polygons', 'folder', 'name']) {
      await page.selectOption('#sort', key);
      await settle(page);
      if (!timesOnly) await checkScreen(`sorted by ${key}`, orders[key]);
    }
    // Sorting keeps the filter.
    await page.locator('#search').pressSequentially('lamp', { delay: 60 });
    await page.selectOption('#sort', 'polygons');
    await settle(page);
    if (!timesOnly)
      await checkScreen('"lamp" by polygons', orders.polygons.filter((p) => p.toLowerCase().includes('lamp')));

    const raw = await page.evaluate(() => window.__sheetTimes);
    const round = (v) => (v === null ? null : Math.round(v));
    times = { firstCard: round(raw.firstCard), ready: round(raw.ready),
              firstContentfulPaint: round(paint), keystroke: summary(raw.keys), sort: summary(raw.sorts) };
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify({ sheet, cards: cards.length, times, problems }));
  process.exit(problems.length && !timesOnly ? 1 : 0);
}

main().catch((e) => { console.log(JSON.stringify({ problems: ['crashed: ' + e.message] })); process.exit(1); });
