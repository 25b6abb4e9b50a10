// The live preview through the language server, driven by a scripted
// client: tarnvel.preview opens the example's page in chromium, typed
// changes move the page (unsaved), a broken text shows the banner and a
// mended one clears it, the cursor notification moves the page, and a click
// makes the server ask the client to show the line.
import test from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { once } from "node:events";
import { launch, within } from "./browser.mjs";
import { checkClock, checkPicture, clockSource } from "./picture.mjs";
import { startClient } from "./lsp_client.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = process.env.TARNVEL_SOURCE_DIR || join(HERE, "../..");
const LSP = process.env.TARNVEL_LSP || join(SOURCE_DIR, "build/dev/tarnvel-lsp");

let browser;
// A failed test leaves its browser, and with it the language server, to be
// closed here.
test.after(async () => {
  await browser?.close();
});

test("the preview follows the editor both ways through the language server", async () => {
  browser = await launch({ offline: false });
  const client = startClient(LSP);
  const uri = pathToFileURL(join(SOURCE_DIR, "examples/DEMO.B")).href;
  const text = readFileSync(join(SOURCE_DIR, "examples/DEMO.B"), "latin1");
  await client.request("initialize", { processId: null, rootUri: null, capabilities: {} });
  client.notify("initialized", {});
  client.notify("textDocument/didOpen", { textDocument: { uri, languageId: "tarnvel", version: 1, text } });

  const answer = await client.request("workspace/executeCommand", { command: "tarnvel.preview", arguments: [uri] });
  const url = answer.result.url;
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  const shown = await client.waitFor((m) => m.method === "window/showDocument" && m.params.external === true);
  assert.equal(shown.params.uri, url);

  const page = await browser.context.newPage();
  const origin = new URL(url).origin;
  const refused = [];
  await page.route("**/*", (route) => {
    if (route.request().url().startsWith(origin + "/")) return route.continue();
    refused.push(route.request().url());
    return route.abort();
  });
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview?.live().connected === true);
  const state = () => page.evaluate(() => globalThis.tarnvelPreview.state());
  const live = () => page.evaluate(() => globalThis.tarnvelPreview.live());
  const iconX = () =>
    page.evaluate(() => {
      const icon = document.querySelector('#map-box .icon[data-object="3"]').getBoundingClientRect();
      const screen = document.getElementById("screen").getBoundingClientRect();
      return (icon.left + icon.width / 2 - screen.left) / (screen.width / 320);
    });
  const lineOf = (needle) => text.slice(0, text.indexOf(needle)).split("\n").length - 1; // from 0

  // Typed, not saved: Alpha moves 2000 units west, 93.75 pixels at zoom 48.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  const before = await iconX();
  const version = (await live()).version;
  const line = lineOf("coords0=3000, -200, 0");
  let documentVersion = 1;
  const change = (range, newText) =>
    client.notify("textDocument/didChange", {
      textDocument: { uri, version: ++documentVersion },
      contentChanges: [{ range, text: newText }],
    });
  change({ start: { line, character: 8 }, end: { line, character: 12 } }, "1000");
  await page.waitForFunction((v) => globalThis.tarnvelPreview.live().version === v, version + 1);
  assert.ok(Math.abs(before - (await iconX()) - 93.75) <= 1);
  assert.deepEqual(await state(), { page: 0, tick: 120, playing: false });

  // A change that breaks the source, then its undoing.
  const typeLine = lineOf("type=nav buoy");
  change({ start: { line: typeLine, character: 0 }, end: { line: typeLine, character: 4 } }, "typo");
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().error !== null);
  assert.match(await page.textContent("#banner"), new RegExp(`DEMO\\.B:${typeLine + 1}:1: error: `));
  assert.deepEqual(await state(), { page: 0, tick: 120, playing: false });
  change({ start: { line: typeLine, character: 0 }, end: { line: typeLine, character: 4 } }, "type");
  await page.waitForFunction((v) => globalThis.tarnvelPreview.live().version === v && globalThis.tarnvelPreview.live().error === null, version + 2);
  assert.equal(await page.isVisible("#banner"), false);

  // The cursor on a command: its page and time.
  client.notify("tarnvel/cursor", { textDocument: { uri }, position: { line: lineOf("c_id=60, 2"), character: 2 } });
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().tick === 60);
  assert.deepEqual(await state(), { page: 0, tick: 60, playing: false });
  client.notify("tarnvel/cursor", { textDocument: { uri }, position: { line: lineOf("header=0, 3"), character: 0 } });
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().page === 1);
  assert.deepEqual(await state(), { page: 1, tick: 0, playing: false });

  // A click on an event: the server asks the client to show its line.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 0));
  const seen = client.fromServer.length;
  await page.click("#events li:has-text('d_id 4')");
  const asked = await client.waitFor((m) => m.method === "window/showDocument" && m.params.selection, seen);
  assert.equal(asked.params.uri, uri);
  assert.deepEqual(asked.params.selection.start, { line: lineOf("d_id=30, 4"), character: 0 });

  // The language server ends: so does the preview.
  await client.request("shutdown", null);
  client.notify("exit", null);
  const [code] = await within(once(client.server, "exit"), "the end of the language server");
  assert.equal(code, 0);
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().connected === false, null, { timeout: 10000 });
  assert.deepEqual(refused, []);
  await page.close();
});

// A promise that fails after `ms` milliseconds, so that a fault fails fast.

test("a new preview starts where the cursor is, and ends when its document closes", async () => {
  browser ??= await launch({ offline: false });
  const client = startClient(LSP);
  const uri = pathToFileURL(join(SOURCE_DIR, "examples/DEMO.B")).href;
  const text = readFileSync(join(SOURCE_DIR, "examples/DEMO.B"), "latin1");
  const lineOf = (needle) => text.slice(0, text.indexOf(needle)).split("\n").length - 1; // from 0
  await within(client.request("initialize", { processId: null, rootUri: null, capabilities: {} }), "initialize answer", 10000);
  client.notify("initialized", {});
  client.notify("textDocument/didOpen", { textDocument: { uri, languageId: "tarnvel", version: 1, text } });
  // The cursor is on the second page's header before any preview is open.
  client.notify("tarnvel/cursor", { textDocument: { uri }, position: { line: lineOf("header=0, 3"), character: 0 } });
  const answer = await within(
    client.request("workspace/executeCommand", { command: "tarnvel.preview", arguments: [uri] }),
    "preview command answer",
    10000,
  );
  const url = answer.result.url;
  const page = await browser.context.newPage();
  await page.goto(url, { timeout: 10000 });
  await page.waitForFunction(() => globalThis.tarnvelPreview?.state().page === 1, null, { timeout: 10000 });
  // A move of the cursor while the page runs is followed, as before.
  client.notify("tarnvel/cursor", { textDocument: { uri }, position: { line: lineOf("c_id=60, 2"), character: 2 } });
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().tick === 60, null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => globalThis.tarnvelPreview.state().page), 0);

  // The document closes: its page is no longer served.
  client.notify("textDocument/didClose", { textDocument: { uri } });
  await page.waitForFunction(() => globalThis.tarnvelPreview.live().connected === false, null, { timeout: 10000 });
  await assert.rejects(within(fetch(url), "answer", 5000));
  await page.close();
  await within(client.request("shutdown", null), "shutdown answer", 10000);
  client.notify("exit", null);
  const [code] = await within(once(client.server, "exit"), "exit", 10000);
  assert.equal(code, 0);
});

// The language server's preview draws the game's screen and plays it on
// the game's clock, as the static page does.
test("the language server's preview draws as the game does, on its clock", async () => {
  browser ??= await launch({ offline: false });
  const client = startClient(LSP);
  const uri = pathToFileURL(join(SOURCE_DIR, "CLOCK.B")).href;
  await client.request("initialize", { processId: null, rootUri: null, capabilities: {} });
  client.notify("initialized", {});
  client.notify("textDocument/didOpen", { textDocument: { uri, languageId: "tarnvel", version: 1, text: clockSource() } });
  const answer = await client.request("workspace/executeCommand", { command: "tarnvel.preview", arguments: [uri] });
  const url = answer.result.url;
  const page = await browser.context.newPage();
  const origin = new URL(url).origin;
  await page.route("**/*", (route) => (route.request().url().startsWith(origin + "/") ? route.continue() : route.abort()));
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview?.live().connected === true && globalThis.tarnvelPreview.briefing);
  await checkPicture(browser, page);
  await checkClock(page);
  await page.close();
  await within(client.request("shutdown", null), "shutdown answer", 10000);
  client.notify("exit", null);
  await within(once(client.server, "exit"), "exit", 10000);
});
