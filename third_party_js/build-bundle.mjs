// Bundles src/typesetter.js and the parts of MathJax it uses into one plain
// script for the application's JavaScript engine.
//   node build-bundle.mjs OUTPUT.js
import * as esbuild from 'esbuild';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
if (!output) {
    console.error('usage: node build-bundle.mjs OUTPUT.js');
    process.exit(2);
}

// MathJax's attribute objects are swapped for flat ones (see the file).
const flatAttributes = {
    name: 'flat-attributes',
    setup(build) {
        build.onResolve({ filter: /(^|[\\/])Attributes\.js$/ }, (args) => {
            const target = path.resolve(args.resolveDir, args.path);
            if (!/mathjax-full[\\/]js[\\/]core[\\/]MmlTree[\\/]Attributes\.js$/.test(target)) {
                return undefined;
            }
            return { path: path.join(here, 'src', 'FlatAttributes.js') };
        });
    },
};

// Two changes to the modules as they are loaded (the build stops if MathJax
// no longer looks as expected, rather than quietly keeping the slow path):
//
// - Every MathJax module defines TypeScript's iteration helpers as
//     var __read = (this && this.__read) || function (o, n) { ... };
//   and uses its own copy; these take ours (see src/IterationHelpers.js).
// - No module is strict code. The application compiles the script with the
//   engine's property caches (see MathEngine), and Qt 6.4's cache reports the
//   first store through an inherited setter that adds a property to the
//   object (MathJax's `item.env = ...`) as failed although it happened;
//   strict code turns that report into a TypeError and the formula fails.
//   MathJax's compiled code does not depend on strictness otherwise: no
//   function both reassigns a parameter and reads `arguments`, and every
//   `this` is a receiver.
const loadAdjusted = {
    name: 'load-adjusted',
    setup(build) {
        const helpers = JSON.stringify(path.join(here, 'src', 'IterationHelpers.js'));
        build.onLoad({ filter: /\.js$/ }, async (args) => {
            let source = await fs.readFile(args.path, 'utf8');
            if (/mathjax-full[\\/]js[\\/]/.test(args.path)) {
                for (const name of ['__values', '__read']) {
                    const original = `var ${name} = (this && this.${name}) ||`;
                    if (source.includes(original)) {
                        source = source.replace(original, `var ${name} = require(${helpers}).${name} ||`);
                    } else if (source.includes(`this.${name}`)) {
                        throw new Error(`${args.path}: unexpected definition of ${name}`);
                    }
                }
            }
            source = source.replace(/^(\s*(\/\/[^\n]*\n\s*)*)(["'])use strict\3;?/, '$1');
            return { contents: source, loader: 'js' };
        });
    },
};

await esbuild.build({
    entryPoints: [path.join(here, 'src', 'typesetter.js')],
    outfile: output,
    bundle: true,
    format: 'iife',
    platform: 'neutral',
    mainFields: ['main'],
    target: 'es2016',
    minify: true,
    legalComments: 'eof',
    logLevel: 'warning',
    // The Qt engine has no globalThis. The script runs as the body of a
    // function called without a receiver, where non-strict code's `this` is
    // the global object.
    banner: { js: 'var globalThis = this;' },
    plugins: [flatAttributes, loadAdjusted],
});

const bundled = await fs.readFile(output, 'utf8');
if (/(["'])use strict\1/.test(bundled)) {
    console.error(`${output}: a module is still strict code (see load-adjusted)`);
    process.exit(1);
}
