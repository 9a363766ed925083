// Reads an apm (AviUtl Package Manager) data file as apm reads it, in its "v3" format.
// It checks the data against apm's own JSON Schema, then by our stricter rules, each saying why.
//   node apm_data.cjs check DATA.json ZIP MODULE RELEASE_README TAG PROJECT_URL [JAVASCRIPT]
//   node apm_data.cjs checks DATA.json ZIP MODULE RELEASE_README TAG PROJECT_URL <ROWS
//   node apm_data.cjs install DATA.json ZIP EDITOR_FOLDER
//   node apm_data.cjs edit DATA.json JAVASCRIPT
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const digest = (file, encoding) => crypto.createHash('sha384').update(fs.readFileSync(file)).digest(encoding);
const sri = (file) => `sha384-${digest(file, 'base64')}`;
const hex = (file) => digest(file, 'hex');
const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// apm's schema (apm-schema/packages.schema.json beside this file, see its NOTICE), compiled once,
// on first use: install and edit need no ajv. NODE_PATH must find ajv (apm_package installs it).
let apmSchema;
function apmFaults(d) {
    if (!apmSchema) {
        const Ajv = require('ajv');
        apmSchema = new Ajv({ allErrors: true }).compile(read(path.join(__dirname, 'apm-schema', 'packages.schema.json')));
    }
    if (apmSchema(d))
        return [];
    // Each of ajv's errors at its place in the data, "packages[0].id", with the value there
    // unless it is an object.
    return apmSchema.errors.map(({ instancePath, message, params }) => {
        const steps = instancePath.split('/').slice(1).map((step) => step.replace(/~1/g, '/').replace(/~0/g, '~'));
        const where = steps.reduce((at, step) => (/^\d+$/.test(step) ? `${at}[${step}]` : at ? `${at}.${step}` : step), '');
        const value = steps.reduce((v, step) => v[step], d);
        const shown = isObject(value) ? '' : ` ${JSON.stringify(value)}`;
        const key = params.additionalProperty === undefined ? '' : ` ("${params.additionalProperty}")`;
        return `${where || 'the data'}${shown}: ${message}${key}`;
    });
}

// Our rules are stricter than apm's schema. They say what apm does with a value that its schema
// leaves open, and what this package's data must say.
// What apm does with values its schema leaves open, for data the schema takes:
// [why the rule is ours, the faults of the data].
const japanese = /[\u3040-\u30ff\u4e00-\u9fff]/;
const digests = { sha256: ['SHA-256', 32], sha384: ['SHA-384', 48], sha512: ['SHA-512', 64] };
const stricter = [
    ['apm reads a file by its version, and these fields are version 3\'s; the schema takes any integer',
        (d) => (d.version === 3 ? [] : [`version ${d.version}: not 3`])],
    ['apm lists a package by its name and developer; the schema takes an empty text',
        (d) => d.packages.flatMap((p, i) => ['name', 'developer']
            .filter((key) => p[key] === '').map((key) => `packages[${i}].${key} "": empty`))],
    ['apm asks for the overview and the description in Japanese; the schema checks only the overview\'s length',
        (d) => d.packages.flatMap((p, i) => ['overview', 'description']
            .filter((key) => !japanese.test(p[key])).map((key) => `packages[${i}].${key} ${JSON.stringify(p[key])}: not a Japanese text`))],
    ['apm compares a hash with the digest of the algorithm its prefix names; the schema takes any base64 after any of the three',
        (d) => d.packages.flatMap((p, i) => (p.releases || []).flatMap((r, j) => {
            const at = `packages[${i}].releases[${j}].integrity`;
            const hashes = [[`${at}.archive`, r.integrity.archive],
                ...r.integrity.file.map((f, k) => [`${at}.file[${k}].hash`, f.hash])];
            return hashes.filter(([, hash]) => hash !== undefined).flatMap(([where, hash]) => {
                const [, prefix, base64] = hash.match(/^(sha\d+)-(.*)$/);
                const [algorithm, length] = digests[prefix];
                const bytes = Buffer.from(base64, 'base64').length;
                return bytes === length ? [] :
                    [`${where} ${JSON.stringify(hash)}: ${bytes} bytes, not the ${length} of a ${algorithm} digest`];
            });
        }))],
    ['apm checks an installed file by the hash whose target is its filename; the schema does not tie the two',
        (d) => d.packages.flatMap((p, i) => (p.releases || []).flatMap((r) => r.integrity.file
            .filter((f) => !p.files.some((file) => file.filename === f.target))
            .map((f) => `packages[${i}]: release ${r.version}: the target "${f.target}" is no file's filename`)))],
    ['apm takes the latest version\'s hashes from the release of that version; the schema does not tie the two',
        (d) => d.packages.flatMap((p, i) => (p.releases && !p.releases.some((r) => r.version === p.latestVersion) ?
            [`packages[${i}]: no release is the latest version, ${p.latestVersion}`] : []))],
];

// What this package's data must say, for data of one package that apm's schema takes:
// [what, why, the test of the package].
// The list of published releases: release/published.txt, or the file PUBLISHED names; its lines
// "VERSION PROJECT_URL|- sha384-ZIP sha384-MODULE", newest first. The releases before the tag's,
// as the data gives them.
const publishedFile = process.env.PUBLISHED || path.join(__dirname, '..', '..', 'release', 'published.txt');
function earlierReleases(tag) {
    const number = (version) => Number(version.replace('.', ''));
    return fs.readFileSync(publishedFile, 'utf8').split('\n')
        .filter((line) => line.trim() && !line.startsWith('#'))
        .map((line) => line.trim().split(/\s+/))
        .filter(([version]) => number(version) < number(tag.replace(/^v/, '')))
        .map(([version, , archive, file]) => ({
            version: `v${version}`,
            integrity: { archive, file: [{ target: 'plugins/pokoran.auf', hash: file }] },
        }));
}

function ours(zip, module, readme, tag, project) {
    const earlier = earlierReleases(tag);
    const lines = fs.readFileSync(readme, 'utf8').split('\n');
    const name = lines[0].replace(/ \(pokoran\.auf\).*/, '');
    const overview = lines[1];
    const first = lines.indexOf('') + 1;
    const description = lines.slice(first, lines.indexOf('', first)).join('');
    const newest = (p) => (p.releases || []).find((r) => r.version === p.latestVersion);
    const keys = ['id', 'name', 'overview', 'description', 'developer', 'dependencies', 'pageURL',
        'downloadURLs', 'directURL', 'latestVersion', 'files', 'releases'];
    return [
        [`its keys are those scripts/apm-data writes, ${keys.join(', ')}`,
            'apm knows more, such as isHidden, conflicts and installer, each changing how it lists or installs a package',
            (p) => same(Object.keys(p).sort(), [...keys].sort())],
        ['its id is a developer and "pokoran"', 'apm\'s description of id asks there for a file name that represents the package, pokoran.auf\'s',
            (p) => /^[a-zA-Z0-9]+\/pokoran$/.test(p.id)],
        [`its name is the read-me's, "${name}"`, 'the read-me is the one place of it',
            (p) => p.name === name],
        [`its overview is the read-me's line under the title, "${overview}"`, 'the read-me is the one place of it',
            (p) => p.overview === overview],
        ['its description is the read-me\'s first paragraph', 'the read-me is the one place of it',
            (p) => p.description === description],
        [`its page is the project's, ${project}`, 'apm shows it as the package\'s page',
            (p) => p.pageURL === project],
        ['it is downloaded from the project\'s newest release', 'apm sends its users there to download it',
            (p) => same(p.downloadURLs, [`${project}/releases/latest`])],
        [`its direct download is the zip of ${tag}`, 'apm downloads it to install this release',
            (p) => p.directURL === `${project}/releases/download/${tag}/${path.basename(zip)}`],
        ['any AviUtl 1.x satisfies it, 1.00 and 1.10 alike, and it needs nothing else',
            'apm would otherwise offer its users another AviUtl, or more',
            (p) => (p.dependencies || []).length >= 1 && p.dependencies.every((entry) => {
                const names = entry.split('|');
                return names.includes('aviutl1.00') && names.includes('aviutl1.10') &&
                    names.every((name) => /^aviutl1\.\d+$/.test(name));
            })],
        ['it installs pokoran.auf as plugins/pokoran.auf, and nothing else',
            'the module is all the package needs, and the editor loads it from its plug-ins folder',
            (p) => same(p.files, [{ filename: 'plugins/pokoran.auf' }])],
        [`its latest version is the tag, ${tag}`, 'it is the release apm installs',
            (p) => p.latestVersion === tag],
        [`its releases are ${tag}, then each earlier one the list of published releases holds (${path.basename(publishedFile)}), newest first, with the hashes it records: ${[tag, ...earlier.map((r) => r.version)].join(', ')}`,
            'apm installs and recognises a release by its entry; one missing would leave its users\' copies unknown to apm',
            (p) => same((p.releases || []).map((r) => r.version), [tag, ...earlier.map((r) => r.version)]) &&
                same((p.releases || []).slice(1), earlier)],
        ['its archive hash is that of the zip', 'apm checks the download against it',
            (p) => newest(p)?.integrity.archive === sri(zip)],
        ['its file hash is that of pokoran.auf, as plugins/pokoran.auf', 'apm recognises an installed copy by it',
            (p) => same(newest(p)?.integrity.file, [{ target: 'plugins/pokoran.auf', hash: sri(module) }])],
    ];
}

// What apm's schema and our rules make of the data, or of a copy changed by the statements:
// who refuses it ("apm", its schema; "ours", a rule of ours, the schema taking it; "taken", when
// both take it), the exit status a check gives (0 or 1) and the lines it prints.
function verdict(data, zip, module, readme, tag, project, statements) {
    const d = statements === undefined ? read(data) : changed(data, statements);
    const name = statements === undefined ? data : `${data}, changed`;
    const refused = apmFaults(d);
    if (refused.length)
        return { by: 'apm', code: 1, lines: refused.map((fault) => `${name}: apm's schema: ${fault}`) };
    const found = stricter.flatMap(([why, faults]) => faults(d).map((fault) => `${fault} (${why})`));
    if (!found.length && d.packages.length !== 1)
        found.push(`${d.packages.length} packages, not one (the release's data file is this package's alone)`);
    if (!found.length)
        for (const [what, why, test] of ours(zip, module, readme, tag, project))
            if (!test(d.packages[0]))
                found.push(`packages[0]: not so: ${what} (${why})`);
    if (found.length)
        return { by: 'ours', code: 1, lines: [`${name}: apm's schema takes it`, ...found.map((fault) => `${name}: ours: ${fault}`)] };
    return { by: 'taken', code: 0, lines: [`${name}: apm's schema takes it, and it is as this package must say`] };
}

// check: prints each fault apm's schema finds. When the schema takes the data, it says so and
// prints each fault our rules find: the module installed as plugins/pokoran.auf, a dependency any
// AviUtl 1.x satisfies, and the release of the tag. Then every earlier one that
// release/published.txt (or the file PUBLISHED names) lists. Then the read-me's name, overview and
// description, the project's addresses, and the integrity of the very zip and module given.
// Exits 1 if there is any. With JAVASCRIPT, checks a copy changed by it, as "edit" changes it.
function check(...args) {
    const { code, lines } = verdict(...args);
    lines.forEach((line) => console.log(line));
    process.exit(code);
}

// checks: the copies broken on purpose, a row of standard input each, "WHO|STATEMENTS|SAYS".
// Each copy must be refused by WHO, "apm" (its schema) or "ours" (a rule of ours, apm's schema
// taking it), or "taken" by both, and its check must say SAYS.
// Prints "ok: ..." or "FAILED: ..." a row.
function checks(data, zip, module, readme, tag, project) {
    const who = { apm: 'refused by apm\'s schema', ours: 'taken by apm\'s schema, refused by ours', taken: 'taken by both' };
    let failed = 0;
    for (const row of fs.readFileSync(0, 'utf8').split('\n')) {
        if (!row.includes('|'))
            continue;
        const expected = row.slice(0, row.indexOf('|'));
        const statements = row.slice(row.indexOf('|') + 1, row.lastIndexOf('|'));
        const says = row.slice(row.lastIndexOf('|') + 1);
        let got;
        try {
            got = verdict(data, zip, module, readme, tag, project, statements);
        } catch (error) {
            got = { by: 'an error', lines: [String(error)] };
        }
        const output = got.lines.join('\n');
        if (!(expected in who)) {
            console.log(`FAILED: ${statements}: "${expected}" is none of ${Object.keys(who).join(', ')}`);
            ++failed;
        } else if (got.by === expected && output.includes(says)) {
            console.log(`ok: ${statements}: ${who[expected]}: ${says}`);
        } else {
            console.log(`FAILED: ${statements}: expected ${who[expected]} and "${says}", got ${who[got.by] || got.by}: ${output}`);
            ++failed;
        }
    }
    process.exit(failed ? 1 : 0);
}

// install: installs the newest release as apm does. The zip is checked against its archive hash
// and unpacked. Each file is copied from <unpacked>/<archivePath>/<basename of filename> to
// <EDITOR_FOLDER>/<filename>. Then each installed file is checked against its file hash, by which
// apm recognises a copy. Exits 1 on the first that fails.
function install(data, zip, editor) {
    const fail = (message) => { console.log(message); process.exit(1); };
    const p = read(data).packages[0];
    const release = p.releases.find((r) => r.version === p.latestVersion);
    if (sri(zip) !== release.integrity.archive)
        fail(`${zip}: its hash ${sri(zip)} is not the archive's, ${release.integrity.archive}: not installed`);
    const unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'apm-'));
    try {
        execFileSync('unzip', ['-q', zip, '-d', unpacked]);
        for (const file of p.files) {
            const from = path.join(unpacked, file.archivePath || '', path.basename(file.filename));
            if (!fs.existsSync(from))
                fail(`${zip}: holds no ${path.relative(unpacked, from)} for ${file.filename}`);
            fs.mkdirSync(path.dirname(path.join(editor, file.filename)), { recursive: true });
            fs.copyFileSync(from, path.join(editor, file.filename));
            console.log(`installed ${file.filename}`);
        }
    } finally {
        fs.rmSync(unpacked, { recursive: true, force: true });
    }
    for (const { target, hash } of release.integrity.file) {
        if (sri(path.join(editor, target)) !== hash)
            fail(`${target}: its hash is not the release's file hash, ${hash}`);
        console.log(`${target}: the release's file hash`);
    }
}

function changed(data, statements) {
    const d = read(data);
    new Function('d', 'p', 'r', 'sri', 'hex', statements)(d, d.packages[0], d.packages[0].releases[0], sri, hex);
    return d;
}

// edit: prints a copy changed by the statements given. They see the data as d, its first package
// as p, that package's first release as r, and sri(FILE) and hex(FILE), a file's SHA-384.
function edit(data, statements) {
    console.log(JSON.stringify(changed(data, statements), null, 2));
}

const [mode, ...args] = process.argv.slice(2);
const modes = { check: [6, 7], checks: [6, 6], install: [3, 3], edit: [2, 2] };
if (!(mode in modes) || args.length < modes[mode][0] || args.length > modes[mode][1]) {
    console.error('usage: node apm_data.cjs check DATA.json ZIP MODULE RELEASE_README TAG PROJECT_URL [JAVASCRIPT]\n' +
        '       node apm_data.cjs checks DATA.json ZIP MODULE RELEASE_README TAG PROJECT_URL <ROWS\n' +
        '       node apm_data.cjs install DATA.json ZIP EDITOR_FOLDER\n' +
        '       node apm_data.cjs edit DATA.json JAVASCRIPT');
    process.exit(2);
}
({ check, checks, install, edit })[mode](...args);
