// The ${{ … }} expressions of GitHub's workflows, as far as the project's workflows use them:
// literals, contexts read by property (a.b, a['b']), !, ==, !=, <, <=, >, >=, &&, ||, ( ), and
// the functions success(), always(), failure(), cancelled(), contains, startsWith, endsWith,
// format, join, toJSON, fromJSON and hashFiles. What cannot be evaluated (a context the run
// does not have, a function it does not know, a step output no step wrote) throws an
// Unevaluable naming it: a run never goes on with an empty string in its place.
'use strict';

class Unevaluable extends Error {}

function tokens(text) {
  const list = [];
  let i = 0;
  while (i < text.length) {
    const rest = text.slice(i);
    let m;
    if ((m = /^\s+/.exec(rest))) { i += m[0].length; continue; }
    if ((m = /^'((?:[^']|'')*)'/.exec(rest))) {
      list.push({ kind: 'value', value: m[1].replace(/''/g, "'") });
    } else if ((m = /^(==|!=|<=|>=|&&|\|\||[!<>()[\].,*])/.exec(rest))) {
      list.push({ kind: m[1] });
    } else if ((m = /^(-?(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?(?:e[+-]?\d+)?))(?![\w-])/.exec(rest))) {
      list.push({ kind: 'value', value: Number(m[1]) });
    } else if ((m = /^[A-Za-z_][\w-]*/.exec(rest))) {
      const word = m[0];
      if (word === 'true' || word === 'false') list.push({ kind: 'value', value: word === 'true' });
      else if (word === 'null') list.push({ kind: 'value', value: null });
      else list.push({ kind: 'name', name: word });
    } else {
      throw new Unevaluable(`cannot read "${rest}"`);
    }
    i += m[0].length;
  }
  return list;
}

// GitHub's loose equality: numbers against what coerces to a number, strings case-insensitive.
function toNumber(v) {
  if (v === null) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return v.trim() === '' ? 0 : Number(v);
  return NaN;
}
function equal(a, b) {
  if (typeof a === 'string' && typeof b === 'string') return a.toLowerCase() === b.toLowerCase();
  if (typeof a === typeof b && typeof a === 'object') return a === b;
  return toNumber(a) === toNumber(b);
}
function truthy(v) {
  return !(v === null || v === undefined || v === false || v === 0 || v === '' || Number.isNaN(v));
}
function text(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') return JSON.stringify(v, null, 2);
  return String(v);
}

// evaluate(EXPRESSION, SCOPE): its value. SCOPE holds the contexts by name, and `functions`
// (success, always, failure, cancelled, hashFiles) that depend on where it is evaluated.
// A context may be a function (name, path so far) giving what a property is, to refuse it.
function evaluate(expression, scope) {
  const list = tokens(expression);
  let at = 0;
  const peek = () => list[at] || { kind: 'end' };
  const take = (kind) => {
    if (peek().kind !== kind) throw new Unevaluable(`expected ${kind} in ${expression}`);
    return list[at++];
  };
  function or() {
    let v = and();
    while (peek().kind === '||') { at++; const r = and(); v = truthy(v) ? v : r; }
    return v;
  }
  function and() {
    let v = comparison();
    while (peek().kind === '&&') { at++; const r = comparison(); v = truthy(v) ? r : v; }
    return v;
  }
  function comparison() {
    let v = unary();
    for (;;) {
      const op = peek().kind;
      if (!['==', '!=', '<', '<=', '>', '>='].includes(op)) return v;
      at++;
      const r = unary();
      if (op === '==') v = equal(v, r);
      else if (op === '!=') v = !equal(v, r);
      else {
        const a = toNumber(v), b = toNumber(r);
        v = op === '<' ? a < b : op === '<=' ? a <= b : op === '>' ? a > b : a >= b;
      }
    }
  }
  function unary() {
    if (peek().kind === '!') { at++; return !truthy(unary()); }
    return primary();
  }
  function primary() {
    const t = peek();
    if (t.kind === '(') { at++; const v = or(); take(')'); return v; }
    if (t.kind === 'value') { at++; return t.value; }
    if (t.kind !== 'name') throw new Unevaluable(`unexpected ${t.kind} in ${expression}`);
    at++;
    if (peek().kind === '(') return call(t.name);
    if (!(t.name in scope) || t.name === 'functions')
      throw new Unevaluable(`the context "${t.name}" is not one this run has`);
    let v = scope[t.name];
    let path = t.name;
    for (;;) {
      let key;
      if (peek().kind === '.') { at++; key = take('name').name; }
      else if (peek().kind === '[') { at++; key = text(or()); take(']'); }
      else return v;
      path += `.${key}`;
      v = property(v, key, path);
    }
  }
  function property(v, key, path) {
    if (typeof v === 'function') return v(key, path);
    if (v === null || typeof v !== 'object') return null;
    const found = Object.keys(v).find((k) => k.toLowerCase() === key.toLowerCase());
    return found === undefined ? null : v[found];
  }
  function call(name) {
    take('(');
    const args = [];
    while (peek().kind !== ')') {
      args.push(or());
      if (peek().kind === ',') at++;
    }
    take(')');
    const lower = name.toLowerCase();
    const own = scope.functions || {};
    if (lower in own) return own[lower](...args);
    switch (lower) {
      case 'contains':
        if (Array.isArray(args[0])) return args[0].some((x) => equal(x, args[1]));
        return text(args[0]).toLowerCase().includes(text(args[1]).toLowerCase());
      case 'startswith': return text(args[0]).toLowerCase().startsWith(text(args[1]).toLowerCase());
      case 'endswith': return text(args[0]).toLowerCase().endsWith(text(args[1]).toLowerCase());
      case 'format':
        return text(args[0]).replace(/\{(\d+)\}/g, (_, n) => text(args[1 + Number(n)]));
      case 'join':
        return Array.isArray(args[0]) ? args[0].map(text).join(args.length > 1 ? text(args[1]) : ',') : text(args[0]);
      case 'tojson': return JSON.stringify(args[0], null, 2);
      case 'fromjson': return JSON.parse(text(args[0]));
      default: throw new Unevaluable(`the function ${name}() is not one this run knows`);
    }
  }
  const value = or();
  if (at !== list.length) throw new Unevaluable(`cannot read past "${list.slice(at).map((t) => t.kind).join(' ')}" in ${expression}`);
  return value;
}

// interpolate(TEXT, SCOPE): TEXT with each ${{ … }} replaced by its value as text.
function interpolate(source, scope) {
  if (typeof source !== 'string') return source;
  return source.replace(/\$\{\{([\s\S]*?)\}\}/g, (_, expression) => {
    try {
      return text(evaluate(expression, scope));
    } catch (e) {
      if (e instanceof Unevaluable) throw new Unevaluable(`\${{${expression}}}: ${e.message}`);
      throw e;
    }
  });
}

// condition(IF, SCOPE): an if: as GitHub takes it: success() && (IF) unless IF asks a status.
function condition(source, scope) {
  if (source === undefined || source === null || source === '') return truthy(evaluate('success()', scope));
  let expression = String(source).trim();
  const whole = /^\$\{\{([\s\S]*)\}\}$/.exec(expression);
  if (whole) expression = whole[1];
  if (!/\b(success|always|failure|cancelled)\s*\(/i.test(expression)) expression = `success() && (${expression})`;
  try {
    return truthy(evaluate(expression, scope));
  } catch (e) {
    if (e instanceof Unevaluable) throw new Unevaluable(`if: ${source}: ${e.message}`);
    throw e;
  }
}

module.exports = { evaluate, interpolate, condition, truthy, text, Unevaluable };
