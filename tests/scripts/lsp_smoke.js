// Starts a tarnvel-lsp (the command line given, e.g. `wine tarnvel-lsp.exe`)
// and checks, with nothing but node: it answers initialize, publishes the
// diagnostics of a CR-LF document (a misspelt type on line 9 of the
// example), and after shutdown and exit ends with status 0.
//
//   node tests/scripts/lsp_smoke.js EXAMPLE.B COMMAND [ARG...]
"use strict";
const fs = require("node:fs");
const { spawn } = require("node:child_process");

const [example, command, ...args] = process.argv.slice(2);
const text = fs
  .readFileSync(example, "latin1")
  .replace("type=xwing\n", "type=xwingg\n")
  .replace(/\n/g, "\r\n");
const child = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
const timer = setTimeout(() => fail("no answer within 120 s"), 120000);

function fail(why) {
  console.error("lsp_smoke: " + why);
  child.kill();
  process.exit(1);
}

function send(message) {
  const body = Buffer.from(JSON.stringify({ jsonrpc: "2.0", ...message }));
  child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
  child.stdin.write(body);
}

let buffer = Buffer.alloc(0);
const handlers = [];
child.stdout.on("data", (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (;;) {
    const end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const length = Number(/Content-Length: (\d+)/i.exec(buffer.slice(0, end).toString())[1]);
    if (buffer.length < end + 4 + length) return;
    const message = JSON.parse(buffer.slice(end + 4, end + 4 + length).toString());
    buffer = buffer.slice(end + 4 + length);
    const handler = handlers.shift();
    if (handler) handler(message);
  }
});

handlers.push((reply) => {
  if (!reply.result || !reply.result.capabilities) fail("initialize: " + JSON.stringify(reply));
  send({ method: "initialized", params: {} });
  send({
    method: "textDocument/didOpen",
    params: { textDocument: { uri: "file:///C:/DEMO.B", languageId: "tarnvel", version: 1, text } },
  });
});
handlers.push((published) => {
  const diagnostics = (published.params && published.params.diagnostics) || [];
  const found = diagnostics.find((d) => d.code === "object-type");
  if (published.method !== "textDocument/publishDiagnostics" || !found || found.range.start.line !== 8) {
    fail("diagnostics: " + JSON.stringify(published));
  }
  send({ id: 2, method: "shutdown" });
});
handlers.push((reply) => {
  if (reply.id !== 2 || reply.result !== null) fail("shutdown: " + JSON.stringify(reply));
  send({ method: "exit" });
});
child.on("exit", (code) => {
  clearTimeout(timer);
  if (handlers.length > 0) fail(`ended early with status ${code}`);
  if (code !== 0) fail(`exit status ${code}`);
  console.log("lsp_smoke: initialize, CR-LF diagnostics and exit answered");
});
send({ id: 1, method: "initialize", params: { processId: null, rootUri: null, capabilities: {} } });
