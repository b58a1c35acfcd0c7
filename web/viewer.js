// The scene page: the glb the host embedded, drawn with three.js.  Each object file's copies are
// one instanced mesh (one draw call for all of them, whatever their number), their matrices
// evaluated per frame from the glb's channels (motion.js); a frame slider, play and pause at the
// scene's rate, an orbit camera first framed on where the copies land, and the ground when the
// scene has one.  Nothing is loaded from anywhere: the page works opened from a file.
//
// For tests and scripts: window.quendalViewer = { ready, error, frames: [first, last], frame,
// setFrame(f), worldPosition(name), drawCalls }.
import {
  BufferGeometry, Color, DirectionalLight, DoubleSide, Float32BufferAttribute, HemisphereLight,
  InstancedBufferAttribute, InstancedBufferGeometry, InstancedMesh, LineSegments, MeshLambertMaterial,
  PerspectiveCamera, Points, Scene, ShaderMaterial, Sphere, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { parseGlb, readAccessor } from './glb.js';
import { Motion } from './motion.js';

const viewer = { ready: false, error: null, frames: null, frame: null, drawCalls: 0 };
window.quendalViewer = viewer;

function status(text) {
  const el = document.getElementById('status');
  el.textContent = text;
  el.hidden = !text;
}

// The embedded glb: base64 in one or more <script type="application/octet-stream"> elements, in
// order (several, so no one string grows past what a browser holds).  Each is removed once read.
function embeddedGlb() {
  const parts = [...document.querySelectorAll('script.quendal-glb')];
  const texts = parts.map((p) => p.textContent.replace(/\s+/g, ''));
  parts.forEach((p) => p.remove());
  let total = 0;
  for (const t of texts) total += (t.length / 4) * 3 - (t.endsWith('==') ? 2 : t.endsWith('=') ? 1 : 0);
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const t of texts) {
    if (typeof bytes.setFromBase64 === 'function') {
      at += bytes.subarray(at).setFromBase64(t).written;
    } else {
      const binary = atob(t);
      for (let i = 0; i < binary.length; ++i) bytes[at + i] = binary.charCodeAt(i);
      at += binary.length;
    }
  }
  return bytes;
}

// One mesh's geometry for the instanced draw: its triangles over one index, each corner a vertex
// of its point and its surface's colour (a point shared by surfaces of different colours is one
// vertex per colour), so surfaces of every colour share one draw call and every vertex is shaded
// once per copy; the morph targets' moves likewise.  Its lines and its points in the same way,
// for instanced line and point draws.
function meshGeometry(glb, mesh) {
  const colours = (glb.json.materials || []).map((m) => {
    const f = (m.pbrMetallicRoughness && m.pbrMetallicRoughness.baseColorFactor) || [1, 1, 1, 1];
    return [f[0], f[1], f[2]];
  });
  const grey = [0.784314, 0.784314, 0.784314];
  const kinds = { 4: [], 1: [], 0: [] };
  for (const p of mesh.primitives) {
    const mode = p.mode === undefined ? 4 : p.mode;
    if (kinds[mode]) kinds[mode].push(p);
  }
  const build = (primitives, corners) => {
    if (!primitives.length) return null;
    const targetCount = Math.max(0, ...primitives.map((p) => (p.targets || []).length));
    const position = [], color = [], index = [], targets = Array.from({ length: targetCount }, () => []);
    const vertexOf = new Map();  // "accessor colour point" -> vertex
    for (const p of primitives) {
      const points = readAccessor(glb, p.attributes.POSITION);
      const moves = (p.targets || []).map((t) => (t.POSITION !== undefined ? readAccessor(glb, t.POSITION) : null));
      const order = p.indices !== undefined ? readAccessor(glb, p.indices) : null;
      const n = order ? order.length : points.length / 3;
      const m = p.material !== undefined && colours[p.material] ? p.material : -1;
      const c = m >= 0 ? colours[m] : grey;
      for (let i = 0; i < n - (n % corners); ++i) {
        const v = order ? order[i] : i;
        const key = `${p.attributes.POSITION} ${m} ${v}`;
        let at = vertexOf.get(key);
        if (at === undefined) {
          at = position.length / 3;
          vertexOf.set(key, at);
          position.push(points[3 * v], points[3 * v + 1], points[3 * v + 2]);
          color.push(c[0], c[1], c[2]);
          for (let t = 0; t < targetCount; ++t) {
            const d = moves[t];
            targets[t].push(d ? d[3 * v] : 0, d ? d[3 * v + 1] : 0, d ? d[3 * v + 2] : 0);
          }
        }
        index.push(at);
      }
    }
    const g = new BufferGeometry();
    g.setIndex(index);
    g.setAttribute('position', new Float32BufferAttribute(position, 3));
    g.setAttribute('color', new Float32BufferAttribute(color, 3));
    if (targetCount) {
      g.morphAttributes.position = targets.map((t) => new Float32BufferAttribute(t, 3));
      g.morphTargetsRelative = true;  // glTF's targets are moves from the base
    }
    g.computeBoundingSphere();
    return g;
  };
  return { triangles: build(kinds[4], 3), lines: build(kinds[1], 2), points: build(kinds[0], 1) };
}

// Lines and points of instanced copies: three's line and point materials know no instances, so
// a small shader applies each copy's matrix.
function instancedShader(points) {
  return new ShaderMaterial({
    vertexShader: `
      attribute mat4 instanceMatrix;
      attribute vec3 color;
      varying vec3 vColor;
      void main() {
        vColor = color;
        gl_Position = projectionMatrix * modelViewMatrix * instanceMatrix * vec4(position, 1.0);
        ${points ? 'gl_PointSize = 3.0;' : ''}
      }`,
    fragmentShader: `
      varying vec3 vColor;
      void main() { gl_FragColor = linearToOutputTexel(vec4(vColor, 1.0)); }`,
  });
}

function start() {
  const glb = parseGlb(embeddedGlb());
  const json = glb.json;
  const scene0 = (json.scenes || [])[json.scene || 0] || {};
  const extras = scene0.extras || {};
  const fps = extras.framesPerSecond > 0 ? extras.framesPerSecond : 30;
  const first = Number.isInteger(extras.firstFrame) ? extras.firstFrame : 0;
  const last = Number.isInteger(extras.lastFrame) ? extras.lastFrame : first;
  const origin = Number.isFinite(extras.frameAtTimeZero) ? extras.frameAtTimeZero : first;
  viewer.frames = [first, last];
  const motion = new Motion(glb);
  // Frame f is at (f - F0) / fps seconds, rounded to the 32-bit float the file's key times are.
  const timeOf = (f) => Math.fround((f - origin) / fps);

  const canvas = document.getElementById('view');
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  const scene = new Scene();
  scene.background = new Color(0x20242b);
  scene.add(new HemisphereLight(0xffffff, 0x404048, 0.8));
  const sun = new DirectionalLight(0xffffff, 1.6);
  sun.position.set(-0.5, 1, 0.3);
  scene.add(sun);

  // Each mesh drawn once for all the nodes that use it, in scene order.
  const users = (json.meshes || []).map(() => []);
  for (const i of motion.order) if (json.nodes[i].mesh !== undefined) users[json.nodes[i].mesh].push(i);
  const draws = [];
  users.forEach((nodes, m) => {
    if (!nodes.length) return;
    const geometry = meshGeometry(glb, json.meshes[m]);
    const matrices = new InstancedBufferAttribute(new Float32Array(nodes.length * 16), 16);
    const draw = { nodes: Int32Array.from(nodes), matrices, morphed: null, radius: 0,
                   animated: nodes.some((i) => motion.animated[i]) };
    if (geometry.triangles) {
      // Fully rough, not metallic: diffuse light alone, which Lambert's model gives at a fraction
      // of the physically based one's cost (it matters where WebGL runs in software).
      const material = new MeshLambertMaterial({ vertexColors: true, flatShading: true, side: DoubleSide });
      const mesh = new InstancedMesh(geometry.triangles, material, nodes.length);
      mesh.instanceMatrix = matrices;
      mesh.frustumCulled = false;  // the copies move: a bounding sphere of theirs would go stale
      const targets = (geometry.triangles.morphAttributes.position || []).length;
      if (targets) {
        mesh.morphTargetInfluences = new Array(targets).fill(0);
        mesh.setMorphAt(0, mesh);  // makes the texture of every copy's weights
        draw.morphed = { mesh, width: targets + 1 };
      }
      draw.radius = Math.max(draw.radius, geometry.triangles.boundingSphere.radius);
      scene.add(mesh);
    }
    for (const [g, points] of [[geometry.lines, false], [geometry.points, true]]) {
      if (!g) continue;
      const instanced = new InstancedBufferGeometry();
      instanced.setAttribute('position', g.getAttribute('position'));
      instanced.setAttribute('color', g.getAttribute('color'));
      instanced.setIndex(g.getIndex());
      instanced.setAttribute('instanceMatrix', matrices);
      instanced.instanceCount = nodes.length;
      const object = points ? new Points(instanced, instancedShader(true)) : new LineSegments(instanced, instancedShader(false));
      object.frustumCulled = false;
      draw.radius = Math.max(draw.radius, g.boundingSphere.radius);
      scene.add(object);
    }
    draws.push(draw);
  });

  // The node matrices into each draw's instances (and the morph weights into its texture).
  const copyOut = (all) => {
    for (const d of draws) {
      if (!all && !d.animated) continue;
      const out = d.matrices.array, world = motion.world;
      for (let j = 0; j < d.nodes.length; ++j) {
        const o = d.nodes[j] * 16;
        for (let c = 0; c < 16; ++c) out[j * 16 + c] = world[o + c];
      }
      d.matrices.needsUpdate = true;
      if (d.morphed) {
        const data = d.morphed.mesh.morphTexture.source.data.data, width = d.morphed.width;
        for (let j = 0; j < d.nodes.length; ++j) {
          const w = motion.weights[d.nodes[j]];
          data[j * width] = 1;
          for (let t = 0; t < width - 1; ++t) data[j * width + 1 + t] = t < w.length ? w[t] : 0;
        }
        d.morphed.mesh.morphTexture.needsUpdate = true;
      }
    }
  };

  // The camera: framed on where the copies land (the nodes with a mesh other than the ground, at
  // the last frame), far enough back for the flight, the ground and everything else in view.
  const camera = new PerspectiveCamera(40, 1, 0.1, 1000);
  const controls = new OrbitControls(camera, canvas);
  const frame = () => {
    motion.setTime(timeOf(last));
    const landed = [], everything = [];
    for (const d of draws)
      for (const i of d.nodes) {
        const m = motion.world, o = i * 16;
        const scale = Math.max(Math.hypot(m[o], m[o + 1], m[o + 2]), Math.hypot(m[o + 4], m[o + 5], m[o + 6]),
                               Math.hypot(m[o + 8], m[o + 9], m[o + 10]));
        const s = new Sphere(new Vector3(m[o + 12], m[o + 13], m[o + 14]), d.radius * scale);
        everything.push(s);
        if (motion.names[i] !== 'ground') landed.push(s);
      }
    motion.setTime(timeOf(first));
    for (const i of motion.order) everything.push(new Sphere(new Vector3(...motion.positionAt(i)), 0));
    const bound = (spheres) => {
      if (!spheres.length) return new Sphere(new Vector3(), 1);
      const s = spheres[0].clone();
      for (const t of spheres) s.union(t);
      if (!(s.radius > 0)) s.radius = 1;
      return s;
    };
    const target = bound(landed.length ? landed : everything), all = bound(everything);
    const distance = (0.8 * target.radius) / Math.sin((camera.fov * Math.PI) / 360);
    controls.target.copy(target.center);
    camera.position.copy(target.center).add(new Vector3(0.55, 0.6, 1).normalize().multiplyScalar(distance));
    camera.near = Math.max(distance * 1e-3, 1e-4);
    camera.far = distance + 2 * (all.radius + all.center.distanceTo(target.center)) + distance * 2;
    camera.updateProjectionMatrix();
    controls.update();
  };

  const slider = document.getElementById('frame');
  const label = document.getElementById('frame-number');
  const play = document.getElementById('play');
  slider.min = String(first);
  slider.max = String(last);

  const resize = () => {
    const w = canvas.clientWidth, h = canvas.clientHeight;
    if (canvas.width !== Math.floor(w * renderer.getPixelRatio()) || canvas.height !== Math.floor(h * renderer.getPixelRatio()))
      renderer.setSize(w, h, false);
    camera.aspect = w / Math.max(h, 1);
    camera.updateProjectionMatrix();
  };
  const render = () => {
    resize();
    renderer.render(scene, camera);
    viewer.drawCalls = renderer.info.render.calls;
  };

  const show = (f) => {
    viewer.frame = f;
    motion.setTime(timeOf(f));
    copyOut(false);
    slider.value = String(Math.min(Math.max(f, first), last));
    label.textContent = String(f);
    render();
  };
  viewer.setFrame = (f) => {
    if (!Number.isFinite(f)) throw new Error('setFrame needs a frame number');
    stop();
    show(f);
    return f;
  };
  // The node's world position in the scene's own axes (glTF's z turned back), or null.
  viewer.worldPosition = (name) => {
    const p = motion.position(name);
    return p ? [p[0], p[1], -p[2]] : null;
  };

  // Playing: one frame of the scene per 1 / fps seconds, from the first again after the last.
  let playing = null;
  const stop = () => {
    if (!playing) return;
    cancelAnimationFrame(playing.request);
    playing = null;
    play.textContent = 'Play';
    play.setAttribute('aria-pressed', 'false');
  };
  const tick = (now) => {
    const span = last - first + 1;
    const f = first + ((playing.from - first + Math.floor((Math.max(0, now - playing.start) / 1000) * fps)) % span);
    if (f !== viewer.frame) show(f);
    playing.request = requestAnimationFrame(tick);
  };
  const startPlaying = () => {
    const from = viewer.frame >= last || viewer.frame < first ? first : viewer.frame;
    playing = { from, start: performance.now(), request: 0 };  // the clock of the frame callbacks' times
    play.textContent = 'Pause';
    play.setAttribute('aria-pressed', 'true');
    playing.request = requestAnimationFrame(tick);
  };
  play.addEventListener('click', () => (playing ? stop() : startPlaying()));
  slider.addEventListener('input', () => { stop(); show(Number(slider.value)); });
  window.addEventListener('keydown', (e) => {
    if (e.key === ' ' && e.target === document.body) { e.preventDefault(); play.click(); }
  });
  controls.addEventListener('change', () => render());
  window.addEventListener('resize', () => render());
  document.getElementById('fps').textContent = `${fps} frames per second`;

  copyOut(true);
  frame();
  show(first);
  viewer.ready = true;
  status('');
}

// Once the page has painted its "Loading" line (decoding a large scene takes a moment).
requestAnimationFrame(() => setTimeout(() => {
  try {
    start();
  } catch (e) {
    viewer.error = String((e && e.message) || e);
    status('This scene cannot be shown: ' + viewer.error);
  }
}, 0));
