// Bundles src/typesetter.js and the parts of MathJax it uses into one plain
// script for the application's JavaScript engine.
//   node build-bundle.mjs OUTPUT.js
import * as esbuild from 'esbuild';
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
    // The Qt engine has no globalThis; at the top level of a script `this`
    // is the global object.
    banner: { js: 'var globalThis = this;' },
    plugins: [flatAttributes],
});
