// A scripted language client over a language server's standard streams,
// for the browser tests that drive the live preview through it.
import { spawn } from "node:child_process";
import { stopAtClose, within } from "./browser.mjs";

const defaultReply = (message) => (message.method === "workspace/applyEdit" ? { applied: true } : { success: true });

// A language client over the server's standard streams: requests with their
// answers, and the requests and notifications the server sends.
// `reply` gives the result of a request from the server; by default an
// edit is made ({applied: true}) and anything else succeeds.
export function startClient(lsp, { reply = defaultReply } = {}) {
  const server = stopAtClose(spawn(lsp, ["--stdio"], { stdio: ["pipe", "pipe", "inherit"] }));
  // Set once the server has ended: a message still awaited never comes.
  let ended = null;
  server.once("exit", (code, signal) => {
    ended = `the language server ended (${signal || "status " + code})`;
    for (const waiter of waiters.splice(0)) waiter();
  });
  let buffer = Buffer.alloc(0);
  let nextId = 1;
  const answers = new Map();
  const fromServer = [];
  const waiters = [];
  server.stdout.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const headerEnd = buffer.indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, headerEnd).toString())[1]);
      if (buffer.length < headerEnd + 4 + length) return;
      const message = JSON.parse(buffer.subarray(headerEnd + 4, headerEnd + 4 + length).toString());
      buffer = buffer.subarray(headerEnd + 4 + length);
      if (message.method === undefined && answers.has(message.id)) {
        answers.get(message.id)(message);
        answers.delete(message.id);
        continue;
      }
      fromServer.push(message);
      if (message.id !== undefined && message.method) send({ jsonrpc: "2.0", id: message.id, result: reply(message) });
      for (const waiter of waiters.splice(0)) waiter();
    }
  });
  const send = (message) => {
    const body = Buffer.from(JSON.stringify(message));
    server.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    server.stdin.write(body);
  };
  return {
    server,
    fromServer,
    request(method, params) {
      const id = nextId++;
      send({ jsonrpc: "2.0", id, method, params });
      return within(new Promise((resolve) => answers.set(id, resolve)), `the answer to ${method}`);
    },
    notify: (method, params) => send({ jsonrpc: "2.0", method, params }),
    // The first message from the server after `from` that `match` accepts.
    waitFor(match, from = 0) {
      const wait = async () => {
        for (;;) {
          const found = fromServer.slice(from).find(match);
          if (found) return found;
          if (ended) throw new Error(ended);
          await new Promise((resolve) => waiters.push(resolve));
        }
      };
      return within(wait(), `a message from the language server (${match})`);
    },
  };
}
