// The typesetter script the application runs in its JavaScript engine: TeX in,
// SVG out, with no browser. It defines one global function,
// quorvelTypeset(latex, display), returning
//   { svg, width, height, depth }   sizes in em, depth below the baseline
//   { error }                       when the formula cannot be typeset.
//
// Besides wiring MathJax up, it works around what the Qt engine and Qt SVG
// cannot handle (see the fix-ups below). They touch MathJax internals, so the
// MathJax version is pinned.

import { mathjax } from 'mathjax-full/js/mathjax.js';
import { TeX } from 'mathjax-full/js/input/tex.js';
import { SVG } from 'mathjax-full/js/output/svg.js';
import { liteAdaptor } from 'mathjax-full/js/adaptors/liteAdaptor.js';
import { RegisterHTMLHandler } from 'mathjax-full/js/handlers/html.js';
import { SVGmo } from 'mathjax-full/js/output/svg/Wrappers/mo.js';
import { SVGmtable } from 'mathjax-full/js/output/svg/Wrappers/mtable.js';
import { MmlMo } from 'mathjax-full/js/core/MmlTree/MmlNodes/mo.js';

import 'mathjax-full/js/input/tex/base/BaseConfiguration.js';
import 'mathjax-full/js/input/tex/ams/AmsConfiguration.js';
import 'mathjax-full/js/input/tex/boldsymbol/BoldsymbolConfiguration.js';
import 'mathjax-full/js/input/tex/textmacros/TextMacrosConfiguration.js';
import 'mathjax-full/js/input/tex/cancel/CancelConfiguration.js';
import 'mathjax-full/js/input/tex/color/ColorConfiguration.js';
import 'mathjax-full/js/input/tex/mathtools/MathtoolsConfiguration.js';
import 'mathjax-full/js/input/tex/newcommand/NewcommandConfiguration.js';
import 'mathjax-full/js/input/tex/configmacros/ConfigMacrosConfiguration.js';

// The overlap MathJax gives stretched pieces so that no seam shows.
const FUZZ = 0.1;

// ---- Fix-up: stretched pieces without nested <svg> ----------------------
//
// MathJax draws the repeated middle piece of a stretched delimiter or brace
// as a glyph scaled 1.5 times too long inside a nested <svg> whose viewBox
// clips it. Qt SVG does not draw nested <svg> elements at all, so the piece
// is scaled instead so that its ink covers exactly the space between the
// end pieces, which needs no clipping.

const inkCache = new Map();

// The ink extent of a glyph outline. The font outlines use absolute M, L, Q,
// T, H and V commands only, so every coordinate can be read off in order.
function inkExtent(path) {
    let box = inkCache.get(path);
    if (box) {
        return box;
    }
    box = { x0: Infinity, x1: -Infinity, y0: Infinity, y1: -Infinity };
    const tokens = path.match(/[MLQTHVZ]|-?[0-9.]+/g) || [];
    let command = 'M';
    let expectX = true;
    for (const token of tokens) {
        if (/[A-Z]/.test(token)) {
            command = token;
            expectX = command !== 'V';
            continue;
        }
        const value = parseFloat(token);
        if (command === 'H' || (command !== 'V' && expectX)) {
            box.x0 = Math.min(box.x0, value);
            box.x1 = Math.max(box.x1, value);
        } else {
            box.y0 = Math.min(box.y0, value);
            box.y1 = Math.max(box.y1, value);
        }
        if (command !== 'H' && command !== 'V') {
            expectX = !expectX;
        }
    }
    inkCache.set(path, box);
    return box;
}

// The glyph's extent along one axis, in font units: its ink when its outline
// is known, otherwise its box.
function pieceExtent(data, vertical, low, high) {
    if (data && data.p) {
        const box = inkExtent(data.p);
        const a = vertical ? box.y0 : box.x0;
        const b = vertical ? box.y1 : box.x1;
        if (b > a) {
            return [a, b];
        }
    }
    return [low * 1000, high * 1000];
}

SVGmo.prototype.addExtV = function (n, v, H, D, T, B, W) {
    if (!n) {
        return;
    }
    T = Math.max(0, T - FUZZ);
    B = Math.max(0, B - FUZZ);
    const [h, d, w, data] = this.getChar(n, v);
    const Y = H + D - T - B;
    if (Y <= 0) {
        return;
    }
    const [a, b] = pieceExtent(data, true, -d, h);
    this.addGlyph(n, v, 0, 0, this.element);
    const glyph = this.adaptor.lastChild(this.element);
    const scale = this.jax.fixed((Y * 1000) / (b - a), 6);
    this.adaptor.setAttribute(glyph, 'transform',
        `translate(${this.fixed((W - w) / 2)},${this.fixed(B - D)}) scale(1,${scale}) translate(0,${this.jax.fixed(-a, 3)})`);
};

SVGmo.prototype.addExtH = function (n, v, W, L, R, x = 0) {
    if (!n) {
        return;
    }
    R = Math.max(0, R - FUZZ);
    L = Math.max(0, L - FUZZ);
    const [, , w, data] = this.getChar(n, v);
    const X = W - L - R;
    if (X <= 0) {
        return;
    }
    const [a, b] = pieceExtent(data, false, 0, w);
    this.addGlyph(n, v, 0, 0, this.element);
    const glyph = this.adaptor.lastChild(this.element);
    const scale = this.jax.fixed((X * 1000) / (b - a), 6);
    this.adaptor.setAttribute(glyph, 'transform',
        `translate(${this.fixed(x + L)},0) scale(${scale},1) translate(${this.jax.fixed(-a, 3)},0)`);
};

// ---- Fix-up: equation tags without nested <svg> ---------------------------
//
// A tagged display equation is normally laid out across the full container
// width with two nested <svg> elements aligning the table and the tags. Here
// the equation keeps its natural width, with room for the tag on both sides
// so that it stays centred, and each tag sits right after (or before) it.

SVGmtable.prototype.getPercentageWidth = function () {
    if (this.hasLabels) {
        return;
    }
    const width = this.node.attributes.get('width');
    if (typeof width === 'string' && /%\s*$/.test(width)) {
        this.bbox.pwidth = width;
    }
};

SVGmtable.prototype.topTable = function (svg, labels, side) {
    const { w } = this.getBBox();
    const [pad] = this.getPadAlignShift(side);
    const labelWidth = this.getTableData().L;
    const x = side === 'left' ? -pad : w + pad - labelWidth;
    this.adaptor.setAttribute(labels, 'transform', `translate(${this.fixed(x)},0)`);
    this.adaptor.append(svg, labels);
};

// ---- Fix-up: operator forms in linear time ---------------------------------
//
// To choose an operator's form (prefix, infix or postfix) MathJax counts all
// non-space siblings of every operator, which makes a long row quadratic:
// 1,000 terms took 10 s in the Qt engine. Whether there is more than one is
// all it needs to know.

function hasSeveralNonSpace(row) {
    let n = 0;
    for (const child of row.childNodes) {
        if (child && !child.isSpacelike && ++n > 1) {
            return true;
        }
    }
    return false;
}

MmlMo.prototype.getForms = function () {
    let core = this;
    let parent = this.parent;
    let Parent = this.Parent;
    while (Parent && Parent.isEmbellished) {
        core = parent;
        parent = Parent.parent;
        Parent = Parent.Parent;
    }
    if (parent && parent.isKind('mrow') && hasSeveralNonSpace(parent)) {
        if (parent.firstNonSpace() === core) {
            return ['prefix', 'infix', 'postfix'];
        }
        if (parent.lastNonSpace() === core) {
            return ['postfix', 'infix', 'prefix'];
        }
    }
    return ['infix', 'prefix', 'postfix'];
};

// ---- The document -----------------------------------------------------------

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);

const tex = new TeX({
    packages: ['base', 'ams', 'boldsymbol', 'textmacros', 'cancel', 'color', 'mathtools', 'newcommand',
               'configmacros'],
    // Runaway macros (\def\a{\a\a}) stop with a TeX error long before they
    // could exhaust memory; the caller's time limit covers the rest.
    maxMacros: 2000,
    maxBuffer: 20 * 1024,
});
const svg = new SVG({ fontCache: 'none' });
const html = mathjax.document('', { InputJax: tex, OutputJax: svg });

// The text-mode parser of \text{} keeps its own parse state, which MathJax
// never clears: every node parsed inside \text{} would otherwise stay
// referenced for the life of the engine.
function clearTextParserState() {
    const textmacros = tex.parseOptions.packageData.get('textmacros');
    if (textmacros) {
        textmacros.parseOptions.clear();
        textmacros.texParser = null;
    }
    tex.parseOptions.clear();
}

// The SVG as text, written as the lite adaptor's outerHTML writes it, and the
// first TeX error marked in it. MathJax's own writer maps every child and
// attribute list into arrays of strings and runs a regular expression over
// every attribute value (the glyph outlines are long); one pass with a check
// before each replacement took a third of its time in the Qt engine.
const parserClass = adaptor.parser.constructor;

function serialize(node, parts, found) {
    const kind = node.kind;
    if (kind === '#text') {
        const text = node.value;
        parts.push(/[&<>]/.test(text) ? text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;') : text);
        return;
    }
    if (kind === '#comment') {
        parts.push(node.value);
        return;
    }
    let open = '<' + kind;
    const attributes = node.attributes;
    const names = Object.keys(attributes);
    for (let i = 0; i < names.length; i++) {
        const name = names[i];
        let value = attributes[name];
        if (name === 'data-mjx-error' && value && found.error === null) {
            found.error = value;
        }
        if (!parserClass.CDATA_ATTR[name]) {
            value = String(value);
            if (value.indexOf('"') >= 0) {
                value = value.replace(/"/g, '&quot;');
            }
        }
        open += ' ' + name + '="' + value + '"';
    }
    parts.push(open + '>');
    if (parserClass.SELF_CLOSING[kind]) {
        return;
    }
    const children = node.children;
    if (Object.prototype.hasOwnProperty.call(parserClass.PCDATA, kind)) {
        for (let i = 0; i < children.length; i++) {
            parts.push(children[i].value);
        }
    } else {
        for (let i = 0; i < children.length; i++) {
            serialize(children[i], parts, found);
        }
    }
    parts.push('</' + kind + '>');
}

function typeset(latex, display) {
    try {
        const container = html.convert(String(latex), { display: !!display, em: 16, ex: 8, containerWidth: 1280 });
        const root = adaptor.firstChild(container);
        if (!root || adaptor.kind(root) !== 'svg') {
            return { error: 'no output' };
        }
        const parts = [];
        const found = { error: null };
        serialize(root, parts, found);
        if (found.error) {
            return { error: String(found.error) };
        }
        const viewBox = (adaptor.getAttribute(root, 'viewBox') || '').split(' ').map(parseFloat);
        if (viewBox.length !== 4 || viewBox.some((value) => !isFinite(value))) {
            return { error: 'no size' };
        }
        const height = -viewBox[1] / 1000;
        const total = viewBox[3] / 1000;
        return {
            svg: parts.join(''),
            width: viewBox[2] / 1000,
            height: height,
            depth: total - height,
        };
    } catch (err) {
        return { error: String((err && err.message) || err) };
    } finally {
        clearTextParserState();
    }
}

globalThis.quorvelTypeset = typeset;
// After an interrupted run: drop whatever the parsers were holding.
globalThis.quorvelReset = clearTextParserState;
