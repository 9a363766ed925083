// The ${{ … }} expressions of GitHub's workflows, read and evaluated by GitHub's own package,
// @actions/expressions (its lexer, parser and evaluator, with the functions it knows).
// Kept here is what the package leaves to the runner; run.cjs uses it.
'use strict';
const path = require('path');
const { pathToFileURL } = require('url');

// What cannot be evaluated (a context the run does not have, a function it does not know, a step
// output no step wrote) throws an Unevaluable naming it: a run never goes on with an empty string
// in its place.
class Unevaluable extends Error {}

let ex = null; // the package, once load() has imported it
let StrictDictionary = null;

// load(MODULES): the package imported from the node_modules folder MODULES. Once, before use.
async function load(modules) {
  ex = await import(pathToFileURL(path.join(modules, '@actions', 'expressions', 'dist', 'index.js')).href);
  // A dictionary that, asked for a key it lacks, asks its owner (who may refuse it).
  StrictDictionary = class extends ex.data.Dictionary {
    constructor(where, missing, ...pairs) { super(...pairs); this.where = where; this.missing = missing; }
    get(key) {
      const found = super.get(key);
      return found !== undefined ? found : toData(this.missing(key, `${this.where}.${key}`), `${this.where}.${key}`);
    }
  };
  return ex;
}

// The contexts refuse what they lack.
// strict(VALUES, MISSING): a context that holds VALUES and gives, for a key it lacks,
// MISSING(KEY, PATH): a value, or an Unevaluable thrown.
class Strict {
  constructor(values, missing) { this.values = values; this.missing = missing; }
}
function strict(values, missing) { return new Strict(values, missing); }

// A value of the runner's as the package's data, and back.
function toData(v, where) {
  const d = ex.data;
  if (v === null || v === undefined) return new d.Null();
  if (typeof v === 'boolean') return new d.BooleanData(v);
  if (typeof v === 'number') return new d.NumberData(v);
  if (typeof v === 'string') return new d.StringData(v);
  if (Array.isArray(v)) return new d.Array(...v.map((x, i) => toData(x, `${where}[${i}]`)));
  if (v instanceof Strict) {
    const pairs = Object.entries(v.values).map(([key, value]) => ({ key, value: toData(value, `${where}.${key}`) }));
    return new StrictDictionary(where, v.missing, ...pairs);
  }
  if (typeof v === 'object' && typeof v.kind === 'number' && typeof v.coerceString === 'function') return v;
  return new d.Dictionary(...Object.entries(v).map(([key, value]) => ({ key, value: toData(value, `${where}.${key}`) })));
}
function fromData(d) {
  const { Kind } = ex.data;
  switch (d.kind) {
    case Kind.Null: return null;
    case Kind.Boolean: case Kind.Number: case Kind.String: return d.value;
    case Kind.Array: return d.values().map(fromData);
    default: return Object.fromEntries(d.pairs().map(({ key, value }) => [key, fromData(value)]));
  }
}

function truthy(v) {
  return !(v === null || v === undefined || v === false || v === 0 || v === '' || Number.isNaN(v));
}
// A value as text, as GitHub puts it in a string: numbers as the package formats them, arrays
// and objects as JSON.
function text(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') return JSON.stringify(v, null, 2);
  if (typeof v === 'number') return new ex.data.NumberData(v).coerceString();
  return String(v);
}

const argumentCounts = { success: [0, 0], failure: [0, 0], cancelled: [0, 0], always: [0, 0], hashfiles: [1, 255] };

function parse(expression, scope) {
  const contexts = Object.keys(scope).filter((k) => k !== 'functions');
  const own = Object.keys(scope.functions || {}).map((name) => {
    const [minArgs, maxArgs] = argumentCounts[name] || [0, 255];
    return { name, minArgs, maxArgs };
  });
  try {
    return new ex.Parser(new ex.Lexer(expression).lex().tokens, contexts, own).parse();
  } catch (e) {
    throw new Unevaluable(`${e.message}${/function/i.test(e.message) ? ' (not one this run knows)' : ''} in ${expression.trim()}`);
  }
}

// evaluate(EXPRESSION, SCOPE): its value. SCOPE holds the contexts by name, and `functions`
// (success, always, failure, cancelled, hashfiles) that depend on where it is evaluated: on the
// job, for success(), always(), failure(), cancelled() and hashFiles().
function evaluate(expression, scope) {
  const tree = parse(expression, scope);
  const context = new ex.data.Dictionary(...Object.entries(scope).filter(([k]) => k !== 'functions')
    .map(([key, value]) => ({ key, value: toData(value, key) })));
  const functions = new Map(Object.entries(scope.functions || {}).map(([name, call]) => [name, {
    name, minArgs: 0, maxArgs: 255, call: (...args) => toData(call(...args.map(fromData)), `${name}()`),
  }]));
  try {
    return fromData(new ex.Evaluator(tree, context, functions).evaluate());
  } catch (e) {
    if (e instanceof Unevaluable) throw e;
    throw new Unevaluable(`${e.message} in ${expression.trim()}`);
  }
}

// The expressions in a text (the ${{ }} found in it): each ${{ from its start to the }} that
// closes it, outside the expression's own 'strings'.
function pieces(source) {
  const list = [];
  let at = 0;
  for (;;) {
    const start = source.indexOf('${{', at);
    if (start < 0) break;
    let i = start + 3;
    let quoted = false;
    for (; i < source.length; i++) {
      if (source[i] === "'") quoted = !quoted;
      else if (!quoted && source.startsWith('}}', i)) break;
    }
    if (i >= source.length) throw new Unevaluable(`an expression not closed with }}: ${source.slice(start)}`);
    list.push({ start, end: i + 2, expression: source.slice(start + 3, i) });
    at = i + 2;
  }
  return list;
}

// interpolate(TEXT, SCOPE): TEXT with each ${{ … }} replaced by its value as text.
function interpolate(source, scope) {
  if (typeof source !== 'string') return source;
  let out = '';
  let at = 0;
  for (const { start, end, expression } of pieces(source)) {
    let value;
    try {
      value = text(evaluate(expression, scope));
    } catch (e) {
      if (e instanceof Unevaluable) throw new Unevaluable(`\${{${expression}}}: ${e.message}`);
      throw e;
    }
    out += source.slice(at, start) + value;
    at = end;
  }
  return out + source.slice(at);
}

// Whether an expression's tree calls a status function anywhere.
function asksStatus(node) {
  if (!node || typeof node !== 'object') return false;
  if (node.functionName && ['success', 'always', 'failure', 'cancelled'].includes(node.functionName.lexeme.toLowerCase())) return true;
  return ['args', 'left', 'right', 'expr', 'group', 'index'].some((k) =>
    Array.isArray(node[k]) ? node[k].some(asksStatus) : asksStatus(node[k]));
}

// condition(IF, SCOPE): an if: as GitHub takes it: success() && (IF) unless IF asks a status.
function condition(source, scope) {
  if (source === undefined || source === null || source === '') return truthy(evaluate('success()', scope));
  let expression = String(source).trim();
  const whole = /^\$\{\{([\s\S]*)\}\}$/.exec(expression);
  if (whole && pieces(expression).length === 1) expression = whole[1];
  try {
    if (!asksStatus(parse(expression, scope))) expression = `success() && (${expression})`;
    return truthy(evaluate(expression, scope));
  } catch (e) {
    if (e instanceof Unevaluable) throw new Unevaluable(`if: ${source}: ${e.message}`);
    throw e;
  }
}

// ifAsksStatus(IF, SCOPE): whether an if: asks a status function (always(), …) itself.
function ifAsksStatus(source, scope) {
  if (source === undefined || source === null || source === '') return false;
  let expression = String(source).trim();
  const whole = /^\$\{\{([\s\S]*)\}\}$/.exec(expression);
  if (whole && pieces(expression).length === 1) expression = whole[1];
  return asksStatus(parse(expression, scope));
}

module.exports = { load, evaluate, interpolate, condition, ifAsksStatus, truthy, text, strict, Unevaluable };
