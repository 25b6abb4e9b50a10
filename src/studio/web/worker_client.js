// The studio's line to the core, which runs in a worker: requests and
// their answers, in order, a watch on a worker that stops answering, and a
// new worker in place of one that hangs or fails.
//
// The worker's code stands in a script element after the page's script
// (build.mjs); the worker is started from its text once the page is read,
// so that the editor takes keys before the core's 1 MB is read. Requests
// made before the worker is there are sent when it is.

// `source()` gives the worker's code; `onReady()` is called when the core
// is read, `onRestart(reason)` after a new worker took a failed one's place.
function workerClient({ source, onReady, onRestart }) {
  let worker = null;
  const unsent = [];
  const waiting = new Map();
  let nextId = 1;
  let watchdog = 0;
  // A request the worker has not answered in this long: the worker is
  // taken to hang, and a new one is started.
  let patience = 20000;
  // The watch starts once the core is read (which takes its time).
  let ready = false;
  let restarts = 0;

  // `onPart` takes the first part of an answer given in two (an analysis).
  function ask(op, fields = {}, onPart = null) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject, onPart });
      if (worker) worker.postMessage({ id, op, ...fields });
      else unsent.push({ id, op, ...fields });
      watch();
    });
  }

  // The worker answers in order: while anything waits, some answer must
  // come within `patience`.
  function watch() {
    if (!watchdog && worker && ready && waiting.size > 0) watchdog = setTimeout(() => restart("stopped answering"), patience);
  }

  function onAnswer(event) {
    clearTimeout(watchdog);
    watchdog = 0;
    watch();
    const answer = event.data;
    if (answer.ready !== undefined) {
      onReady();
      ready = true;
      watch();
      return;
    }
    const asked = waiting.get(answer.id);
    if (asked && answer.part) {
      if (asked.onPart) asked.onPart(answer.part);
      return;
    }
    if (asked) {
      waiting.delete(answer.id);
      if (answer.error) asked.reject(new Error(answer.error));
      else asked.resolve(answer.stale ? null : answer.result);
    }
    // A trap inside the core leaves its memory in no known state, whichever
    // request it came on.
    if (answer.fatal) restart("failed (" + answer.error + ")");
  }

  function start() {
    worker = new Worker(URL.createObjectURL(new Blob([source()], { type: "text/javascript" })));
    ready = false;
    worker.addEventListener("message", onAnswer);
    worker.addEventListener("error", (event) => {
      event.preventDefault();
      restart("failed (" + (event.message || "an error") + ")");
    });
    worker.addEventListener("messageerror", () => restart("sent an answer that could not be read"));
    for (const request of unsent.splice(0)) worker.postMessage(request);
    watch();
  }

  // A new worker in place of one that hangs or failed: every request
  // waiting is refused.
  function restart(reason) {
    if (!worker) return;
    worker.terminate();
    worker = null;
    clearTimeout(watchdog);
    watchdog = 0;
    const refused = [...waiting.values()];
    waiting.clear();
    unsent.length = 0;
    for (const asked of refused) {
      const error = new Error("the core " + reason);
      error.restarted = true;
      asked.reject(error);
    }
    restarts++;
    start();
    onRestart(reason);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
  else start();

  return {
    ask,
    worker: () => worker,
    restarts: () => restarts,
    waiting: () => waiting.size,
    setPatience(ms) {
      patience = ms;
      clearTimeout(watchdog);
      watchdog = 0;
      watch();
    },
  };
}

export { workerClient };
