// The name a setup of the editors workflow must have, made of the parts its matrix row gives:
// aviutl-1.10, exedit-0.93rc1 and host-files patch.aul-r42 make
// "AviUtl 1.10 + 拡張編集 0.93rc1 + patch.aul r42"; no exedit or host-files, no part of the name.
// Throws, saying which, for a part it has no name for. workflow_rules.cjs and texts_agree.cjs
// both hold each row's setup to it.
const part = (value, prefix, label) => {
    if (value === undefined || value === null || value === '')
        return undefined;
    if (typeof value !== 'string' || !value.startsWith(prefix) || value.length === prefix.length)
        throw new Error(`${label} "${value}" is not ${prefix}VERSION`);
    return value.slice(prefix.length);
};

module.exports = function setupName(row) {
    const aviutl = part(row.aviutl, 'aviutl-', 'aviutl');
    if (aviutl === undefined)
        throw new Error('it gives no aviutl');
    const exedit = part(row.exedit, 'exedit-', 'exedit');
    const patch = part(row['host-files'], 'patch.aul-', 'host-files');
    return `AviUtl ${aviutl}` + (exedit ? ` + 拡張編集 ${exedit}` : '') + (patch ? ` + patch.aul ${patch}` : '');
};
