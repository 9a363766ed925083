// Files named by patterns, as the actions take them: * within a name, ** across folders,
// ? one character; a line starting with ! takes its matches out again. Without hidden files, as
// upload-artifact takes them unless include-hidden-files: nothing whose name, or a folder's on
// the way to it from where the pattern searches, starts with a dot.
'use strict';
const fs = require('fs');
const path = require('path');

function walk(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...walk(full));
    else found.push(full);
  }
  return found;
}

function pattern(glob) {
  let source = '';
  for (let i = 0; i < glob.length; i++) {
    const c = glob[i];
    if (c === '*' && glob[i + 1] === '*') { source += '.*'; i++; if (glob[i + 1] === '/') i++; }
    else if (c === '*') source += '[^/]*';
    else if (c === '?') source += '[^/]';
    else source += c.replace(/[.+^${}()|[\]\\]/g, '\\$&');
  }
  return new RegExp(`^${source}/?$`);
}

// The folder a pattern searches: its path up to the first wildcard.
function searchRoot(glob) {
  const parts = glob.split('/');
  const i = parts.findIndex((p) => /[*?[]/.test(p));
  return i < 0 ? glob.replace(/\/+$/, '') : parts.slice(0, i).join('/');
}

const hiddenName = (name) => name.startsWith('.');

// matches(BASE, LINES[, { hidden: false }]): { files (absolute, sorted), roots (the search roots
// of the lines) }; with hidden false, none that is hidden or in a hidden folder below its root.
function matches(base, lines, { hidden = true } = {}) {
  const take = new Set();
  const roots = [];
  for (const raw of lines) {
    const line = raw.trim();
    if (!line) continue;
    const negated = line.startsWith('!');
    const glob = path.resolve(base, negated ? line.slice(1) : line);
    let found = [];
    if (!/[*?[]/.test(glob)) {
      if (fs.existsSync(glob)) found = fs.statSync(glob).isDirectory() ? walk(glob) : [glob];
    } else {
      const root = searchRoot(glob);
      const re = pattern(glob);
      if (fs.existsSync(root)) {
        const all = fs.statSync(root).isDirectory() ? walk(root) : [root];
        found = all.filter((f) => re.test(f) || [...ancestors(f, root)].some((a) => re.test(a)));
      }
    }
    if (!hidden) {
      const root = searchRoot(glob);
      found = found.filter((f) => !path.relative(path.dirname(root), f).split(path.sep).some(hiddenName));
    }
    if (negated) found.forEach((f) => take.delete(f));
    else { found.forEach((f) => take.add(f)); roots.push(searchRoot(glob)); }
  }
  return { files: [...take].sort(), roots };
}

function* ancestors(file, root) {
  for (let d = path.dirname(file); d.length > root.length; d = path.dirname(d)) yield d;
}

// The folder the paths share, as upload-artifact roots an artifact.
function commonFolder(paths) {
  if (paths.length === 0) return null;
  let common = paths[0].split('/');
  for (const p of paths.slice(1)) {
    const parts = p.split('/');
    let i = 0;
    while (i < common.length && i < parts.length && common[i] === parts[i]) i++;
    common = common.slice(0, i);
  }
  return common.join('/') || '/';
}

function copyInto(files, root, destination) {
  for (const file of files) {
    const target = path.join(destination, path.relative(root, file));
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.copyFileSync(file, target);
    fs.chmodSync(target, fs.statSync(file).mode & 0o777);
  }
}

module.exports = { walk, matches, commonFolder, copyInto, pattern };
