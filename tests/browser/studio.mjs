// The studio page (build/studio/tarnvel-studio.html) in Debian's chromium,
// opened from file:// with every request refused: the example opens, a
// misspelt keyword is listed and fixed, hover names a text, a drag in the
// picture changes one line and is undone, Assemble saves the bytes native
// tarnvel writes, a .BRF opens as source that assembles back to it, unsaved
// edits survive a reload, and no console error or request happens.
//
//   TARNVEL_STUDIO_PAGE=... TARNVEL_NATIVE_TOOL_DIR=... node --test studio.mjs  (not a *.test.mjs: the dev preset's browser tests leave it to the studio preset)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, openPreview } from "./browser.mjs";
import { checkClock, checkPicture, clockSource } from "./picture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const pageFile = process.env.TARNVEL_STUDIO_PAGE;
const toolDir = process.env.TARNVEL_NATIVE_TOOL_DIR && path.resolve(process.env.TARNVEL_NATIVE_TOOL_DIR);
if (!pageFile || !toolDir) throw new Error("set TARNVEL_STUDIO_PAGE and TARNVEL_NATIVE_TOOL_DIR");
const example = fs.readFileSync(path.join(here, "../../examples/DEMO.B"), "latin1");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tarnvel-studio-"));
const WAIT = { timeout: 10000 };

// Native tarnvel's briefing file for a source.
function nativeBrf(source) {
  const dir = fs.mkdtempSync(path.join(scratch, "native-"));
  fs.writeFileSync(path.join(dir, "MISSION.B"), source, "latin1");
  const run = spawnSync(path.join(toolDir, "tarnvel"), ["MISSION.B"], { cwd: dir });
  assert.equal(run.status, 0, run.stdout.toString());
  return { bytes: fs.readFileSync(path.join(dir, "MISSION.BRF")), printed: run.stdout.toString("latin1") };
}

let browser;
let page;
let problems;
before(async () => {
  browser = await launch();
  ({ page, problems } = await openStudio());
});
after(async () => {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openStudio() {
  const opened = await openPreview(browser, pageFile);
  await opened.page.waitForFunction(() => globalThis.tarnvelStudio && globalThis.tarnvelPreview.briefing, null, WAIT);
  return opened;
}

const text = () => page.evaluate(() => tarnvelStudio.view.state.doc.toString());
const setText = (value) =>
  page.evaluate((value) => {
    const view = tarnvelStudio.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
  }, value);
// Waits until the page has shown the analysis of the text as it stands.
const settled = () =>
  page.waitForFunction(() => tarnvelPreview.live().drawnVersion === tarnvelStudio.version(), null, WAIT);

test("opens on the example, drawn in the preview", async () => {
  assert.equal(await text(), example);
  await settled();
  const pages = await page.evaluate(() => tarnvelPreview.briefing.pages.length);
  assert.ok(pages > 0);
});

test("a misspelt keyword is listed with its fix, and the fix removes it", async () => {
  // The `o` of `:object_data` selected and retyped from the keyboard.
  const at = example.indexOf(":object_data");
  await page.evaluate((at) => {
    tarnvelStudio.view.dispatch({ selection: { anchor: at + 1, head: at + 2 }, scrollIntoView: true });
    tarnvelStudio.view.focus();
  }, at);
  await page.keyboard.type("p");
  const entry = page.locator("#problems li", { hasText: ":pbject_data" }).first();
  await entry.waitFor(WAIT);
  const line = example.slice(0, at).split("\n").length;
  assert.match(await entry.locator("span").first().textContent(), new RegExp("^" + line + ":1 error "));
  // The picture's banner names the document and the place, as tarnvel would.
  await page.locator("#banner", { hasText: "DEMO.B:" + line + ":1: error: " }).waitFor(WAIT);
  await entry.locator("button").click();
  await page.locator("#problems li", { hasText: ":pbject_data" }).waitFor({ state: "detached", ...WAIT });
  assert.equal(await text(), example);
});

test("hovering a text number reads the right text", async () => {
  await settled();
  // `main=TIME, N` shows text N; texts are numbered from 1, and the
  // preview's texts list starts with text 1.
  const command = /^main=\d+, (\d+)$/m.exec(example);
  assert.ok(command, "the example has a main command");
  const number = Number(command[1]);
  const offset = command.index + command[0].length - 1;
  const hover = await page.evaluate((offset) => tarnvelStudio.ask("hover", { source: tarnvelStudio.view.state.doc.toString(), offset }), offset);
  assert.ok(hover, "a hover");
  const briefing = await page.evaluate(() => tarnvelPreview.briefing);
  const words = briefing.texts[number - 1].chars.split(/\s+/).slice(0, 2).join(" ");
  assert.ok(hover.markdown.startsWith("text " + number + ": "), hover.markdown);
  assert.ok(hover.markdown.includes(words), `hover "${hover.markdown}" shows "${words}"`);
  // And the tooltip appears over the editor when the mouse rests there.
  await page.evaluate((offset) => {
    const view = tarnvelStudio.view;
    view.dispatch({ selection: { anchor: 0 }, scrollIntoView: false });
    view.scrollDOM.scrollTop = view.lineBlockAt(offset).top - 100;
  }, offset);
  await page.waitForTimeout(100);
  const box = await page.evaluate((offset) => {
    const c = tarnvelStudio.view.coordsAtPos(offset);
    return { x: (c.left + c.right) / 2, y: (c.top + c.bottom) / 2 };
  }, offset);
  await page.mouse.move(box.x, box.y);
  await page.locator(".tv-hover").waitFor(WAIT);
  const shown = await page.locator(".tv-hover").textContent();
  assert.ok(shown.includes(words), `tooltip "${shown}" shows "${words}"`);
  // The characters the game highlights are shown highlighted, not as the
  // markdown's asterisks.
  const { chars, highlight } = briefing.texts[number - 1];
  const first = highlight.indexOf("1");
  assert.ok(first >= 0, "the example's text has a highlighted word");
  const end = highlight.indexOf("0", first);
  assert.ok(!shown.includes("**"), shown);
  assert.equal(await page.locator(".tv-hover strong").first().textContent(), chars.slice(first, end < 0 ? undefined : end));
});

test("dragging an icon changes one source line, and undo brings it back", async () => {
  await settled();
  const before = await text();
  const icon = page.locator("#map-inside [data-object]").first();
  await icon.waitFor(WAIT);
  const box = await icon.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 20, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction((before) => tarnvelStudio.view.state.doc.toString() !== before, before, WAIT);
  const was = before.split("\n");
  const now = (await text()).split("\n");
  assert.equal(now.length, was.length);
  const changed = now.filter((line, i) => line !== was[i]);
  assert.equal(changed.length, 1, "one line changed: " + changed.join(" | "));
  // The changed line comes into sight in the editor (it scrolls there in
  // its next frame).
  const line = now.findIndex((text, i) => text !== was[i]) + 1;
  await page
    .waitForFunction((line) => {
      const view = tarnvelStudio.view;
      const at = view.coordsAtPos(view.state.doc.line(line).from);
      const box = view.scrollDOM.getBoundingClientRect();
      return at !== null && at.top >= box.top && at.bottom <= box.bottom;
    }, line, { timeout: 3000 })
    .catch(() => assert.fail("line " + line + " is not in sight"));
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.equal(await text(), before);
});

test("Assemble saves the bytes native tarnvel writes and shows what it prints", async () => {
  const source = await text();
  const want = nativeBrf(source);
  const [download] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
  assert.equal(download.suggestedFilename(), "DEMO.BRF");
  const saved = fs.readFileSync(await download.path());
  assert.ok(saved.equals(want.bytes), "the same bytes as tarnvel");
  assert.ok((await page.locator("#output").textContent()).includes(want.printed));
});

test("a .BRF opens as source that assembles back to it", async () => {
  const brf = path.join(scratch, "BACK.BRF");
  fs.writeFileSync(brf, nativeBrf(example).bytes);
  await page.locator("#open-input").setInputFiles(brf);
  await page.waitForFunction(() => tarnvelStudio.documents().some((doc) => doc.name === "BACK.B"), null, WAIT);
  assert.match(await page.locator("#file-status").textContent(), /assembles to the bytes of BACK\.BRF exactly/);
  const source = await text();
  assert.ok(nativeBrf(source).bytes.equals(fs.readFileSync(brf)));
});

test("text of a source is shown as text, never read as markup", async () => {
  // A name holds 16 characters.
  const name = '<b id="tv-bold">';
  const marked = '<img id="tv-injected" src="x">';
  const source = example.replace("name=Alpha", "name=" + name).replace("MISSION BRIEFING", marked);
  assert.notEqual(source, example);
  await setText(source);
  await settled();
  await page.evaluate(() => tarnvelPreview.goTo(0, 120));
  const found = await page.evaluate(() => {
    const roots = [document, document.getElementById("editor").shadowRoot];
    return roots.map((root) => root.querySelectorAll("#tv-injected, #tv-bold").length);
  });
  assert.deepEqual(found, [0, 0]);
  // The name and the text are in the outline, and the name in the picture,
  // as their characters.
  const outline = await page.locator("#outline").textContent();
  assert.ok(outline.includes(name) && outline.includes(marked.slice(0, 20)), outline);
  assert.ok((await page.locator("#map-inside").textContent()).includes(name));
  await setText(example);
  await settled();
});

test("the page's policy allows no network and only its own hashed script and style", async () => {
  const policy = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
  const directives = new Map(policy.split(";").map((part) => part.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
  assert.deepEqual(directives.get("default-src"), ["'none'"]);
  assert.deepEqual(directives.get("connect-src"), ["'none'"]);
  const scripts = directives.get("script-src");
  assert.ok(scripts.includes("'wasm-unsafe-eval'"));
  for (const source of [...scripts.filter((s) => s !== "'wasm-unsafe-eval'"), ...directives.get("style-src")]) {
    assert.match(source, /^'sha256-[A-Za-z0-9+/]+=*'$/);
  }
  // Every script the page runs is one of them.
  const inline = await page.evaluate(() =>
    [...document.scripts].filter((s) => !s.type || s.type === "text/javascript").length);
  assert.equal(scripts.length - 1, inline);
});

// The studio's picture draws the game's screen and plays it on the game's
// clock, as the static page does.
test("the picture draws texts and colours as the game does, on its clock", async () => {
  await page.setViewportSize({ width: 1600, height: 1000 });
  await setText(clockSource());
  await settled();
  await checkPicture(browser, page);
  await page.screenshot({ path: path.join(process.env.TARNVEL_SHOTS || scratch, "studio-clock.png") });
  await checkClock(page);
  await page.setViewportSize({ width: 1280, height: 720 });
});

test("unsaved edits survive a reload", async () => {
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("\n* kept across a reload");
  const edited = await text();
  // The page asks before it goes; the test accepts.
  let asked = null;
  page.once("dialog", (dialog) => {
    asked = dialog.type();
    dialog.accept();
  });
  await page.reload();
  assert.equal(asked, "beforeunload", "the page asks before it goes");
  await page.waitForFunction(() => globalThis.tarnvelStudio && globalThis.tarnvelPreview.briefing, null, WAIT);
  assert.equal(await text(), edited);
  // Its undo history came back too.
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.notEqual(await text(), edited);
});

test("no console error and no request", () => {
  assert.deepEqual(problems.console, []);
  assert.deepEqual(problems.requests, []);
  assert.deepEqual(problems.failed, []);
});
