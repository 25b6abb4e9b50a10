// The live preview served by `tarnvel-preview --serve`, in chromium: the page
// follows the file as it is saved (new positions, same page and tick,
// playing kept, an error banner while the source does not assemble, then
// recovery), moves to what the editor's cursor is on, names the source line
// of what is clicked, says when it loses the server and reconnects, and the
// server ends cleanly on SIGTERM. Nothing but the loopback server is reached.
import test from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { DEADLINE_MS, launch, stopAtClose, within } from "./browser.mjs";
import { checkClock, checkPicture, clockSource } from "./picture.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = process.env.TARNVEL_SOURCE_DIR || join(HERE, "../..");
const PREVIEW = process.env.TARNVEL_PREVIEW || join(SOURCE_DIR, "build/dev/tarnvel-preview");

const work = mkdtempSync(join(tmpdir(), "tarnvel-live-"));
let browser;
test.before(async () => {
  browser = await launch({ offline: false });
});
test.after(async () => {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
});

// Starts the server on `file`; gives its URL and the lines it prints after.
async function serve(file) {
  const server = stopAtClose(spawn(PREVIEW, ["--serve", file], { stdio: ["ignore", "pipe", "pipe"] }));
  const lines = [];
  const reader = createInterface({ input: server.stdout });
  let stderr = "";
  server.stderr.on("data", (chunk) => (stderr += chunk));
  const url = await within(
    new Promise((resolve, reject) => {
      reader.once("line", resolve);
      server.once("exit", (code) => reject(new Error(`exited ${code}: ${stderr}`)));
    }),
    "the address from --serve",
  );
  reader.on("line", (line) => lines.push(line));
  return { server, url, lines, stderr: () => stderr };
}

async function openLive(url, { connected = true } = {}) {
  const page = await browser.context.newPage();
  const origin = new URL(url).origin;
  const problems = { requests: [], console: [] };
  await page.route("**/*", (route) => {
    const requested = route.request().url();
    if (requested.startsWith(origin + "/")) return route.continue();
    problems.requests.push(requested);
    return route.abort();
  });
  page.on("pageerror", (error) => problems.console.push(String(error)));
  await page.goto(url);
  await page.waitForFunction((wanted) => globalThis.tarnvelPreview?.live().connected === wanted, connected);
  return { page, problems };
}

const state = (page) => page.evaluate(() => globalThis.tarnvelPreview.state());
const live = (page) => page.evaluate(() => globalThis.tarnvelPreview.live());
const iconAt = (page, n) =>
  page.evaluate((i) => {
    const icon = document.querySelector(`#map-box .icon[data-object="${i}"]`).getBoundingClientRect();
    const screen = document.getElementById("screen").getBoundingClientRect();
    const scale = screen.width / 320;
    return [(icon.left + icon.width / 2 - screen.left) / scale, (icon.top + icon.height / 2 - screen.top) / scale];
  }, n);

async function waitForVersion(page, version) {
  await page.waitForFunction((v) => globalThis.tarnvelPreview.live().version === v, version, { timeout: 10000 });
}

test("the page follows the file as it is saved, keeps its place and shows errors", async () => {
  const file = join(work, "DEMO.B");
  copyFileSync(join(SOURCE_DIR, "examples/DEMO.B"), file);
  const original = readFileSync(file, "latin1");
  const { server, url, lines } = await serve(file);
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  const { page, problems } = await openLive(url);

  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  const before = await iconAt(page, 3);
  const version = (await live(page)).version;

  // Alpha moves 2000 units west: at zoom 48, 93.75 pixels to the left.
  writeFileSync(file, original.replace("coords0=3000, -200, 0", "coords0=1000, -200, 0"), "latin1");
  await waitForVersion(page, version + 1);
  assert.deepEqual(await state(page), { page: 0, tick: 120, playing: false });
  const after = await iconAt(page, 3);
  assert.ok(Math.abs(before[0] - after[0] - 93.75) <= 1 && Math.abs(before[1] - after[1]) <= 1, `${before} -> ${after}`);

  // Playing goes on across an update, on the same page.
  await page.evaluate(() => {
    globalThis.tarnvelPreview.goTo(0, 10);
    globalThis.tarnvelPreview.play();
  });
  writeFileSync(file, original.replace("name=Alpha", "name=Beta"), "latin1");
  await waitForVersion(page, version + 2);
  let now = await state(page);
  assert.equal(now.playing, true);
  assert.equal(now.page, 0);
  await page.evaluate(() => globalThis.tarnvelPreview.pause());
  assert.equal(await page.textContent('#map-box .icon[data-object="3"] title'), "Beta");

  // A source that does not assemble: the last good briefing stays, and the
  // banner says where the error is.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 60));
  const broken = original.replace("type=nav buoy", "typo=nav buoy");
  const brokenLine = broken.slice(0, broken.indexOf("typo=")).split("\n").length;
  writeFileSync(file, broken, "latin1");
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().error !== null, null, { timeout: 10000 });
  assert.equal(await page.isVisible("#banner"), true);
  assert.match(await page.textContent("#banner"), new RegExp(`DEMO\\.B:${brokenLine}:1: error: .*typo`));
  assert.equal((await live(page)).version, version + 2);
  assert.deepEqual(await state(page), { page: 0, tick: 60, playing: false });
  assert.equal(await page.locator("#map-box .icon").count(), 5);

  // Mended: the banner goes and the new briefing comes.
  writeFileSync(file, original, "latin1");
  await waitForVersion(page, version + 3);
  assert.equal(await page.isVisible("#banner"), false);
  assert.equal(await page.textContent('#map-box .icon[data-object="3"] title'), "Alpha");
  assert.deepEqual(await state(page), { page: 0, tick: 60, playing: false });

  // A page that is gone: the page starts again at the first.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(1, 30));
  const onePage = original.replace(/\n:page\nview_coord_set=0\n:commands\nclear_text=0\nheader=0, 3[\s\S]*?:epage\n/, "\n");
  assert.notEqual(onePage, original);
  writeFileSync(file, onePage, "latin1");
  await waitForVersion(page, version + 4);
  assert.deepEqual(await state(page), { page: 0, tick: 0, playing: false });

  // The editor's cursor: on a command, the page goes to its page and time.
  writeFileSync(file, original, "latin1");
  await waitForVersion(page, version + 5);
  const origin = new URL(url).origin;
  const token = new URL(url).searchParams.get("token");
  const lineOf = (text) => original.slice(0, original.indexOf(text)).split("\n").length;
  const reveal = (line) =>
    fetch(`${origin}/reveal?token=${token}&line=${line}`, { method: "POST", signal: AbortSignal.timeout(DEADLINE_MS) });
  assert.equal((await reveal(lineOf("c_id=60, 2"))).status, 204);
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().tick === 60);
  assert.deepEqual(await state(page), { page: 0, tick: 60, playing: false });
  // On a text: the first moment it is shown (text 4, main of page 2).
  await reveal(lineOf("The corvette is running silent"));
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().page === 1);
  assert.deepEqual(await state(page), { page: 1, tick: 0, playing: false });

  // Clicking an event, an icon or the caption names its source line, and
  // the server prints it for the editor.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 0));
  await page.click("#events li:has-text('c_id 2')");
  const commandLine = lineOf("c_id=60, 2");
  assert.equal(await page.textContent("#source-line"), `${file}:${commandLine}`);
  await page.click('#map-box .icon[data-object="1"]', { force: true });
  assert.equal(await page.textContent("#source-line"), `${file}:${lineOf("type=corvette") - 1}`);
  // The event clicked moved the page to 60, where the caption is text 5.
  await page.click("#caption-box");
  assert.equal(await page.textContent("#source-line"), `${file}:${lineOf("The star destroyer") - 1}`);
  for (let i = 0; i < 50 && lines.length < 3; i++) await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(lines, [`${file}:${commandLine}`, `${file}:${lineOf("type=corvette") - 1}`, `${file}:${lineOf("The star destroyer") - 1}`]);

  // SIGTERM ends the server at once and cleanly; the page says it is lost.
  const exited = once(server, "exit");
  server.kill("SIGTERM");
  const [code, signal] = await within(exited, "the end of the server after SIGTERM");
  assert.deepEqual([code, signal], [0, null]);
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().connected === false, null, { timeout: 10000 });
  assert.match(await page.textContent("#connection"), /Lost the preview server/);
  assert.deepEqual(problems, { requests: [], console: [] });
  await page.close();
});

test("a page that cannot reach its stream says so and connects once it can", async () => {
  const file = join(work, "BUSY.B");
  copyFileSync(join(SOURCE_DIR, "examples/DEMO.B"), file);
  const { server, url } = await serve(file);
  const origin = new URL(url).origin;
  const token = new URL(url).searchParams.get("token");
  // Every stream the server allows is taken: the page's is refused.
  const takers = [];
  for (;;) {
    const abort = new AbortController();
    const response = await within(fetch(`${origin}/events?token=${token}`, { signal: abort.signal }), "an event stream");
    if (response.status !== 200) break;
    takers.push(abort);
  }
  assert.ok(takers.length > 0);
  const { page, problems } = await openLive(url, { connected: false });
  await page.waitForSelector("#connection:not([hidden])");
  assert.match(await page.textContent("#connection"), /Lost the preview server; reconnecting/);
  assert.equal(await page.locator("#map-box .icon").count(), 5);
  // The streams let go (the server sees it when it next writes to them).
  for (const abort of takers) abort.abort();
  writeFileSync(file, readFileSync(file, "latin1").replace("name=Alpha", "name=Beta"), "latin1");
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().connected === true, null, { timeout: 10000 });
  assert.equal(await page.isVisible("#connection"), false);
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().version === 2, null, { timeout: 10000 });
  assert.equal(await page.textContent('#map-box .icon[data-object="3"] title'), "Beta");
  assert.deepEqual(problems, { requests: [], console: [] });
  await page.close();
  server.kill("SIGTERM");
  await within(once(server, "exit"), "the end of the server after SIGTERM");
});

// The live page draws the game's screen and plays it on the game's clock,
// as the static page does.
test("the live page draws texts and colours as the game does, on its clock", async () => {
  const file = join(work, "CLOCK.B");
  writeFileSync(file, clockSource(), "latin1");
  const { server, url } = await serve(file);
  const { page, problems } = await openLive(url);
  await page.setViewportSize({ width: 1280, height: 720 });
  await checkPicture(browser, page);
  await checkClock(page);
  assert.deepEqual(problems, { requests: [], console: [] });
  await page.close();
  server.kill("SIGTERM");
  await within(once(server, "exit"), "the end of the server after SIGTERM");
});
