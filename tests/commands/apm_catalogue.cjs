// Reads the files scripts/apm-catalogue writes for apm's shared catalogue as the catalogue takes
// them, and checks what they must say of the release's data file DATA.
// ajv and the npm package yaml must be found on NODE_PATH (apm_catalogue installs them).
// Prints each fault, or what held; exits 1 if there was any fault.
//   node apm_catalogue.cjs FOLDER DATA.json RELEASE_WORKFLOW
const fs = require('fs');
const path = require('path');
const Ajv = require('ajv');
const YAML = require('yaml');

const [folder, data, workflow] = process.argv.slice(2);
const faults = [];
const held = [];
const check = (holds, ok, fault) => (holds ? held : faults).push(holds ? ok : fault);
const read = (file) => fs.readFileSync(file, 'utf8');

const p = JSON.parse(read(data)).packages[0];
const [developer, name] = p.id.split('/');
const source = path.posix.join('src', 'packages', developer, name, 'package.yaml');

// The files, and nothing else.
const files = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? files(path.join(dir, entry.name)).map((f) => path.posix.join(entry.name, f)) : [entry.name]);
const written = files(folder).sort();
const expected = ['archive-name-pattern.json', 'developer.md', source].sort();
check(JSON.stringify(written) === JSON.stringify(expected), `the files: ${expected.join(', ')}`,
    `the files are ${written.join(', ')}, not ${expected.join(', ')} (the package's id is ${p.id})`);

// The package's source: one package as apm's schema describes it, and the data's package, at the
// path its id names. The schema is apm's own (apm-schema/packages.schema.json beside this file),
// its part that describes one package.
if (fs.existsSync(path.join(folder, source))) {
    const ajv = new Ajv({ allErrors: true });
    ajv.addSchema(JSON.parse(read(path.join(__dirname, 'apm-schema', 'packages.schema.json'))), 'packages');
    const onePackage = ajv.getSchema('packages#/properties/packages/items');
    const yaml = YAML.parseDocument(read(path.join(folder, source)));
    const got = yaml.errors.length ? undefined : yaml.toJS();
    if (got === undefined) {
        faults.push(`${source}: not YAML: ${yaml.errors[0]?.message}`);
    } else if (!onePackage(got)) {
        for (const error of onePackage.errors)
            faults.push(`${source}: apm's schema: ${error.instancePath || 'the package'}: ${error.message}` +
                (error.params.additionalProperty === undefined ? '' : ` ("${error.params.additionalProperty}")`));
    } else {
        held.push(`${source}: apm's schema takes it as a package`);
        const canonical = (v) => JSON.stringify(v, (k, value) => (value && typeof value === 'object' && !Array.isArray(value) ?
            Object.fromEntries(Object.keys(value).sort().map((key) => [key, value[key]])) : value));
        const differ = [...new Set([...Object.keys(p), ...Object.keys(got)])].filter((key) => canonical(p[key]) !== canonical(got[key]));
        check(!differ.length, `${source}: the data file's package, key for key`,
            `${source}: not the data file's package: ${differ.map((key) => `${key} is ${canonical(got[key])}, the data's ${canonical(p[key])}`).join('; ')}`);
    }
}

// The pattern: the zip's name in this version and in a later one, and no other asset the release
// workflow drafts (the files of its softprops/action-gh-release step).
const zip = path.posix.basename(p.directURL);
const later = zip.replace(p.latestVersion.replace(/^v/, ''), '12.34');
let patterns = {};
try {
    patterns = JSON.parse(read(path.join(folder, 'archive-name-pattern.json')));
} catch (error) {
    faults.push(`archive-name-pattern.json: not JSON: ${error.message}`);
}
check(JSON.stringify(Object.keys(patterns)) === JSON.stringify([p.id]), `archive-name-pattern.json: the entry of ${p.id} alone`,
    `archive-name-pattern.json: its entries are ${JSON.stringify(Object.keys(patterns))}, not the package's alone, ${p.id}`);
if (typeof patterns[p.id] === 'string') {
    const pattern = new RegExp(patterns[p.id]);
    const step = Object.values(YAML.parse(read(workflow)).jobs).flatMap((job) => job.steps || [])
        .find((s) => String(s.uses).startsWith('softprops/action-gh-release@'));
    const glob = (g) => new RegExp(`^${g.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.')}$`);
    const assets = String(step?.with?.files ?? '').split('\n').map((line) => path.posix.basename(line.trim())).filter(Boolean)
        .map((asset) => (glob(asset).test(zip) ? zip : asset));
    check(assets.includes(zip), `the release drafts ${assets.join(', ')}`, `the release workflow drafts no ${zip}: ${assets.join(', ') || 'nothing'}`);
    for (const asset of assets)
        check(pattern.test(asset) === (asset === zip), `the pattern ${asset === zip ? 'matches' : 'does not match'} ${asset}`,
            `archive-name-pattern.json: ${pattern} ${asset === zip ? 'does not match the zip' : 'matches another asset of the release'}, ${asset}`);
    check(pattern.test(later), `the pattern matches a later release's zip, ${later}`,
        `archive-name-pattern.json: ${pattern} does not match a later release's zip, ${later}`);
}

// The request for a developer id names the id's developer part, the developer, the page and the
// package's path.
const request = fs.existsSync(path.join(folder, 'developer.md')) ? read(path.join(folder, 'developer.md')) : '';
for (const [what, text] of [['the developer id', developer], ['the developer', p.developer], ['the page', p.pageURL], ['the package\'s path', source]])
    check(request.includes(text), `developer.md names ${what}, ${text}`, `developer.md does not name ${what}, ${text}`);

for (const line of held)
    console.log(`ok: ${line}`);
for (const line of faults)
    console.log(`FAILED: ${line}`);
process.exit(faults.length ? 1 : 0);
