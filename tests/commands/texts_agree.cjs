// What the texts say agrees with what is tested and with each other:
//   setups    the setups the editors workflow tests (its matrix's rows, each a setup name and
//             its parts: aviutl-1.10, exedit-0.92, patch.aul-r42; a row with an aviutl and no
//             name is a fault, and so is one whose name is not the one its parts make,
//             setup_name.cjs, since the texts are held to the names) are the story: the apm data
//             declares exactly their AviUtl versions, and each read-me's 動作環境 (the README's
//             "### 動作環境", the release read-me's "■ 動作環境") names every setup as the
//             workflow names it, names no combination, AviUtl, 拡張編集 or patch.aul that no
//             setup has, and says of none that it is tested that it is not tried
//   bug form  it asks ポコランのバージョン, required, pointing where the README says a version
//             shows (the file's properties, 詳細; the zip's name) and not to
//             プラグインフィルタ情報, which shows none of ポコラン's; it asks how ポコラン was
//             installed, by hand or with apm; and only the fields of 拡張編集 and other
//             plug-ins point to プラグインフィルタ情報
// One line per fault, "FILE: MESSAGE"; exits 1 if there was any. Given several sets of the five
// texts, one after the other, it checks each set apart and starts each fault's line with the
// set's number, "N: FILE: MESSAGE" (the copies broken on purpose, all in one run).
//   node texts_agree.cjs MODULES_FOLDER {EDITORS_WORKFLOW APM_DATA README RELEASE_README BUG_FORM}...
const path = require('path');
const fs = require('fs');
const YAML = require(path.join(process.argv[2], 'yaml'));
const setupName = require('./setup_name.cjs');
const read = (file) => fs.readFileSync(file, 'utf8').replace(/\r/g, '');

function check([workflow, apmData, readme, releaseReadme, bugForm]) {
const faults = [];
const fault = (file, message) => faults.push(`${file}: ${message}`);

// The setups: every row of a matrix's include with a setup name, and the versions of its parts.
const setups = [];
for (const [id, job] of Object.entries(YAML.parse(read(workflow))?.jobs || {})) {
    for (const [i, row] of (job?.strategy?.matrix?.include || []).entries()) {
        if (typeof row?.setup !== 'string') {
            if (row && typeof row === 'object' && 'aviutl' in row)
                fault(workflow, `job "${id}", row ${i + 1} of its matrix: a setup with no name (setup), which the texts could not name`);
            continue;
        }
        let name;
        try {
            name = setupName(row);
        } catch (error) {
            name = `(none: ${error.message})`;
        }
        if (row.setup !== name)
            fault(workflow, `job "${id}", row ${i + 1} of its matrix: named "${row.setup}", where its parts make it "${name}"`);
        const version = (part, prefix) => (typeof part === 'string' && part.startsWith(prefix) ? part.slice(prefix.length) : undefined);
        setups.push({
            name: row.setup,
            aviutl: version(row.aviutl, 'aviutl-'),
            exedit: version(row.exedit, 'exedit-'),
            patch: version(row['host-files'], 'patch.aul-'),
        });
    }
}
if (!setups.length)
    fault(workflow, 'no setups in its matrix (include rows with setup, aviutl, exedit)');
const tested = {
    AviUtl: new Set(setups.map((s) => s.aviutl).filter(Boolean)),
    拡張編集: new Set(setups.map((s) => s.exedit).filter(Boolean)),
    'patch.aul': new Set(setups.map((s) => s.patch).filter(Boolean)),
};
const list = (set) => [...set].sort().join(', ');

// The apm data declares the AviUtl versions tested, any of them, and no other.
const declared = new Set();
for (const entry of JSON.parse(read(apmData)).packages?.[0]?.dependencies || [])
    for (const name of entry.split('|'))
        if (/^aviutl\d+\.\d+$/.test(name))
            declared.add(name.slice('aviutl'.length));
for (const version of declared)
    if (!tested.AviUtl.has(version))
        fault(apmData, `declares AviUtl ${version} (aviutl${version}), which the editors workflow does not test (it tests ${list(tested.AviUtl)})`);
for (const version of tested.AviUtl)
    if (!declared.has(version))
        fault(apmData, `does not declare AviUtl ${version} (aviutl${version}), which the editors workflow tests`);

// What a text names: combinations ("AviUtl 1.10 + 拡張編集 0.92 + patch.aul r42") and versions.
const combination = /AviUtl \d+\.\d+(?: \+ (?:拡張編集 [0-9][0-9a-z.]*[0-9a-z]|patch\.aul r\d+))+/g;
const versions = /(AviUtl|拡張編集|patch\.aul)\s*(\d+\.\d+[0-9a-z]*|r\d+)/g;
const combinations = new Set(setups.flatMap((s) => s.name.match(combination) || []));
const notTried = /試していません|試していない|試さない/;

function environment(file, section) {
    const lines = section(read(file).split('\n'));
    if (lines === undefined)
        return fault(file, 'no section 動作環境');
    const text = lines.replace(/\s*\n\s*/g, ' '); // a name may go on on the next line
    for (const setup of setups)
        if (!text.includes(setup.name))
            fault(file, `its 動作環境 does not name the setup "${setup.name}", which the editors workflow tests`);
    for (const named of new Set(text.match(combination) || []))
        if (!combinations.has(named))
            fault(file, `its 動作環境 names the setup "${named}", which the editors workflow does not test`);
    for (const [, part, version] of text.matchAll(versions))
        if (!tested[part].has(version))
            fault(file, `its 動作環境 names ${part} ${version}, which the editors workflow does not test`);
    for (const sentence of lines.replace(/\n\s*/g, '').split('。').filter((s) => notTried.test(s)))
        for (const [, part, version] of sentence.matchAll(versions))
            if (tested[part].has(version))
                fault(file, `its 動作環境 says ${part} ${version} is not tried ("${sentence.trim()}。"), and the editors workflow tests it`);
}
// The lines under a heading, up to the next one.
const under = (isHeading, isNext) => (lines) => {
    const start = lines.findIndex(isHeading);
    if (start < 0)
        return undefined;
    const end = lines.findIndex((line, i) => i > start && isNext(line));
    return lines.slice(start + 1, end < 0 ? undefined : end).join('\n');
};
environment(readme, under((line) => line === '### 動作環境', (line) => /^#{1,3} /.test(line)));
environment(releaseReadme, under((line) => line === '■ 動作環境', (line) => line.startsWith('■')));

// The bug form.
const form = YAML.parse(read(bugForm)) || {};
const fields = (form.body || []).filter((item) => item && typeof item === 'object');
const label = (item) => String(item.attributes?.label ?? '');
const texts = (item) => [item.attributes?.value, item.attributes?.description, item.attributes?.placeholder,
    ...(item.attributes?.options || [])].filter((t) => typeof t === 'string').join('\n');
const version = fields.find((item) => label(item).includes('ポコランのバージョン'));
if (!version) {
    fault(bugForm, 'it asks no ポコランのバージョン');
} else {
    if (version.validations?.required !== true)
        fault(bugForm, `"${label(version)}" is not required`);
    const hint = String(version.attributes?.description ?? '');
    if (!hint.includes('詳細') || !hint.includes('zip'))
        fault(bugForm, `"${label(version)}" does not say where the version shows: the file's properties (詳細) and the zip's name`);
}
const installed = fields.find((item) => item.type === 'dropdown' &&
    (item.attributes?.options || []).some((o) => /apm/.test(o)) &&
    (item.attributes?.options || []).some((o) => /手で/.test(o)));
if (!installed)
    fault(bugForm, 'it does not ask how ポコラン was installed: by hand (手で) or with apm');
else if (installed.validations?.required !== true)
    fault(bugForm, `"${label(installed)}" is not required`);
for (const item of fields)
    if (texts(item).includes('プラグインフィルタ情報') &&
        !(/拡張編集|プラグイン/.test(label(item)) && !label(item).includes('ポコラン')))
        fault(bugForm, `${label(item) ? `"${label(item)}"` : `its ${item.type}`} points to プラグインフィルタ情報, which shows no version of ポコラン: only the fields of 拡張編集 and other plug-ins may`);

return faults;
}

const texts = process.argv.slice(3);
const sets = [];
for (let i = 0; i + 5 <= texts.length; i += 5)
    sets.push(texts.slice(i, i + 5));
let any = false;
sets.forEach((set, i) => {
    for (const line of check(set)) {
        console.log(sets.length > 1 ? `${i + 1}: ${line}` : line);
        any = true;
    }
});
process.exit(any ? 1 : 0);
