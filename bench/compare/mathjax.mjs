// MathJax 3.2.2 in Node, set up as the app's typesetter is (TeX input with the
// same packages, SVG output without a font cache, the lite DOM adaptor), on
// the formulas of a file. Prints one JSON line: the time to load and set up,
// and the per-formula times (clock and process CPU) of a pass after a warm-up
// pass.
//   node mathjax.mjs FORMULAS.txt
import fs from 'node:fs';

const start = performance.now();
const { mathjax } = await import('mathjax-full/js/mathjax.js');
const { TeX } = await import('mathjax-full/js/input/tex.js');
const { SVG } = await import('mathjax-full/js/output/svg.js');
const { liteAdaptor } = await import('mathjax-full/js/adaptors/liteAdaptor.js');
const { RegisterHTMLHandler } = await import('mathjax-full/js/handlers/html.js');
for (const name of ['base/BaseConfiguration', 'ams/AmsConfiguration', 'boldsymbol/BoldsymbolConfiguration',
                    'textmacros/TextMacrosConfiguration', 'cancel/CancelConfiguration', 'color/ColorConfiguration',
                    'mathtools/MathtoolsConfiguration', 'newcommand/NewcommandConfiguration',
                    'configmacros/ConfigMacrosConfiguration']) {
    await import(`mathjax-full/js/input/tex/${name}.js`);
}

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const tex = new TeX({
    packages: ['base', 'ams', 'boldsymbol', 'textmacros', 'cancel', 'color', 'mathtools', 'newcommand',
               'configmacros'],
});
const svg = new SVG({ fontCache: 'none' });
const html = mathjax.document('', { InputJax: tex, OutputJax: svg });

function typeset(latex, display) {
    const node = html.convert(latex, { display, em: 16, ex: 8, containerWidth: 1280 });
    const out = adaptor.outerHTML(adaptor.firstChild(node));
    tex.parseOptions.clear();
    return out;
}

const formulas = fs.readFileSync(process.argv[2], 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#'))
    .map((line) => ({ display: line[0] === 'd', latex: line.slice(2) }));
typeset('x', false);
const loadMs = performance.now() - start;

let errors = 0;
for (const f of formulas) errors += typeset(f.latex, f.display).includes('data-mjx-error');
const cpuTimes = [];
const times = formulas.map((f) => {
    const cpu = process.cpuUsage();
    const t = performance.now();
    typeset(f.latex, f.display);
    const elapsed = performance.now() - t;
    const used = process.cpuUsage(cpu);
    cpuTimes.push((used.user + used.system) / 1000);
    return elapsed;
});
times.sort((a, b) => a - b);
cpuTimes.sort((a, b) => a - b);
console.log(JSON.stringify({
    formulas: formulas.length, errors, load_ms: loadMs,
    median_ms: times[Math.floor(times.length / 2)], median_cpu_ms: cpuTimes[Math.floor(cpuTimes.length / 2)], p90_ms: times[Math.floor(times.length * 0.9)],
    total_ms: times.reduce((a, b) => a + b, 0),
}));
