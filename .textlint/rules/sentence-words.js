// A textlint rule: no sentence of a paragraph or list item above `max` words (40 by default).
// A word is a run of text between spaces; inline code is one word, a link the words of its text.
// Headings, tables and code blocks are not paragraphs, and are not read.
const { splitAST, SentenceSplitterSyntax } = require('sentence-splitter');

const words = (node) => {
    if (node.type === 'Str')
        return node.value.split(/\s+/).filter(Boolean).length;
    if (node.type === 'Code')
        return 1;
    return (node.children || []).reduce((sum, child) => sum + words(child), 0);
};

module.exports = (context, options = {}) => {
    const max = options.max ?? 40;
    const { Syntax, RuleError, report, getSource } = context;
    return {
        [Syntax.Paragraph](node) {
            // Sentences are split by sentence-splitter 5, as the Japanese preset's rules split
            // them: a line break inside a paragraph does not end one.
            for (const sentence of splitAST(node).children) {
                if (sentence.type !== SentenceSplitterSyntax.Sentence)
                    continue;
                const count = words(sentence);
                if (count <= max)
                    continue;
                const start = getSource(sentence).replace(/\s+/g, ' ').split(' ').slice(0, 6).join(' ');
                report(node, new RuleError(`a sentence of ${count} words, above ${max}: "${start} …"`, {
                    index: sentence.range[0] - node.range[0],
                }));
            }
        },
    };
};
