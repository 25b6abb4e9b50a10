// A scripted client in the place of VS Code: the protocol packages VS Code's
// own client is built on drive tarnvel-lsp (TARNVEL_LSP) through what VS
// Code asks when a briefing source is opened, edited, hovered, completed,
// outlined, coloured and fixed, and then shut down.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const rpc = require("vscode-jsonrpc/node");
const lsp = require("vscode-languageserver-protocol");

const server = process.env.TARNVEL_LSP;
const demo = fs
  .readFileSync(path.join(__dirname, "..", "..", "examples", "DEMO.B"), "latin1")
  .replace("type=xwing\n", "type=xwingg\n")
  .replace(/\n/g, "\r\n"); // as a Windows editor keeps it
const uri = "file:///missions/DEMO.B";

// Every wait on the server has a deadline of its own, so that a fault fails
// in seconds instead of at the test's timeout.
function within(promise, what, ms = 15000) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing came within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function lineOf(text, needle) {
  const lines = text.split("\r\n");
  const line = lines.findIndex((l) => l.startsWith(needle));
  assert.ok(line >= 0, needle);
  return line;
}

test("tarnvel-lsp answers what VS Code asks", { skip: !server, timeout: 60000 }, async (t) => {
  const child = spawn(server, ["--stdio"], { stdio: ["pipe", "pipe", "inherit"] });
  // A failed assertion must not leave the server running, or node waits on it.
  t.after(() => child.kill());
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin),
  );
  const published = [];
  let onPublish = () => {};
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    onPublish();
  });
  connection.listen();
  const sendRequest = connection.sendRequest.bind(connection);
  connection.sendRequest = (type, ...params) => within(sendRequest(type, ...params), `the answer to ${type.method}`);
  const nextDiagnostics = (count) =>
    within(
      new Promise((resolve) => {
        const check = () => {
          if (published.length >= count) resolve(published[count - 1]);
        };
        onPublish = check;
        check();
      }),
      `diagnostics number ${count}`,
    );

  const init = await connection.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: {
      general: { positionEncodings: ["utf-16"] },
      textDocument: { completion: { completionItem: { snippetSupport: true } } },
    },
    initializationOptions: { warnings: ["-Wunused"] },
  });
  const caps = init.capabilities;
  assert.strictEqual(caps.positionEncoding, "utf-16");
  assert.strictEqual(caps.textDocumentSync.change, lsp.TextDocumentSyncKind.Incremental);
  assert.deepStrictEqual(caps.semanticTokensProvider.legend.tokenTypes, ["highlightedText"]);
  await connection.sendNotification(lsp.InitializedNotification.type, {});

  await connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "tarnvel", version: 1, text: demo },
  });
  const first = await nextDiagnostics(1);
  const typeLine = lineOf(demo, "type=xwingg");
  const warning = first.diagnostics.find((d) => d.code === "object-type");
  assert.ok(warning, JSON.stringify(first));
  assert.strictEqual(warning.range.start.line, typeLine);
  assert.strictEqual(warning.severity, lsp.DiagnosticSeverity.Warning);

  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  const headerLine = lineOf(demo, "header=0, 1");
  const hover = await connection.sendRequest(lsp.HoverRequest.type, at(headerLine, 10));
  // Text 1 is the first text of :text_data, as the checker and the page count.
  assert.match(hover.contents.value, /^text 1: Operation \*\*DARK HARBOUR\*\*, part one/);

  const completion = await connection.sendRequest(lsp.CompletionRequest.type, at(typeLine, 5));
  const labels = completion.items.map((item) => item.label);
  assert.ok(labels.includes("xwing") && labels.includes("star destroyer"), labels.join());
  const commandLine = lineOf(demo, "clear_tags=0") + 1;
  const commands = await connection.sendRequest(lsp.CompletionRequest.type, at(commandLine, 0));
  const aTag = commands.items.find((item) => item.label === "a_tag");
  assert.strictEqual(aTag.insertTextFormat, lsp.InsertTextFormat.Snippet);
  assert.strictEqual(aTag.textEdit.newText, "a_tag=${1:time}, ${2:tag}, ${3:x}, ${4:y}");

  const definition = await connection.sendRequest(lsp.DefinitionRequest.type, at(headerLine, 10));
  assert.strictEqual(definition.range.start.line, lineOf(demo, "Operation ^DARK HARBOUR^") - 1);

  const symbols = await connection.sendRequest(lsp.DocumentSymbolRequest.type, {
    textDocument: { uri },
  });
  assert.deepStrictEqual(
    symbols.find((s) => s.name === ":object_data").children.map((c) => c.name),
    ["Red 1", "Tantive", "Devastator", "Alpha", "NB 1"],
  );

  const tokens = await connection.sendRequest(lsp.SemanticTokensRequest.type, {
    textDocument: { uri },
  });
  // The first highlighted run is DARK HARBOUR, in the first text's line.
  const titleLine = lineOf(demo, "Operation ^DARK");
  assert.deepStrictEqual(tokens.data.slice(0, 5), [titleLine, 11, 12, 0, 0]);

  const hints = await connection.sendRequest(lsp.InlayHintRequest.type, {
    textDocument: { uri },
    range: { start: { line: 0, character: 0 }, end: { line: 1000, character: 0 } },
  });
  assert.ok(hints.some((h) => h.label === " Tantive"), JSON.stringify(hints));

  const actions = await connection.sendRequest(lsp.CodeActionRequest.type, {
    textDocument: { uri },
    range: warning.range,
    context: { diagnostics: [warning] },
  });
  const fix = actions.find((a) => a.kind === "quickfix");
  assert.ok(fix, JSON.stringify(actions));
  assert.strictEqual(fix.edit.changes[uri][0].newText, "xwing");

  // The mistake mended by an incremental change: the warning goes.
  await connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [
      { range: { start: { line: typeLine, character: 5 }, end: { line: typeLine, character: 11 } }, text: "xwing" },
    ],
  });
  const second = await nextDiagnostics(2);
  assert.strictEqual(second.version, 2);
  assert.ok(!second.diagnostics.some((d) => d.code === "object-type"), JSON.stringify(second));

  await connection.sendRequest(lsp.ShutdownRequest.type);
  await connection.sendNotification(lsp.ExitNotification.type);
  assert.strictEqual(await within(exited, "the end of the server"), 0);
  connection.dispose();
});
