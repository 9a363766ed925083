// The actions the workflows use, as they behave on GitHub where this machine can do what they
// do: checkout, upload-artifact and download-artifact on the run's folder of artifacts, the
// cache within the run. Those that need GitHub itself are reported so, with their inputs and the
// files they name, and never run.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { spawnSync } = require('child_process');
const { matches, commonFolder, copyInto, walk, pattern } = require('./files.cjs');

const needingGitHub = {
  'actions/attest-build-provenance': ['subject-path', 'subject-checksums', 'bundle-path'],
  'actions/attest': ['subject-path', 'subject-checksums'],
  'softprops/action-gh-release': ['files', 'body_path'],
};

// The action's own git commands name the workspace safe.directory, as it does in a global
// configuration of its own: the workspace is the runner's user's, and the action root.
function git(repository, args, options = {}) {
  const r = spawnSync('git', ['-c', `safe.directory=${repository}`, '-C', repository, ...args], { encoding: 'buffer', maxBuffer: 1 << 30, ...options });
  if (r.status !== 0) throw new Error(`git ${args.join(' ')}: ${String(r.stderr).trim()}`);
  return r.stdout;
}

// actions/checkout: the commit's files without .git when the job's PATH has no git (as the
// action downloads them through GitHub's REST API), else a clone as the action makes it.
function checkout(job, step) {
  const inputs = step.inputs;
  const where = path.resolve(job.workspace.outside, inputs.path || '.');
  if (path.relative(job.workspace.outside, where).startsWith('..'))
    return { outcome: 'failure', says: `path ${inputs.path} is outside the workspace` };
  if (inputs.repository && inputs.repository !== job.run.repository)
    return { needsGitHub: `another repository, ${inputs.repository}` };
  const commit = inputs.ref ? job.run.resolve(inputs.ref) : job.run.sha;
  // Emptied, not made anew: the folder stays the runner's user's, as the action leaves it.
  fs.mkdirSync(where, { recursive: true });
  for (const entry of fs.readdirSync(where)) fs.rmSync(path.join(where, entry), { recursive: true, force: true });
  if (!job.hasGit()) {
    job.say(`checkout: no git on the PATH (${job.path()}): the files of ${commit} without .git, as the action downloads them through the REST API`);
    const archive = git(job.run.source, ['archive', '--format=tar', commit]);
    const untar = spawnSync('tar', ['-x', '-C', where], { input: archive });
    if (untar.status !== 0) return { outcome: 'failure', says: `tar: ${untar.stderr}` };
    return { outcome: 'success', outputs: { ref: inputs.ref || job.run.ref, commit } };
  }
  const depth = Number(inputs['fetch-depth'] ?? 1);
  const tags = String(inputs['fetch-tags'] ?? 'false') === 'true';
  const persist = String(inputs['persist-credentials'] ?? 'true') === 'true';
  const ref = inputs.ref || job.run.ref;
  job.say(`checkout: git is on the PATH: a clone of ${ref} (${commit}), fetch-depth ${depth}, fetch-tags ${tags}, persist-credentials ${persist}`);
  const upload = 'git -c uploadpack.allowAnySHA1InWant=true upload-pack';
  git(where, ['init', '-q']);
  git(where, ['remote', 'add', 'origin', `${job.run.serverUrl}/${job.run.repository}`]);
  // As the action fetches: every branch and tag for the whole history, else the commit alone
  // to its ref, with the tags when asked.
  const local = `refs/remotes/origin/${ref.replace(/^refs\/(heads|tags)\//, '')}`;
  const target = ref.startsWith('refs/tags/') ? ref : local;
  const allTags = '+refs/tags/*:refs/tags/*';
  const refspecs = depth === 0 ? ['+refs/heads/*:refs/remotes/origin/*', allTags]
    : tags ? [allTags, ...(target === ref && ref.startsWith('refs/tags/') ? [] : [`+${commit}:${target}`])]
      : [`+${commit}:${target}`];
  git(where, ['-c', 'protocol.version=2', 'fetch', '--no-recurse-submodules', '--no-tags', `--upload-pack=${upload}`,
    ...(depth > 0 ? [`--depth=${depth}`] : []), job.run.source, ...refspecs]);
  if (ref.startsWith('refs/heads/')) git(where, ['checkout', '-q', '--force', '-B', ref.slice(11), local]);
  else git(where, ['checkout', '-q', '--force', '--detach', commit]);
  if (persist) git(where, ['config', '--local', 'http.https://github.com/.extraheader', 'AUTHORIZATION: basic ***']);
  return { outcome: 'success', outputs: { ref, commit } };
}

function digestOf(folder) {
  const hash = crypto.createHash('sha256');
  for (const file of walk(folder).sort()) {
    hash.update(path.relative(folder, file));
    hash.update(fs.readFileSync(file));
  }
  return hash.digest('hex');
}

function upload(job, step) {
  const inputs = step.inputs;
  const name = inputs.name || 'artifact';
  const lines = String(inputs.path || '').split('\n');
  // Hidden files are left out unless asked for, as the action has done since v4.4.0.
  const hidden = String(inputs['include-hidden-files'] ?? 'false') === 'true';
  const { files, roots } = matches(job.workspace.outside, lines, { hidden });
  const left = hidden ? [] : matches(job.workspace.outside, lines).files.filter((f) => !files.includes(f));
  if (left.length) job.say(`upload-artifact: ${left.length} hidden files left out (include-hidden-files is not true): ${left.slice(0, 5).map((f) => path.relative(job.workspace.outside, f)).join(', ')}${left.length > 5 ? ', …' : ''}`);
  const store = path.join(job.run.artifacts, name);
  if (files.length === 0) {
    const when = inputs['if-no-files-found'] || 'warn';
    const says = `no files were found with the provided path: ${lines.filter((l) => l.trim()).join(', ')}`;
    if (when === 'error') return { outcome: 'failure', says };
    if (when === 'warn') job.say(`warning: ${says}; no artifact will be uploaded`);
    return { outcome: 'success', note: `nothing uploaded (${when})` };
  }
  if (fs.existsSync(store) && String(inputs.overwrite) !== 'true')
    return { outcome: 'failure', says: `an artifact named ${name} was uploaded already in this run` };
  fs.rmSync(store, { recursive: true, force: true });
  let root = commonFolder(roots);
  if (fs.existsSync(root) && !fs.statSync(root).isDirectory()) root = path.dirname(root);
  copyInto(files, root, store);
  const digest = digestOf(store);
  job.say(`upload-artifact: ${name}, ${files.length} files, into the run's folder of artifacts`);
  return { outcome: 'success', outputs: { 'artifact-id': name, 'artifact-url': '', 'artifact-digest': digest }, note: `${files.length} files` };
}

function download(job, step) {
  const inputs = step.inputs;
  const destination = path.resolve(job.workspace.outside, inputs.path || '.');
  const present = fs.existsSync(job.run.artifacts) ? fs.readdirSync(job.run.artifacts).sort() : [];
  let chosen;
  let merge = String(inputs['merge-multiple']) === 'true';
  if (inputs.name) {
    if (!present.includes(inputs.name))
      return { outcome: 'failure', says: `Artifact not found for name: ${inputs.name} (this run's: ${present.join(', ') || 'none'})` };
    chosen = [inputs.name];
    merge = true;
  } else {
    const re = inputs.pattern ? pattern(inputs.pattern) : /./;
    chosen = present.filter((n) => re.test(n));
    if (chosen.length === 0) job.say(`warning: no artifact matched ${inputs.pattern || 'anything'}`);
  }
  for (const name of chosen) {
    const store = path.join(job.run.artifacts, name);
    copyInto(walk(store), store, merge ? destination : path.join(destination, name));
  }
  job.say(`download-artifact: ${chosen.join(', ') || 'nothing'} into ${inputs.path || 'the workspace'}`);
  return { outcome: 'success', outputs: { 'download-path': destination }, note: chosen.join(', ') || 'nothing' };
}

// The cache of one run: what a job saves, a later job of the same run restores, as GitHub's
// first run of a workflow does; nothing is kept from one run to the next, so that every run
// here is a first run. An entry is keyed by its key and its version, as actions/cache keys it:
// the paths as written and the compression (zstd where the job has it, else gzip), so that a
// restore with other paths, or without zstd, misses what a save with them made. A save of files
// that a step needing GitHub was to make (fetch-host's downloads) is noted so, and a restore of
// it needs GitHub too, rather than failing a job for what only GitHub's run would have.
function cacheVersion(job, inputs) {
  const paths = String(inputs.path || '').split('\n').map((l) => l.replace(/^!\s+/, '!').trim()).filter(Boolean);
  const compression = job.has('zstd') ? 'zstd-without-long' : 'gzip';
  const version = crypto.createHash('sha256').update([...paths, compression, '1.0'].join('|')).digest('hex');
  return { paths, compression, version };
}
const described = (e) => `paths ${e.paths.join(', ')}, ${e.compression}`;

function cacheFolder(job, key, version) {
  return path.join(job.run.caches, crypto.createHash('sha256').update(`${key}|${version}`).digest('hex').slice(0, 16));
}

function cacheRestore(job, step) {
  const key = step.inputs.key || '';
  const outputs = { 'cache-primary-key': key, 'cache-hit': 'false', 'cache-matched-key': '' };
  const wanted = cacheVersion(job, step.inputs);
  const entries = job.run.cacheLedger[key] || [];
  const noted = entries.find((e) => e.version === wanted.version);
  if (noted && noted.fromGitHub)
    return { needsGitHub: `the cache ${key}, which job ${noted.job} was to save from what its steps that need GitHub make (${noted.fromGitHub})` };
  if (!noted) {
    const others = entries.length ? `; saved in this run by job ${entries[0].job} with another version (${described(entries[0])}), not this restore's (${described(wanted)})` : ' (nothing saved under it in this run)';
    job.say(`cache: a miss for ${key}${others}`);
    if (String(step.inputs['fail-on-cache-miss'] ?? 'false') === 'true')
      return { outcome: 'failure', outputs, says: `Failed to restore cache entry. Exiting as fail-on-cache-miss is set. Input key: ${key}${entries.length ? ` (an entry of another version: ${described(entries[0])}; this restore's: ${described(wanted)})` : ''}` };
    return { outcome: 'success', outputs, note: 'a miss' };
  }
  if (String(step.inputs['lookup-only'] ?? 'false') !== 'true') {
    const store = cacheFolder(job, key, noted.version);
    copyInto(walk(store), store, job.workspace.outside);
  }
  job.say(`cache: a hit for ${key}, saved by job ${noted.job} in this run (${described(noted)})`);
  return { outcome: 'success', outputs: { ...outputs, 'cache-hit': 'true', 'cache-matched-key': key }, note: `a hit (job ${noted.job})` };
}

function cacheSave(job, step) {
  const key = step.inputs.key || '';
  const made = cacheVersion(job, step.inputs);
  const entries = job.run.cacheLedger[key] || (job.run.cacheLedger[key] = []);
  const there = entries.find((e) => e.version === made.version);
  if (there) {
    job.say(`cache: ${key} is saved already in this run (by job ${there.job}): not saved again`);
    return { outcome: 'success', note: 'saved already' };
  }
  const { files } = matches(job.workspace.outside, made.paths);
  if (files.length === 0) {
    const fromGitHub = job.neededGitHub();
    if (fromGitHub.length) {
      entries.push({ ...made, job: job.id, fromGitHub: fromGitHub.join('; ') });
      job.say(`cache: nothing at ${made.paths.join(', ')} to save under ${key}: steps before it needed GitHub (${fromGitHub.join('; ')})`);
      return { outcome: 'success', note: 'nothing to save: steps before it needed GitHub' };
    }
    job.say(`warning: Path Validation Error: Path(s) specified in the action for caching do(es) not exist, hence no cache is being saved (${made.paths.join(', ')})`);
    return { outcome: 'success', note: 'nothing to save' };
  }
  const store = cacheFolder(job, key, made.version);
  copyInto(files, job.workspace.outside, store);
  entries.push({ ...made, job: job.id });
  job.say(`cache: ${files.length} files saved under ${key} (${described(made)}), for the later jobs of this run`);
  return { outcome: 'success', note: `saved, ${files.length} files` };
}

const known = {
  'actions/checkout': checkout,
  'actions/upload-artifact': upload,
  'actions/download-artifact': download,
  'actions/cache/restore': cacheRestore,
  'actions/cache/save': cacheSave,
  'actions/cache': cacheRestore,
};

// The files an action's inputs name, each said to exist or not.
function namedFiles(job, names, inputs) {
  const said = [];
  for (const input of names) {
    if (!(input in inputs)) continue;
    const lines = String(inputs[input]).split('\n').filter((l) => l.trim());
    for (const line of lines) {
      const where = job.outside(line.trim());
      const found = where ? matches(job.workspace.outside, [where]).files : [];
      said.push(`${input} ${line.trim()}: ${found.length ? found.map((f) => path.relative(job.workspace.outside, f)).join(', ') : 'no such file'}`);
    }
  }
  return said;
}

// runAction(JOB, STEP): what the step's action did, or that it needs GitHub or is unknown.
function runAction(job, step) {
  const name = step.uses.replace(/@.*/, '');
  if (name in needingGitHub) return { needsGitHub: name, files: namedFiles(job, needingGitHub[name], step.inputs) };
  if (!(name in known)) return { outcome: 'failure', says: `the action ${name} is not one this runner knows` };
  try {
    return known[name](job, step);
  } catch (e) {
    return { outcome: 'failure', says: e.message };
  }
}

module.exports = { runAction };
