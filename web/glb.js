// Reading the binary glTF the Layout host writes: the container's two chunks, and accessors as
// typed arrays.  Only what the host writes is read: one buffer (the binary chunk), accessors of
// floats, normalized 16-bit integers and 16- or 32-bit indices, with or without a byte stride.

const kComponents = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };
const kArrays = {
  5120: Int8Array, 5121: Uint8Array, 5122: Int16Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array,
};
// The divisor of each normalized integer type (glTF: c / max, never below -1).
const kNormalized = { 5120: 127, 5121: 255, 5122: 32767, 5123: 65535 };

export function parseGlb(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67 || view.getUint32(4, true) !== 2)
    throw new Error('the embedded scene is not binary glTF 2.0');
  let json = null, bin = null;
  for (let at = 12; at + 8 <= bytes.byteLength;) {
    const length = view.getUint32(at, true), type = view.getUint32(at + 4, true);
    const start = at + 8;
    if (start + length > bytes.byteLength) throw new Error('the embedded scene is cut short');
    if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(bytes.subarray(start, start + length)));
    else if (type === 0x004e4942) bin = bytes.subarray(start, start + length);
    at = start + length;
  }
  if (!json) throw new Error('the embedded scene has no JSON chunk');
  return { json, bin: bin || new Uint8Array(0) };
}

// The accessor's elements as a typed array of `count * components` values: floats for float and
// normalized accessors, the stored integers otherwise.  Tightly packed data is a view into the
// binary chunk (aligned as glTF requires), strided data is copied out.
export function readAccessor(glb, index) {
  const a = glb.json.accessors[index];
  const components = kComponents[a.type];
  const Type = kArrays[a.componentType];
  if (!components || !Type) throw new Error(`accessor ${index} has a type this page does not read`);
  const n = a.count * components;
  if (a.bufferView === undefined) return new (a.normalized ? Float32Array : Type)(n);
  const bv = glb.json.bufferViews[a.bufferView];
  const offset = glb.bin.byteOffset + (bv.byteOffset || 0) + (a.byteOffset || 0);
  const size = Type.BYTES_PER_ELEMENT;
  const stride = bv.byteStride || components * size;
  let values;
  if (stride === components * size && offset % size === 0) {
    values = new Type(glb.bin.buffer, offset, n);
  } else {
    values = new Type(n);
    const src = new Uint8Array(glb.bin.buffer);
    const bytes = new Uint8Array(values.buffer);
    for (let i = 0; i < a.count; ++i)
      bytes.set(src.subarray(offset + i * stride, offset + i * stride + components * size), i * components * size);
  }
  if (!a.normalized) return values;
  const out = new Float32Array(n), max = kNormalized[a.componentType];
  for (let i = 0; i < n; ++i) out[i] = Math.max(values[i] / max, -1);
  return out;
}
