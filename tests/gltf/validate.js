// Validates binary glTF files with the Khronos glTF-Validator (npm "gltf-validator", installed by
// `npm ci` at the top of the tree).  Usage: node validate.js FILE.glb...
// Prints one line per file, "FILE: E errors, W warnings, I infos, H hints", followed by every
// error and warning; exits 1 when any file has an error or a warning, 2 when the validator
// cannot be loaded.
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
    validator = require(path.join(__dirname, '..', '..', 'node_modules', 'gltf-validator'));
} catch (e) {
    console.error('validate.js: the glTF validator is not installed (run npm ci at the top of the tree)');
    process.exit(2);
}

async function main(files) {
    let bad = 0;
    for (const file of files) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
            maxIssues: 50,
            writeTimestamp: false,
        });
        const i = report.issues;
        console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
        for (const m of i.messages)
            if (m.severity <= 1) console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer}: ${m.message}`);
        if (i.numErrors || i.numWarnings) bad++;
    }
    process.exit(bad ? 1 : 0);
}

main(process.argv.slice(2)).catch((e) => {
    console.error('validate.js: ' + e);
    process.exit(2);
});
