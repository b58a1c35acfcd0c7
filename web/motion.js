// The scene's motion, evaluated the way glTF defines its animation, straight into plain arrays:
// every node's world matrix (column-major, in glTF's axes) for any time, without one scene-graph
// object per node, so 100 000 animated copies cost one pass over typed arrays per frame.
//
// Channels: translation and scale as CUBICSPLINE or LINEAR, rotation as LINEAR (normalized
// interpolation of quaternions: the host samples turning rotations at every frame, so this agrees
// with spherical interpolation at every frame and all but exactly between them), weights as
// CUBICSPLINE or LINEAR.  STEP is honoured too.  Before its first key a channel holds the first
// value, after its last key the last.
import { readAccessor } from './glb.js';

const kPaths = { translation: 0, rotation: 1, scale: 2, weights: 3 };

export class Motion {
  constructor(glb) {
    const json = glb.json;
    const nodes = json.nodes || [];
    const n = nodes.length;
    this.count = n;
    this.names = nodes.map((node) => node.name);
    this.index = new Map();
    this.names.forEach((name, i) => { if (name !== undefined && !this.index.has(name)) this.index.set(name, i); });
    this.parent = new Int32Array(n).fill(-1);
    nodes.forEach((node, i) => (node.children || []).forEach((c) => { this.parent[c] = i; }));

    // Each node's own values: translation, rotation, scale and the morph weights.
    this.trs = new Float64Array(n * 10);
    this.weights = [];
    for (let i = 0; i < n; ++i) {
      const node = nodes[i], o = i * 10;
      const t = node.translation || [0, 0, 0], r = node.rotation || [0, 0, 0, 1], s = node.scale || [1, 1, 1];
      this.trs.set(t, o);
      this.trs.set(r, o + 3);
      this.trs.set(s, o + 7);
      const mesh = node.mesh !== undefined ? json.meshes[node.mesh] : null;
      const targets = mesh ? Math.max(0, ...mesh.primitives.map((p) => (p.targets || []).length)) : 0;
      const w = new Float64Array(targets);
      const given = node.weights || (mesh && mesh.weights) || [];
      for (let k = 0; k < targets; ++k) w[k] = given[k] || 0;
      this.weights.push(w);
    }

    // Samplers, one per channel, with their key times shared through one record per input
    // accessor, so the segment for the current time is found once per accessor and frame.
    this.inputs = new Map();
    this.channels = Array.from({ length: n }, () => [null, null, null, null]);
    const animation = (json.animations || [])[0];
    if (animation) {
      for (const ch of animation.channels) {
        const path = kPaths[ch.target.path];
        if (path === undefined || ch.target.node === undefined) continue;
        const sampler = animation.samplers[ch.sampler];
        let input = this.inputs.get(sampler.input);
        if (!input) {
          input = { times: readAccessor(glb, sampler.input), time: NaN, k: 0, s: 0, span: 0 };
          this.inputs.set(sampler.input, input);
        }
        const values = readAccessor(glb, sampler.output);
        const interpolation = sampler.interpolation || 'LINEAR';
        const keys = input.times.length;
        const width = values.length / (keys * (interpolation === 'CUBICSPLINE' ? 3 : 1));
        this.channels[ch.target.node][path] = { input, values, interpolation, width, path };
      }
    }

    // Nodes in an order where every parent comes before its children, from the scene's roots;
    // a node is animated when it or one of its ancestors has a channel.
    const scene = (json.scenes || [])[json.scene || 0] || { nodes: [] };
    const order = [];
    const stack = [...(scene.nodes || [])].reverse();  // a scene may list no nodes
    while (stack.length) {
      const i = stack.pop();
      order.push(i);
      const children = nodes[i].children || [];
      for (let c = children.length - 1; c >= 0; --c) stack.push(children[c]);
    }
    this.inScene = new Uint8Array(n);
    for (const i of order) this.inScene[i] = 1;
    const animated = new Uint8Array(n);
    for (const i of order)
      animated[i] = (this.channels[i].some((c) => c) || (this.parent[i] >= 0 && animated[this.parent[i]])) ? 1 : 0;
    this.order = Int32Array.from(order);
    this.animatedOrder = Int32Array.from(order.filter((i) => animated[i]));
    this.animated = animated;

    this.world = new Float64Array(n * 16);
    this.local = new Float64Array(10);
    for (const i of order) this.updateNode(i, null);
    this.time = NaN;
  }

  // Every animated node's world matrix (and morph weights) at `time` seconds.
  setTime(time) {
    this.time = time;
    for (const input of this.inputs.values()) locate(input, time);
    const order = this.animatedOrder;
    for (let j = 0; j < order.length; ++j) this.updateNode(order[j], time);
  }

  updateNode(i, time) {
    const local = this.local;
    for (let c = 0; c < 10; ++c) local[c] = this.trs[i * 10 + c];
    const channels = this.channels[i];
    if (time !== null) {
      if (channels[0]) sample(channels[0], local, 0);
      if (channels[1]) {
        sample(channels[1], local, 3);
        const q = Math.hypot(local[3], local[4], local[5], local[6]);
        if (q > 0) for (let c = 3; c < 7; ++c) local[c] /= q;
      }
      if (channels[2]) sample(channels[2], local, 7);
      if (channels[3]) sample(channels[3], this.weights[i], 0);
    }
    const p = this.parent[i];
    compose(local, this.world, i * 16, p >= 0 ? this.world : null, p * 16);
  }

  // The world position in glTF's axes of node i, and of the first node named `name` (null for
  // a name no node has).
  positionAt(i) {
    return [this.world[i * 16 + 12], this.world[i * 16 + 13], this.world[i * 16 + 14]];
  }

  position(name) {
    const i = this.index.get(name);
    return i === undefined ? null : this.positionAt(i);
  }
}

// The segment of the input's key times that holds `time`: key k and the fraction s of the way
// to key k + 1 (s = 0 on a key, and before the first; k the last key after it).
function locate(input, time) {
  const times = input.times, last = times.length - 1;
  if (time <= times[0] || last === 0) {
    input.k = 0;
    input.s = 0;
    input.span = 0;
    return;
  }
  if (time >= times[last]) {
    input.k = last;
    input.s = 0;
    input.span = 0;
    return;
  }
  let lo = 0, hi = last;  // times[lo] <= time < times[hi]
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (times[mid] <= time) lo = mid;
    else hi = mid;
  }
  input.k = lo;
  input.span = times[lo + 1] - times[lo];
  input.s = (time - times[lo]) / input.span;
}

// The channel's value at its input's located time, written to out[at...].
function sample(channel, out, at) {
  const { input, values, width, interpolation } = channel;
  const k = input.k, s = input.s;
  if (interpolation === 'CUBICSPLINE') {
    const v0 = (3 * k + 1) * width;
    if (s === 0) {
      for (let c = 0; c < width; ++c) out[at + c] = values[v0 + c];
      return;
    }
    const s2 = s * s, s3 = s2 * s, span = input.span;
    const h00 = 2 * s3 - 3 * s2 + 1, h10 = (s3 - 2 * s2 + s) * span, h01 = -2 * s3 + 3 * s2, h11 = (s3 - s2) * span;
    const b0 = v0 + width, a1 = (3 * k + 3) * width, v1 = a1 + width;
    for (let c = 0; c < width; ++c)
      out[at + c] = h00 * values[v0 + c] + h10 * values[b0 + c] + h01 * values[v1 + c] + h11 * values[a1 + c];
    return;
  }
  const v0 = k * width;
  if (s === 0 || interpolation === 'STEP') {
    for (let c = 0; c < width; ++c) out[at + c] = values[v0 + c];
    return;
  }
  const v1 = v0 + width;
  let sign = 1;
  if (channel.path === 1) {
    // The shorter way round between the two rotations.
    let dot = 0;
    for (let c = 0; c < 4; ++c) dot += values[v0 + c] * values[v1 + c];
    if (dot < 0) sign = -1;
  }
  for (let c = 0; c < width; ++c) out[at + c] = values[v0 + c] * (1 - s) + sign * values[v1 + c] * s;
}

// out[o...] = parent[p...] * the matrix of translation, rotation and scale `trs`, column-major.
function compose(trs, out, o, parent, p) {
  const x = trs[3], y = trs[4], z = trs[5], w = trs[6];
  const sx = trs[7], sy = trs[8], sz = trs[9];
  const x2 = x + x, y2 = y + y, z2 = z + z;
  const xx = x * x2, xy = x * y2, xz = x * z2, yy = y * y2, yz = y * z2, zz = z * z2;
  const wx = w * x2, wy = w * y2, wz = w * z2;
  const m0 = (1 - (yy + zz)) * sx, m1 = (xy + wz) * sx, m2 = (xz - wy) * sx;
  const m4 = (xy - wz) * sy, m5 = (1 - (xx + zz)) * sy, m6 = (yz + wx) * sy;
  const m8 = (xz + wy) * sz, m9 = (yz - wx) * sz, m10 = (1 - (xx + yy)) * sz;
  const m12 = trs[0], m13 = trs[1], m14 = trs[2];
  if (!parent) {
    out[o] = m0; out[o + 1] = m1; out[o + 2] = m2; out[o + 3] = 0;
    out[o + 4] = m4; out[o + 5] = m5; out[o + 6] = m6; out[o + 7] = 0;
    out[o + 8] = m8; out[o + 9] = m9; out[o + 10] = m10; out[o + 11] = 0;
    out[o + 12] = m12; out[o + 13] = m13; out[o + 14] = m14; out[o + 15] = 1;
    return;
  }
  for (let r = 0; r < 4; ++r) {
    const a0 = parent[p + r], a1 = parent[p + 4 + r], a2 = parent[p + 8 + r], a3 = parent[p + 12 + r];
    out[o + r] = a0 * m0 + a1 * m1 + a2 * m2;
    out[o + 4 + r] = a0 * m4 + a1 * m5 + a2 * m6;
    out[o + 8 + r] = a0 * m8 + a1 * m9 + a2 * m10;
    out[o + 12 + r] = a0 * m12 + a1 * m13 + a2 * m14 + a3;
  }
}
