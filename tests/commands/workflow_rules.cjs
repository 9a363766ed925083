// Checks the rules the workflows keep beyond what actionlint checks, in every workflow file given.
// Each rule is described beside the code that checks it, under its name in brackets.
// A file named dependabot.yml is read as the dependency updates' configuration instead.
// Prints one line per fault, "FILE:LINE: MESSAGE [RULE]"; exits 1 if there was any.
//   node workflow_rules.cjs MODULES_FOLDER CHECKOUT FILE...
const path = require('path');
const fs = require('fs');
const { execFileSync } = require('child_process');
const YAML = require(path.join(process.argv[2], 'yaml'));
const setupName = require('./setup_name.cjs');

const checkout = process.argv[3];
const commit = /^[^@\s]+@[0-9a-f]{40}$/;
const image = /^docker:\/\/[^@\s]+@sha256:[0-9a-f]{64}$/;
const version = /^\s*#\s*v?\d+(\.\d+)*\b/;
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A command that runs a file of the project: a path into one of its folders, or one from "./".
const folders = fs.readdirSync(checkout, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && entry.name !== '.git').map((entry) => escape(entry.name));
const projectFile = new RegExp(`(^|[\\s;&|()<>'"=\`/])(${folders.join('|')})/|(^|[\\s;&|()<>'"=\`])\\.\\.?/`);
const fetchesRepository = /\bgit\s+(clone|fetch|pull|checkout|worktree)\b|\bgh\s+repo\s+clone\b/;

function rules(file) {
    const source = fs.readFileSync(file, 'utf8');
    const lines = new YAML.LineCounter();
    const doc = YAML.parseDocument(source, { lineCounter: lines });
    const faults = [];
    const fault = (node, message, rule) =>
        faults.push(`${file}:${node && node.range ? lines.linePos(node.range[0]).line : 1}: ${message} [${rule}]`);
    if (doc.errors.length) {
        fault(null, `not YAML: ${doc.errors[0].message}`, 'yaml');
        return faults;
    }
    // [updates] dependabot.yml updates the actions of the workflows (ecosystem github-actions,
    // at "/").
    if (path.basename(file) === 'dependabot.yml') {
        const updates = doc.toJS()?.updates || [];
        if (!updates.some((u) => u['package-ecosystem'] === 'github-actions' &&
            [u.directory, ...(u.directories || [])].includes('/') && u.schedule?.interval))
            fault(null, 'no scheduled update of the github-actions ecosystem at "/": the pins would stay as they are', 'updates');
        return faults;
    }

    // [pinned] Every action and reusable workflow from elsewhere is pinned to a full commit (40 hex
    // digits). Its version stands in a comment on the same line ("@COMMIT # v7.0.1"), as the
    // dependency updates write it. An image (docker://) is pinned to its sha256 digest.
    const pinned = (node) => {
        const uses = String(node.value);
        if (uses.startsWith('./'))
            return;
        if (uses.startsWith('docker://')) {
            if (!image.test(uses))
                fault(node, `uses: ${uses}: an image not pinned to its sha256 digest`, 'pinned');
            return;
        }
        if (!commit.test(uses))
            return fault(node, `uses: ${uses}: not pinned to a full commit (40 hex digits)`, 'pinned');
        const rest = source.slice(node.range[1]).split('\n')[0];
        if (!version.test(rest))
            fault(node, `uses: ${uses}: no version in a comment after it ("# v1.2.3")`, 'pinned');
    };

    // The folders scripts/fetch-host writes, by their fixed start ("build/host/$part": build/host/).
    const partFolders = new Set();
    for (const match of source.matchAll(/scripts\/fetch-host\b([^\n]*)/g)) {
        const words = match[1].trim().split(/\s+/).map((word) => word.replace(/^["']|["']$/g, ''));
        const downloads = words.indexOf('--downloads');
        for (const word of [downloads >= 0 ? words[downloads + 1] : undefined, words[words.length - 1]])
            if (word && !word.startsWith('-'))
                partFolders.add(word.split('$')[0].replace(/\/*$/, '/'));
    }
    const editorJobs = [];
    cacheRules(doc, fault);
    releaseRules(doc, fault, file);
    imageRules(doc, fault);
    calledRules(doc, fault, file);
    legRules(doc, fault, file);

    const workflowPermissions = doc.get('permissions', true);
    const jobs = doc.get('jobs', true);
    for (const pair of jobs?.items || []) {
        const id = String(pair.key.value);
        const job = pair.value;
        if (!YAML.isMap(job))
            continue;
        const runs = [];
        let fetched = false, testsEditor = null;
        const jobUses = job.get('uses', true);
        if (jobUses) {
            pinned(jobUses);
            if (String(jobUses.value).startsWith('./'))
                runs.push(`it calls the project's workflow ${jobUses.value}`);
        }
        (job.get('steps', true)?.items || []).forEach((step, i) => {
            const name = `step ${i + 1}` + (step.get('name') ? ` (${step.get('name')})` : '');
            const uses = step.get('uses', true);
            if (uses) {
                pinned(uses);
                const action = String(uses.value);
                if (action.startsWith('./'))
                    runs.push(`${name} uses the project's action ${action}`);
                // [credentials] Every checkout keeps no token in the clone
                // (persist-credentials: false).
                if (/^actions\/checkout@/.test(action)) {
                    runs.push(`${name} checks the repository out`);
                    const persist = step.getIn(['with', 'persist-credentials']);
                    if (persist !== false && persist !== 'false')
                        fault(uses, 'a checkout that keeps its token in the clone: set persist-credentials: false', 'credentials');
                }
            }
            const run = step.get('run');
            const env = step.get('env', true);
            const givesEditor = (YAML.isMap(env) && env.has('POKORAN_AVIUTL')) ||
                (typeof run === 'string' && /\bPOKORAN_AVIUTL=/.test(run));
            // [parts] A job that runs the tests in the real editor (a step that gives
            // POKORAN_AVIUTL) installs the editor's parts itself, in a step before. It does so by
            // scripts/fetch-host, which checks them against the pinned table.
            if (givesEditor && testsEditor === null) {
                testsEditor = step;
                if (!fetched)
                    fault(step.get('name', true) || uses, `job "${id}" runs the tests in the editor (${name}) without installing its parts by scripts/fetch-host before, which checks them against the pinned table`, 'parts');
            }
            if (typeof run === 'string' && /(^|[\s;&|])scripts\/fetch-host\b/m.test(run))
                fetched = true;
            // [redistribution] No artifact holds a part of the editor. No upload's path is, holds
            // or lies in a folder that scripts/fetch-host installs into or keeps archives in.
            if (uses && /^actions\/upload-artifact@/.test(String(uses.value))) {
                const paths = String(step.getIn(['with', 'path']) ?? '').split('\n').map((p) => p.trim()).filter(Boolean);
                for (const upload of paths) {
                    const folder = upload.replace(/\/*$/, '/');
                    for (const part of partFolders)
                        if (folder.startsWith(part) || part.startsWith(folder))
                            fault(uses, `job "${id}" uploads ${upload}, which holds what scripts/fetch-host writes in ${part}: a part of the editor, which may not be redistributed`, 'redistribution');
                }
            }
            if (typeof run === 'string') {
                const line = run.split('\n').find((l) => projectFile.test(l) || fetchesRepository.test(l));
                if (line !== undefined)
                    runs.push(`${name} runs "${line.trim()}"`);
            }
        });

        if (testsEditor !== null)
            editorJobs.push({ id, key: pair.key, setups: JSON.stringify(job.getIn(['strategy', 'matrix', 'include']) ?? null) });

        // [permissions] A job that runs the project's code holds no write permission. Running it
        // means checking the repository out, using a local action or workflow, running a file of
        // the project, or fetching the repository. So the jobs that hold one, attesting and
        // drafting, run none of it. A job whose permissions no one declared has the repository's
        // default, which may be write.
        const declared = job.get('permissions', true) ?? workflowPermissions;
        const permissions = declared === undefined ? undefined : YAML.isNode(declared) ? declared.toJSON() : declared;
        let writes;
        if (permissions === undefined || permissions === null)
            writes = ['the repository\'s default permissions, which may be write (declare them)'];
        else if (typeof permissions === 'string')
            writes = permissions === 'read-all' ? [] : [permissions];
        else
            writes = Object.entries(permissions).filter(([, level]) => level === 'write').map(([scope]) => `${scope}: write`);
        if (writes.length && runs.length)
            fault(pair.key, `job "${id}" holds ${writes.join(', ')} and runs the project's code: ${runs.join('; ')}`, 'permissions');
    }
    // [parts] Every job of a file that tests in the editor tests the same setups (its matrix's
    // entries), on each platform.
    for (const other of editorJobs.slice(1))
        if (other.setups !== editorJobs[0].setups)
            fault(other.key, `job "${other.id}" tests other setups than job "${editorJobs[0].id}" (their matrices differ): each setup on each platform`, 'parts');
    return faults;
}

// The jobs of a workflow: [id, the job's node, the job as plain values], in their order.
const jobsOf = (doc) => (doc.get('jobs', true)?.items || [])
    .filter((pair) => YAML.isMap(pair.value))
    .map((pair) => [String(pair.key.value), pair, pair.value.toJSON()]);
// Whether a workflow's `on` lets another call it (workflow_call).
const callable = (on) => !!(on && typeof on === 'object' && 'workflow_call' in on);
const stepsOf = (job) => (Array.isArray(job.steps) ? job.steps : []);
const action = (step) => (typeof step.uses === 'string' ? step.uses.replace(/@.*/, '') : '');
const stepName = (step, i) => `step ${i + 1}` + (step.name ? ` (${step.name})` : '');
// The jobs a job needs, itself or through those, by id.
function needed(byId, id, seen = new Set()) {
    for (const other of [].concat(byId.get(id)?.needs ?? []).map(String))
        if (!seen.has(other)) {
            seen.add(other);
            needed(byId, other, seen);
        }
    return [...seen];
}
const runsTests = (step) => typeof step.run === 'string' &&
    /(^|[\s;&|()])(\.\/)?scripts\/test(\s|$)|(^|[\s;&|()])ctest\b/m.test(step.run);

// [cache] A cache is restored (actions/cache/restore) and saved (actions/cache/save) apart. It is
// saved under the key it was restored by, in a step that runs whether the tests pass or not: before
// the first step that runs them, or with always() or !cancelled(). Or it is restored with
// fail-on-cache-miss: true, by a job that needs the one that saves it under that key.
// actions/cache itself saves only when the whole job passed, so it is refused.
function cacheRules(doc, fault) {
    const jobs = jobsOf(doc);
    const byId = new Map(jobs.map(([id, , job]) => [id, job]));
    // The caches a job saves, "PATH KEY", a key given as a restore's cache-primary-key read as
    // that restore's key.
    const saved = (job) => stepsOf(job).filter((s) => action(s) === 'actions/cache/save').map((save) => {
        const restore = stepsOf(job).find((s) => s.id && save.with?.key === `\${{ steps.${s.id}.outputs.cache-primary-key }}`);
        return `${save.with?.path} ${restore ? restore.with?.key : save.with?.key}`;
    });
    for (const [id, pair, job] of jobs) {
        const steps = stepsOf(job);
        const firstTests = steps.findIndex(runsTests);
        steps.forEach((step, i) => {
            if (action(step) === 'actions/cache')
                fault(pair.key, `${stepName(step, i)}: actions/cache saves only when the whole job passed: restore with actions/cache/restore and save with actions/cache/save`, 'cache');
            if (action(step) !== 'actions/cache/restore')
                return;
            const key = step.with?.key;
            const keys = [key, step.id && `\${{ steps.${step.id}.outputs.cache-primary-key }}`].filter(Boolean);
            const saves = steps.map((s, j) => [s, j]).filter(([s]) => action(s) === 'actions/cache/save' &&
                s.with?.path === step.with?.path);
            if (!saves.length) {
                // A cache that a job it needs saved before it, which it must find.
                const mustHit = [true, 'true'].includes(step.with?.['fail-on-cache-miss']);
                if (mustHit && needed(byId, id).some((other) => saved(byId.get(other) || {}).includes(`${step.with?.path} ${key}`)))
                    return;
                return fault(pair.key, `${stepName(step, i)} restores ${step.with?.path}, and no step saves it (actions/cache/save)${mustHit ? `, nor a job it needs under its key, ${key}` : ''}: a cache another job saves is restored with fail-on-cache-miss: true, by a job that needs it`, 'cache');
            }
            for (const [save, j] of saves) {
                if (!keys.includes(save.with?.key))
                    fault(pair.key, `${stepName(save, j)} saves ${save.with?.path} under ${save.with?.key}, not the key it was restored by (${keys.join(' or ')})`, 'cache');
                const always = /\balways\(\)|!\s*cancelled\(\)/.test(String(save.if ?? ''));
                if (firstTests >= 0 && j > firstTests && !always)
                    fault(pair.key, `${stepName(save, j)} saves ${save.with?.path} only once ${stepName(steps[firstTests], firstTests)}, which runs the tests, passed`, 'cache');
            }
        });
    }
}

// The legs: the jobs that run the tests in the editor (a step gives POKORAN_AVIUTL). Each leg that
// fails, hangs or is cancelled still says what became of it.
const givesEditor = (step) => (step.env !== null && typeof step.env === 'object' && 'POKORAN_AVIUTL' in step.env) ||
    (typeof step.run === 'string' && /\bPOKORAN_AVIUTL=/.test(step.run));
const runText = (step) => (typeof step.run === 'string' ? step.run : '');
const capitalised = (word) => word.charAt(0).toUpperCase() + word.slice(1);
// Why an if does not run its step whatever came before, or null when it does (always() alone).
function notAlways(condition) {
    const text = condition === undefined ? '' : String(condition).trim();
    if (/^(\$\{\{\s*)?always\(\)(\s*\}\})?$/.test(text))
        return null;
    if (text === '')
        return 'runs only when every step before it passed (no if)';
    if (/\bfailure\(\)/.test(text) && !/\balways\(\)/.test(text))
        return `runs only when a step before it failed (if: ${text})`;
    if (/!\s*cancelled\(\)/.test(text) && !/\balways\(\)/.test(text))
        return `does not run in a leg cancelled or out of its time (if: ${text})`;
    return `runs only when ${text}, not whatever came before`;
}

function legRules(doc, fault, file) {
    const jobs = jobsOf(doc);
    const stepNode = (pair, i) => {
        const node = pair.value.get('steps', true)?.items?.[i];
        return (YAML.isMap(node) && node.get('name', true)) || node || pair.key;
    };
    const matrixRows = (job) => {
        const include = job.strategy?.matrix?.include;
        return Array.isArray(include) ? include : [];
    };

    // [names] The names of the setups, in every job with a matrix of them. A matrix row's setup is
    // named after its parts, as the texts name it (setup_name.cjs). So aviutl-1.10, exedit-0.92 and
    // host-files patch.aul-r42 make "AviUtl 1.10 + 拡張編集 0.92 + patch.aul r42".
    for (const [id, pair, job] of jobs)
        matrixRows(job).forEach((row, i) => {
            if (!row || typeof row !== 'object' || !('aviutl' in row))
                return;
            const node = pair.value.getIn(['strategy', 'matrix', 'include'], true)?.items?.[i];
            const which = `job "${id}", matrix row ${i + 1}${row.id ? ` (${row.id})` : ''}`;
            let name;
            try {
                name = setupName(row);
            } catch (error) {
                return fault(node, `${which}: its parts make no setup's name: ${error.message}`, 'names');
            }
            if (row.setup !== name) {
                const parts = ['aviutl', 'exedit', 'host-files'].filter((key) => row[key]).map((key) => row[key]).join(', ');
                fault(node, `${which}: named "${row.setup}", where its parts (${parts}) make it "${name}"`, 'names');
            }
        });

    const legs = [];
    for (const [id, pair, job] of jobs) {
        const steps = stepsOf(job);
        // The tests: the step that gives them the editor (the one that runs scripts/test or ctest).
        const first = steps.findIndex(givesEditor);
        if (first < 0)
            continue;
        const windows = /windows/i.test(JSON.stringify(job['runs-on'] ?? ''));
        for (const row of matrixRows(job))
            if (row && typeof row === 'object' && typeof row.id === 'string' && typeof row.setup === 'string')
                legs.push(`${row.id}-${id}|${row.setup}|${capitalised(id)}`);

        const limit = Number(job['timeout-minutes'] ?? 360);
        steps.forEach((step, i) => {
            const name = stepName(step, i);
            // [timeout] Each step that runs the tests has a timeout-minutes below its job's. A run
            // that hangs then leaves the steps after it time to report.
            if (givesEditor(step)) {
                const own = step['timeout-minutes'];
                if (own === undefined)
                    fault(stepNode(pair, i), `job "${id}", ${name}: runs the tests with no timeout-minutes of its own: a run that hangs takes the job's whole time (${limit} minutes), and the leg is cancelled with nothing sent; give it one below the job's`, 'timeout');
                else if (!(Number(own) < limit))
                    fault(stepNode(pair, i), `job "${id}", ${name}: its timeout-minutes (${own}) is not below the job's (${limit}): a run that hangs leaves the steps after it no time to report`, 'timeout');
            }
            // [always] Each upload of a leg and its row of the summary run with if: always(). Not
            // only on failure(), when not cancelled, or when all passed.
            const upload = action(step) === 'actions/upload-artifact';
            const row = /(^|[\s;&|()])scripts\/test-summary\s+row\b/m.test(runText(step));
            if (upload || row) {
                const why = notAlways(step.if);
                if (why !== null)
                    fault(stepNode(pair, i), `job "${id}", ${name}: ${upload ? 'an upload' : 'the row of the summary'} that ${why}: a leg that passed, failed, ran out of time or was cancelled sends it all the same; give it if: always()`, 'always');
            }
            // [summary] Each leg writes its row into the file named for it (ID-JOB.md, its platform
            // JOB capitalised).
            if (row && !(runText(step).includes(`build/summary/$ID-${id}.md`) && runText(step).includes(`"$SETUP" ${capitalised(id)} `)))
                fault(stepNode(pair, i), `job "${id}", ${name}: its row is not the one the table reads for this job's legs: scripts/test-summary row "$SETUP" ${capitalised(id)} … >"build/summary/$ID-${id}.md"`, 'summary');
            // [screen] The step that sets the screen's size (Set-DisplayResolution) cannot stop the
            // leg (continue-on-error: true). The tests do not need the larger screen.
            if (/Set-DisplayResolution/.test(runText(step)) && step['continue-on-error'] !== true)
                fault(stepNode(pair, i), `job "${id}", ${name}: Set-DisplayResolution can stop the leg: the larger screen is tried, not needed; give the step continue-on-error: true`, 'screen');
        });

        if (!windows)
            continue;
        const tests = stepName(steps[first], first);
        const before = steps.slice(0, first);
        // [diagnosis] A Windows leg says what its tests meet (editor-tests.exe --diagnose) in a
        // step before them. After them, with always(), it takes the desktop's picture
        // (editor-tests.exe --desktop) and says it again.
        if (!before.some((step) => /\beditor-tests\.exe\s+--diagnose\b/.test(runText(step))))
            fault(pair.key, `job "${id}" runs the tests on Windows (${tests}) with no step before them that says what they meet (editor-tests.exe --diagnose): a failure could not be told from the runner's own state`, 'diagnosis');
        // [self-test] A Windows leg, before its tests, runs the test program's own parts that need
        // no editor through Windows' own functions (editor-tests.exe --self-test).
        if (!before.some((step) => /\beditor-tests\.exe\s+--self-test\b/.test(runText(step))))
            fault(pair.key, `job "${id}" runs the tests on Windows (${tests}) with no step before them that tries Windows' own code paths they lean on (editor-tests.exe --self-test: the manifest embedded through UpdateResource, the hashes): a fault there would show only as the editor's tests failing`, 'self-test');
        for (const [option, what] of [['--desktop', 'takes the desktop\'s picture'], ['--diagnose', 'says what the tests left']]) {
            const after = steps.map((step, i) => [step, i]).slice(first + 1)
                .filter(([step]) => new RegExp(`\\beditor-tests\\.exe\\s+${option}\\b`).test(runText(step)));
            if (!after.length)
                fault(pair.key, `job "${id}" has no step after its tests that ${what} (editor-tests.exe ${option}, with if: always())`, 'diagnosis');
            for (const [step, i] of after) {
                const why = notAlways(step.if);
                if (why !== null)
                    fault(stepNode(pair, i), `job "${id}", ${stepName(step, i)}: ${what} after the tests, and ${why}: give it if: always()`, 'diagnosis');
            }
        }
        // [crashes] A Windows leg, before its tests, turns Windows Error Reporting's dialog off and
        // asks it for the editor's dumps (DontShowUI, LocalDumps for aviutl.exe).
        if (!before.some((step) => /\bDontShowUI\b/.test(runText(step)) && /\bLocalDumps\b/.test(runText(step)) && /\baviutl\.exe\b/.test(runText(step))))
            fault(pair.key, `job "${id}" runs the tests on Windows (${tests}) with no step before them that turns Windows Error Reporting's dialog off and asks it for the editor's dumps (DontShowUI, LocalDumps for aviutl.exe): a crash would hold the desktop with its dialog and leave nothing to read`, 'crashes');
    }

    // The table of the legs' rows. [always] The job that makes it runs with if: always().
    // [summary] It is made with the workflow (scripts/test-summary table FOLDER WORKFLOW), so that
    // a leg with no row is said not to have run. The legs it reads from the file are the
    // matrices' rows, each job's.
    for (const [id, pair, job] of jobs) {
        const steps = stepsOf(job);
        const i = steps.findIndex((step) => /(^|[\s;&|()])scripts\/test-summary\s+table\b/m.test(runText(step)));
        if (i < 0)
            continue;
        if (notAlways(job.if) !== null)
            fault(pair.key, `job "${id}" makes the table of the legs only ${job.if === undefined ? 'when every job it needs passed (no if)' : `with if: ${job.if}`}: a leg that failed, ran out of time or was cancelled would leave it unmade; give it if: always()`, 'always');
        const words = runText(steps[i]).match(/scripts\/test-summary\s+table\s+("[^"]*"|\S+)(?:\s+("[^"]*"|[^\s>|;&]+))?/);
        const workflow = words?.[2]?.replace(/^"|"$/g, '');
        if (!workflow || path.basename(workflow) !== path.basename(file)) {
            fault(stepNode(pair, i), `job "${id}", ${stepName(steps[i], i)}: the table is made without this workflow (scripts/test-summary table FOLDER .github/workflows/${path.basename(file)}): a leg that sent no row would be left out, not said not to have run`, 'summary');
            continue;
        }
        let read;
        try {
            read = execFileSync('sh', [path.join(checkout, 'scripts', 'test-summary'), 'legs', file], { encoding: 'utf8' })
                .split('\n').filter(Boolean);
        } catch (error) {
            fault(stepNode(pair, i), `scripts/test-summary legs could not read ${file}: ${error.message}`, 'summary');
            continue;
        }
        for (const leg of legs.filter((leg) => !read.includes(leg)))
            fault(stepNode(pair, i), `job "${id}", ${stepName(steps[i], i)}: scripts/test-summary legs does not read the leg "${leg}" from the matrices (it reads: ${read.join('; ') || 'none'}): its row would be missing from the table`, 'summary');
        for (const leg of read.filter((leg) => !legs.includes(leg)))
            fault(stepNode(pair, i), `job "${id}", ${stepName(steps[i], i)}: scripts/test-summary legs reads a leg "${leg}" that no matrix of a job that runs the tests has`, 'summary');
    }
}

// The file a job's "uses: ./.github/workflows/X.yml" calls: X.yml beside the calling file.
const calledFile = (file, uses) => {
    const match = String(uses ?? '').match(/^\.\/\.github\/workflows\/([^/]+)$/);
    return match ? path.join(path.dirname(file), match[1]) : undefined;
};
const readYaml = (file) => {
    try {
        return YAML.parse(fs.readFileSync(file, 'utf8'));
    } catch {
        return undefined;
    }
};

// Permissions: a job's own, else its workflow's; undefined when neither says.
const levels = { none: 0, read: 1, write: 2 };
const scopes = ['actions', 'attestations', 'checks', 'contents', 'deployments', 'discussions', 'id-token',
    'issues', 'models', 'packages', 'pages', 'pull-requests', 'repository-projects', 'security-events', 'statuses'];
const levelOf = (permissions, scope) => {
    if (permissions === 'write-all')
        return 2;
    if (permissions === 'read-all')
        return scope === 'id-token' ? 0 : 1;
    if (permissions && typeof permissions === 'object')
        return levels[permissions[scope]] ?? 0;
    return 0;
};
const asked = (permissions) => {
    const named = permissions && typeof permissions === 'object' ? Object.keys(permissions) : [];
    return [...new Set([...scopes, ...named])]
        .filter((scope) => levelOf(permissions, scope) > 0)
        .map((scope) => [scope, levelOf(permissions, scope)]);
};
const levelName = (level) => Object.keys(levels).find((name) => levels[name] === level);

// [called] A job that calls a workflow of the project (uses: ./.github/workflows/X.yml) grants
// every permission that workflow's jobs ask for. GitHub refuses the whole run at its start
// otherwise. It is checked from both files: from the caller (each job that calls a workflow of
// the project) and from the called (each job of the files beside it that calls it).
function calledRules(doc, fault, file) {
    const own = doc.toJSON() || {};
    const short = (grant) => (grant === undefined ? 'nothing declared' : JSON.stringify(grant));
    const compare = (caller, callerFile, grant, called, calledName, report) => {
        if (grant === undefined)
            return; // the repository's default, which the permissions rule refuses
        for (const [id, job] of Object.entries(called?.jobs || {})) {
            const wants = job?.permissions ?? called.permissions;
            if (wants === undefined)
                continue; // it takes the caller's
            for (const [scope, level] of asked(wants))
                if (level > levelOf(grant, scope))
                    report(`the job "${id}" of ${calledName} asks for ${scope}: ${levelName(level)}, which the job "${caller}" of ${path.basename(callerFile)} that calls it does not grant (it grants ${short(grant)}): GitHub refuses such a run at its start`);
        }
    };
    for (const [id, pair, job] of jobsOf(doc)) {
        const target = calledFile(file, job.uses);
        if (!target || !fs.existsSync(target))
            continue;
        compare(id, file, job.permissions ?? own.permissions, readYaml(target), path.basename(target),
            (message) => fault(pair.key, message, 'called'));
    }
    if (!callable(own.on))
        return;
    for (const sibling of fs.readdirSync(path.dirname(file)).filter((name) => /\.ya?ml$/.test(name))) {
        const callerFile = path.join(path.dirname(file), sibling);
        if (callerFile === file)
            continue;
        const caller = readYaml(callerFile);
        for (const [id, job] of Object.entries(caller?.jobs || {}))
            if (job && calledFile(callerFile, job.uses) === file)
                compare(id, callerFile, job.permissions ?? caller.permissions, own, path.basename(file), (message) => {
                    const called = message.match(/^the job "([^"]+)"/)[1];
                    const node = doc.getIn(['jobs', called], true);
                    fault(YAML.isMap(node) ? node.get('permissions', true) || node : null, message, 'called');
                });
    }
}

// [release] A job that publishes (it holds contents: write) or attests (id-token or
// attestations: write) runs only once every job it needs passed: no always(), failure() or
// cancelled() in its if. It needs, itself or through those, a job that runs the tests
// (scripts/test). It also needs one that calls the editors workflow
// (./.github/workflows/editors.yml, which takes workflow_call). Every artifact it downloads is
// made by a job it needs that gives outputs. That job runs no tests and no code from elsewhere:
// no action but checkout and upload-artifact, no npm, npx, node, pip or ctest. Or it is held to
// these rules itself. Before it attests or releases anything, the job checks the downloaded files
// against those outputs (a step that reads needs.JOB.outputs and runs sha256sum -c). Its
// provenance is of a checksums file (subject-checksums), every file it lists.
function releaseRules(doc, fault, file) {
    const jobs = jobsOf(doc);
    const byId = new Map(jobs.map(([id, , job]) => [id, job]));
    const declared = doc.toJSON()?.permissions;
    const permissionsOf = (job) => job.permissions ?? declared;
    const publishes = (job) => levelOf(permissionsOf(job), 'contents') === 2;
    const signs = (job) => levelOf(permissionsOf(job), 'id-token') === 2 || levelOf(permissionsOf(job), 'attestations') === 2;
    const held = (job) => publishes(job) || signs(job);
    const editors = /^\.\/\.github\/workflows\/editors\.ya?ml$/;
    for (const [id, pair, job] of jobs) {
        if (!held(job))
            continue;
        const say = (message) => fault(pair.key, `job "${id}" ${publishes(job) ? 'publishes' : 'attests'}: ${message}`, 'release');
        const before = needed(byId, id);
        if (/\b(always|failure|cancelled)\(\)/.test(String(job.if ?? '')))
            say(`its if (${job.if}) lets it run when a job it needs failed`);
        if (!before.some((other) => stepsOf(byId.get(other) || {}).some(runsTests)))
            say('it needs no job that runs the tests (scripts/test)');
        const caller = before.find((other) => editors.test(String(byId.get(other)?.uses ?? '')));
        if (caller === undefined) {
            say('it needs no job that calls the editors workflow (uses: ./.github/workflows/editors.yml): it would not wait for every setup');
        } else {
            const called = calledFile(file, byId.get(caller).uses);
            if (!callable(called && fs.existsSync(called) ? readYaml(called)?.on : undefined))
                say(`the workflow it waits for, ${byId.get(caller).uses}, cannot be called (no workflow_call)`);
        }
        const steps = stepsOf(job);
        let publishing = steps.findIndex((step) => /^(actions\/attest-build-provenance|softprops\/action-gh-release)$/.test(action(step)));
        if (publishing < 0)
            publishing = steps.length;
        for (const step of steps.filter((s) => action(s) === 'actions/download-artifact')) {
            const name = step.with?.name;
            const maker = before.find((other) => stepsOf(byId.get(other) || {}).some((s) =>
                action(s) === 'actions/upload-artifact' && s.with?.name === name));
            if (maker === undefined) {
                say(`it downloads the artifact "${name}", which no job it needs makes`);
                continue;
            }
            const made = byId.get(maker);
            // A job held to these rules itself (one that attests, say) may hand on what it checked.
            stepsOf(held(made) ? {} : made).forEach((s, i) => {
                if (action(s) && !['actions/checkout', 'actions/upload-artifact'].includes(action(s)))
                    say(`job "${maker}", which makes "${name}", runs code from elsewhere: ${stepName(s, i)} uses ${s.uses}`);
                if (runsTests(s))
                    say(`job "${maker}", which makes "${name}", runs the tests: ${stepName(s, i)}`);
                const tool = typeof s.run === 'string' && s.run.match(/(^|[\s;&|()])(npm|npx|node|pip3?|yarn|pnpm)(\s|$)/m);
                if (tool)
                    say(`job "${maker}", which makes "${name}", runs code from elsewhere: ${stepName(s, i)} runs ${tool[2]}`);
            });
            if (!made.outputs || !Object.keys(made.outputs).length)
                say(`job "${maker}", which makes "${name}", gives no outputs: nothing to check the download against`);
            const reads = `needs.${maker}.outputs.`;
            const compared = steps.slice(0, publishing).some((s) =>
                (JSON.stringify(s.env ?? {}) + String(s.run ?? '')).includes(reads) &&
                /\bsha256sum\b[^\n]*\s(-c|--check)\b/.test(String(s.run ?? '')));
            if (!compared)
                say(`no step before it attests or releases checks the artifact "${name}" against job "${maker}"'s outputs (${reads}…, sha256sum -c)`);
        }
        steps.forEach((step, i) => {
            if (action(step) === 'actions/attest-build-provenance' && !step.with?.['subject-checksums'])
                say(`${stepName(step, i)}: the provenance is not of a checksums file (subject-checksums), every file it lists`);
        });

        // [verify] A job that attests verifies each attested file after, before it releases
        // anything (gh attestation verify with --repo, --signer-workflow, --source-ref).
        const attest = steps.findIndex((step) => action(step) === 'actions/attest-build-provenance');
        if (attest >= 0) {
            let release = steps.findIndex((step) => action(step) === 'softprops/action-gh-release');
            if (release < 0)
                release = steps.length;
            const verifies = steps.slice(attest + 1, release).some((step) => {
                const run = runText(step);
                return /\bgh\s+attestation\s+verify\b/.test(run) &&
                    ['--repo', '--signer-workflow', '--source-ref'].every((flag) => run.includes(flag));
            });
            if (!verifies)
                fault(pair.key, `job "${id}" attests (${stepName(steps[attest], attest)}) and verifies nothing after it before it releases: a step of gh attestation verify FILE --repo … --signer-workflow … --source-ref … for each attested file stops the draft when one fails`, 'verify');
        }

        // [reviewer] A job that publishes or attests runs in the environment "release", or needs
        // one that does. There the repository's owner can require a reviewer before it starts. One
        // approval lets the attesting and the drafting job run.
        const environment = (other) => (typeof other.environment === 'object' && other.environment !== null ? other.environment.name : other.environment);
        if (![job, ...before.map((other) => byId.get(other) || {})].some((other) => environment(other) === 'release'))
            fault(pair.key, `job "${id}" ${publishes(job) ? 'publishes' : 'attests'} outside the environment "release" (environment: release), itself or in a job it needs: the repository's owner could require no reviewer between the build and the publication`, 'reviewer');

        // [record] A release holds its build record (build-record.txt). A job it needs makes it
        // with scripts/build-record, given the container that job runs in.
        const releaseStep = steps.find((step) => action(step) === 'softprops/action-gh-release');
        if (releaseStep) {
            if (!/(^|\/)build-record\.txt\s*$/m.test(String(releaseStep.with?.files ?? '')))
                fault(pair.key, `job "${id}" releases no build record (build-record.txt among its files): what built the release would not be known`, 'record');
            const recorders = before.map((other) => [other, byId.get(other) || {}]).filter(([, other]) =>
                stepsOf(other).some((s) => /(^|[\s;&|()])scripts\/build-record\s[^\n]*>\s*\S*build-record\.txt/m.test(runText(s))));
            if (!recorders.length)
                fault(pair.key, `job "${id}" publishes: no job it needs makes the build record (scripts/build-record IMAGE FOLDER >…/build-record.txt)`, 'record');
            for (const [other, made] of recorders) {
                const image = containerImage(made);
                for (const s of stepsOf(made)) {
                    const words = runText(s).match(/scripts\/build-record\s+("[^"]*"|\S+)/);
                    if (words && words[1].replace(/^"|"$/g, '') !== image)
                        fault(pair.key, `job "${other}" records the container ${words[1]}, and runs in ${image ?? 'none'}: the build record names its own`, 'record');
                }
            }
        }
    }

    // [apart] The release action, from elsewhere, never stands beside the signing identity. The
    // job that makes the release (softprops/action-gh-release) holds contents: write and nothing
    // else. A job that holds id-token or attestations: write uses no action but GitHub's own
    // (actions/…).
    for (const [id, pair, job] of jobs) {
        const steps = stepsOf(job);
        const drafts = steps.findIndex((step) => action(step) === 'softprops/action-gh-release');
        if (drafts >= 0) {
            const others = asked(permissionsOf(job)).filter(([scope]) => scope !== 'contents')
                .map(([scope, level]) => `${scope}: ${levelName(level)}`);
            if (others.length)
                fault(pair.key, `job "${id}" makes the release (${stepName(steps[drafts], drafts)}, an action from elsewhere) and holds ${others.join(', ')}: give the job that drafts contents: write alone`, 'apart');
        }
        if (signs(job))
            steps.forEach((step, i) => {
                if (action(step) && !action(step).startsWith('actions/'))
                    fault(pair.key, `job "${id}" holds the signing identity or the attestations (id-token or attestations: write), and ${stepName(step, i)} uses ${action(step)}, an action from elsewhere: only GitHub's own (actions/…) may run there; draft the release in a job of its own`, 'apart');
            });
    }

    // [concurrency] A workflow that publishes runs in a concurrency group of its ref (github.ref).
    // It is never cancelled in progress: cancel-in-progress true would stop a release halfway.
    // A called workflow runs in its caller's group.
    const concurrency = doc.toJSON()?.concurrency;
    const group = typeof concurrency === 'string' ? concurrency : concurrency?.group;
    if (!jobs.some(([, , job]) => publishes(job)))
        ;
    else if (!/\$\{\{\s*github\.ref\s*\}\}/.test(String(group ?? '')))
        fault(doc.get('concurrency', true) || null, `a workflow that publishes runs in no concurrency group of its ref (concurrency: { group: release-\${{ github.ref }}, cancel-in-progress: false }): two runs of a tag would release at once`, 'concurrency');
    else if (concurrency?.['cancel-in-progress'] === true || concurrency?.['cancel-in-progress'] === 'true')
        fault(doc.get('concurrency', true), 'a workflow that publishes is cancelled in progress (cancel-in-progress: true): a second run would stop a release halfway; set it false', 'concurrency');
}

// [images] Every job runs on a runner image named by its version (ubuntu-24.04, windows-2025), not
// one that moves (*-latest). Its container, if any, is named by its tag and its digest
// (NAME:TAG@sha256:<64 hex>), not by a tag alone.
function imageRules(doc, fault) {
    for (const [id, pair, job] of jobsOf(doc)) {
        for (const label of [].concat(job['runs-on'] ?? []))
            if (/-latest$/.test(String(label)))
                fault(pair.value.get('runs-on', true) || pair.key, `job "${id}" runs on ${label}, an image that moves to a new version: name the version (ubuntu-24.04, windows-2025)`, 'images');
        const image = containerImage(job);
        if (image === undefined)
            continue;
        const node = pair.value.get('container', true) || pair.key;
        if (!image.includes('@'))
            fault(node, `job "${id}" runs in the container ${image}, named by its tag alone, which can be moved to another image: name it by its digest too (${image}@sha256:…)`, 'images');
        else if (!/^[^@\s:]+(\/[^@\s:]+)*:[^@\s:]+@sha256:[0-9a-f]{64}$/.test(image))
            fault(node, `job "${id}" runs in ${image}: not NAME:TAG@sha256:<64 hex digits>, its tag beside its digest`, 'images');
    }
}

// The image a job's container is, by the name the workflow gives it.
function containerImage(job) {
    const container = job.container;
    if (container === undefined || container === null)
        return undefined;
    return String(typeof container === 'object' ? container.image : container);
}

const faults = process.argv.slice(4).flatMap(rules);
for (const fault of faults)
    console.log(fault);
process.exit(faults.length ? 1 : 0);
