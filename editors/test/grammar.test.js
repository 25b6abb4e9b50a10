// Tokenises the bundled example with the TextMate grammar, as VS Code does,
// and checks the scopes of keywords, keys, numbers, type names and
// highlighted text; checks that the grammar knows exactly the type names and
// page commands of the assembler's tables; and reads the checker's golden
// output with the problem matcher.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = path.join(__dirname, '..', '..');
const grammarPath = path.join(__dirname, '..', 'textmate', 'tarnvel.tmLanguage.json');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) =>
      scopeName === 'source.tarnvel'
        ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
        : null,
  });
  return registry.loadGrammar('source.tarnvel');
}

// Every line of `text` as a list of [piece, innermost scope].
function tokenise(grammar, text) {
  let stack = vsctm.INITIAL;
  return text.split(/\r?\n/).map((line) => {
    const result = grammar.tokenizeLine(line, stack);
    stack = result.ruleStack;
    return {
      line,
      tokens: result.tokens.map((t) => [line.slice(t.startIndex, t.endIndex), t.scopes[t.scopes.length - 1]]),
    };
  });
}

// The scope of `piece` on the first line for which `find` is true.
function scopeOf(lines, find, piece) {
  const found = lines.find((l) => find(l.line));
  assert.ok(found, `no line for ${find}`);
  const token = found.tokens.find(([text]) => text === piece);
  assert.ok(token, `no token '${piece}' in '${found.line}': ${JSON.stringify(found.tokens)}`);
  return token[1];
}

test('DEMO.B: keywords, keys, numbers, type names and highlighted text', async () => {
  const grammar = await loadGrammar();
  const demo = fs.readFileSync(path.join(root, 'examples', 'DEMO.B'), 'latin1');
  const lines = tokenise(grammar, demo);
  const is = (text) => (line) => line.trim() === text;
  const starts = (text) => (line) => line.startsWith(text);

  assert.strictEqual(scopeOf(lines, is(':setup'), ':setup'), 'keyword.control.section.tarnvel');
  assert.strictEqual(scopeOf(lines, is(':object_data'), ':object_data'), 'keyword.control.section.tarnvel');
  assert.strictEqual(scopeOf(lines, is(':etext_data'), ':etext_data'), 'keyword.control.section.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('minutes='), 'minutes'), 'variable.other.key.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('coords0='), 'coords0'), 'variable.other.key.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('end_cmds='), 'end_cmds'), 'support.function.command.tarnvel');
  const minutes = lines.find((l) => l.line.startsWith('minutes=')).line.split('=')[1];
  assert.strictEqual(scopeOf(lines, starts('minutes='), minutes), 'constant.numeric.integer.tarnvel');
  assert.strictEqual(scopeOf(lines, is('type=xwing'), 'xwing'), 'support.type.object.tarnvel');
  assert.strictEqual(scopeOf(lines, is('type=star destroyer'), 'star destroyer'), 'support.type.object.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('reaction='), 'friend'), 'constant.language.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('name='), lines.find((l) => l.line.startsWith('name=')).line.slice(5)),
    'string.unquoted.value.tarnvel');
  assert.strictEqual(scopeOf(lines, starts('tag='), 'Devastator'), 'string.unquoted.tag.tarnvel');
  assert.strictEqual(scopeOf(lines, is('text'), 'text'), 'keyword.other.text.tarnvel');
  // A highlighted span, and the plain text around it.
  const highlighted = lines.find((l) => /\^[A-Za-z][^^]*\^/.test(l.line));
  assert.ok(highlighted, 'DEMO.B has a highlighted span');
  const span = highlighted.line.match(/\^([^^]+)\^/)[1];
  assert.strictEqual(scopeOf(lines, (l) => l === highlighted.line, span), 'markup.bold.highlight.tarnvel');
  const plain = highlighted.tokens.find(([, scope]) => scope === 'string.unquoted.text.tarnvel');
  assert.ok(plain, 'text outside the span is plain text');
  // A line of only punctuation is skipped outside texts.
  assert.strictEqual(scopeOf(lines, (l) => /^\*+$/.test(l), lines.find((l) => /^\*+$/.test(l.line)).line),
    'comment.line.skipped.tarnvel');
});

test('the grammar knows exactly the type names and page commands of the assembler', async () => {
  const grammar = await loadGrammar();
  const typesHeader = fs.readFileSync(path.join(root, 'src', 'model', 'object_types.h'), 'utf8');
  const names = [...typesHeader.split('kObjectTypeNames[] = {')[1].split('};')[0].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
  assert.strictEqual(names.length, 49);
  for (const name of names) {
    const [line] = tokenise(grammar, `type=${name}`);
    assert.deepStrictEqual(line.tokens[2], [name, 'support.type.object.tarnvel'], name);
  }
  const [wrong] = tokenise(grammar, 'type=xwing ');
  assert.notStrictEqual(wrong.tokens[2][1], 'support.type.object.tarnvel', 'a trailing space is no type');

  const table = fs.readFileSync(path.join(root, 'src', 'model', 'page_commands.def'), 'utf8');
  const commands = [...table.matchAll(/^TARNVEL_PAGE_COMMAND\((\w+),/gm)].map((m) => m[1]);
  assert.strictEqual(commands.length, 16);
  for (const command of commands) {
    const [line] = tokenise(grammar, `${command}=0, 1`);
    assert.deepStrictEqual(line.tokens[0], [command, 'support.function.command.tarnvel'], command);
  }
});

test("the problem matcher reads every diagnostic line of tarnvel-check's golden output", () => {
  const extension = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'textmate', 'package.json'), 'utf8'));
  const pattern = extension.contributes.problemMatchers[0].pattern;
  const regexp = new RegExp(pattern.regexp);
  const cases = path.join(root, 'tests', 'golden', 'check');
  let read = 0;
  for (const name of fs.readdirSync(cases)) {
    const stdout = path.join(cases, name, 'expected.stdout');
    if (!fs.existsSync(stdout) || fs.existsSync(path.join(cases, name, 'args')) &&
        /--(format|color)=/.test(fs.readFileSync(path.join(cases, name, 'args'), 'utf8'))) continue;
    for (const line of fs.readFileSync(stdout, 'latin1').split('\n')) {
      const head = line.match(/^MISSION\.B:(\d+):(\d+): (error|warning|note): /);
      if (!head) continue;
      const match = line.match(regexp);
      assert.ok(match, line);
      assert.strictEqual(match[pattern.file], 'MISSION.B');
      assert.strictEqual(match[pattern.line], head[1]);
      assert.strictEqual(match[pattern.column], head[2]);
      assert.strictEqual(match[pattern.severity], head[3]);
      assert.match(match[pattern.code], /^[a-z0-9-]+$/);
      read += 1;
    }
  }
  assert.ok(read >= 40, `read ${read} diagnostics`);
});

// The lines of the text section of test/highlight.B drawn one character per
// character: K the text keyword, ^ a caret that switches the highlight, H a
// highlighted character, . a plain one. test/highlight.expected holds what
// the assembler makes of them; the Vim test reads the same two files.
test('a highlight runs over line ends and into the next text; the text keyword stays a keyword', async () => {
  const grammar = await loadGrammar();
  const source = fs.readFileSync(path.join(__dirname, 'highlight.B'), 'latin1');
  const lines = tokenise(grammar, source);
  const first = lines.findIndex((l) => l.line === ':text_data') + 1;
  const last = lines.findIndex((l) => l.line === ':etext_data');
  const drawn = lines.slice(first, last).map(({ line, tokens }) =>
    tokens
      .map(([piece, scope]) => {
        const mark = scope.startsWith('keyword.other.text') ? 'K'
          : scope.startsWith('punctuation.definition.highlight') ? '^'
          : scope.startsWith('markup.bold.highlight') ? 'H'
          : scope.startsWith('string.unquoted.text') ? '.'
          : '?';
        return mark.repeat(piece.length);
      })
      .join(''));
  const expected = fs.readFileSync(path.join(__dirname, 'highlight.expected'), 'latin1').replace(/\n$/, '').split('\n');
  assert.deepStrictEqual(drawn, expected);
});
