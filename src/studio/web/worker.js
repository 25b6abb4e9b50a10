// The studio's worker: runs the core (TarnvelCore, the emscripten module
// placed before this code in the worker's script) so that the page never
// waits for it. A request is {id, op, ...}; the answer {id, result} or {id,
// error}. Requests about a document carry its version: an analysis request
// superseded by a newer one of the same kind before it starts is answered
// {id, stale: true} without running.
//
// An analysis is answered in two parts, so that the editor shows the
// problems as soon as they are known: {id, part: {diagnostics, highlights,
// took}} first, then {id, result: {..., preview, took}} (the outline and
// the picture, see analyse), or {id, stale: true} instead of the latter
// when a newer analysis came meanwhile. Once the core is ready the worker
// says {ready: ms}, the time from its start.
import { wrapCore, sourceBytes, flatRanges } from "./core.js";

const started = performance.now();
const ready = globalThis.TarnvelCore().then((m) => {
  postMessage({ ready: performance.now() - started });
  return wrapCore(m);
});
const queue = [];

// A task later, without the clamping of nested timers.
const channel = new MessageChannel();
const resumes = [];
channel.port1.onmessage = () => resumes.shift()();
function nextTask() {
  return new Promise((resolve) => {
    resumes.push(resolve);
    channel.port2.postMessage(0);
  });
}
let running = false;

function run(core, request) {
  const source = request.source !== undefined ? sourceBytes(request.source) : null;
  switch (request.op) {
    case "assemble":
      return core.assemble(source);
    case "newDocument":
      return core.newDocument();
    case "check":
      return core.check(request.name, source);
    case "fixAll": {
      const outcome = core.fixAll(source);
      return { ...outcome, fixed: outcome.fixed };
    }
    case "hover":
      return core.hover(source, request.offset);
    case "complete":
      return core.complete(source, request.offset);
    case "definition":
      return core.definition(source, request.offset);
    case "references":
      return core.references(source, request.offset, true);
    case "reveal":
      return core.reveal(source, request.offset);
    case "pictureEdit":
      return core.pictureEdit(sourceBytes(request.seen), source, request.gesture);
    case "disassemble":
      return core.disassemble(request.name, request.bytes);
    default:
      throw new Error("unknown request " + request.op);
  }
}

const newerAnalysis = (request) => queue.some((other) => other.op === "analyse" && other.version > request.version);

// What the page was last sent of pictures and outlines, by the id it was
// sent with: an analysis whose picture (apart from its source lines) or
// outline (apart from its offsets) is the one the page says it holds sends
// only what moved. A few are kept (a page holds one picture per document,
// and one outline); the ids differ between workers, so that one a page got
// from a worker before never names another text here.
const SENT_KEPT = 8;
const workerMark = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
let sentCount = 0;
const sentPictures = new Map();
const sentOutlines = new Map();

// The id under which `key` was sent, when it is `held`; else a new one.
function sentAs(sent, held, key) {
  if (held !== undefined && sent.get(held) === key) {
    sent.delete(held);
    sent.set(held, key);
    return { id: held, same: true };
  }
  const id = workerMark + "-" + ++sentCount;
  sent.set(id, key);
  if (sent.size > SENT_KEPT) sent.delete(sent.keys().next().value);
  return { id, same: false };
}

// The outline's names, details and kinds, and apart from them the offsets
// its entries take the editor to (each symbol's name, in order).
function outlineShape(symbols) {
  const offsets = [];
  const walk = (list) =>
    list.map((s) => {
      offsets.push(s.selection_from);
      return [s.name, s.detail, s.kind, walk(s.children)];
    });
  return { key: JSON.stringify(walk(symbols)), offsets };
}

// The problems first; the outline and the picture after the requests sent
// meanwhile have arrived, unless a newer analysis is among them. The
// second part is {symbols, outline} or {outline, offsets} (the outline
// held, moved), and a preview {error, briefing, picture} or {error,
// picture, sources} (the picture held, its source lines moved).
async function analyse(core, request) {
  const source = sourceBytes(request.source);
  let started = performance.now();
  // (A page that found the problems itself asks for the rest alone.)
  if (request.problems !== false) {
    const diagnostics = core.diagnostics(source);
    const highlights = flatRanges(core.highlights(source));
    postMessage({ id: request.id, part: { diagnostics, highlights, took: performance.now() - started } }, [highlights.buffer]);
  }
  await nextTask();
  if (newerAnalysis(request)) {
    postMessage({ id: request.id, stale: true });
    return;
  }
  started = performance.now();
  const symbols = core.symbols(source);
  const shape = outlineShape(symbols);
  const outline = sentAs(sentOutlines, request.outline, shape.key);
  const found = core.preview(source);
  let preview = { error: found.error, briefing: null };
  if (found.briefing) {
    const { sources, ...shown } = found.briefing;
    const picture = sentAs(sentPictures, request.picture, JSON.stringify(shown));
    preview = picture.same ? { error: found.error, picture: picture.id, sources } : { error: found.error, briefing: found.briefing, picture: picture.id };
  }
  const result = outline.same ? { outline: outline.id, offsets: shape.offsets } : { outline: outline.id, symbols };
  postMessage({ id: request.id, result: { ...result, preview, took: performance.now() - started } });
}

async function drain() {
  if (running) return;
  running = true;
  const core = await ready;
  while (queue.length > 0) {
    const request = queue.shift();
    if (request.op === "analyse" || request.op === "reveal") {
      const newer = queue.some((other) => other.op === request.op && other.version > request.version);
      if (newer) {
        postMessage({ id: request.id, stale: true });
        continue;
      }
    }
    try {
      if (request.op === "analyse") await analyse(core, request);
      else postMessage({ id: request.id, result: run(core, request) });
    } catch (error) {
      // A trap of the WebAssembly (memory out of bounds, unreachable code)
      // leaves the core's memory in no known state: the page starts a new
      // worker.
      const fatal = error instanceof WebAssembly.RuntimeError;
      postMessage({ id: request.id, error: String(error && error.message ? error.message : error), fatal });
    }
    // Lets the requests sent meanwhile arrive, so that an older analysis
    // is dropped rather than run.
    await nextTask();
  }
  running = false;
}

addEventListener("message", (event) => {
  queue.push(event.data);
  drain();
});
