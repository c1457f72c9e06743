// Stand-ins for the iteration helpers TypeScript compiles into every MathJax
// module (__values for for-of loops, __read for destructuring and spreads).
// Given an array, the originals go through the array's iterator, which the
// Qt JavaScript engine reaches by a symbol look-up that its property caches
// do not cover and which makes a result object per element; together that
// was about a quarter of the time per formula. Arrays are walked by index
// here instead; anything else takes the original path.
'use strict';

function values(o) {
    if (Array.isArray(o)) {
        var i = 0;
        // One result object for the whole loop: the compiled loops read its
        // value before asking for the next one.
        var result = { value: undefined, done: false };
        return {
            next: function () {
                if (i < o.length) {
                    result.value = o[i++];
                } else {
                    result.value = undefined;
                    result.done = true;
                }
                return result;
            },
        };
    }
    var s = typeof Symbol === 'function' && Symbol.iterator, m = s && o[s], j = 0;
    if (m) {
        return m.call(o);
    }
    if (o && typeof o.length === 'number') {
        return {
            next: function () {
                if (o && j >= o.length) {
                    o = void 0;
                }
                return { value: o && o[j++], done: !o };
            },
        };
    }
    throw new TypeError(s ? 'Object is not iterable.' : 'Symbol.iterator is not defined.');
}

// The compiled code only indexes what __read returns (or copies it), so an
// array can stand for itself.
function read(o, n) {
    if (Array.isArray(o)) {
        return o;
    }
    var m = typeof Symbol === 'function' && o[Symbol.iterator];
    if (!m) {
        return o;
    }
    var i = m.call(o), r, ar = [], e;
    try {
        while ((n === void 0 || n-- > 0) && !(r = i.next()).done) {
            ar.push(r.value);
        }
    } catch (error) {
        e = { error: error };
    } finally {
        try {
            if (r && !r.done && (m = i['return'])) {
                m.call(i);
            }
        } finally {
            if (e) {
                throw e.error;
            }
        }
    }
    return ar;
}

exports.__values = values;
exports.__read = read;
