// Reads an apm (AviUtl Package Manager) data file as apm reads it, in its "v3" format.
//   node apm_data.cjs check DATA.json ZIP MODULE README TAG PROJECT_URL [JAVASCRIPT]
//     checks it field by field: apm's rules first, then what this package must say (the module
//     installed as plugins/pokoran.auf, a dependency any AviUtl 1.x satisfies, the release of the
//     tag, the read-me's name, overview and description, the project's addresses, and the integrity of the
//     very zip and module given); prints each fault, exits 1 if there is any. With JAVASCRIPT,
//     checks a copy changed by it, as "edit" changes it.
//   node apm_data.cjs install DATA.json ZIP EDITOR_FOLDER
//     installs the newest release as apm does: the zip checked against its archive hash, unpacked,
//     and each file copied from <unpacked>/<archivePath>/<basename of filename> to
//     <EDITOR_FOLDER>/<filename>; then each installed file checked against its file hash, by
//     which apm recognises a copy. Exits 1 on the first that fails.
//   node apm_data.cjs edit DATA.json JAVASCRIPT
//     prints a copy changed by the statements given, which see the data as d, its first package
//     as p, that package's first release as r, and sri(FILE) and hex(FILE), a file's SHA-384.
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const digest = (file, encoding) => crypto.createHash('sha384').update(fs.readFileSync(file)).digest(encoding);
const sri = (file) => `sha384-${digest(file, 'base64')}`;
const hex = (file) => digest(file, 'hex');
const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

// Each value's rule: what it must be, and the test of it.
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const characters = (v) => [...v].length;
const japanese = /[\u3040-\u30ff\u4e00-\u9fff]/;
const web = /^https?:\/\/[^\s/]+(\/\S*)?$/;
const dependency = /^([a-zA-Z0-9]+\/[a-zA-Z0-9]+|aviutl\d+\.\d+|exedit\d+\.\d+)$/;
const text = (most) => [`a text of 1 to ${most ?? 'any number of'} characters`,
    (v) => typeof v === 'string' && characters(v) >= 1 && (most === undefined || characters(v) <= most)];
const japaneseText = (most) => [`a Japanese text of 1 to ${most ?? 'any number of'} characters`,
    (v) => text(most)[1](v) && japanese.test(v)];
const address = ['an http(s) address', (v) => typeof v === 'string' && web.test(v)];
const list = (what, each, least = 0) => [`a list of ${least ? 'one or more ' : ''}${what}`,
    (v) => Array.isArray(v) && v.length >= least && v.every(each)];
const hash = ['"sha384-" and the standard base64 of the 48 bytes of a SHA-384 digest',
    (v) => typeof v === 'string' && /^sha384-[A-Za-z0-9+/]{64}$/.test(v)];
const object = (fields) => ({ fields }); // NAME: [required, [what it must be, its test], the shape inside]

// apm's v3 data: the fields of each object, required ones marked, unknown keys refused.
const schema = object({
    version: [true, ['3', (v) => v === 3]],
    packages: [true, ['a list of packages', Array.isArray], object({
        id: [true, ['a developer and a name of letters and digits, joined by "/"',
            (v) => typeof v === 'string' && /^[a-zA-Z0-9]+\/[a-zA-Z0-9]+$/.test(v)]],
        name: [true, text(25)],
        overview: [true, japaneseText(35)],
        description: [true, japaneseText()],
        developer: [true, text()],
        pageURL: [true, address],
        downloadURLs: [true, list('http(s) addresses', address[1], 1)],
        directURL: [false, address],
        latestVersion: [true, text()],
        dependencies: [false, list('names such as aviutl1.10, alternatives joined by "|"',
            (v) => typeof v === 'string' && v.split('|').every((name) => dependency.test(name)))],
        conflicts: [false, list('names such as aviutl1.10, alternatives joined by "|"',
            (v) => typeof v === 'string' && v.split('|').every((name) => dependency.test(name)))],
        nicommons: [false, text()],
        files: [true, ['a list of one or more files', (v) => Array.isArray(v) && v.length >= 1], object({
            filename: [true, ['a path below the editor\'s folder',
                (v) => typeof v === 'string' && v !== '' && !v.startsWith('/') &&
                    !v.split('/').includes('..') && !v.includes('\\')]],
            archivePath: [false, text()],
        })],
        releases: [false, ['a list of releases', Array.isArray], object({
            version: [true, text()],
            integrity: [true, ['an object', isObject], object({
                archive: [true, hash],
                file: [true, ['a list of files', Array.isArray], object({
                    target: [true, text()],
                    hash: [true, hash],
                })],
            })],
        })],
    })],
});

// The faults of VALUE against SHAPE (an object's fields, of a list's items when it is a list).
function faults(value, shape, where) {
    if (Array.isArray(value))
        return value.flatMap((item, i) => faults(item, shape, `${where}[${i}]`));
    if (!isObject(value))
        return [`${where}: not an object`];
    const found = [];
    for (const key of Object.keys(value))
        if (!(key in shape.fields))
            found.push(`${where || 'the data'}: unknown key "${key}"`);
    for (const [key, [required, [what, test], inner]] of Object.entries(shape.fields)) {
        const at = where ? `${where}.${key}` : key;
        if (!(key in value)) {
            if (required)
                found.push(`${at}: missing`);
        } else if (!test(value[key])) {
            found.push(`${at} ${JSON.stringify(value[key])}: not ${what}`);
        } else if (inner) {
            found.push(...faults(value[key], inner, at));
        }
    }
    return found;
}

// What this package's data must say, beyond apm's rules: [what, the test of the package].
function ours(zip, module, readme, tag, project) {
    const lines = fs.readFileSync(readme, 'utf8').split('\n');
    const name = lines[0].replace(/ \(pokoran\.auf\).*/, '');
    const overview = lines[1];
    const first = lines.indexOf('') + 1;
    const description = lines.slice(first, lines.indexOf('', first)).join('');
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    const newest = (p) => (p.releases || []).find((r) => r.version === p.latestVersion);
    return [
        ['its id is a developer and "pokoran"', (p) => /^[a-zA-Z0-9]+\/pokoran$/.test(p.id)],
        [`its name is the read-me's, "${name}"`, (p) => p.name === name],
        [`its overview is the read-me's line under the title, "${overview}"`, (p) => p.overview === overview],
        ['its description is the read-me\'s first paragraph', (p) => p.description === description],
        [`its page is the project's, ${project}`, (p) => p.pageURL === project],
        ['it is downloaded from the project\'s newest release', (p) => same(p.downloadURLs, [`${project}/releases/latest`])],
        [`its direct download is the zip of ${tag}`,
            (p) => p.directURL === `${project}/releases/download/${tag}/${path.basename(zip)}`],
        ['any AviUtl 1.x satisfies it, 1.00 and 1.10 alike, and it needs nothing else',
            (p) => (p.dependencies || []).length >= 1 && p.dependencies.every((entry) => {
                const names = entry.split('|');
                return names.includes('aviutl1.00') && names.includes('aviutl1.10') &&
                    names.every((name) => /^aviutl1\.\d+$/.test(name));
            })],
        ['it installs pokoran.auf as plugins/pokoran.auf, and nothing else',
            (p) => same(p.files.map((f) => f.filename), ['plugins/pokoran.auf'])],
        [`its latest version is the tag, ${tag}`, (p) => p.latestVersion === tag],
        [`its one release is ${tag}`, (p) => same((p.releases || []).map((r) => r.version), [tag])],
        ['its archive hash is that of the zip', (p) => newest(p)?.integrity.archive === sri(zip)],
        ['its file hash is that of pokoran.auf, as plugins/pokoran.auf',
            (p) => same(newest(p)?.integrity.file, [{ target: 'plugins/pokoran.auf', hash: sri(module) }])],
    ];
}

// What apm and this package make of the data, or of a copy changed by the statements: the
// exit status a check gives (0 or 1) and the lines it prints.
function verdict(data, zip, module, readme, tag, project, statements) {
    const d = statements === undefined ? read(data) : changed(data, statements);
    const found = faults(d, schema, '');
    if (!found.length) {
        d.packages.forEach((p, i) => {
            for (const r of p.releases || []) {
                for (const f of r.integrity.file)
                    if (!p.files.some((file) => file.filename === f.target))
                        found.push(`packages[${i}]: release ${r.version}: the target "${f.target}" is no file's filename`);
            }
            if (p.releases && !p.releases.some((r) => r.version === p.latestVersion))
                found.push(`packages[${i}]: no release is the latest version, ${p.latestVersion}`);
        });
    }
    if (!found.length) {
        if (d.packages.length !== 1)
            found.push(`${d.packages.length} packages, not one`);
        else
            for (const [what, test] of ours(zip, module, readme, tag, project))
                if (!test(d.packages[0]))
                    found.push(`packages[0]: not so: ${what}`);
    }
    const name = statements === undefined ? data : `${data}, changed`;
    if (found.length)
        return { code: 1, lines: found.map((fault) => `${name}: ${fault}`) };
    return { code: 0, lines: [`${name}: as apm reads it, and as this package must say`] };
}

function check(...args) {
    const { code, lines } = verdict(...args);
    lines.forEach((line) => console.log(line));
    process.exit(code);
}

// The copies broken on purpose, a row of standard input each, "STATUS|STATEMENTS|SAYS": each
// copy's check must exit with STATUS and say SAYS. Prints "ok: ..." or "FAILED: ..." a row.
function checks(data, zip, module, readme, tag, project) {
    let failed = 0;
    for (const row of fs.readFileSync(0, 'utf8').split('\n')) {
        if (!row.includes('|'))
            continue;
        const expected = Number(row.slice(0, row.indexOf('|')));
        const statements = row.slice(row.indexOf('|') + 1, row.lastIndexOf('|'));
        const says = row.slice(row.lastIndexOf('|') + 1);
        let got;
        try {
            got = verdict(data, zip, module, readme, tag, project, statements);
        } catch (error) {
            got = { code: 2, lines: [String(error)] };
        }
        const output = got.lines.join('\n');
        if (got.code === expected && output.includes(says)) {
            console.log(`ok: ${statements}: ${says}`);
        } else {
            console.log(`FAILED: ${statements}: expected exit ${expected} and "${says}", got ${got.code}: ${output}`);
            ++failed;
        }
    }
    process.exit(failed ? 1 : 0);
}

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

function edit(data, statements) {
    console.log(JSON.stringify(changed(data, statements), null, 2));
}

const [mode, ...args] = process.argv.slice(2);
const modes = { check: [6, 7], checks: [6, 6], install: [3, 3], edit: [2, 2] };
if (!(mode in modes) || args.length < modes[mode][0] || args.length > modes[mode][1]) {
    console.error('usage: node apm_data.cjs check DATA.json ZIP MODULE README TAG PROJECT_URL [JAVASCRIPT]\n' +
        '       node apm_data.cjs checks DATA.json ZIP MODULE README TAG PROJECT_URL <ROWS\n' +
        '       node apm_data.cjs install DATA.json ZIP EDITOR_FOLDER\n' +
        '       node apm_data.cjs edit DATA.json JAVASCRIPT');
    process.exit(2);
}
({ check, checks, install, edit })[mode](...args);
