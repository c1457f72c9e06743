// Stands in for MathJax's MmlTree/Attributes.js. The original chains four
// objects through their prototypes and then adds properties to objects that
// are already prototypes, which the Qt JavaScript engine handles very slowly
// (every node pays for it). Here only the per-class defaults keep the global
// defaults as their prototype; explicit and inherited values live in flat
// objects and lookups walk the levels by hand, in the original's order.
'use strict';

var hasOwn = Object.prototype.hasOwnProperty;

var INHERIT = '_inherit_';

function Attributes(defaults, global) {
    this.global = global;
    this.defaults = Object.create(global);
    Object.assign(this.defaults, defaults);
    this.inherited = {};
    this.attributes = {};
}

Attributes.prototype.set = function (name, value) {
    this.attributes[name] = value;
};

Attributes.prototype.setList = function (list) {
    Object.assign(this.attributes, list);
};

Attributes.prototype.lookup = function (name) {
    if (hasOwn.call(this.attributes, name)) {
        return this.attributes[name];
    }
    if (hasOwn.call(this.inherited, name)) {
        return this.inherited[name];
    }
    return this.defaults[name];
};

Attributes.prototype.get = function (name) {
    var value = this.lookup(name);
    if (value === INHERIT) {
        value = this.global[name];
    }
    return value;
};

Attributes.prototype.getExplicit = function (name) {
    return hasOwn.call(this.attributes, name) ? this.attributes[name] : undefined;
};

Attributes.prototype.getList = function () {
    var values = {};
    for (var i = 0; i < arguments.length; i++) {
        values[arguments[i]] = this.get(arguments[i]);
    }
    return values;
};

Attributes.prototype.setInherited = function (name, value) {
    this.inherited[name] = value;
};

Attributes.prototype.getInherited = function (name) {
    return hasOwn.call(this.inherited, name) ? this.inherited[name] : this.defaults[name];
};

Attributes.prototype.getDefault = function (name) {
    return this.defaults[name];
};

Attributes.prototype.isSet = function (name) {
    return hasOwn.call(this.attributes, name) || hasOwn.call(this.inherited, name);
};

Attributes.prototype.hasDefault = function (name) {
    return name in this.defaults;
};

Attributes.prototype.getExplicitNames = function () {
    return Object.keys(this.attributes);
};

Attributes.prototype.getInheritedNames = function () {
    return Object.keys(this.inherited);
};

Attributes.prototype.getDefaultNames = function () {
    return Object.keys(this.defaults);
};

Attributes.prototype.getGlobalNames = function () {
    return Object.keys(this.global);
};

Attributes.prototype.getAllAttributes = function () {
    return this.attributes;
};

Attributes.prototype.getAllInherited = function () {
    return this.inherited;
};

Attributes.prototype.getAllDefaults = function () {
    return this.defaults;
};

Attributes.prototype.getAllGlobals = function () {
    return this.global;
};

exports.INHERIT = INHERIT;
exports.Attributes = Attributes;
