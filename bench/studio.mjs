// The studio's figures: its assembler (the core as WebAssembly under node)
// against native tarnvel on the benchmark's sources; in the page (chromium,
// from file://), load to interactive and keystroke to diagnostics shown on
// the example and on a source of about 100 KB; the page's size.
//
//   node bench/studio.mjs STUDIO_BUILD NATIVE_BUILD [MB...]
//
// STUDIO_BUILD is the studio preset's build folder (build/studio),
// NATIVE_BUILD a release build with tarnvel and bench/tarnvel_bench_gen
// (build/release), or `-` to time the page only. Sources go to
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
    await tab.close();
  }
  const spread = (list) => {
    if (list.some((ms) => typeof ms !== "number")) return "not recorded";
    const sorted = [...list].sort((a, b) => a - b);
    return `best ${sorted[0].toFixed(0)} ms, median ${sorted[sorted.length >> 1].toFixed(0)} ms`;
  };
  console.log(`- load to interactive (the editor takes keys): ${spread(moments.interactive)}`);
  console.log(`- core ready in the worker: ${spread(moments.core)}`);
  console.log(`- example's problems shown: ${spread(moments.diagnostics)}`);
  console.log(`- example's picture drawn: ${spread(moments.drawn)}`);

  const { page: tab } = await openPreview(browser, page);
  await tab.waitForFunction(() => globalThis.tarnvelPreview.live().drawnVersion >= 1, null, { timeout: 20000 });
  for (const [name, text] of [["example", null], ["100 KB source", largeSource()]]) {
    if (text !== null) {
      await tab.evaluate((text) => {
        const view = tarnvelStudio.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      }, text);
    }
    await tab.evaluate(() => {
      const view = tarnvelStudio.view;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
    });
    await tab.waitForTimeout(500);
    await tab.evaluate(() => tarnvelStudio.timings.splice(0));
    for (let i = 0; i < 20; i++) {
      await tab.keyboard.type(i % 2 === 0 ? "*" : "\n");
      await tab.waitForFunction((n) => tarnvelStudio.timings.length >= n, i + 1, { timeout: 10000 });
    }
    const timings = await tab.evaluate(() => tarnvelStudio.timings.map((t) => [t.ms, t.core, t.answered]));
    const shown = timings.map((t) => t[0]).sort((a, b) => a - b);
    const inCore = timings.map((t) => t[1]).sort((a, b) => a - b);
    const answered = timings.map((t) => t[2]).sort((a, b) => a - b);
    const size = await tab.evaluate(() => tarnvelStudio.view.state.doc.length);
    console.log(`- keystroke to diagnostics shown, ${name} (${(size / 1024).toFixed(0)} KiB): median ${shown[shown.length >> 1].toFixed(1)} ms, worst ${shown[shown.length - 1].toFixed(1)} ms (of which the core: median ${inCore[inCore.length >> 1].toFixed(1)} ms; the problems back in the page: median ${answered[answered.length >> 1]?.toFixed(1)} ms)`);
  }
} finally {
  await browser.close();
}
