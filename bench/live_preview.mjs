// Save to drawn: how long after a source is saved the live preview's page has
// drawn the new briefing, for the bundled example and a generated source of
// about 1 MB. The page stamps the frame after it drew an update; the time is
// taken from just before the file is written to that stamp (same clock).
//
//   node bench/live_preview.mjs PREVIEW GEN [RUNS]
//
// PREVIEW is a tarnvel-preview binary (the release build), GEN the source
// generator tarnvel_bench_gen. Needs `npm ci` in tests/browser and Debian's
// chromium. Prints one line of figures per source.
import { spawn, execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(HERE, "../tests/browser/package.json"));
const { chromium } = require("playwright-core");
const [preview, gen, runsArg] = process.argv.slice(2);
const RUNS = Number(runsArg || 11);
const work = mkdtempSync(join(tmpdir(), "tarnvel-live-bench-"));

async function measure(name, file, variants) {
  const server = spawn(preview, ["--serve", file], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve));
  const browser = await chromium.launch({ executablePath: process.env.TARNVEL_CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const origin = new URL(url).origin;
  await page.route("**/*", (route) => (route.request().url().startsWith(origin + "/") ? route.continue() : route.abort()));
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview?.live().connected === true, null, { timeout: 60000 });
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const version = await page.evaluate(() => globalThis.tarnvelPreview.live().version);
    const saved = performance.timeOrigin + performance.now();
    writeFileSync(file, variants[i % 2], "latin1");
    await page.waitForFunction((v) => globalThis.tarnvelPreview.live().drawnVersion === v, version + 1, { timeout: 60000, polling: 5 });
    const drawn = await page.evaluate(() => globalThis.tarnvelPreview.live().drawnAt);
    times.push(drawn - saved);
  }
  times.sort((a, b) => a - b);
  const size = readFileSync(file).length;
  console.log(
    `${name}: ${size} bytes, save to drawn over ${RUNS} saves: median ${times[RUNS >> 1].toFixed(1)} ms, ` +
      `best ${times[0].toFixed(1)} ms, worst ${times[RUNS - 1].toFixed(1)} ms`,
  );
  await browser.close();
  server.kill("SIGTERM");
}

const demo = join(work, "DEMO.B");
copyFileSync(join(HERE, "../examples/DEMO.B"), demo);
const demoText = readFileSync(demo, "latin1");
await measure("examples/DEMO.B", demo, [
  demoText.replace("coords0=3000, -200, 0", "coords0=1000, -200, 0"),
  demoText,
]);

const large = join(work, "LARGE.B");
execFileSync(gen, ["events", "1", "1", large]);
const largeText = readFileSync(large, "latin1");
// Two sources that differ in the time of the first page command: the whole
// source is assembled and the whole briefing sent and drawn either way.
const first = /\n([a-z_]+)=(\d+)/.exec(largeText.slice(largeText.indexOf(":commands")));
const moved = largeText.replace(first[0], `\n${first[1]}=${Number(first[2]) === 0 ? 1 : 0}`);
if (moved === largeText) throw new Error("no page command to change");
await measure("events, 1 MB", large, [moved, largeText]);
rmSync(work, { recursive: true, force: true });
