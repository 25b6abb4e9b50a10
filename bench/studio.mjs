// The studio's figures: its assembler (the core as WebAssembly under node)
// against native tarnvel on the benchmark's sources; in the page (chromium,
// from file://), load to interactive, and typing: keystroke to problems
// shown and the main thread's longest task, on the example, on a source of
// about 100 KB and on 1 MB sources; the page's size.
//
//   node bench/studio.mjs STUDIO_BUILD NATIVE_BUILD [MB...]
//
// STUDIO_BUILD is the studio preset's build folder (build/studio),
// NATIVE_BUILD a release build with tarnvel and bench/tarnvel_bench_gen
// (build/release), or `-` to time the page only (without the 1 MB sources,
// which its generator makes). TARNVEL_BENCH_TYPING names the generator's
// shapes typed in at 1 MB (default commands,events,mixed). Sources go to
// /tmp/tarnvel-bench-studio.
import { createRequire } from "node:module";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const [studioBuild, nativeBuild, ...sizes] = process.argv.slice(2);
if (!studioBuild || !nativeBuild) {
  console.error("usage: node bench/studio.mjs STUDIO_BUILD NATIVE_BUILD [MB...]");
  process.exit(2);
}
const megabytes = sizes.length > 0 ? sizes.map(Number) : [1, 4, 16];
const scratch = "/tmp/tarnvel-bench-studio";
fs.mkdirSync(scratch, { recursive: true });
const RUNS = 5;
const KEYSTROKES = 20;
const TYPING_SHAPES = (process.env.TARNVEL_BENCH_TYPING || "commands,events,mixed").split(",").filter(Boolean);
// One frame at 60 Hz.
const FRAME_MS = 1000 / 60;

const { wrapCore } = await import(path.join(root, "src/studio/web/core.js"));
const coreFile = path.resolve(studioBuild, "src/studio/tarnvel_studio_core.js");
const core = wrapCore(await createRequire(import.meta.url)(coreFile)());

function best(run) {
  let fastest = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const started = process.hrtime.bigint();
    run();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return fastest;
}

if (nativeBuild !== "-") {
console.log("## Assembler: studio (WebAssembly, node " + process.versions.node + ") against native tarnvel, best of " + RUNS);
console.log("| source | size | native ms | studio ms | ratio |");
console.log("|---|---|---|---|---|");
for (const shape of ["events", "texts", "mixed"]) {
  for (const mb of megabytes) {
    const file = path.join(scratch, `${shape}-${mb}.B`);
    if (!fs.existsSync(file)) {
      const made = spawnSync(path.join(nativeBuild, "bench/tarnvel_bench_gen"), [shape, String(mb), "1", file]);
      if (made.status !== 0) throw new Error(made.stderr.toString());
    }
    const source = fs.readFileSync(file);
    const output = file + "RF";
    const native = best(() => {
      fs.rmSync(output, { force: true });
      const run = spawnSync(path.join(nativeBuild, "tarnvel"), [file], { stdio: "ignore" });
      if (run.status !== 0) throw new Error("tarnvel failed on " + file);
    });
    const want = fs.readFileSync(output);
    let got = null;
    const studio = best(() => {
      got = core.assemble(source);
    });
    if (!Buffer.from(got.file).equals(want)) throw new Error("different bytes for " + file);
    console.log(`| ${shape} | ${mb} MB | ${native.toFixed(1)} | ${studio.toFixed(1)} | ${(studio / native).toFixed(2)}x |`);
  }
}
}

// A source of about 100 KB: the example with many more commands on its
// first page.
function largeSource() {
  const example = fs.readFileSync(path.join(root, "examples/DEMO.B"), "latin1");
  const at = example.indexOf("header=0, 1");
  let extra = "";
  for (let t = 1; extra.length < 100000; t++) extra += `a_id=${t}, ${t % 5}\nclear_ids=${t}\n`;
  return example.slice(0, at) + extra + example.slice(at);
}


// Keystroke figures on one source typed in a fresh page, in ms: to the
// problems in the DOM and to the frame after, from the keydown; from the
// worker's answer taken to that frame; and the main thread's tasks while
// typing and for a second after (the store, the outline, the picture), from
// the browser's trace (every task) and its long-task entries (over 50 ms).
async function typing(name, text, where) {
  const { page: tab } = await openPreview(browser, page);
  await tab.waitForFunction(() => globalThis.tarnvelPreview.live().drawnVersion >= 1 && tarnvelStudio.ready(), null, { timeout: 20000 });
  if (text !== null) {
    await tab.evaluate((text) => {
      const view = tarnvelStudio.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    }, text);
  }
  await tab.evaluate((where) => {
    const view = tarnvelStudio.view;
    view.focus();
    const doc = view.state.doc;
    // The middle: the start of the line halfway through.
    const at = where === "end" ? doc.length : doc.line(Math.ceil(doc.lines / 2)).from;
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  }, where);
  await tab.waitForFunction(() => !tarnvelStudio.busy() && tarnvelStudio.shown() === tarnvelStudio.version() && !tarnvelStudio.storing(), null, { timeout: 30000 });
  await tab.waitForTimeout(500);
  await tab.evaluate(() => {
    tarnvelStudio.timings.splice(0);
    globalThis.benchKeys = [];
    addEventListener("keydown", (event) => benchKeys.push(event.timeStamp), true);
    globalThis.benchLong = [];
    new PerformanceObserver((list) => benchLong.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
  });
  const cdp = await browser.context.newCDPSession(tab);
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute", transferMode: "ReturnAsStream" });
  for (let i = 0; i < KEYSTROKES; i++) {
    await tab.keyboard.type(i % 2 === 0 ? "*" : "\n");
    await tab.waitForFunction((n) => tarnvelStudio.timings.length >= n, i + 1, { timeout: 20000 });
  }
  await tab.waitForFunction(() => !tarnvelStudio.busy() && tarnvelStudio.shown() === tarnvelStudio.version(), null, { timeout: 30000 });
  await tab.waitForTimeout(1000);
  const trace = await traceEvents(cdp);
  const got = await tab.evaluate(() => ({
    keys: benchKeys,
    timings: tarnvelStudio.timings,
    long: benchLong,
    size: tarnvelStudio.view.state.doc.length,
  }));
  await tab.close();
  const timings = got.timings;
  const key = (i) => got.keys[i] ?? timings[i].changed;
  const tasks = mainThreadTasks(trace);
  return {
    size: got.size,
    toDom: timings.map((t, i) => t.inDom - key(i)),
    toFrame: timings.map((t, i) => t.frame - key(i)),
    answerToFrame: timings.map((t) => t.frame - t.arrived),
    answerToDom: timings.map((t) => t.inDom - t.arrived),
    core: timings.map((t) => t.core),
    longest: tasks.length > 0 ? tasks[0].ms : NaN,
    slowest: tasks.slice(0, 3).map((t) => `${t.ms.toFixed(1)} ms (${t.what})`),
    longTasks: got.long.length,
    observed: Math.max(0, ...got.long),
  };
}

async function traceEvents(cdp) {
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.end");
  const { stream } = await done;
  let json = "";
  for (;;) {
    const chunk = await cdp.send("IO.read", { handle: stream });
    json += chunk.base64Encoded ? Buffer.from(chunk.data, "base64").toString() : chunk.data;
    if (chunk.eof) break;
  }
  await cdp.send("IO.close", { handle: stream });
  const parsed = JSON.parse(json);
  return Array.isArray(parsed) ? parsed : parsed.traceEvents;
}

// The tasks of the page's main thread, longest first, each with what took
// most of it (the longest script call, or else the longest step inside).
function mainThreadTasks(events) {
  const main = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain").map((e) => e.pid + ":" + e.tid));
  const onMain = events.filter((e) => main.has(e.pid + ":" + e.tid) && e.ph === "X" && typeof e.dur === "number");
  const tasks = onMain.filter((e) => e.name === "RunTask").sort((a, b) => b.dur - a.dur);
  return tasks.slice(0, 3).map((task) => {
    const inside = onMain.filter((e) => e !== task && e.name !== "RunTask" && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
    inside.sort((a, b) => b.dur - a.dur);
    const steps = inside.slice(0, 4).map((e) => `${e.name}${e.args?.data?.functionName ? " " + e.args.data.functionName : ""}${e.args?.data?.type ? " " + e.args.data.type : ""} ${(e.dur / 1000).toFixed(1)}`);
    return { ms: task.dur / 1000, what: steps.join(", ") || "no steps recorded" };
  });
}

const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];

const spread = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return `median ${median(sorted).toFixed(1)}, worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
};

// The 1 MB sources typed in, made by the bench's generator (they must
// assemble, so that the picture follows the typing): by default pages of
// 1,000 commands, long command blocks, and the most objects and tags with
// CR-LF line ends.
const typingSources = [];
if (nativeBuild !== "-") {
  for (const shape of TYPING_SHAPES) {
    const file = path.join(scratch, `${shape}-1.B`);
    if (!fs.existsSync(file)) {
      const made = spawnSync(path.join(nativeBuild, "bench/tarnvel_bench_gen"), [shape, "1", "1", file]);
      if (made.status !== 0) throw new Error(made.stderr.toString());
    }
    const bytes = fs.readFileSync(file);
    if (core.assemble(bytes).status !== 0) throw new Error(file + " does not assemble");
    typingSources.push([shape, bytes.toString("latin1")]);
  }
}

const page = path.resolve(studioBuild, "tarnvel-studio.html");
console.log("\n## Page\n");
console.log(`- size: ${(fs.statSync(page).size / 1024).toFixed(0)} KiB`);

const { launch, openPreview } = await import(path.join(root, "tests/browser/browser.mjs"));
const browser = await launch();
try {
  // From the start of navigation: the editor taking keys (made, and the
  // page idle after its scripts), the core ready in the worker, the
  // example's problems shown, its picture drawn.
  const moments = { interactive: [], core: [], diagnostics: [], drawn: [] };
  for (let i = 0; i < RUNS; i++) {
    const { page: tab } = await openPreview(browser, page);
    await tab.waitForFunction(() => globalThis.tarnvelPreview.live().drawnVersion >= 1, null, { timeout: 20000 });
    const got = await tab.evaluate(() => ({
      // (A page older than these moments has only the picture's.)
      ...(tarnvelStudio.loaded || {}),
      drawn: tarnvelPreview.live().drawnAt - performance.timeOrigin,
    }));
    for (const key of Object.keys(moments)) moments[key].push(got[key]);
    // What the page does once drawn (the page's own core is made then) is
    // left to finish before the next load is timed.
    await tab.waitForTimeout(300);
    await tab.close();
  }
  const loadSpread = (list) => {
    if (list.some((ms) => typeof ms !== "number")) return "not recorded";
    const sorted = [...list].sort((a, b) => a - b);
    return `best ${sorted[0].toFixed(0)} ms, median ${sorted[sorted.length >> 1].toFixed(0)} ms`;
  };
  console.log(`- load to interactive (the editor takes keys): ${loadSpread(moments.interactive)}`);
  console.log(`- core ready in the worker: ${loadSpread(moments.core)}`);
  console.log(`- example's problems shown: ${loadSpread(moments.diagnostics)}`);
  console.log(`- example's picture drawn: ${loadSpread(moments.drawn)}`);

  // Typing: 20 keystrokes (a comment mark and a line break in turns, so
  // that the source still assembles and the picture follows), each after
  // the problems of the one before are shown, at the end of the example,
  // of the 100 KB source and of 1 MB sources, and in the middle of those.
  const sources = [["example", null], ["100 KB source", largeSource()]];
  for (const [shape, text] of typingSources) sources.push([shape + " 1 MB", text]);
  const goals = [];
  for (const [name, text] of sources) {
    for (const where of text === null || text.length < 200000 ? ["end"] : ["end", "middle"]) {
      const got = await typing(name, text, where);
      const within = (list, ms) => {
        const inside = list.filter((t) => t <= ms).length;
        return `${inside === list.length ? "met" : "not met"} (${inside} of ${list.length} keystrokes)`;
      };
      console.log(`- ${name} (${(got.size / 1024).toFixed(0)} KiB), typing at its ${where}: ` +
        `keystroke to problems in the DOM ${spread(got.toDom)}, to their frame ${spread(got.toFrame)}, ` +
        `the problems' answer (the worker's, or the page's own core) to that frame ${spread(got.answerToFrame)}, of which drawing them ${spread(got.answerToDom)} (the core ${spread(got.core)}); ` +
        `longest main-thread task ${got.longest.toFixed(1)} ms (${got.longTasks} over 50 ms by PerformanceObserver, longest ${got.observed.toFixed(0)} ms)`);
      if (got.slowest.length > 0) console.log(`  longest tasks' own work: ${got.slowest.join("; ")}`);
      goals.push([`(a) ${name}, ${where}: problems within one frame (16.7 ms) of the worker's answer`, within(got.answerToFrame, FRAME_MS)]);
      if (got.size >= 1 << 20) goals.push([`(b) ${name}, ${where}: no main-thread task over 50 ms`, got.longest <= 50 ? "met" : "not met"]);
      if (text === null) {
        goals.push([`(c) ${name}: keystroke to problems shown within 16 ms, median`, median(got.toFrame) <= 16 ? "met" : "not met"]);
        goals.push([`(c) ${name}: keystroke to problems shown within 16 ms, each keystroke`, within(got.toFrame, 16)]);
      }
    }
  }
  console.log("\n## Goals\n");
  for (const [goal, met] of goals) console.log(`- ${goal}: ${met}`);
} finally {
  await browser.close();
}
