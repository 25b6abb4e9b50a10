// A second instance of the core, on the page's own thread, for the
// problems of a small source: found inside the keystroke's own task, they
// are drawn in the frame that shows the keystroke, where the worker's
// answer comes only after that frame. The worker still does everything
// else (the outline, the picture, Assemble, ...), and every large source.
// The WebAssembly is the worker's own, read from the worker's code once the
// page has shown its first problems; the two give the same problems for
// the same bytes. A core that fails here is not used again: the worker
// answers instead.
import TarnvelCore from "tarnvel-core-code";
import { wrapCore, sourceBytes, flatRanges } from "./core.js";

// The largest source whose problems the page finds itself: the core takes
// well under a few milliseconds on it.
export const PAGE_CORE_BYTES = 64 << 10;

// `workerSource()` gives the worker's code, with the module inlined.
export function pageCore(workerSource) {
  let core = null;
  let starting = null;

  async function make() {
    const inlined = /wasmBinaryFile="data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/.exec(workerSource());
    if (!inlined) return;
    const binary = atob(inlined[1]);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    core = wrapCore(await TarnvelCore({ wasmBinary: bytes }));
  }

  return {
    ready: () => core !== null,
    start() {
      if (!starting) starting = make().catch(() => (core = null));
      return starting;
    },
    // {diagnostics, highlights, took} of `text`, as the worker's first
    // answer; null where the page leaves them to the worker.
    problems(text) {
      if (!core || text.length > PAGE_CORE_BYTES) return null;
      const started = performance.now();
      try {
        const source = sourceBytes(text);
        const diagnostics = core.diagnostics(source);
        const highlights = flatRanges(core.highlights(source));
        return { diagnostics, highlights, took: performance.now() - started };
      } catch (error) {
        // A trap leaves this core's memory in no known state.
        core = null;
        return null;
      }
    },
  };
}
