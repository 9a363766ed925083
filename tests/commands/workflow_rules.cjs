// The rules the workflows keep beyond what actionlint checks, for every workflow file given:
//   pinned       every action and reusable workflow from elsewhere is pinned to a full commit
//                (40 hex digits), its version in a comment on the same line ("@COMMIT # v7.0.1"),
//                as the dependency updates write it; an image (docker://) to its sha256 digest
//   credentials  every checkout keeps no token in the clone (persist-credentials: false)
//   permissions  a job that runs the project's code (it checks the repository out, uses a local
//                action or workflow, runs a file of the project, or fetches the repository)
//                holds no write permission; so the job that holds one, the publishing job,
//                runs none of it. A job whose permissions no one declared has the
//                repository's default, which may be write.
//   parts        a job that runs the tests in the real editor (a step that gives POKORAN_AVIUTL)
//                installs the editor's parts itself, by scripts/fetch-host, which checks them
//                against the pinned table, in a step before; and every such job of a file
//                tests the same setups (its matrix's entries), on each platform
//   redistribution  no artifact holds a part of the editor: no upload's path is, holds or lies
//                in a folder that scripts/fetch-host installs into or keeps archives in
// A file named dependabot.yml is read as the dependency updates' configuration instead:
//   updates      it updates the actions of the workflows (ecosystem github-actions, at "/")
// One line per fault, "FILE:LINE: MESSAGE [RULE]"; exits 1 if there was any.
//   node workflow_rules.cjs MODULES_FOLDER CHECKOUT FILE...
const path = require('path');
const fs = require('fs');
const YAML = require(path.join(process.argv[2], 'yaml'));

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
    if (path.basename(file) === 'dependabot.yml') {
        const updates = doc.toJS()?.updates || [];
        if (!updates.some((u) => u['package-ecosystem'] === 'github-actions' &&
            [u.directory, ...(u.directories || [])].includes('/') && u.schedule?.interval))
            fault(null, 'no scheduled update of the github-actions ecosystem at "/": the pins would stay as they are', 'updates');
        return faults;
    }

    // uses: pinned to a commit, its version in the comment on its line.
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
            if (givesEditor && testsEditor === null) {
                testsEditor = step;
                if (!fetched)
                    fault(step.get('name', true) || uses, `job "${id}" runs the tests in the editor (${name}) without installing its parts by scripts/fetch-host before, which checks them against the pinned table`, 'parts');
            }
            if (typeof run === 'string' && /(^|[\s;&|])scripts\/fetch-host\b/m.test(run))
                fetched = true;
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
    for (const other of editorJobs.slice(1))
        if (other.setups !== editorJobs[0].setups)
            fault(other.key, `job "${other.id}" tests other setups than job "${editorJobs[0].id}" (their matrices differ): each setup on each platform`, 'parts');
    return faults;
}

const faults = process.argv.slice(4).flatMap(rules);
for (const fault of faults)
    console.log(fault);
process.exit(faults.length ? 1 : 0);
