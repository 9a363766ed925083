// Checks that the texts agree with what is tested, with what passed and with each other.
// It reads the editors workflow, the apm data, the three read-mes, the bug form and its chooser,
// and the records of what passed and what was published.
// It prints one line a fault, "FILE: MESSAGE", and exits 1 if there was any.
// Given several sets of the nine texts, it checks each apart: each line starts "N: ", the set's
// number (the copies broken on purpose, all in one run).
//   node texts_agree.cjs MODULES_FOLDER {EDITORS_WORKFLOW APM_DATA README README_EN RELEASE_README BUG_FORM FORM_CONFIG RECORD PUBLISHED}...
const path = require('path');
const fs = require('fs');
const YAML = require(path.join(process.argv[2], 'yaml'));
const setupName = require('./setup_name.cjs');
const read = (file) => fs.readFileSync(file, 'utf8').replace(/\r/g, '');
const TEXTS = 9;

// GitHub's anchor of a Markdown heading: lower case, its punctuation dropped, spaces as hyphens.
const anchor = (heading) => heading.trim().toLowerCase().replace(/[^\p{L}\p{N}\p{M} _-]/gu, '').replace(/ /g, '-');
const headings = (lines) => lines.filter((line) => /^#{1,6} /.test(line)).map((line) => line.replace(/^#+ /, ''));

function check([workflow, apmData, readme, readmeEn, releaseReadme, bugForm, formConfig, record, publishedList]) {
const faults = [];
const fault = (file, message) => faults.push(`${file}: ${message}`);

// The setups: every row of a matrix's include with a setup name, the versions of its parts, and
// the platforms of the jobs that test it. The setups are what the plug-in is made for.
// A row's parts are aviutl-1.10, exedit-0.92 and patch.aul-r42; its platform is its job's runner's,
// Windows or Linux. A row with an aviutl and no name is a fault.
// So is one whose name is not the one its parts make (setup_name.cjs).
const setups = new Map();
const platforms = new Set();
for (const [id, job] of Object.entries(YAML.parse(read(workflow))?.jobs || {})) {
    const runner = String(job?.['runs-on'] ?? '');
    const platform = /windows/i.test(runner) ? 'Windows' : /ubuntu|linux/i.test(runner) ? 'Linux' : runner;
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
        if (!setups.has(row.setup))
            setups.set(row.setup, {
                name: row.setup,
                aviutl: version(row.aviutl, 'aviutl-'),
                exedit: version(row.exedit, 'exedit-'),
                patch: version(row['host-files'], 'patch.aul-'),
                platforms: new Set(),
            });
        setups.get(row.setup).platforms.add(platform);
        platforms.add(platform);
    }
}
if (!setups.size)
    fault(workflow, 'no setups in its matrix (include rows with setup, aviutl, exedit)');
const tested = {
    AviUtl: new Set([...setups.values()].map((s) => s.aviutl).filter(Boolean)),
    拡張編集: new Set([...setups.values()].map((s) => s.exedit).filter(Boolean)),
    'patch.aul': new Set([...setups.values()].map((s) => s.patch).filter(Boolean)),
};
const list = (set) => [...set].sort().join(', ');

// The apm data declares exactly the AviUtl versions tested: any of them, and no other.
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

// The record of what passed every test in the real editor (release/tested.txt): a line a setup
// and platform, "SETUP | PLATFORM | SYSTEM | COMMIT | WHERE | DATE".
const passes = [];
for (const [i, line] of read(record).split('\n').entries()) {
    if (line.startsWith('#') || !line.trim())
        continue;
    const [setup, platform, system, commit, where, date, ...rest] = line.split(' | ');
    if (rest.length || !/^AviUtl \d+\.\d+/.test(setup || '') || !['Linux', 'Windows'].includes(platform) || !system ||
        !/^[0-9a-f]{40}$/.test(commit || '') || !where || !/^\d{4}-\d\d-\d\d$/.test(date || ''))
        fault(record, `line ${i + 1}: not "SETUP | Linux or Windows | SYSTEM | COMMIT (40 hex digits) | WHERE | YYYY-MM-DD": ${line}`);
    else
        passes.push({ setup, platform, system, date });
}
const passed = (setup, platform) => passes.some((p) => p.setup === setup && p.platform === platform);
const onRecord = {
    AviUtl: new Set(),
    拡張編集: new Set(),
    'patch.aul': new Set(),
};
for (const pass of passes)
    for (const [, part, version] of pass.setup.matchAll(/(AviUtl|拡張編集|patch\.aul)\s*(\d+\.\d+[0-9a-z]*|r\d+)/g))
        onRecord[part].add(version);
// The Windows the editors workflow's Windows legs run: windows-2025 is Windows Server 2025.
const windowsServers = new Set();
for (const job of Object.values(YAML.parse(read(workflow))?.jobs || {})) {
    const image = /^windows-(\d{4})$/.exec(String(job?.['runs-on'] ?? ''));
    if (image && job?.strategy?.matrix?.include)
        windowsServers.add(`Windows Server ${image[1]}`);
}

// What a text names: combinations ("AviUtl 1.10 + 拡張編集 0.92 + patch.aul r42") and versions.
const combination = /AviUtl \d+\.\d+(?: \+ (?:拡張編集 [0-9][0-9a-z.]*[0-9a-z]|patch\.aul r\d+))+/g;
const versions = /(AviUtl|拡張編集|patch\.aul)\s*(\d+\.\d+[0-9a-z]*|r\d+)/g;
const combinations = new Set([...setups.values()].flatMap((s) => s.name.match(combination) || []));
const notTried = /試していません|試していない|試さない|untested|not tried|not tested/i;
const saidTested = /テストし|確認し|確かめ|動かして|動作確認済み|通りまし|通ってい|\btested\b|\bverified\b|\bpass(?:ed|es)\b|\btried\b/i;
const negated = /ません|ていない|\bnot\b|\bnever\b|\bno\b|untested|\byet\b/i;
const windows10or11 = /Windows 1[01]\b/;
// A mark, as a reader takes one: the ○ the tables use, and any circle-like or check mark
// (◯ 〇 ● ✓ ✔ ☑ as well as ○). It counts in a table, or on a line that names a setup and a
// platform. A cell holds "○" or "—" and nothing else.
const mark = '○';
const dash = '—';
const marks = /[○◯〇●◎◉⊙◦⚪⚫⚬⭕⭘❍✓✔☑✅√🗸]/u;
const codePoint = (text) => [...text].length > 3 ? "more than a mark" : [...text].map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`).join(' ');

// A section's sentences: "。" ends one, and so does a list's item or a table's row, with the
// lines that go on indented below it.
function chunksOf(lines) {
    const chunks = [];
    let item; // the indentation of the item the chunk began with, or undefined
    for (const line of lines.split('\n')) {
        const indent = line.length - line.trimStart().length;
        const marker = /^(?:・|[*|-]\s|\d+\.\s)/.test(line.trimStart());
        if (!chunks.length || marker || (item !== undefined && indent <= item)) {
            chunks.push([]);
            item = marker ? indent : undefined;
        }
        chunks[chunks.length - 1].push(line.trim());
    }
    return chunks.map((chunk) => chunk.join(' '));
}
const sentencesOf = (lines) => chunksOf(lines).flatMap((chunk) => chunk.split(/。|\.\s/));
const recorded = (system) => passes.some((p) => p.system.includes(system));

// 動作環境: what the plug-in is made for, which the editors workflow's matrix tests.
// The section is the README's "## 動作環境", the English guide's "## Requirements" and the release
// read-me's "■ 動作環境". It gives Windows 10 / 11.
// It names no combination, AviUtl, 拡張編集 or patch.aul that no setup has.
// Its row of each part gives exactly the setups' versions.
// It says of none that passed that it is not tried.
// It says Windows 10 / 11 is tested only once a pass on it is on record.
function madeFor(file, lines) {
    if (lines === undefined)
        return fault(file, 'no section 動作環境');
    const text = lines.replace(/\s*\n\s*/g, ' '); // a name may go on on the next line
    if (!text.includes('Windows 10 / 11'))
        fault(file, 'its 動作環境 does not give the Windows it runs on, Windows 10 / 11');
    for (const named of new Set(text.match(combination) || []))
        if (!combinations.has(named))
            fault(file, `its 動作環境 names the setup "${named}", which the editors workflow does not test`);
    for (const [, part, version] of text.matchAll(versions))
        if (!tested[part].has(version))
            fault(file, `its 動作環境 names ${part} ${version}, which the editors workflow does not test`);
    for (const sentence of sentencesOf(lines)) {
        if (notTried.test(sentence))
            for (const [, part, version] of sentence.matchAll(versions))
                if (onRecord[part].has(version))
                    fault(file, `its 動作環境 says ${part} ${version} is not tried ("${sentence.trim()}"), and the record holds a pass of it`);
        if (windows10or11.test(sentence) && saidTested.test(sentence) && !negated.test(sentence) && !recorded('Windows 1'))
            fault(file, `its 動作環境 says Windows 10 / 11 is tested ("${sentence.trim()}"), where the record holds no pass on it`);
    }
    // The row of each part: "| AviUtl | 1.00、1.10 (...) |" or "  AviUtl      1.00、1.10 (...)".
    for (const part of Object.keys(tested)) {
        const row = lines.split('\n').find((line) => line.startsWith(`| ${part} |`) ||
            new RegExp(`^\\s+${part.replace('.', '\\.')}\\s{2,}\\S`).test(line));
        if (!row) {
            fault(file, `its 動作環境 has no row of ${part}, the versions of it the plug-in is made for`);
            continue;
        }
        const given = new Set((row.replace(/^[|\s]*[^|\s]+[\s|]*/, '').match(/\b(?:\d+\.\d+[0-9a-z]*|r\d+)\b/g)) || []);
        for (const version of given)
            if (!tested[part].has(version))
                fault(file, `its 動作環境's row of ${part} gives ${version}, which the editors workflow does not test`);
        for (const version of tested[part])
            if (!given.has(version))
                fault(file, `its 動作環境's row of ${part} does not give ${version}, which the editors workflow tests`);
    }
}

// 動作確認済み: the record's lines, and nothing else, each with its platform, system and date.
// The section is the read-mes' 動作確認済み, the English guide's "## Tested".
// Each line's setup, platform, system and date stand in one item.
// No setup is named without a line on record, and no version without one either.
// No Windows 10 / 11 is named while no pass on it is on record.
// The Windows Server that the workflow's Windows legs run is named.
function testedIn(file, lines, table) {
    if (lines === undefined)
        return fault(file, 'no section 動作確認済み');
    const chunks = chunksOf(lines).map((chunk) => chunk.replace(/、\s*/g, ', '));
    for (const pass of passes)
        if (!chunks.some((chunk) => chunk.includes(pass.setup) && chunk.includes(pass.platform) &&
            chunk.includes(pass.system) && chunk.includes(pass.date)))
            fault(file, `its 動作確認済み does not give the line on record "${pass.setup}" on ${pass.platform}, ${pass.system}, ${pass.date} (the setup, platform, system and date in one item)`);
    for (const named of new Set(lines.replace(/\s*\n\s*/g, ' ').match(combination) || []))
        if (!passes.some((p) => p.setup === named))
            fault(file, `its 動作確認済み names the setup "${named}", which has no line on record`);
    // Each version named, in a setup or alone ("AviUtl 1.10"), but in a sentence that says it is
    // not tried, is one that a line on record holds.
    for (const sentence of sentencesOf(lines))
        if (!notTried.test(sentence))
            for (const [, part, version] of sentence.matchAll(versions))
                if (!onRecord[part].has(version))
                    fault(file, `its 動作確認済み names ${part} ${version} ("${sentence.trim()}"), which no line on record holds`);
    for (const sentence of sentencesOf(lines))
        if (windows10or11.test(sentence) && !recorded('Windows 1'))
            fault(file, `its 動作確認済み says Windows 10 / 11 ("${sentence.trim()}"), where the record holds no pass on it: the Windows legs run ${[...windowsServers].join(', ') || 'no Windows'}`);
    for (const server of windowsServers)
        if (!lines.includes(server))
            fault(file, `its 動作確認済み does not say that the editors workflow's Windows legs run ${server}`);
    const inTable = passesTable(file, lines.split('\n'), table ? 'markdown' : 'text', table);
    // A mark outside the table: each setup the line names passed on each platform it names.
    for (const [i, line] of lines.split('\n').entries()) {
        if (inTable.has(i) || !marks.test(line))
            continue;
        const found = line.match(marks)[0];
        for (const named of line.match(combination) || [])
            for (const platform of platformsIn(line))
                if (!passed(named, platform))
                    fault(file, `its 動作確認済み marks "${named}" (${found}) on ${platform}, where the record holds no line of it`);
    }
}
const platformsIn = (text) => ['Windows', 'Linux'].filter((p) => text.includes(p) || (p === 'Linux' && /Wine/.test(text)));
// The table of the setups that passed: its header names the platforms, each row a setup and a
// mark where the record holds its line on that platform, "○" or "—" and nothing else in a cell.
// It has a column for each platform the workflow tests on, and a mark where, and only where,
// the record holds the setup's line on that platform.
// In Markdown, "| setup | Windows | Linux (Wine) |"; in the release read-me's plain text, if it
// has one, the columns stand two spaces or more apart, "  組み合わせ    Windows    Linux (Wine)".
// Gives the indexes of the table's lines; a table is a fault only where one is required.
function passesTable(file, lines, form, required) {
    const cells = form === 'markdown'
        ? (line) => line.trim().replace(/^\||\|$/g, '').split('|').map((cell) => cell.trim())
        : (line) => line.trim().split(/\s{2,}|\t+/);
    const header = (line, i) => (form === 'markdown'
        ? line.trim().startsWith('|') && /^[\s|:-]+$/.test(lines[i + 1] || '')
        : /^\s/.test(line) && cells(line).length > 2) &&
        cells(line).slice(1).some((cell) => /Windows|Linux/.test(cell));
    const start = lines.findIndex(header);
    const table = new Set();
    if (start < 0) {
        if (required)
            fault(file, 'its 動作確認済み has no table of the setups that passed, a column a platform ("| … | Windows | Linux (Wine) |")');
        return table;
    }
    const columns = cells(lines[start]).slice(1).map((cell) => (/Windows/.test(cell) ? 'Windows' : /Linux/.test(cell) ? 'Linux' : cell));
    for (const platform of platforms)
        if (!columns.includes(platform))
            fault(file, `its 動作確認済み's table has no column for ${platform}, where the editors workflow tests`);
    for (const column of columns)
        if (!platforms.has(column))
            fault(file, `its 動作確認済み's table has a column "${column}", where the editors workflow tests nothing`);
    const rows = new Map();
    table.add(start);
    const first = form === 'markdown' ? start + 2 : start + 1;
    if (form === 'markdown')
        table.add(start + 1);
    const isRow = form === 'markdown' ? (line) => line.trim().startsWith('|') : (line) => /^\s+\S/.test(line) && cells(line).length > 1;
    for (let i = first; i < lines.length && isRow(lines[i]); i++) {
        const [name, ...row] = cells(lines[i]);
        rows.set(name, row);
        table.add(i);
    }
    for (const pass of passes)
        if (!marks.test(rows.get(pass.setup)?.[columns.indexOf(pass.platform)] ?? ''))
            fault(file, `its 動作確認済み does not mark "${pass.setup}" (${mark}) on ${pass.platform}, where the record holds its line`);
    for (const [name, row] of rows)
        columns.forEach((platform, i) => {
            const cell = row[i] ?? '';
            if (cell !== mark && cell !== dash)
                fault(file, `its 動作確認済み's cell of "${name}" on ${platform} holds "${cell}"${cell ? ` (${codePoint(cell)})` : ''}: a cell holds "${dash}" or "${mark}" and nothing else`);
            if (marks.test(cell) && !passed(name, platform))
                fault(file, `its 動作確認済み marks "${name}" (${cell.match(marks)[0]}) on ${platform}, where the record holds no line of it`);
        });
    return table;
}
// The lines under a heading, up to the next one.
const under = (isHeading, isNext) => (lines) => {
    const start = lines.findIndex(isHeading);
    if (start < 0)
        return undefined;
    const end = lines.findIndex((line, i) => i > start && isNext(line));
    return lines.slice(start + 1, end < 0 ? undefined : end).join('\n');
};
const markdownSection = (title) => under((line) => line === `## ${title}`, (line) => /^#{1,2} /.test(line));
const textSection = (title) => under((line) => line === `■ ${title}`, (line) => line.startsWith('■'));
const linesOf = (file) => read(file).split('\n');
madeFor(readme, markdownSection('動作環境')(linesOf(readme)));
madeFor(readmeEn, markdownSection('Requirements')(linesOf(readmeEn)));
madeFor(releaseReadme, textSection('動作環境')(linesOf(releaseReadme)));
testedIn(readme, markdownSection('動作確認済み')(linesOf(readme)), true);
testedIn(readmeEn, markdownSection('Tested')(linesOf(readmeEn)), true);
testedIn(releaseReadme, textSection('動作確認済み')(linesOf(releaseReadme)), false);

// The releases published: a line of release/published.txt with the address its zip was packed
// for ("-" is a package made here, before its release). Until one is, no link to a release
// (the latest, a tag's page, a download) goes anywhere, and the guides say the first is not out.
// Once one is, they no longer say so.
const published = read(publishedList).split('\n').filter((line) => !line.startsWith('#') && line.trim())
    .filter((line) => line.split(/\s+/)[1] !== '-').map((line) => line.split(/\s+/)[0]);
for (const [file, notOut] of [[readme, /まだ公開していません/], [readmeEn, /not (?:been )?(?:published|out) yet|not yet (?:published|out)/i]]) {
    const text = read(file);
    if (!published.length) {
        for (const [, target] of text.matchAll(/\]\(([^)\s]*releases\/(?:latest|tag\/|download\/)[^)\s]*)\)/g))
            fault(file, `it links ${target}, a release, while release/published.txt holds no published release`);
        if (!notOut.test(text))
            fault(file, `it does not say that the first release is not out yet, while release/published.txt holds no published release`);
    } else if (notOut.test(text)) {
        fault(file, `it says that the first release is not out yet, and release/published.txt holds ${published[0]}, published`);
    }
}

// The read-mes' links to parts of themselves, and where the README sends reports and questions.
// Each link of the README and the English guide to a part of itself (#ANCHOR) goes to one of its
// headings. The README sends bug reports to the bug form (../../issues/new?template=FORM), and
// gives the tracker (../../issues).
// The release read-me gives, for the packer to fill in (@PROJECT_URL@), the URL of its release
// (@PROJECT_URL@/releases/tag/v@VERSION@). It gives the bug form's under ■ 不具合の報告, and the
// tracker's under ■ 連絡先. It has a ■ section of 免責.
for (const file of [readme, readmeEn]) {
    const lines = read(file).split('\n');
    const anchors = new Set(headings(lines).map(anchor));
    for (const [, target] of lines.join('\n').matchAll(/\]\(#([^)\s]+)\)/g))
        if (!anchors.has(decodeURIComponent(target)))
            fault(file, `its link #${target} goes to none of its headings`);
}
const form = path.basename(bugForm);
const reports = markdownSection('不具合の報告')(read(readme).split('\n'));
if (reports === undefined || !reports.includes(`](../../issues/new?template=${form})`))
    fault(readme, `its 不具合の報告 does not link the bug form, ../../issues/new?template=${form}`);
const contact = markdownSection('連絡先')(read(readme).split('\n'));
if (contact === undefined || !contact.includes('](../../issues)'))
    fault(readme, 'its 連絡先 does not link the tracker, ../../issues');
const release = read(releaseReadme).split('\n');
const url = '@PROJECT_URL@';
if (!release.slice(0, release.findIndex((line) => line.startsWith('■'))).some((line) => line.trim() === `${url}/releases/tag/v@VERSION@`))
    fault(releaseReadme, `it gives no URL of its release, "${url}/releases/tag/v@VERSION@" on a line of its own before its first ■, which the packer fills in`);
for (const [title, target, what] of [['不具合の報告', `${url}/issues/new?template=${form}`, 'the bug form'], ['連絡先', `${url}/issues`, 'the tracker']]) {
    const lines = textSection(title)(release);
    if (lines === undefined || !lines.split('\n').some((line) => line.trim() === target))
        fault(releaseReadme, `its ■ ${title} does not give the URL of ${what}, "${target}" on a line of its own`);
}
// Its verify command names the repository the packer fills in from the address it packs for, so
// that a copy made on a fork never vouches for itself by a repository read off a page.
// It names @REPOSITORY@, never OWNER/REPO.
const verify = release.filter((line) => line.includes('gh attestation verify'));
const signer = '--repo @REPOSITORY@ --signer-workflow @REPOSITORY@/.github/workflows/release.yml';
if (!verify.length || verify.some((line) => !line.includes(signer)) || release.some((line) => line.includes('OWNER/REPO')))
    fault(releaseReadme, `its verify command (gh attestation verify) does not name the repository the packer fills in, "${signer}", on each line, with no OWNER/REPO left to the reader`);
if (!release.some((line) => line.startsWith('■') && line.includes('免責')))
    fault(releaseReadme, 'it has no ■ section of 免責');

// The bug form. It asks ポコランのバージョン, required, and points where the README says a
// version shows: the file's properties (詳細) and the zip's name.
// It does not point there to プラグインフィルタ情報, which shows none of ポコラン's.
// It asks the Windows version, pointing to winver, and how ポコラン was installed, by hand or with
// apm. It asks whether the fault also happens with only AviUtl, 拡張編集 and ポコラン installed.
// It asks the steps to reproduce it.
// Only the fields of 拡張編集 and other plug-ins point to プラグインフィルタ情報.
const parsed = YAML.parse(read(bugForm)) || {};
const fields = (parsed.body || []).filter((item) => item && typeof item === 'object');
const label = (item) => String(item.attributes?.label ?? '');
const texts = (item) => [item.attributes?.value, item.attributes?.description, item.attributes?.placeholder,
    ...(item.attributes?.options || [])].filter((t) => typeof t === 'string').join('\n');
const required = (item, what) => {
    if (!item)
        fault(bugForm, `it does not ask ${what}`);
    else if (item.validations?.required !== true)
        fault(bugForm, `"${label(item)}" is not required`);
};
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
const windows = fields.find((item) => /^Windows のバージョン/.test(label(item)));
required(windows, 'the Windows version (Windows のバージョン)');
if (windows && !String(windows.attributes?.description ?? '').includes('winver'))
    fault(bugForm, `"${label(windows)}" does not say where the Windows version shows (winver)`);
required(fields.find((item) => item.type === 'dropdown' &&
    (item.attributes?.options || []).some((o) => /apm/.test(o)) &&
    (item.attributes?.options || []).some((o) => /手で/.test(o))), 'how ポコラン was installed: by hand (手で) or with apm');
required(fields.find((item) => /だけ/.test(label(item)) && ['AviUtl', '拡張編集', 'ポコラン'].every((name) => label(item).includes(name))),
    'whether the fault also happens with only AviUtl, 拡張編集 and ポコラン installed (…だけ…)');
required(fields.find((item) => item.type === 'textarea' && /手順/.test(label(item))), 'the steps to reproduce it (手順)');
for (const item of fields)
    if (texts(item).includes('プラグインフィルタ情報') &&
        !(/拡張編集|プラグイン/.test(label(item)) && !label(item).includes('ポコラン')))
        fault(bugForm, `${label(item) ? `"${label(item)}"` : `its ${item.type}`} points to プラグインフィルタ情報, which shows no version of ポコラン: only the fields of 拡張編集 and other plug-ins may`);

// The form chooser's configuration: a link to the README's 困ったときは, one of its headings,
// before a report.
const trouble = anchor('困ったときは');
const links = (YAML.parse(read(formConfig)) || {}).contact_links || [];
const link = links.find((l) => typeof l?.url === 'string' && /README\.md#/.test(l.url));
if (!link)
    fault(formConfig, `it has no contact link to the README's 困ったときは (…/README.md#${trouble})`);
else {
    const target = decodeURIComponent(link.url.replace(/^.*README\.md#/, ''));
    if (target !== trouble)
        fault(formConfig, `its contact link goes to README.md#${target}, not to 困ったときは (#${trouble})`);
    else if (!headings(read(readme).split('\n')).map(anchor).includes(trouble))
        fault(formConfig, `its contact link goes to README.md#${trouble}, which is none of the README's headings`);
}

return faults;
}

const texts = process.argv.slice(3);
const sets = [];
for (let i = 0; i + TEXTS <= texts.length; i += TEXTS)
    sets.push(texts.slice(i, i + TEXTS));
let any = false;
sets.forEach((set, i) => {
    for (const line of check(set)) {
        console.log(sets.length > 1 ? `${i + 1}: ${line}` : line);
        any = true;
    }
});
process.exit(any ? 1 : 0);
