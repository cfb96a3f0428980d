// The contact sheet's 3D viewer: one model at a time over the sheet, framed and lit as
// `zarnok render` draws it, with a panel of its meshes, LOD groups and display switches.
// The sheet opens it through openViewer(sheet), where sheet.items() lists the cards in the
// order shown ({name, path, output, failed, mark}); the address's fragment (#model=PATH&view=VIEW)
// names the model and view, so that a link reopens them.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
// Models converted with --compress have their meshes packed by meshoptimizer.
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';

// The same camera as the renderer's: half the angle the bounding sphere takes up, the
// three-quarter view's turn and rise, and how much of the picture the box fills.
const kHalfViewAngle = 17.5 * Math.PI / 180;
const kIsoAzimuth = 40 * Math.PI / 180;
const kIsoElevation = 28 * Math.PI / 180;
const kFill = 0.9;
const kViews = ['front', 'back', 'left', 'right', 'top', 'iso'];

// Towards the eye, and up in the picture, in the files' y-up axes.
function direction(view) {
  switch (view) {
    case 'front': return [new THREE.Vector3(0, 0, 1), new THREE.Vector3(0, 1, 0)];
    case 'back': return [new THREE.Vector3(0, 0, -1), new THREE.Vector3(0, 1, 0)];
    case 'left': return [new THREE.Vector3(-1, 0, 0), new THREE.Vector3(0, 1, 0)];
    case 'right': return [new THREE.Vector3(1, 0, 0), new THREE.Vector3(0, 1, 0)];
    case 'top': return [new THREE.Vector3(0, 1, 0), new THREE.Vector3(0, 0, -1)];
    default: return [new THREE.Vector3(Math.sin(kIsoAzimuth) * Math.cos(kIsoElevation),
      Math.sin(kIsoElevation), Math.cos(kIsoAzimuth) * Math.cos(kIsoElevation)), new THREE.Vector3(0, 1, 0)];
  }
}

// Places the camera as the renderer frames a box: on the bounding sphere's distance along the
// view, with an off-centre frustum whose window spans the box's corners plus the margin.
function frame(camera, box, view, width, height) {
  const [back, worldUp] = direction(view);
  const right = new THREE.Vector3().crossVectors(worldUp, back).normalize();
  const up = new THREE.Vector3().crossVectors(back, right);
  const centre = box.getCenter(new THREE.Vector3());
  let radius = box.max.distanceTo(centre);
  if (!(radius > 0)) radius = 1;
  const distance = radius / Math.sin(kHalfViewAngle);
  const eye = centre.clone().addScaledVector(back, distance);
  let lowX = Infinity, highX = -Infinity, lowY = Infinity, highY = -Infinity;
  for (let corner = 0; corner < 8; corner++) {
    const p = new THREE.Vector3(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
      corner & 4 ? box.max.z : box.min.z).sub(eye);
    const depth = -p.dot(back);
    lowX = Math.min(lowX, p.dot(right) / depth); highX = Math.max(highX, p.dot(right) / depth);
    lowY = Math.min(lowY, p.dot(up) / depth); highY = Math.max(highY, p.dot(up) / depth);
  }
  const aspect = width / height;
  let halfHeight = Math.max((highY - lowY) / 2, (highX - lowX) / 2 / aspect) / kFill;
  if (!(halfHeight > 0)) halfHeight = Math.tan(kHalfViewAngle);
  const halfWidth = halfHeight * aspect;
  const midX = (lowX + highX) / 2, midY = (lowY + highY) / 2;
  const near = (distance - radius) * 0.5, far = (distance + radius) * 1.5;
  camera.position.copy(eye);
  camera.up.copy(up);
  camera.lookAt(centre);
  camera.near = near;
  camera.far = far;
  // The window at depth 1 times near: the frustum's sides at the near plane.
  camera.projectionMatrix.makePerspective((midX - halfWidth) * near, (midX + halfWidth) * near,
    (midY + halfHeight) * near, (midY - halfHeight) * near, near, far);
  camera.projectionMatrixInverse.copy(camera.projectionMatrix).invert();
  return centre;
}

// The renderer's studio: key, fill and rim lights that follow the camera, over an ambient
// term from sky to ground. Lambert's 1/pi is made up by the intensities.
function addLights(scene, camera) {
  scene.add(new THREE.HemisphereLight(new THREE.Color(0.24, 0.25, 0.27), new THREE.Color(0.12, 0.11, 0.10), Math.PI));
  const lights = [[[-0.55, 0.65, 0.75], [0.80, 0.78, 0.74]], [[0.85, -0.1, 0.55], [0.30, 0.32, 0.36]],
    [[0.3, 0.6, -0.9], [0.45, 0.45, 0.45]]];
  for (const [position, colour] of lights) {
    const light = new THREE.DirectionalLight(new THREE.Color(...colour), Math.PI);
    light.position.set(...position);
    light.target.position.set(0, 0, 0);
    camera.add(light, light.target);
  }
  scene.add(camera);
}

function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'text') made.textContent = value;
    else if (key.startsWith('on')) made.addEventListener(key.slice(2), value);
    else made.setAttribute(key, value);
  }
  made.append(...children);
  return made;
}

// The text of a name, path or header, with a chance to break the line after each '/', '\',
// '_', '.' and '-': long names wrap between their words, never inside one.
function breakable(text) {
  const parts = [];
  for (const piece of String(text).split(/(?<=[/\\_.-])/)) {
    if (parts.length) parts.push(document.createElement('wbr'));
    parts.push(piece);
  }
  return parts;
}

// No link the viewer makes comes near this; a longer fragment is not read at all, so that a
// huge one costs nothing.
const kMaxFragment = 4096;

function parseFragment() {
  if (location.hash.length > kMaxFragment) return { model: null, view: 'iso' };
  const fields = new URLSearchParams(location.hash.slice(1));
  const view = fields.get('view');
  return { model: fields.get('model'), view: kViews.includes(view) ? view : 'iso' };
}

let viewer = null;

class Viewer {
  constructor(sheet) {
    this.sheet = sheet;
    this.view = 'iso';
    this.loadId = 0;
    this.root = element('div', { id: 'viewer', role: 'dialog', 'aria-label': '3D view' });
    this.canvasBox = element('div', { class: 'stage' });
    this.progress = element('div', { class: 'progress', hidden: '' }, element('div'));
    this.message = element('div', { class: 'message', hidden: '' });
    this.canvasBox.append(this.progress, this.message);
    this.panel = element('aside', { class: 'panel' });
    this.root.append(this.canvasBox, this.panel);
    document.body.append(this.root);

    this.renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    this.canvasBox.prepend(this.renderer.domElement);
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera();
    addLights(this.scene, this.camera);
    this.background = '#50545c';
    this.renderer.setClearColor(this.background);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    // A preset stays marked until the user turns or moves the camera away from it.
    this.controls.addEventListener('start', () => { this.moving = true; });
    this.controls.addEventListener('end', () => { this.moving = false; });
    this.controls.addEventListener('change', () => {
      if (this.moving) this.markView(null);
      this.draw();
    });
    this.resizer = new ResizeObserver(() => this.resize());
    this.resizer.observe(this.canvasBox);
    this.keys = (event) => this.key(event);
    addEventListener('keydown', this.keys);
    this.normalMaterial = new THREE.MeshNormalMaterial();
    this.state = { wireframe: false, normals: false, textures: true };
    // What tests and the PNG button read: the model shown, its triangles in view, readiness.
    window.zarnokViewer = this;
  }

  key(event) {
    if (this.root.hidden) return;
    if (event.key === 'Escape') this.close();
    else if (event.key === 'ArrowRight') this.step(1);
    else if (event.key === 'ArrowLeft') this.step(-1);
    else return;
    event.preventDefault();
  }

  step(by) {
    const items = this.sheet.items();
    const at = items.findIndex((item) => item.path === this.item?.path);
    if (!items.length) return;
    const next = items[(at + by + items.length) % items.length];
    this.open(next.path, this.view);
  }

  close() {
    this.root.hidden = true;
    this.loadId++;
    this.clear();
    history.replaceState(null, '', location.pathname + location.search);
    this.sheet.closed?.(this.item?.path);
  }

  clear() {
    if (this.model) {
      this.scene.remove(this.model);
      this.model.traverse((o) => { if (o.isMesh) { o.geometry.dispose(); } });
      for (const texture of this.textures || []) texture.dispose();
    }
    this.model = null;
    this.meshes = [];
    this.textures = [];
    this.ready = false;
  }

  setFragment() {
    history.replaceState(null, '', '#model=' + encodeURIComponent(this.item.path) + '&view=' + this.view);
  }

  say(text) {
    this.message.textContent = text;
    this.message.hidden = !text;
    this.ready = true;
    this.draw();
  }

  open(path, view = 'iso') {
    const item = this.sheet.items().find((i) => i.path === path) || this.sheet.all().find((i) => i.path === path);
    this.root.hidden = false;
    this.clear();
    this.view = view;
    this.item = item || { path, name: path };
    this.setFragment();
    this.buildPanel();
    const id = ++this.loadId;
    if (!item) return this.say(`${path}: no such model on this sheet`);
    if (item.failed) return this.say(`${item.name}: the conversion failed, there is nothing to show`);
    if (!item.output) return this.say(`${item.name}: no converted file`);
    if (!/\.(glb|gltf)$/i.test(item.output))
      return this.say(`${item.name}: converted to ${item.output.split('.').pop().toUpperCase()}, which the viewer does not show (convert to glb or gltf)`);
    this.say('');
    this.ready = false;
    this.progress.hidden = false;
    this.progress.firstChild.style.width = '0%';
    new GLTFLoader().setMeshoptDecoder(MeshoptDecoder).load(item.output, (gltf) => {
      if (id !== this.loadId) return;
      this.progress.hidden = true;
      this.show(gltf);
    }, (event) => {
      if (id === this.loadId && event.total) this.progress.firstChild.style.width = (100 * event.loaded / event.total) + '%';
    }, (error) => {
      if (id !== this.loadId) return;
      this.progress.hidden = true;
      this.say(`${item.name}: cannot be shown (${error.message || error})`);
    });
  }

  show(gltf) {
    const json = gltf.parser.json;
    this.model = gltf.scene;
    this.meshes = [];
    this.groups = [];
    const textureName = (material) => {
      const found = gltf.parser.associations.get(material);
      const m = found && json.materials?.[found.materials];
      const t = m?.pbrMetallicRoughness?.baseColorTexture;
      if (!t) return '';
      const image = json.images?.[json.textures?.[t.index]?.source];
      return image?.uri ? decodeURIComponent(image.uri.split('/').pop()) : (image?.name || 'embedded');
    };
    const fileName = (object) => json.nodes?.[gltf.parser.associations.get(object)?.nodes]?.name || object.name;
    this.model.traverse((object) => {
      if (object.isMesh) {
        // Lit as the renderer lights: diffuse only, the base colour texture as exported.
        const original = object.material;
        const material = new THREE.MeshLambertMaterial({
          map: original.map, color: original.color, transparent: original.transparent,
          alphaTest: original.alphaTest, side: original.side, depthWrite: original.depthWrite,
          name: original.name,
        });
        if (original.map) this.textures.push(original.map);
        original.dispose();
        object.material = material;
        object.userData.lit = material;
        object.userData.map = original.map;
        this.meshes.push({ object, name: fileName(object) || '(mesh)',
          material: original.name || '', texture: textureName(original),
          triangles: (object.geometry.index ? object.geometry.index.count : object.geometry.attributes.position.count) / 3 });
      }
    });
    // LOD files: the nodes the export groups by the file they came from (named by its stem),
    // but the model's own. (The loader makes names safe for animation paths; fileName gives
    // the file's own.)
    const file = (this.item.path || '').split('/').pop();
    const own = file.lastIndexOf('.') > 0 ? file.slice(0, file.lastIndexOf('.')) : file;
    for (const child of this.model.children) {
      const name = fileName(child).replace(/ \(file\)$/, '');
      if (name !== fileName(child) && name !== own) this.groups.push({ object: child, name });
    }
    // Each mesh knows its file's group: a group is shown and hidden through its meshes, so that
    // their rows always say what is shown.
    // The model opens with its base files only: a level of detail (a file referenced with
    // "_lod" in its name, as the import reads them only with --include-lods) lies over its base
    // and is shown on demand.
    for (const mesh of this.meshes) {
      for (let o = mesh.object; o && !mesh.group; o = o.parent)
        mesh.group = this.groups.find((g) => g.object === o);
      if (mesh.group?.name.includes('_lod')) mesh.object.visible = false;
    }
    this.scene.add(this.model);
    // Framed as `zarnok render` frames the model's own files.
    this.model.updateMatrixWorld(true);
    this.box = new THREE.Box3();
    for (const mesh of this.meshes) if (mesh.object.visible) this.box.expandByObject(mesh.object);
    if (this.box.isEmpty()) this.box.set(new THREE.Vector3(-0.5, -0.5, -0.5), new THREE.Vector3(0.5, 0.5, 0.5));
    this.applyState();
    this.buildPanel();
    this.preset(this.view);
    this.ready = true;
  }

  // Marks the preset button of `view`, or none.
  markView(view) {
    for (const button of this.panel.querySelectorAll('[data-view]'))
      button.classList.toggle('active', button.dataset.view === view);
  }

  preset(view) {
    this.view = view;
    if (this.item && !this.root.hidden) this.setFragment();
    this.markView(view);
    if (!this.box) return this.draw();
    const { width, height } = this.size();
    this.controls.target.copy(frame(this.camera, this.box, view, width, height));
    this.controls.update();
    this.draw();
  }

  size() {
    const rect = this.canvasBox.getBoundingClientRect();
    return { width: Math.max(1, Math.round(rect.width)), height: Math.max(1, Math.round(rect.height)) };
  }

  resize() {
    // Hiding the viewer resizes it too; it is framed again when it opens.
    if (this.root.hidden) return;
    const { width, height } = this.size();
    this.renderer.setSize(width, height, false);
    if (this.box) this.preset(this.view);
    else this.draw();
  }

  draw() {
    if (!this.root.hidden) this.renderer.render(this.scene, this.camera);
  }

  triangles() {
    let count = 0;
    for (const mesh of this.meshes) {
      let visible = true;
      for (let o = mesh.object; o; o = o.parent) if (!o.visible) { visible = false; break; }
      if (visible) count += mesh.triangles;
    }
    return count;
  }

  applyState() {
    for (const { object } of this.meshes) {
      const lit = object.userData.lit;
      lit.map = this.state.textures ? object.userData.map : null;
      lit.wireframe = this.state.wireframe;
      lit.needsUpdate = true;
      object.material = this.state.normals ? this.normalMaterial : lit;
    }
    this.normalMaterial.wireframe = this.state.wireframe;
    // The boxes follow what is shown: a file's box is ticked when all its meshes are shown.
    for (const input of this.panel.querySelectorAll('[data-mesh]'))
      input.checked = this.meshes[Number(input.dataset.mesh)].object.visible;
    for (const input of this.panel.querySelectorAll('[data-group]')) {
      const own = this.meshes.filter((m) => m.group?.name === input.dataset.group);
      const shownCount = own.filter((m) => m.object.visible).length;
      input.checked = own.length > 0 && shownCount === own.length;
      input.indeterminate = shownCount > 0 && shownCount < own.length;
    }
    const shown = this.panel.querySelector('.triangles');
    if (shown) shown.textContent = this.triangles().toLocaleString('en') + ' triangles shown';
    this.draw();
  }

  // A PNG of the current view, `width` x `height` (the canvas's size when not given).
  picture(width, height) {
    const before = this.size();
    width = width || before.width; height = height || before.height;
    this.renderer.setSize(width, height, false);
    const { target } = this.controls;
    const position = this.camera.position.clone();
    if (this.box) frame(this.camera, this.box, this.view, width, height);
    this.camera.position.copy(position);
    this.camera.lookAt(target);
    this.renderer.render(this.scene, this.camera);
    const url = this.renderer.domElement.toDataURL('image/png');
    this.renderer.setSize(before.width, before.height, false);
    this.camera.position.copy(position);
    if (this.box) this.preset(this.view);
    return url;
  }

  buildPanel() {
    const item = this.item || {};
    const panel = this.panel;
    panel.replaceChildren();
    const head = element('div', { class: 'head' },
      element('button', { class: 'prev', title: 'previous model (←)', text: '‹', onclick: () => this.step(-1) }),
      element('h2', { text: item.name || '' }),
      element('button', { class: 'next', title: 'next model (→)', text: '›', onclick: () => this.step(1) }),
      element('button', { class: 'close', title: 'back to the sheet (Esc)', text: '×', onclick: () => this.close() }));
    panel.append(head, element('div', { class: 'path' }, ...breakable(item.path || '')));
    // What the card says the file lacks (a missing mesh file, textures), said here too.
    if (item.mark) panel.append(element('div', { class: 'mark', text: item.mark }));
    const views = element('div', { class: 'views' });
    for (const view of kViews)
      views.append(element('button', { 'data-view': view, text: view, class: view === this.view ? 'active' : '', onclick: () => this.preset(view) }));
    panel.append(views);
    if (!this.model) return;
    const size = this.box.getSize(new THREE.Vector3());
    panel.append(element('div', { class: 'dimensions', text: `${size.x.toPrecision(4)} × ${size.y.toPrecision(4)} × ${size.z.toPrecision(4)} (x × y × z)` }),
      element('div', { class: 'triangles' }));
    const toggle = (label, key) => element('label', {}, element('input', { type: 'checkbox', 'data-toggle': key, ...(this.state[key] ? { checked: '' } : {}),
      onchange: (e) => { this.state[key] = e.target.checked; this.applyState(); } }), ' ' + label);
    const colour = element('input', { type: 'color', value: this.background, title: 'background',
      oninput: (e) => { this.background = e.target.value; this.renderer.setClearColor(this.background); this.draw(); } });
    panel.append(element('div', { class: 'switches' }, toggle('wireframe', 'wireframe'), toggle('normals as colours', 'normals'),
      toggle('textures', 'textures'), element('label', {}, colour, ' background')));
    if (this.groups.length > 0) {
      // The files' meshes are shown or hidden; the model's own meshes are left as they are.
      const showFiles = (shown) => {
        for (const mesh of this.meshes) if (mesh.group) mesh.object.visible = shown(mesh.group);
        this.applyState();
      };
      const groups = element('div', { class: 'groups' }, element('h3', { text: 'LOD files' }));
      for (const group of this.groups) {
        const box = element('input', { type: 'checkbox', 'data-group': group.name, checked: '',
          onchange: (e) => {
            for (const mesh of this.meshes) if (mesh.group === group) mesh.object.visible = e.target.checked;
            this.applyState();
          } });
        const alone = element('button', { text: 'alone', title: 'show this level only', onclick: () => showFiles((g) => g === group) });
        groups.append(element('div', {}, element('label', {}, box, ' ', ...breakable(group.name)), ' ', alone));
      }
      panel.append(groups);
    }
    const list = element('table', { class: 'meshes' }, element('tr', {}, element('th'), element('th', { text: 'mesh' }),
      element('th', { text: 'material' }), element('th', { text: 'texture' }), element('th', { text: 'triangles' })));
    this.meshes.forEach((mesh, index) => {
      const box = element('input', { type: 'checkbox', 'data-mesh': index, ...(mesh.object.visible ? { checked: '' } : {}),
        onchange: (e) => { mesh.object.visible = e.target.checked; this.applyState(); } });
      list.append(element('tr', {}, element('td', {}, box), element('td', {}, ...breakable(mesh.name)),
        element('td', {}, ...breakable(mesh.material)), element('td', {}, ...breakable(mesh.texture)),
        element('td', { text: mesh.triangles.toLocaleString('en') })));
    });
    panel.append(list, element('button', { class: 'save', text: 'Save view as PNG', onclick: () => {
      const link = element('a', { href: this.picture(), download: (item.name || 'view') + '-' + this.view + '.png' });
      link.click();
    } }));
    this.applyState();
  }
}

// Opens the model the fragment names, or `path`.
export function openViewer(sheet, path, view) {
  if (!viewer) viewer = new Viewer(sheet);
  const fragment = parseFragment();
  const model = path || fragment.model;
  if (model) viewer.open(model, view || fragment.view);
  return viewer;
}

export function fragmentModel() {
  return parseFragment().model;
}
