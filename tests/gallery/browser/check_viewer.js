// The 3D viewer as a user meets it: the sheet served by `zarnok serve`, opened in headless
// Chromium (WebGL through SwiftShader). Opens camp, compares the front preset with
// `zarnok render --view front` of the same size, toggles a LOD file and sees the triangle count
// change, steps to the next model with the arrow key, reloads from the fragment; no console
// errors and nothing fetched from elsewhere. Prints one JSON line; exit status 1 on a failure.
//   node check_viewer.js URL RENDERED.png WIDTH HEIGHT SCREENSHOT
const { chromium } = require('playwright-core');
const fs = require('fs');

async function main() {
  const [url, rendered, width, height, screenshot] = process.argv.slice(2);
  const problems = [];
  const figures = {};
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--ignore-gpu-blocklist', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('request', (r) => { if (!r.url().startsWith(url) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) problems.push('fetched ' + r.url()); });
    page.on('requestfailed', (r) => problems.push('failed to load ' + r.url()));
    const ready = () => page.waitForFunction(() => window.zarnokViewer && window.zarnokViewer.ready, null, { timeout: 60000 });
    const state = () => page.evaluate(() => ({
      hash: location.hash, path: window.zarnokViewer.item.path, view: window.zarnokViewer.view,
      triangles: window.zarnokViewer.triangles(), shown: document.querySelector('#viewer .triangles')?.textContent,
      groups: window.zarnokViewer.groups.map((g) => g.name), message: document.querySelector('#viewer .message').textContent,
    }));

    await page.goto(url);
    if (await page.locator('#how3d').isVisible()) problems.push('served, the sheet still says how to get 3D');
    // Enter on the card's picture opens it, as a click does.
    await page.locator('.card[data-path="meshes/camp.model"] a.picture').focus();
    await page.keyboard.press('Enter');
    await ready();
    let s = await state();
    if (s.path !== 'meshes/camp.model' || !s.hash.includes('model=meshes%2Fcamp.model')) problems.push('camp not opened: ' + JSON.stringify(s));
    await page.screenshot({ path: screenshot });

    // The front preset against the renderer's picture: the same silhouette (the pixels that
    // differ from the background) and the same colours where both have the model.
    await page.click('#viewer [data-view="front"]');
    const viewed = await page.evaluate(([w, h]) => window.zarnokViewer.picture(w, h), [Number(width), Number(height)]);
    const reference = 'data:image/png;base64,' + fs.readFileSync(rendered).toString('base64');
    const compared = await page.evaluate(async ([a, b]) => {
      const pixels = async (src) => {
        const img = new Image(); img.src = src; await img.decode();
        const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
        const g = c.getContext('2d'); g.drawImage(img, 0, 0);
        return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
      };
      const [p, q] = [await pixels(a), await pixels(b)];
      if (p.w !== q.w || p.h !== q.h) return { size: [p.w, p.h, q.w, q.h] };
      const bg = [0x50, 0x54, 0x5c];
      const model = (d, i) => Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 30;
      let both = 0, either = 0, colour = 0;
      for (let i = 0; i < p.d.length; i += 4) {
        const x = model(p.d, i), y = model(q.d, i);
        if (x || y) either++;
        if (x && y) { both++; colour += (Math.abs(p.d[i] - q.d[i]) + Math.abs(p.d[i + 1] - q.d[i + 1]) + Math.abs(p.d[i + 2] - q.d[i + 2])) / 3; }
      }
      return { overlap: both / either, colour: colour / both, pixels: either };
    }, [viewed, reference]);
    figures.front = compared;
    // The same camera and lights give 99.6% of the model's pixels shared and colours 0.8 of
    // 255 apart on average (SwiftShader here, Mesa for render): anti-aliased edges and the two
    // rasterizers' coverage rules move the outline by a pixel, and texture filtering differs.
    // 97% and 6 leave room for that and still fail a view turned or framed differently.
    if (!(compared.overlap >= 0.97)) problems.push('front preset and render differ in outline: ' + JSON.stringify(compared));
    if (!(compared.colour <= 6)) problems.push('front preset and render differ in colour: ' + JSON.stringify(compared));
    fs.writeFileSync(screenshot.replace(/\.png$/, '-front.png'), Buffer.from(viewed.split(',')[1], 'base64'));

    // A LOD file off, then one alone: the triangles shown follow.
    s = await state();
    const all = s.triangles;
    if (s.groups.length < 2) problems.push('camp has no LOD files: ' + JSON.stringify(s.groups));
    else {
      await page.locator(`#viewer [data-group="${s.groups[s.groups.length - 1]}"]`).uncheck();
      const fewer = (await state()).triangles;
      if (!(fewer < all)) problems.push(`LOD file off: ${fewer} triangles, was ${all}`);
      if (!(await state()).shown.startsWith(fewer.toLocaleString('en'))) problems.push('the panel does not show the count');
      figures.lods = { all, withoutLast: fewer };
      // One level alone: only that file's meshes are counted.
      await page.locator('#viewer .groups button').first().click();
      const alone = (await state()).triangles;
      if (!(alone > 0 && alone < all && alone !== fewer)) problems.push(`first LOD file alone: ${alone} triangles of ${all}`);
      for (const group of s.groups) await page.locator(`#viewer [data-group="${group}"]`).check();
      if ((await state()).triangles !== all) problems.push('every LOD file on again does not show every triangle');
    }

    // Each display switch changes the picture, and switched back gives the same picture again.
    const picture = () => page.evaluate(() => window.zarnokViewer.picture(200, 150));
    const plain = await picture();
    for (const key of ['wireframe', 'normals', 'textures']) {
      const box = page.locator(`#viewer [data-toggle="${key}"]`);
      await box.click();
      if ((await picture()) === plain) problems.push(`switching ${key} does not change the picture`);
      await box.click();
      if ((await picture()) !== plain) problems.push(`switching ${key} back does not give the picture back`);
    }

    // The next model with the arrow key, then back to the sheet and in again by the address.
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => !location.hash.includes('camp.model') && window.zarnokViewer.ready, null, { timeout: 60000 });
    s = await state();
    if (s.view !== 'front' || s.path === 'meshes/camp.model') problems.push('ArrowRight: ' + JSON.stringify(s));
    const next = s.path;
    await page.reload();
    await ready();
    s = await state();
    if (s.path !== next || s.view !== 'front') problems.push(`reloaded: ${JSON.stringify(s)}, expected ${next} from the front`);
    await page.keyboard.press('Escape');
    if (await page.locator('#viewer').isVisible()) problems.push('Escape left the viewer open');
    if (await page.evaluate(() => location.hash)) problems.push('Escape left the fragment');

    // A model that cannot be shown says so in plain words.
    await page.goto(url + '#model=meshes%2Fbroken.model');
    await ready();
    s = await state();
    if (!/conversion failed/.test(s.message)) problems.push('failed file: ' + JSON.stringify(s.message));
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify({ problems, figures }));
  process.exit(problems.length ? 1 : 0);
}

main().catch((e) => { console.log(JSON.stringify({ problems: ['crashed: ' + e.message] })); process.exit(1); });
