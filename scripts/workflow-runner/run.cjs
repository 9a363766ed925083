// Runs a job of a workflow file here as GitHub's runner runs it; scripts/run-workflow calls it.
// Each job runs in its container (container.cjs) or on this machine, after the jobs it needs.
// What only GitHub has (its Windows runners, the editor's parts not given) is reported so,
// neither passed nor failed.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { spawn, spawnSync } = require('child_process');
const { pathToFileURL } = require('url');
const expressions = require('./expressions.cjs');
const { interpolate, condition, evaluate, truthy, text, strict: strictOf, ifAsksStatus, Unevaluable } = expressions;
const { runAction } = require('./actions.cjs');
const { Container, base, bookwormImage } = require('./container.cjs');
const { matches } = require('./files.cjs');

const usage = `usage: scripts/run-workflow WORKFLOW JOB [--matrix ROW] [--ref REF] [--commit REV]
  [--repository OWNER/NAME] [--assume JOB]... [--editor FOLDER] [--work FOLDER] [--host [--host-path PATH]]`;
const [modules, ...argv] = process.argv.slice(2);
const YAML = require(path.resolve(modules, 'yaml'));

// The options of scripts/run-workflow:
//   --matrix ROW       the matrix row: its index (from 1), its id, one of its values, or its
//                      job's name
//   --ref REF          the ref the run is for (refs/tags/v0.01; default: the branch checked out)
//   --commit REV       the commit (default HEAD)
//   --repository O/N   what GITHUB_REPOSITORY says (default local/pokoran)
//   --assume JOB       a job needed, taken as passed without running it (editors, say)
//   --editor FOLDER    the editor's files (aviutl.exe, exedit/) laid as build/host/aviutl-1.00 and
//                      build/host/exedit-0.92 where a step would fetch just those parts
//   --work FOLDER      where the container's base and the runs are kept
//                      (default build/workflow-run)
//   --host             a job's container run on this machine instead: its shell and PATH only
//   --host-path PATH   with --host, the PATH a container job starts with (default the image's)
const options = { assume: [] };
const positional = [];
for (let i = 0; i < argv.length; i++) {
  const a = argv[i];
  const value = () => { if (i + 1 >= argv.length) die(`${a} needs a value\n${usage}`); return argv[++i]; };
  if (a === '--matrix') options.matrix = value();
  else if (a === '--ref') options.ref = value();
  else if (a === '--commit') options.commit = value();
  else if (a === '--repository') options.repository = value();
  else if (a === '--assume') options.assume.push(value());
  else if (a === '--editor') options.editor = path.resolve(value());
  else if (a === '--work') options.work = path.resolve(value());
  else if (a === '--host') options.host = true;
  else if (a === '--host-path') options.hostPath = value();
  else if (a.startsWith('--')) die(`unknown option ${a}\n${usage}`);
  else positional.push(a);
}
if (positional.length !== 2) die(usage);

function die(message) {
  process.stderr.write(`run-workflow: ${message}\n`);
  process.exit(2);
}
function say(line) { process.stdout.write(`${line}\n`); }

const source = spawnSync('git', ['rev-parse', '--show-toplevel'], { encoding: 'utf8' }).stdout.trim() || die('not in a git checkout');
const workflowFile = path.resolve(positional[0]);
const started = Date.now();
const sha = spawnSync('git', ['-C', source, 'rev-parse', `${options.commit || 'HEAD'}^{commit}`], { encoding: 'utf8' }).stdout.trim() ||
  die(`no commit ${options.commit || 'HEAD'}`);
const branch = spawnSync('git', ['-C', source, 'symbolic-ref', '-q', '--short', 'HEAD'], { encoding: 'utf8' }).stdout.trim();
const ref = options.ref || (branch ? `refs/heads/${branch}` : die('HEAD is detached: give --ref'));
const repository = options.repository || 'local/pokoran';
const work = options.work || path.join(source, 'build', 'workflow-run');
const runId = String(Date.now());
const runFolder = path.join(work, 'runs', runId);
fs.mkdirSync(path.join(runFolder, 'artifacts'), { recursive: true });

const run = {
  source, sha, ref, repository, serverUrl: 'https://github.com', artifacts: path.join(runFolder, 'artifacts'),
  caches: path.join(runFolder, 'caches'), cacheLedger: {},
  resolve(name) {
    const r = spawnSync('git', ['-C', source, 'rev-parse', `${name}^{commit}`], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`no commit ${name} here`);
    return r.stdout.trim();
  },
};
const refName = ref.replace(/^refs\/(heads|tags)\//, '');
const github = {
  event_name: 'push', ref, ref_name: refName, ref_type: ref.startsWith('refs/tags/') ? 'tag' : 'branch',
  sha, repository, repository_owner: repository.split('/')[0], server_url: run.serverUrl,
  api_url: 'https://api.github.com', graphql_url: 'https://api.github.com/graphql', run_id: runId,
  run_number: '1', run_attempt: '1', actor: 'run-workflow', triggering_actor: 'run-workflow',
  token: '', event: { ref, after: sha }, base_ref: '', head_ref: '', ref_protected: 'false',
  retention_days: '90',
};

// Each workflow file, read once: checked by GitHub's own reader of workflows
// (@actions/workflow-parser), whose errors fail the run before any job starts, as GitHub
// refuses such a file; its data then walked as the yaml package gives it, since the reader's
// template keeps every value as a token of its own.
// A file the reader found no error in is remembered by the hash of its bytes and of the packages'
// list (beside the packages, in "checked"), so that the next run of the same bytes need not load
// the reader again: its verdict on them cannot change. A refused file is read again every time.
const loaded = new Map();
let parser = null;
const checked = path.join(modules, '..', 'checked');
const packagesList = fs.readFileSync(path.join(__dirname, 'packages.txt'));
async function check(file) {
  if (loaded.has(file)) return loaded.get(file);
  const content = fs.readFileSync(file, 'utf8');
  const name = path.relative(source, file);
  const mark = path.join(checked, crypto.createHash('sha256').update(packagesList).update('\0')
    .update(name).update('\0').update(content).digest('hex'));
  let errors = [];
  if (!fs.existsSync(mark)) {
    if (!parser) parser = await import(pathToFileURL(path.join(modules, '@actions', 'workflow-parser', 'dist', 'index.js')).href);
    const trace = { info() {}, verbose() {}, error() {} };
    const parsed = parser.parseWorkflow({ name, content }, trace);
    const template = await parser.convertWorkflowTemplate(parsed.context, parsed.value);
    errors = [...(template.errors || []), ...parsed.context.errors.getErrors()]
      .map((e) => e.Message || e.message).filter((m, i, all) => all.indexOf(m) === i);
    if (!errors.length) {
      fs.mkdirSync(checked, { recursive: true });
      fs.writeFileSync(mark, `${name}\n`);
    }
  }
  const workflow = YAML.parse(content);
  loaded.set(file, { workflow, errors });
  // The workflows of this repository that its jobs call: GitHub reads them before the run too.
  for (const job of Object.values((workflow && workflow.jobs) || {}))
    if (job && typeof job.uses === 'string' && job.uses.startsWith('./')) {
      const called = path.join(source, job.uses);
      if (fs.existsSync(called)) await check(called);
    }
  return loaded.get(file);
}
function load(file) {
  return loaded.has(file) ? loaded.get(file).workflow : YAML.parse(fs.readFileSync(file, 'utf8'));
}

// The matrix rows of a job: its axes crossed, then its include, less its exclude.
function rows(job) {
  const matrix = job.strategy && job.strategy.matrix;
  if (!matrix) return [null];
  const axes = Object.entries(matrix).filter(([k]) => k !== 'include' && k !== 'exclude');
  let list = [{}];
  for (const [key, values] of axes) list = list.flatMap((row) => values.map((v) => ({ ...row, [key]: v })));
  if (axes.length === 0) list = [];
  const fits = (row, part) => Object.entries(part).every(([k, v]) => row[k] === v);
  list = list.filter((row) => !(matrix.exclude || []).some((e) => fits(row, e)));
  for (const extra of matrix.include || []) {
    const into = list.filter((row) => Object.keys(row).length && Object.entries(extra).every(([k, v]) => !(k in row) || row[k] === v || !axes.some(([a]) => a === k)));
    if (axes.length && into.length) into.forEach((row) => Object.assign(row, extra));
    else list.push({ ...extra });
  }
  return list;
}

// The row --matrix names, of the job run: its index (from 1), its id, one of its values or the job's name for it.
function chosenRows(job, jobName) {
  const all = rows(job);
  if (!options.matrix || all[0] === null || jobName !== positional[1]) return all;
  if (/^\d+$/.test(options.matrix) && Number(options.matrix) >= 1 && Number(options.matrix) <= all.length)
    return [all[Number(options.matrix) - 1]];
  const named = all.filter((row) => row.id === options.matrix || Object.values(row).includes(options.matrix) ||
    (job.name && safeName(job.name, row) === options.matrix));
  if (named.length === 0) die(`${jobName} has no matrix row ${options.matrix}; its rows: ${all.map((r, i) => `${i + 1} ${r.id || JSON.stringify(r)}`).join('; ')}`);
  return named;
}
function safeName(name, row) {
  try { return interpolate(name, { matrix: row, github, inputs: {}, vars: {} }); } catch { return name; }
}

// What a stop (INT, TERM) must end: the step running and the container.
const running = { step: null, container: null };
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    if (running.step) { try { process.kill(-running.step.pid, 'SIGKILL'); } catch { /* gone */ } }
    if (running.container) running.container.stop();
    process.exit(130);
  });
}

const runnerUid = 1001; // the user runner of GitHub's images, who owns the work folders

const results = new Map(); // leg → { result, outputs, summary, steps, seconds }, as recorded
const order = []; // the legs in the order they ran
const jobs = new Map(); // job → its result and outputs, its legs' together

// A strict view of an object: reading a property it lacks names it.
function strict(object, what) {
  return strictOf(object, (key, at) => { throw new Unevaluable(`${at}: ${what} has no ${key}`); });
}

// runJob(FILE, KEY, PREFIX, CALLER): the job and, first, those it needs; their result. The jobs
// needed run in the same run, so that their outputs and artifacts reach it.
async function runJob(file, key, prefix = '', inputs = {}) {
  const id = prefix + key;
  if (jobs.has(id)) return jobs.get(id);
  const workflow = load(file);
  const job = workflow.jobs[key];
  if (!job) die(`${path.relative(source, file)} has no job ${key}; its jobs: ${Object.keys(workflow.jobs).join(', ')}`);
  const needs = [].concat(job.needs || []);
  const needed = {};
  for (const n of needs) {
    if (options.assume.includes(prefix + n)) {
      say(`== ${prefix + n}: not run here, taken as passed (--assume)`);
      jobs.set(prefix + n, record(prefix + n, { result: 'success', outputs: {}, assumed: true, steps: [], summary: '', seconds: 0 }));
    }
    const r = await runJob(file, n, prefix, inputs);
    needed[n] = { result: r.result, outputs: r.outputs };
  }
  let outcome;
  if (job.uses) outcome = await runCalled(file, key, job, prefix, needed);
  else {
    const legs = chosenRows(job, id);
    const legResults = [];
    for (const row of legs) legResults.push(await runLeg(file, workflow, key, job, prefix, row, needed, inputs));
    const worst = worstOf(legResults.map((l) => l.result));
    outcome = { result: worst, outputs: Object.assign({}, ...legResults.map((l) => l.outputs)) };
  }
  jobs.set(id, outcome);
  return outcome;
}

// A job that calls a reusable workflow of this repository: run as its jobs.
async function runCalled(file, key, job, prefix, needed) {
  const id = prefix + key;
  if (!job.uses.startsWith('./')) {
    say(`== ${id}: calls ${job.uses}, another repository's workflow: needs GitHub, not run here`);
    return record(id, { result: 'needs GitHub', outputs: {}, steps: [], summary: '', seconds: 0 });
  }
  const called = path.join(source, job.uses);
  const workflow = load(called);
  if (!workflow.on || !('workflow_call' in (typeof workflow.on === 'object' ? workflow.on : { [workflow.on]: 1 })))
    return record(id, { result: 'failure', says: `${job.uses} has no workflow_call trigger`, outputs: {}, steps: [], summary: '', seconds: 0 });
  const inputs = {};
  const declared = (workflow.on.workflow_call && workflow.on.workflow_call.inputs) || {};
  for (const [name, spec] of Object.entries(declared)) inputs[name] = (job.with && name in job.with) ? interpolate(job.with[name], { github, needs: needed, inputs: {} }) : spec.default;
  say(`== ${id}: calls ${job.uses}, run as its jobs`);
  const results2 = {};
  for (const k of Object.keys(workflow.jobs)) results2[k] = (await runJob(called, k, `${id}/`, inputs)).result;
  // As GitHub gives it: the worst of the called jobs'. Those that could not run here (a Windows
  // runner, the editor's parts) leave the call unproven: it needs GitHub, it has not passed.
  const worst = worstOf(Object.values(results2));
  const unrun = Object.entries(results2).filter(([, r]) => notRunHere(r)).map(([k]) => k);
  if (worst === 'needs GitHub' || worst === 'needs the parts')
    return record(id, { result: 'needs GitHub', needsGitHub: `its jobs ${unrun.join(', ')} could not run here`, outputs: {}, steps: [], summary: '', seconds: 0 });
  return { result: worst, outputs: {}, steps: [], summary: '' };
}

// The result of legs or jobs together, the worst first.
function worstOf(list) {
  return ['failure', 'cancelled', 'needs GitHub', 'needs the parts', 'skipped', 'success'].find((r) => list.includes(r)) || 'success';
}
// A result of a job not run here, for what only GitHub has.
function notRunHere(result) {
  return result === 'needs GitHub' || result === 'needs the parts';
}

function record(id, outcome) {
  results.set(id, outcome);
  order.push(id);
  return outcome;
}

// What this machine is not, of ubuntu-24.04's image, said once for a job without a container.
function hostDifferences() {
  const os = fs.readFileSync('/etc/os-release', 'utf8').match(/^PRETTY_NAME="?([^"\n]*)/m);
  const missing = ['gh', 'git', 'docker', 'sudo', 'curl', 'jq', 'zip', 'unzip', 'python3', 'node']
    .filter((t) => spawnSync('sh', ['-c', `command -v ${t}`]).status !== 0);
  return [`this machine is ${os ? os[1] : 'not known'}, not Ubuntu 24.04`,
    `the user is ${spawnSync('id', ['-un'], { encoding: 'utf8' }).stdout.trim()}, not runner (with passwordless sudo)`,
    `of the image's tools, missing here: ${missing.join(', ') || 'none of gh, git, docker, sudo, curl, jq, zip, unzip, python3, node'}`,
    'the tool cache (/opt/hostedtoolcache) and the image\'s other preinstalled software are not here'];
}

// One leg of a job (a row of its matrix, or the job): its steps with the runner's environment
// and files, read back between steps.
async function runLeg(file, workflow, key, job, prefix, row, needed, inputs) {
  const id = prefix + key + (row ? ` [${row.id || Object.values(row).join(', ')}]` : '');
  const legStarted = Date.now();
  const leg = { id, steps: [], summary: '', result: 'success', outputs: {} };
  const scope0 = { github, inputs, matrix: row ? strict(row, 'the matrix row') : null, needs: strict(needed, 'needs'), vars: {}, secrets: strictOf({}, () => null), strategy: { 'fail-fast': true, 'job-index': 0, 'job-total': 1 } };
  const status = (needs) => ({
    success: () => needs.every((n) => n.result === 'success'),
    failure: () => needs.some((n) => n.result === 'failure'),
    cancelled: () => false,
    always: () => true,
  });
  let displayName = key;
  try {
    if (job.name) displayName = interpolate(job.name, scope0);
    // On GitHub the job would run, or not, by what those it needs gave; here they gave nothing
    // to judge by. Only a job whose if: asks a status itself (always(), …) runs all the same.
    const unrun = Object.entries(needed).filter(([, n]) => notRunHere(n.result)).map(([n]) => n);
    if (unrun.length && !ifAsksStatus(job.if, { ...scope0, functions: status(Object.values(needed)) })) {
      say(`== ${id}: needs GitHub, not run here: the jobs it needs, ${unrun.join(', ')}, could not run here`);
      return record(id, { result: 'needs GitHub', needsGitHub: `the jobs it needs, ${unrun.join(', ')}, could not run here`, outputs: {}, steps: [], summary: '', seconds: 0 });
    }
    const go = condition(job.if, { ...scope0, functions: status(Object.values(needed)) });
    if (!go) {
      say(`== ${id}: skipped by its if: ${job.if === undefined ? 'success() (a job it needs did not succeed)' : job.if}`);
      return record(id, { result: 'skipped', outputs: {}, steps: [], summary: '', seconds: 0, skipped: job.if || 'success()' });
    }
  } catch (e) {
    if (!(e instanceof Unevaluable)) throw e;
    say(`== ${id}: ${e.message}`);
    return record(id, { result: 'failure', outputs: {}, steps: [], summary: '', says: e.message, seconds: 0 });
  }
  const runsOn = String(interpolate(job['runs-on'], scope0));
  if (!/^ubuntu|^self-hosted$|linux/.test(runsOn)) {
    say(`== ${id}: runs on ${runsOn}: needs GitHub, not run here`);
    return record(id, { result: 'needs GitHub', needsGitHub: `a ${runsOn} runner`, outputs: {}, steps: [], summary: '', seconds: 0 });
  }
  say(`== ${id} (${displayName}): runs-on ${runsOn}`);
  if (job.environment) say(`   the environment ${typeof job.environment === 'string' ? job.environment : job.environment.name}: its protection rules (reviewers, secrets) are GitHub's, not applied here`);

  const repoName = repository.split('/')[1];
  const folder = path.join(runFolder, 'jobs', id.replace(/[^\w.-]+/g, '_'));
  const w = path.join(folder, 'w');
  const home = path.join(folder, 'home');
  // A job's container (debian:12 or debian:bookworm…, by tag or digest) is made from Debian's
  // packages by debootstrap, once, and each job runs on a fresh overlay of it (container.cjs).
  // As strict as GitHub: its workspace is owned by uid 1001, and its root has no apt lists.
  const image = job.container && String(interpolate(typeof job.container === 'string' ? job.container : job.container.image, scope0));
  let container = null;
  const inContainer = Boolean(image) && !options.host;
  if (image && !bookwormImage(image)) {
    say(`   the container ${image} is not one this runner makes (it makes debian:12 / debian:bookworm… as bookworm)`);
    return record(id, { result: 'failure', says: `the container ${image}`, outputs: {}, steps: [], summary: '', seconds: 0 });
  }
  for (const d of [w, home, path.join(w, '_temp', '_runner_file_commands'), path.join(w, repoName, repoName)]) fs.mkdirSync(d, { recursive: true });
  // GitHub's runner makes the work folders as its user, runner (uid 1001), and a container's
  // steps run as root: git then refuses the workspace ("dubious ownership") unless the step
  // names it safe.directory. So here, for a job in a container.
  if (image) {
    const runnerFolders = [w, path.join(w, '_temp'), path.join(w, '_temp', '_runner_file_commands'), path.join(w, repoName), path.join(w, repoName, repoName), home];
    if (process.getuid && process.getuid() === 0) for (const d of runnerFolders) fs.chownSync(d, runnerUid, runnerUid);
    else say(`   not root: the workspace is this user's, not uid ${runnerUid}'s as on GitHub, so git's check of its owner is not met here`);
  }
  const workspaceInside = inContainer ? `/__w/${repoName}/${repoName}` : path.join(w, repoName, repoName);
  const tempInside = inContainer ? '/__w/_temp' : path.join(w, '_temp');
  const homeInside = inContainer ? '/github/home' : home;
  if (inContainer) {
    container = new Container(base(work, say), path.join(folder, 'container'), w, home);
    running.container = container;
    await container.start();
    say(`   in the container ${image}: this machine's debootstrapped bookworm, a fresh overlay for this job, removed after it; this machine's certificate authorities copied in`);
  } else if (image) {
    say(`   the container ${image}, run on this machine (--host): its default shell sh and PATH, this machine's programs`);
  } else {
    say(`   on this machine, not GitHub's ubuntu image:\n${hostDifferences().map((d) => `     ${d}`).join('\n')}`);
  }
  const imagePath = '/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin';
  const basePath = inContainer ? imagePath : image ? (options.hostPath || imagePath) : process.env.PATH;
  const addedPath = [];
  const setEnv = {};
  const defaults = { ...((workflow.defaults || {}).run || {}), ...((job.defaults || {}).run || {}) };
  const jobTimeout = Number(job['timeout-minutes'] ?? 360) * 60000;
  const jobDeadline = Date.now() + jobTimeout;
  let jobStatus = 'success';
  let timedOut = false;
  let lacksParts = null; // the parts a step could not install here, after which the leg stops
  const stepsDone = {};

  const jobHandle = {
    run, id, say: (l) => say(`   ${l}`),
    // The steps of this job so far that needed GitHub, by name.
    neededGitHub: () => leg.steps.filter((s) => s.outcome === 'needs GitHub').map((s) => s.name),
    workspace: { outside: path.join(w, repoName, repoName), inside: workspaceInside },
    path: () => [...addedPath, basePath].join(':'),
    // Whether PROGRAM is on the job's PATH, in its container or here.
    has(program) {
      const p = this.path();
      if (inContainer) {
        const probe = container.command(['sh', '-c', `command -v ${program}`], { PATH: p }, '/');
        return spawnSync(probe[0], probe.slice(1), { stdio: 'ignore' }).status === 0;
      }
      return p.split(':').some((d) => d && fs.existsSync(path.join(d, program)));
    },
    hasGit() { return this.has('git'); },
    outside(p) {
      const absolute = path.isAbsolute(p) ? p : path.join(workspaceInside, p);
      return inContainer ? container.outside(absolute) : absolute;
    },
  };

  const runnerEnv = () => ({
    HOME: homeInside, PATH: jobHandle.path(), CI: 'true', GITHUB_ACTIONS: 'true',
    GITHUB_WORKSPACE: workspaceInside, GITHUB_SHA: sha, GITHUB_REF: ref, GITHUB_REF_NAME: refName,
    GITHUB_REF_TYPE: github.ref_type, GITHUB_REF_PROTECTED: 'false', GITHUB_REPOSITORY: repository,
    GITHUB_REPOSITORY_OWNER: github.repository_owner, GITHUB_SERVER_URL: run.serverUrl,
    GITHUB_API_URL: github.api_url, GITHUB_GRAPHQL_URL: github.graphql_url, GITHUB_RUN_ID: runId,
    GITHUB_RUN_NUMBER: '1', GITHUB_RUN_ATTEMPT: '1', GITHUB_EVENT_NAME: 'push', GITHUB_ACTOR: github.actor,
    GITHUB_TRIGGERING_ACTOR: github.actor, GITHUB_JOB: key, GITHUB_WORKFLOW: workflow.name || path.basename(file),
    GITHUB_WORKFLOW_REF: `${repository}/${path.relative(source, file)}@${ref}`, GITHUB_BASE_REF: '', GITHUB_HEAD_REF: '',
    GITHUB_EVENT_PATH: path.join(tempInside, '_github_workflow', 'event.json'), GITHUB_RETENTION_DAYS: '90',
    RUNNER_OS: 'Linux', RUNNER_ARCH: 'X64', RUNNER_NAME: 'run-workflow', RUNNER_ENVIRONMENT: 'github-hosted',
    RUNNER_TEMP: tempInside, RUNNER_TOOL_CACHE: '/__t', RUNNER_WORKSPACE: path.dirname(workspaceInside),
    ...(process.env.TERM ? { TERM: process.env.TERM } : {}),
  });
  fs.mkdirSync(path.join(w, '_temp', '_github_workflow'), { recursive: true });
  fs.writeFileSync(path.join(w, '_temp', '_github_workflow', 'event.json'), JSON.stringify(github.event));

  const stepsScope = (current) => strictOf(Object.fromEntries(Object.entries(stepsDone).map(([sid, done]) => [sid, {
    outcome: done.outcome, conclusion: done.conclusion,
    outputs: strictOf(done.outputs, (name, at) => {
      if (done.needsGitHub) { scopeFlags.fromGitHub = `${at}, of a step that needs GitHub`; return `(${at}, from GitHub)`; }
      if (done.outcome === 'skipped' || done.declared === 'any') return '';
      throw new Unevaluable(`${at}: the step "${done.name}" (id ${sid}) wrote no ${name} to GITHUB_OUTPUT`);
    }),
  }])), (sid, at) => { throw new Unevaluable(`${at}: no step before ${current} has the id ${sid}`); });
  const scopeFlags = {};
  const stepFunctions = () => ({
    success: () => jobStatus === 'success' && !timedOut,
    failure: () => jobStatus === 'failure',
    cancelled: () => timedOut,
    always: () => true,
    hashfiles: (...patterns) => {
      const { files } = matches(jobHandle.workspace.outside, patterns.map(text));
      if (files.length === 0) return '';
      const all = crypto.createHash('sha256');
      for (const f of files) all.update(crypto.createHash('sha256').update(fs.readFileSync(f)).digest());
      return all.digest('hex');
    },
  });

  const envLevels = [workflow.env || {}, job.env || {}];
  const steps = job.steps || [];
  for (let index = 0; index < steps.length; index++) {
    const step = steps[index];
    const sid = step.id || `__step${index + 1}`;
    const label = step.name || (step.uses ? `Run ${step.uses.replace(/@.*/, '')}` : `Run ${String(step.run).split('\n')[0]}`);
    const entry = { name: label, outcome: 'success', conclusion: 'success', outputs: {}, says: '' };
    const env = { ...runnerEnv(), ...setEnv };
    const scope = { ...scope0, job: { status: jobStatus }, runner: { os: 'Linux', arch: 'X64', temp: tempInside, name: 'run-workflow', environment: 'github-hosted', 'tool_cache': '/__t' }, steps: stepsScope(label), env, functions: stepFunctions() };
    let name = label;
    delete scopeFlags.fromGitHub;
    if (lacksParts) {
      entry.outcome = entry.conclusion = 'not run';
      say(`-- ${name}: not run: the leg needs the parts`);
      stepsDone[sid] = entry; leg.steps.push(entry);
      continue;
    }
    try {
      for (const level of envLevels) for (const [k, v] of Object.entries(level)) env[k] = text(interpolate(String(v), { ...scope, env }));
      name = step.name ? interpolate(step.name, scope) : label;
      entry.name = name;
      if (!condition(step.if, scope)) {
        entry.outcome = entry.conclusion = 'skipped';
        entry.skipped = step.if === undefined ? 'success()' : String(step.if);
        say(`-- ${name}: skipped by its if: ${entry.skipped}`);
        stepsDone[sid] = entry; leg.steps.push(entry);
        continue;
      }
      for (const [k, v] of Object.entries(step.env || {})) env[k] = text(interpolate(String(v), { ...scope, env }));
      const continueOnError = truthy(typeof step['continue-on-error'] === 'string' ? evaluate(step['continue-on-error'].replace(/^\$\{\{|\}\}$/g, ''), scope) : step['continue-on-error']);
      say(`-- ${name}`);
      let result;
      // Once the job is out of time, GitHub still runs what asks always() or cancelled(), each
      // within its own limit; here, without one, five minutes.
      const remaining = timedOut ? (step['timeout-minutes'] !== undefined ? Infinity : 5 * 60000) : jobDeadline - Date.now();
      const stepLimit = step['timeout-minutes'] !== undefined ? Number(interpolate(String(step['timeout-minutes']), scope)) * 60000 : Infinity;
      if (step.uses) {
        const inputs = {};
        for (const [k, v] of Object.entries(step.with || {})) inputs[k] = text(interpolate(String(v), scope));
        if (step.uses.startsWith('docker://') || step.uses.startsWith('./')) result = { outcome: 'failure', says: `${step.uses}: not an action this runner runs` };
        else result = runAction(jobHandle, { ...step, inputs });
        if (result.needsGitHub) {
          entry.inputs = inputs;
          entry.files = result.files || [];
          entry.declared = 'any';
        } else if (!result.outputs) entry.declared = 'any';
      } else {
        const script = interpolate(String(step.run), scope);
        result = await runScript({ step, script, env, defaults, scope, remaining, stepLimit, inContainer, image, container, tempInside, workspaceInside, jobHandle });
        if (result.timedOutJob) timedOut = true;
      }
      if (scopeFlags.fromGitHub && !result.needsGitHub) result = { needsGitHub: `it is given ${scopeFlags.fromGitHub}`, files: [] };
      Object.assign(entry, { outputs: result.outputs || {}, says: result.says || '', note: result.note || '', needsGitHub: result.needsGitHub, files: entry.files || result.files });
      if (result.needsParts) {
        lacksParts = result.needsParts;
        entry.outcome = entry.conclusion = 'needs the parts';
        entry.needsParts = `${lacksParts.join(', ')}: ${options.editor ? 'not in --editor, which gives aviutl-1.00 and exedit-0.92' : 'no --editor given'}`;
        say(`   needs the parts: not run here (${entry.needsParts}); the leg stops here`);
      } else if (result.needsGitHub) {
        entry.outcome = entry.conclusion = 'needs GitHub';
        say(`   needs GitHub: not run here (${result.needsGitHub})`);
        for (const [k, v] of Object.entries(entry.inputs || {})) say(`     with ${k}: ${v.replace(/\n/g, '\n       ')}`);
        for (const f of entry.files || []) say(`     ${f}`);
      } else {
        entry.outcome = result.outcome;
        entry.conclusion = result.outcome === 'failure' && continueOnError ? 'success' : result.outcome;
        if (result.says) say(`   ${result.outcome === 'failure' ? 'failed: ' : ''}${result.says}`);
      }
      if (result.addedPath) addedPath.unshift(...result.addedPath.reverse());
      if (result.setEnv) Object.assign(setEnv, result.setEnv);
      if (result.summary) leg.summary += result.summary;
    } catch (e) {
      if (!(e instanceof Unevaluable)) throw e;
      entry.outcome = entry.conclusion = 'failure';
      entry.says = e.message;
      say(`-- ${name}\n   failed: ${e.message}`);
    }
    if (entry.conclusion === 'failure') jobStatus = 'failure';
    stepsDone[sid] = entry;
    leg.steps.push(entry);
  }
  if (container) await container.remove();
  running.container = null;

  // The job's outputs, from its steps' as they ended.
  const outScope = { ...scope0, steps: stepsScope('the job\'s outputs'), env: {}, job: { status: jobStatus }, functions: stepFunctions() };
  for (const [k, v] of Object.entries(job.outputs || {})) {
    try { leg.outputs[k] = text(interpolate(String(v), outScope)); } catch (e) {
      if (!(e instanceof Unevaluable)) throw e;
      leg.steps.push({ name: `the job's output ${k}`, outcome: 'failure', conclusion: 'failure', says: e.message, outputs: {} });
      say(`   the job's output ${k}: ${e.message}`);
      jobStatus = 'failure';
    }
  }
  leg.result = timedOut ? 'cancelled' : jobStatus === 'success' && lacksParts ? 'needs the parts' : jobStatus;
  if (leg.result === 'needs the parts') leg.needsParts = `${lacksParts.join(', ')}: not run here`;
  leg.seconds = Math.round((Date.now() - legStarted) / 1000);
  return record(id, leg);
}

// The files of a step's commands, read as GitHub reads them: NAME=VALUE a line, or
// NAME<<DELIMITER, the value's lines, DELIMITER.
function readCommands(file) {
  const values = {};
  if (!fs.existsSync(file)) return values;
  const lines = fs.readFileSync(file, 'utf8').split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line === '') continue;
    const heredoc = /^([^=<]+)<<(.+)$/.exec(line);
    const equals = line.indexOf('=');
    if (heredoc && (equals < 0 || equals > line.indexOf('<<'))) {
      const body = [];
      let j = i + 1;
      while (j < lines.length && lines[j] !== heredoc[2]) body.push(lines[j++]);
      if (j >= lines.length) throw new Unevaluable(`${path.basename(file)}: the delimiter ${heredoc[2]} of ${heredoc[1]} never came`);
      values[heredoc[1]] = body.join('\n');
      i = j;
    } else if (equals > 0) values[line.slice(0, equals)] = line.slice(equals + 1);
    else throw new Unevaluable(`${path.basename(file)}: not NAME=VALUE or NAME<<DELIMITER: ${line}`);
  }
  return values;
}

// What in a script needs GitHub itself, or null: attesting, gh attestation or gh release, the
// release action, fetch-host's downloads. Such a step is reported "needs GitHub: not run here",
// with what it would have been given. A leg whose parts of the editor --editor does not give is
// reported "needs the parts: not run here".
function gitHubOnly(script) {
  const gh = /(^|[\s;|&(])gh\s+(attestation|release|api|auth|run|workflow|repo)\b/m.exec(script);
  if (gh) return `gh ${gh[2]}`;
  if (/(^|[\s;|&(])scripts\/fetch-host\b/m.test(script)) return 'scripts/fetch-host downloads the editor\'s archives, which this machine cannot';
  return null;
}

// The parts of the editor's table (scripts/host-parts.txt) that a fetch-host step names, in its
// script or its environment.
function partsNamed(script, env, workspace) {
  const table = path.join(workspace, 'scripts', 'host-parts.txt');
  if (!fs.existsSync(table)) return [];
  const parts = fs.readFileSync(table, 'utf8').split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split(/\s+/));
  return parts.filter(([part]) => new RegExp(`(^|[\\s$"'/])${part.replace(/\./g, '\\.')}($|[\\s"'/])`).test(`${script} ${Object.values(env).join(' ')}`));
}

// The editor's files --editor gives, by part: AviUtl 1.00 and 拡張編集 0.92 alone.
const fromEditor = { 'aviutl-1.00': ['.', ['aviutl.exe', 'aviutl.txt']], 'exedit-0.92': ['exedit', null] };

// The editor's parts laid from --editor in place of fetch-host.
function layEditor(named, working, say) {
  for (const [part, , , main, hash] of named) {
    const [sub, only] = fromEditor[part];
    const given = path.join(options.editor, sub);
    const folder = path.join(working, 'build', 'host', part);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    for (const f of only || fs.readdirSync(given)) if (fs.existsSync(path.join(given, f))) fs.copyFileSync(path.join(given, f), path.join(folder, f));
    const got = `sha384-${crypto.createHash('sha384').update(fs.readFileSync(path.join(folder, main))).digest('base64')}`;
    if (got !== hash) return { outcome: 'failure', says: `--editor: ${part}'s ${main} has ${got}, the table ${hash}` };
    fs.writeFileSync(path.join(folder, '.fetch-host'), `${part} ${hash}\n`);
    say(`   --editor: ${part} laid from the editor's files given, in place of fetch-host's download, into build/host/${part} (${main} ${hash}, as the table has it)`);
  }
  return { outcome: 'success', note: `laid from --editor in place of fetch-host: ${named.map(([p]) => p).join(', ')}` };
}

// The shell GitHub gives a run: step: the step's, its job's or workflow's default, else
// sh -e in a container and bash -e (or sh -e without bash) on the machine.
function shellFor(step, defaults, inContainer, image) {
  const shell = step.shell || defaults.shell;
  const known = {
    bash: 'bash --noprofile --norc -eo pipefail {0}',
    sh: 'sh -e {0}',
    python: 'python {0}',
  };
  if (!shell) return image ? 'sh -e {0}' : (spawnSync('sh', ['-c', 'command -v bash']).status === 0 ? 'bash -e {0}' : 'sh -e {0}');
  if (shell in known) return known[shell];
  if (/\{0\}/.test(shell)) return shell;
  return null;
}

async function runScript(s) {
  const { step, script, env, defaults, scope, remaining, stepLimit, inContainer, image, container, tempInside, workspaceInside, jobHandle } = s;
  const shell = shellFor(step, defaults, inContainer, image);
  if (!shell) return { outcome: 'failure', says: `the shell ${step.shell || defaults.shell} is a Windows one or not one this runner has` };
  const needs = gitHubOnly(script);
  const working = step['working-directory'] || defaults['working-directory'];
  const cwdInside = working ? path.posix.resolve(workspaceInside, interpolate(String(working), scope)) : workspaceInside;
  if (needs) {
    // A leg's own parts: laid from --editor when it gives them all, else the leg needs them.
    const named = needs.startsWith('scripts/fetch-host') ? partsNamed(script, env, jobHandle.workspace.outside) : [];
    if (named.length) {
      const lacking = named.filter(([part]) => !options.editor || !(part in fromEditor)).map(([part]) => part);
      if (lacking.length === 0) return layEditor(named, jobHandle.outside(cwdInside), say);
      return { needsParts: lacking };
    }
    // What it would have been given: the env its step names.
    return { needsGitHub: needs, files: Object.keys(step.env || {}).map((k) => `env ${k}: ${env[k]}`) };
  }
  const temp = jobHandle.outside(tempInside);
  const stamp = crypto.randomUUID();
  const files = {};
  for (const k of ['GITHUB_OUTPUT', 'GITHUB_ENV', 'GITHUB_PATH', 'GITHUB_STEP_SUMMARY', 'GITHUB_STATE']) {
    const inside = path.posix.join(tempInside, '_runner_file_commands', `${k.toLowerCase()}_${stamp}`);
    env[k] = inside;
    files[k] = jobHandle.outside(inside);
    fs.writeFileSync(files[k], '');
  }
  const scriptInside = path.posix.join(tempInside, `${stamp}.sh`);
  fs.writeFileSync(jobHandle.outside(scriptInside), script);
  const words = shell.split(/\s+/).map((w) => (w === '{0}' ? scriptInside : w));
  if (!shell.includes('{0}')) words.push(scriptInside);
  const argv = inContainer ? container.command(words, env, cwdInside) : words;
  if (!inContainer && !fs.existsSync(cwdInside)) return { outcome: 'failure', says: `the working directory ${cwdInside} does not exist` };
  const limit = Math.min(remaining, stepLimit);
  const started = Date.now();
  const child = spawn(argv[0], argv.slice(1), { cwd: inContainer ? '/' : cwdInside, env: inContainer ? { PATH: process.env.PATH } : env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
  running.step = child;
  let killed = null;
  const timer = setTimeout(() => {
    killed = stepLimit <= remaining ? 'step' : 'job';
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
  }, Math.max(0, limit));
  const code = await new Promise((resolve) => child.on('exit', (c, signal) => resolve(c === null ? signal : c)));
  clearTimeout(timer);
  running.step = null;
  const seconds = Math.round((Date.now() - started) / 1000);
  const result = { outcome: code === 0 ? 'success' : 'failure', note: `${seconds} s` };
  if (killed === 'step') result.says = `out of time: the step's timeout-minutes ${step['timeout-minutes']} ran out`;
  else if (killed === 'job') {
    Object.assign(result, { outcome: 'cancelled', says: 'out of time: the job\'s timeout-minutes ran out, the job cancelled', timedOutJob: true });
  }
  else if (code !== 0) result.says = `${shell.replace('{0}', 'SCRIPT')} ended with status ${code}`;
  try {
    result.outputs = readCommands(files.GITHUB_OUTPUT);
    result.setEnv = readCommands(files.GITHUB_ENV);
    result.addedPath = fs.readFileSync(files.GITHUB_PATH, 'utf8').split('\n').filter(Boolean);
    result.summary = fs.readFileSync(files.GITHUB_STEP_SUMMARY, 'utf8');
  } catch (e) {
    if (!(e instanceof Unevaluable)) throw e;
    return { outcome: 'failure', says: e.message };
  }
  return result;
}

// At the end: each step's outcome, the job's result, its step summary and the time taken.
function summary() {
  say('\n== Summary');
  let failed = false;
  for (const id of order) {
    const r = results.get(id);
    say(`${id}: ${r.result}${r.assumed ? ' (not run here: --assume)' : ''}${r.needsParts ? ` (${r.needsParts})` : ''}${r.needsGitHub ? ` (${r.needsGitHub})` : ''}${r.says ? ` (${r.says})` : ''}${r.seconds !== undefined ? `, ${r.seconds} s` : ''}`);
    for (const s of r.steps || []) {
      const how = s.outcome === 'skipped' ? `skipped by its if: ${s.skipped}` :
        s.outcome === 'needs GitHub' ? `needs GitHub: not run here (${s.needsGitHub})` :
          s.outcome === 'needs the parts' ? `needs the parts: not run here (${s.needsParts})` :
            s.outcome === 'not run' ? 'not run: the leg needs its parts' :
              s.outcome === 'failure' && s.conclusion === 'success' ? 'failed, continue-on-error' : s.outcome === 'success' ? 'passed' : s.outcome;
      say(`  ${how.padEnd(8)}  ${s.name}${s.says && s.outcome !== 'success' ? `: ${s.says}` : ''}${s.note ? ` (${s.note})` : ''}`);
    }
    const needy = (r.steps || []).filter((s) => s.outcome === 'needs GitHub').length;
    if (needy) say(`  (${needy} step${needy > 1 ? 's' : ''} need GitHub: the result is of the steps run here)`);
    if (r.summary) say(`  step summary:\n${r.summary.replace(/^/gm, '    ').replace(/\s+$/, '')}`);
    if (r.result === 'failure' || r.result === 'cancelled') failed = true;
  }
  say(`time taken: ${Math.round((Date.now() - started) / 1000)} s; the run's folder: ${path.relative(process.cwd(), runFolder) || '.'}`);
  return failed;
}

(async () => {
  // GitHub's packages, ES modules whose JSON needs the hooks of json-modules.mjs.
  if (typeof require('module').register !== 'function') die(`Node ${process.version} cannot load GitHub's packages here: module.register needs Node 18.19 or later`);
  require('module').register(pathToFileURL(path.join(__dirname, 'json-modules.mjs')).href);
  await expressions.load(modules);
  await check(workflowFile);
  const refused = [...loaded].filter(([, l]) => l.errors.length);
  if (refused.length) {
    for (const [file, l] of refused) {
      say(`run-workflow: ${path.relative(source, file)}: GitHub's reader of workflows refuses it; no job runs:`);
      for (const e of l.errors) say(`  ${e}`);
    }
    process.exit(1);
  }
  const workflow = load(workflowFile);
  const key = positional[1];
  if (!workflow.jobs || !(key in workflow.jobs)) die(`${positional[0]} has no job ${key}; its jobs: ${Object.keys(workflow.jobs || {}).join(', ')}`);
  say(`run-workflow: ${path.relative(source, workflowFile)} ${key}, ${github.ref} at ${sha.slice(0, 12)}, as ${repository}`);
  const r = await runJob(workflowFile, key);
  const failed = summary();
  // 0 passed: the job's result is success, every step passed or needing GitHub. 3 not run here,
  // for what only GitHub has: a Windows runner, the editor's parts, a job it needs that could not
  // run. 1 failed, or anything else.
  process.exit(failed ? 1 : r.result === 'success' ? 0 : notRunHere(r.result) ? 3 : 1);
})().catch((e) => { process.stderr.write(`run-workflow: ${e.stack || e}\n`); process.exit(2); });
