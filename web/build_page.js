// Makes the scene page's template for the Layout host: bundles the viewer (viewer.js and
// three.js from node_modules, pinned by package-lock.json) with esbuild into one classic script,
// inlines it in page.html, and writes a C++ source holding the page before and after the place
// where the host puts the scene.
// Usage: node build_page.js OUT.cpp [BUNDLE.js]   (BUNDLE.js: the bundle also as a file)
'use strict';
const fs = require('fs');
const path = require('path');

const here = __dirname;
const [out, bundleOut] = process.argv.slice(2);
if (!out) {
  console.error('build_page.js: usage: node build_page.js OUT.cpp [BUNDLE.js]');
  process.exit(2);
}

function fail(why) {
  console.error('build_page.js: ' + why);
  process.exit(1);
}

let esbuild;
try {
  esbuild = require(path.join(here, '..', 'node_modules', 'esbuild'));
} catch (e) {
  fail('esbuild is not installed (npm ci at the top of the tree): ' + e.message);
}

const result = esbuild.buildSync({
  entryPoints: [path.join(here, 'viewer.js')],
  absWorkingDir: path.join(here, '..'),
  bundle: true,
  format: 'iife',
  platform: 'browser',
  target: ['es2020'],
  minify: true,
  legalComments: 'eof',  // three.js's licence stays with its code
  charset: 'utf8',
  write: false,
  logLevel: 'error',
});
const bundle = result.outputFiles[0].text;
// The bundle sits inside <script>: nothing in it may end or confuse that element.
if (/<\/script|<!--|<script/i.test(bundle)) fail('the bundle contains text that would end its <script> element');

const template = fs.readFileSync(path.join(here, 'page.html'), 'utf8');
const parts = template.split('@@QUENDAL_BUNDLE@@');
if (parts.length !== 2) fail('page.html must hold @@QUENDAL_BUNDLE@@ once');
const page = parts[0] + bundle + parts[1];
const halves = page.split('@@QUENDAL_SCENE@@');
if (halves.length !== 2) fail('page.html must hold @@QUENDAL_SCENE@@ once');

function bytes(name, text) {
  const b = Buffer.from(text, 'utf8');
  const lines = [];
  for (let i = 0; i < b.length; i += 32) lines.push(Array.from(b.subarray(i, i + 32)).join(','));
  return `const unsigned char ${name}[${b.length}] = {\n${lines.join(',\n')}};\n`;
}

const source =
  '// Made by web/build_page.js from web/page.html and the viewer bundled with three.js; do not edit.\n' +
  '#include "headless/layout/page_template.h"\n\nnamespace ql {\nnamespace {\n' +
  bytes('kHead', halves[0]) + bytes('kTail', halves[1]) +
  '}  // namespace\n\nconst PageTemplate kPageTemplate = {true, reinterpret_cast<const char *>(kHead), sizeof kHead,\n' +
  '                                     reinterpret_cast<const char *>(kTail), sizeof kTail, ""};\n\n}  // namespace ql\n';

const write = (file, text) => {
  fs.writeFileSync(file + '.tmp', text);
  fs.renameSync(file + '.tmp', file);
};
write(out, source);
if (bundleOut) write(bundleOut, bundle);
