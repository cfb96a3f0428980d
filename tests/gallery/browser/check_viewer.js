// The 3D viewer as a user meets it: the sheet served by `zarnok serve`, opened in headless
// Chromium (WebGL through SwiftShader). Opens camp with its LOD files off, compares the front
// preset with `zarnok render --view front` of the same size (and so does the same model
// converted with --compress, on the sheet at PACKED_URL), turns LOD files on and off and sees
// the triangle count change (and the mesh rows with it), marks presets until the user orbits,
// wraps names between words, opens from every part of a card, ignores a huge fragment, steps
// to the next model with the arrow key, reloads from the fragment; no console errors and
// nothing fetched from elsewhere. Prints one JSON line; exit status 1 on a failure.
//   node check_viewer.js URL RENDERED.png WIDTH HEIGHT SCREENSHOT PACKED_URL
const { chromium } = require('playwright-core');
const fs = require('fs');

async function main() {
  const [url, rendered, width, height, screenshot, packedUrl] = process.argv.slice(2);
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
    page.on('request', (r) => { if (!r.url().startsWith(url) && !(packedUrl && r.url().startsWith(packedUrl)) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) problems.push('fetched ' + r.url()); });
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

    // Opened with the base files: every level of detail's ("_lod") box and mesh rows unticked,
    // the base files' ticked, and the count says so.
    s = await state();
    const base = s.triangles;
    const lodRows = await page.evaluate(() => window.zarnokViewer.meshes.map((m, i) => ({ group: m.group?.name ?? null, visible: m.object.visible,
      ticked: document.querySelectorAll('#viewer table.meshes input[type="checkbox"]')[i]?.checked })));
    const lodBoxes = await page.$$eval('#viewer [data-group]', (els) => els.map((e) => ({ name: e.dataset.group, ticked: e.checked })));
    const isLevel = (name) => name !== null && name.includes('_lod');
    if (!lodRows.some((row) => isLevel(row.group)) || !lodRows.some((row) => row.group !== null && !isLevel(row.group)) ||
        lodRows.some((row) => row.visible === isLevel(row.group) || row.ticked !== row.visible))
      problems.push('opened with LOD meshes shown or base meshes hidden: ' + JSON.stringify(lodRows));
    if (lodBoxes.length < 2 || lodBoxes.some((box) => box.ticked === isLevel(box.name))) problems.push('LOD files ticked when opened: ' + JSON.stringify(lodBoxes));
    if (!s.shown.startsWith(base.toLocaleString('en'))) problems.push('the panel does not show the count: ' + s.shown);

    // The front preset against the renderer's picture: the same silhouette (the pixels that
    // differ from the background) and the same colours where both have the model.
    await page.click('#viewer [data-view="front"]');
    const viewed = await page.evaluate(([w, h]) => window.zarnokViewer.picture(w, h), [Number(width), Number(height)]);
    const reference = 'data:image/png;base64,' + fs.readFileSync(rendered).toString('base64');
    const compare = (picture) => page.evaluate(async ([a, b]) => {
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
    }, [picture, reference]);
    const compared = await compare(viewed);
    figures.front = compared;
    // The same camera and lights give 99.6% of the model's pixels shared and colours 0.8 of
    // 255 apart on average (SwiftShader here, Mesa for render): anti-aliased edges and the two
    // rasterizers' coverage rules move the outline by a pixel, and texture filtering differs.
    // 97% and 6 leave room for that and still fail a view turned or framed differently.
    if (!(compared.overlap >= 0.97)) problems.push('front preset and render differ in outline: ' + JSON.stringify(compared));
    if (!(compared.colour <= 6)) problems.push('front preset and render differ in colour: ' + JSON.stringify(compared));
    fs.writeFileSync(screenshot.replace(/\.png$/, '-front.png'), Buffer.from(viewed.split(',')[1], 'base64'));

    // The same model with its meshes packed (--compress), when a site of them is given: the
    // same picture, within the same bounds, and the same triangles.
    if (packedUrl) {
      const packedPage = await browser.newPage({ viewport: { width: 1200, height: 800 } });
      try {
        packedPage.on('console', (m) => { if (m.type() === 'error') problems.push('packed console: ' + m.text()); });
        packedPage.on('pageerror', (e) => problems.push('packed page error: ' + e.message));
        await packedPage.goto(packedUrl + '#model=meshes%2Fcamp.model&view=front');
        await packedPage.waitForFunction(() => window.zarnokViewer && window.zarnokViewer.ready, null, { timeout: 60000 });
        const packed = await packedPage.evaluate(([w, h]) => ({ picture: window.zarnokViewer.picture(w, h), triangles: window.zarnokViewer.triangles(),
          message: document.querySelector('#viewer .message').textContent }), [Number(width), Number(height)]);
        const packedCompared = await compare(packed.picture);
        figures.packedFront = packedCompared;
        if (packed.message || packed.triangles !== base) problems.push(`packed camp: ${packed.triangles} triangles (plain ${base}), ${JSON.stringify(packed.message)}`);
        if (!(packedCompared.overlap >= 0.97 && packedCompared.colour <= 6)) problems.push('packed front preset and render differ: ' + JSON.stringify(packedCompared));
        fs.writeFileSync(screenshot.replace(/\.png$/, '-packed-front.png'), Buffer.from(packed.picture.split(',')[1], 'base64'));
      } finally {
        await packedPage.close();
      }
    }

    // Every LOD file on, one off, then one alone: the triangles shown follow.
    for (const group of s.groups) await page.locator(`#viewer [data-group="${group}"]`).check();
    s = await state();
    const all = s.triangles;
    if (!(all > base)) problems.push(`LOD files on: ${all} triangles, ${base} without them`);
    figures.lods = { base, all };
    if (s.groups.length < 2) problems.push('camp has no LOD files: ' + JSON.stringify(s.groups));
    else {
      await page.locator(`#viewer [data-group="${s.groups[s.groups.length - 1]}"]`).uncheck();
      const fewer = (await state()).triangles;
      if (!(fewer < all)) problems.push(`LOD file off: ${fewer} triangles, was ${all}`);
      if (!(await state()).shown.startsWith(fewer.toLocaleString('en'))) problems.push('the panel does not show the count');
      figures.lods.withoutLast = fewer;
      // One level alone: only that file's meshes (and the model's own) are counted.
      await page.locator('#viewer .groups button').last().click();
      const alone = (await state()).triangles;
      if (!(alone > 0 && alone < all && alone !== fewer)) problems.push(`last LOD file alone: ${alone} triangles of ${all}`);
      // The mesh rows say what is shown: those of the files hidden by "alone" are unticked.
      const rows = await page.evaluate(() => {
        const boxes = document.querySelectorAll('#viewer table.meshes input[type="checkbox"]');
        const fileOf = (object) => { for (let o = object; o; o = o.parent) { const g = window.zarnokViewer.groups.find((g) => g.object === o); if (g) return g.name; } return null; };
        return window.zarnokViewer.meshes.map((m, i) => {
          let visible = true;
          for (let o = m.object; o; o = o.parent) visible = visible && o.visible;
          return { group: fileOf(m.object), visible, ticked: boxes[i]?.checked };
        });
      });
      const level = s.groups[s.groups.length - 1];
      for (const row of rows) {
        if (row.group === null) continue;
        const shown = row.group === level;
        if (row.visible !== shown || row.ticked !== shown) problems.push(`after "alone" on ${level}: mesh row ${JSON.stringify(row)}`);
      }
      if (!rows.some((row) => row.group !== null && row.group !== level)) problems.push('no mesh of another LOD file to check: ' + JSON.stringify(rows));
      for (const group of s.groups) await page.locator(`#viewer [data-group="${group}"]`).check();
      if ((await state()).triangles !== all) problems.push('every LOD file on again does not show every triangle');
      if ((await page.locator('#viewer table.meshes input:not(:checked)').count()) !== 0) problems.push('every LOD file on again leaves mesh rows unticked');
    }
    // The model's own file holds its meshes, not a level: it is not among the LOD files (named
    // by their stems).
    if (s.groups.includes('camp') || !s.groups.includes('figure_lod1')) problems.push('the model\'s own file is listed under LOD files: ' + JSON.stringify(s.groups));

    // A preset is marked until the user orbits away from it, and marked again when chosen.
    const marked = () => page.$$eval('#viewer [data-view].active', (els) => els.map((e) => e.dataset.view));
    await page.click('#viewer [data-view="left"]');
    const orbits = [];
    orbits.push({ when: 'chosen', marked: await marked(), expected: ['left'] });
    const stage = await page.locator('#viewer canvas').boundingBox();
    await page.mouse.move(stage.x + stage.width / 2, stage.y + stage.height / 2);
    await page.mouse.down();
    await page.mouse.move(stage.x + stage.width / 2 + 80, stage.y + stage.height / 2 + 20, { steps: 5 });
    await page.mouse.up();
    orbits.push({ when: 'orbited', marked: await marked(), expected: [] });
    await page.click('#viewer [data-view="left"]');
    orbits.push({ when: 'chosen again', marked: await marked(), expected: ['left'] });
    for (const o of orbits) if (JSON.stringify(o.marked) !== JSON.stringify(o.expected)) problems.push(`preset marks, ${o.when}: ${JSON.stringify(o.marked)}, expected ${JSON.stringify(o.expected)}`);
    await page.click('#viewer [data-view="front"]');

    // Headers, names and paths wrap between words only: after a space, '/', '\', '_', '.' or '-',
    // at the panel's width and at a narrower one.
    const midWordBreaks = (selector) => page.$$eval(selector, (els) => {
      const bad = [];
      for (const el of els) {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        let top = null, before = '';
        for (let node; (node = walker.nextNode());) {
          for (let i = 0; i < node.data.length; i++) {
            const range = document.createRange();
            range.setStart(node, i); range.setEnd(node, i + 1);
            const rect = range.getClientRects()[0];
            if (!rect) continue;
            if (top !== null && rect.top > top + 2 && !/[\s/\\_.-]/.test(before)) bad.push(`${el.textContent} (before "${node.data.slice(i)}")`);
            top = rect.top; before = node.data[i];
          }
        }
      }
      return bad;
    });
    const wrapped = ['#viewer table.meshes th', '#viewer table.meshes td', '#viewer .groups label', '#viewer .path'];
    for (const width of [null, 230]) {
      if (width) await page.addStyleTag({ content: `#viewer .panel { width: ${width}px; }` });
      for (const selector of wrapped) {
        const bad = await midWordBreaks(selector);
        if (bad.length) problems.push(`${selector} at panel width ${width || 'as styled'} breaks mid-word: ${JSON.stringify(bad)}`);
      }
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

    // Every part of a card opens its model: the picture, the name, the path, the counts.
    for (const part of ['a.picture', '.name', '.path', '.counts']) {
      await page.goto(url);
      await page.locator(`.card[data-path="meshes/camp.model"] ${part}`).click();
      const opened = await page.waitForFunction(() => window.zarnokViewer?.ready, null, { timeout: 20000 }).then(() => true, () => false);
      const path = opened ? (await state()).path : null;
      if (path !== 'meshes/camp.model') problems.push(`clicking the card's ${part} opened ${JSON.stringify(path)}`);
    }

    // The address's fragment is read only up to a length: a huge one leaves the sheet as it
    // is, one just inside the cap still opens its model. The time to load is printed (with a
    // 1 MiB address most of it is Chromium's own, as for any page).
    figures.fragments = [];
    const fragments = [
      { what: '1 MiB', fragment: '#model=' + 'x'.repeat(1 << 20), opens: null },
      { what: 'just under 4 KiB', fragment: '#model=meshes%2Fcamp.model&pad=' + 'x'.repeat(4000), opens: 'meshes/camp.model' },
    ];
    for (const f of fragments) {
      await page.goto('about:blank');
      const started = Date.now();
      await page.goto(url + f.fragment);
      await page.waitForFunction(() => document.querySelectorAll('.card').length > 0, null, { timeout: 60000 });
      // What is not opened is known once the viewer's files would have loaded.
      if (f.opens) await ready();
      else await page.waitForLoadState('networkidle');
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      figures.fragments.push({ what: f.what, ms: Date.now() - started });
      const opened = await page.evaluate(() => (window.zarnokViewer && !window.zarnokViewer.root.hidden) ? window.zarnokViewer.item.path : null);
      if (opened !== f.opens) problems.push(`a fragment of ${f.what}: viewer shows ${JSON.stringify(opened)}, expected ${JSON.stringify(f.opens)}`);
    }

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
