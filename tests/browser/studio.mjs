// The studio page (build/studio/tarnvel-studio.html) in Debian's chromium,
// opened from file:// with every request refused: the example opens, a
// misspelt keyword is listed and fixed, hover names a text, a drag in the
// picture changes one line and is undone, Assemble saves the bytes native
// tarnvel writes, a .BRF opens as source that assembles back to it, unsaved
// edits survive a reload, and no console error or request happens. Then the
// bytes (line ends, Latin-1) against the native tools, Fix all, problems and
// gestures racing the typing, documents that do not assemble or are too
// large, a worker replaced, storage that fails, and two windows. And the
// preview's editing panels: the event list (each edit against the lines its
// rule gives, assembled natively, one undo step), the player's controls,
// the pages, New and the tabs.
//
//   TARNVEL_STUDIO_PAGE=... TARNVEL_NATIVE_TOOL_DIR=... node --test studio.mjs  (not a *.test.mjs: the dev preset's browser tests leave it to the studio preset)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, openPreview, within } from "./browser.mjs";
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
  await opened.page.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready() && globalThis.tarnvelPreview.briefing, null, WAIT);
  return opened;
}

const text = () => page.evaluate(() => tarnvelStudio.view.state.doc.toString());
const setText = (value) =>
  page.evaluate((value) => {
    const view = tarnvelStudio.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
  }, value);
// Waits until the page has shown the analysis of the text as it stands.
// (A source that does not assemble draws no new picture.)
const settled = () =>
  page.waitForFunction(() => tarnvelStudio.shown() === tarnvelStudio.version() &&
    (tarnvelPreview.live().error !== null || tarnvelPreview.live().drawnVersion === tarnvelStudio.version()), null, WAIT);

test("opens on the example, drawn in the preview", async () => {
  assert.equal(await text(), example);
  await settled();
  const pages = await page.evaluate(() => tarnvelPreview.briefing.pages.length);
  assert.ok(pages > 0);
  // The studio and the preview are one bundle of modules: no script reaches
  // another through the page; the two handles are for the console and tests.
  const names = await page.evaluate(() => Object.keys(globalThis).filter((name) => /tarnvel/i.test(name)).sort());
  assert.deepEqual(names, ["tarnvelPreview", "tarnvelStudio"]);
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

// --- The event list ----------------------------------------------------------------

// The first page's event lines of a source in source order, as {keyword,
// tick, args} (args: the rest of the line), and every other line.
function firstPageEvents(source) {
  const lines = source.split("\n");
  const start = lines.indexOf(":commands");
  const end = lines.indexOf(":epage", start);
  const events = [];
  const rest = [];
  lines.forEach((line, i) => {
    const command = i > start && i < end ? /^(\w+)=(-?\d+)(.*)$/.exec(line) : null;
    if (command) events.push({ keyword: command[1], tick: Number(command[2]), args: command[3] });
    else rest.push(line);
  });
  return { events, rest };
}

const grid = () => page.getByRole("grid", { name: "Events" });
const cell = (row, col) => grid().locator(`[role=row][data-index="${row}"] [role=gridcell][data-col="${col}"]`);
// The source after `action`, once it changed.
async function edited(before, action) {
  await action();
  await page.waitForFunction((before) => tarnvelStudio.view.state.doc.toString() !== before, before, WAIT);
  return text();
}
// One Ctrl+Z in the editor gives `before` back byte for byte.
async function undoTo(before) {
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.equal(await text(), before);
  await settled();
}
// Types `value` into a cell from the keyboard: Enter edits, Enter commits.
async function typeInCell(row, col, value) {
  await cell(row, col).click();
  await page.keyboard.press("Enter");
  const field = grid().locator(".cell-field");
  if ((await field.evaluate((node) => node.tagName)) === "SELECT") await field.selectOption(String(value));
  else await field.fill(String(value));
  await field.press("Enter");
}

test("the event list: a time edited with Shift later events moves that event and every later one, in one undo step", async () => {
  await settled();
  const before = await text();
  const was = firstPageEvents(before);
  const k = was.events.findIndex((e) => e.keyword === "c_id");
  assert.ok(k > 0 && k < was.events.length - 2, "the example's first page has a c_id between others");
  await page.evaluate(() => tarnvelPreview.goTo(0, 0));
  assert.equal(await grid().locator("[role=row][data-index]").count(), was.events.length);

  // Choosing a row shows its tick and its line; the arrows move the choice.
  await cell(k, 0).click();
  const at = () => page.evaluate(() => tarnvelPreview.state().tick);
  assert.equal(await at(), was.events[k].tick);
  const line = before.split("\n").findIndex((l) => l.startsWith("c_id=")) + 1;
  assert.equal(await page.evaluate(() => tarnvelStudio.view.state.doc.lineAt(tarnvelStudio.view.state.selection.main.head).number), line);
  await page.keyboard.press("ArrowUp");
  assert.equal(await at(), was.events[k - 1].tick);
  await page.keyboard.press("ArrowDown");
  assert.equal(await at(), was.events[k].tick);
  // The keyboard stayed in the list.
  assert.equal(await page.evaluate(() => document.activeElement.id), "events");

  // Escape cancels an edit.
  await page.keyboard.press("Enter");
  await grid().locator(".cell-field").fill("999");
  await page.keyboard.press("Escape");
  assert.equal(await text(), before);

  await page.getByRole("checkbox", { name: "Shift later events" }).check();
  const by = 15;
  const after = await edited(before, () => typeInCell(k, 0, was.events[k].tick + by));
  await page.getByRole("checkbox", { name: "Shift later events" }).uncheck();
  const now = firstPageEvents(after);
  assert.deepEqual(
    now.events,
    was.events.map((e, i) => (i < k ? e : { ...e, tick: e.tick + by })),
  );
  // The rest is untouched, but for the page's duration: end_cmds went past
  // clock_period, which moves with it.
  const period = Number(/^clock_period=(\d+)$/m.exec(before)[1]);
  assert.ok(was.events.at(-1).tick + by > period);
  assert.deepEqual(now.rest, was.rest.map((l) => (l === "clock_period=" + period ? "clock_period=" + (period + by) : l)));
  nativeBrf(after);
  await undoTo(before);
});

test("the event list's edits: each the edit its rule says, assembling, one undo step; a refusal says why", async () => {
  await settled();
  const before = await text();
  const was = firstPageEvents(before).events;
  const k = was.findIndex((e) => e.keyword === "c_id");
  assert.equal(was[k + 1].tick, was[k].tick, "c_id's next event is at its tick");
  const moved = (list, from, to) => {
    const copy = list.slice();
    const [event] = copy.splice(from, 1);
    copy.splice(to, 0, event);
    return copy;
  };
  const button = (name) => () => cell(k, 1).click().then(() => page.getByRole("button", { name, exact: true }).click());
  const later = was[k].tick + 5;
  const cases = [
    // Without Shift later events, the event alone, put before the first later one.
    ["time alone", () => typeInCell(k, 0, later), moved(was.map((e, i) => (i === k ? { ...e, tick: later } : e)), k, was.findIndex((e) => e.tick > later) - 1)],
    ["object chosen from the list", () => typeInCell(k, 2, 3), was.map((e, i) => (i === k ? { ...e, args: ", 3" } : e))],
    ["duplicate", button("Duplicate"), [...was.slice(0, k + 1), was[k], ...was.slice(k + 1)]],
    ["delete", button("Delete"), was.filter((e, i) => i !== k)],
    ["up", () => cell(k + 1, 1).click().then(() => page.getByRole("button", { name: "Up", exact: true }).click()), moved(was, k + 1, k)],
    ["down", button("Down"), moved(was, k, k + 1)],
    [
      "insert after, the palette's command",
      async () => {
        await page.selectOption("#palette-command", "d_id");
        await page.fill("#palette-args", "2");
        await button("Insert after")();
      },
      [...was.slice(0, k + 1), { keyword: "d_id", tick: was[k].tick, args: ", 2" }, ...was.slice(k + 1)],
    ],
  ];
  for (const [name, action, expected] of cases) {
    await page.evaluate(() => tarnvelPreview.goTo(0, 0));
    const after = await edited(before, action);
    assert.deepEqual(firstPageEvents(after).events, expected, name);
    assert.deepEqual(firstPageEvents(after).rest, firstPageEvents(before).rest, name);
    nativeBrf(after);
    // A moved or new row is the one selected after.
    const follows = { up: k, down: k + 1, duplicate: k + 1, "insert after, the palette's command": k + 1 }[name];
    if (follows !== undefined) {
      await settled();
      assert.equal(await grid().locator("[role=row][aria-selected=true]").getAttribute("data-index"), String(follows), name);
    }
    await undoTo(before);
  }
  // A time before tick 0 is refused with the core's reason; nothing changes.
  await page.locator("#edit-message").evaluate((node) => (node.textContent = ""));
  await typeInCell(k, 0, -5);
  await page.locator("#edit-message", { hasText: /^Not edited: ./ }).waitFor(WAIT);
  assert.equal(await text(), before);
});

test("moving in the editor selects the row; the picture's selection selects the row that placed it", async () => {
  await settled();
  const source = await text();
  const events = firstPageEvents(source).events;
  const row = events.findIndex((e) => e.keyword === "b_tag");
  const selected = () => grid().locator("[role=row][aria-selected=true]").getAttribute("data-index");
  const offset = source.indexOf("\nb_tag=") + 3;
  await page.evaluate((offset) => {
    tarnvelStudio.view.dispatch({ selection: { anchor: offset }, userEvent: "select" });
    tarnvelStudio.view.focus();
  }, offset);
  await page.waitForFunction((row) => document.querySelector("#events [role=row][aria-selected=true]")?.dataset.index === String(row), row, WAIT);
  // Object 1 is placed by the first page's b_id.
  await page.evaluate(() => tarnvelPreview.goTo(0, 120));
  await page.locator('#map-inside .icon[data-object="1"]').focus();
  await page.keyboard.press("Enter");
  const placed = events.findLastIndex((e) => /^[a-d]_id$/.test(e.keyword) && /^, 1$/.test(e.args) && e.tick <= 120);
  assert.equal(await selected(), String(placed));
});

// --- The player ----------------------------------------------------------------------

const player = () => page.evaluate(() => tarnvelPreview.state());

test("the player's Stop, Loop and one-tick steps, by their buttons and keys", async () => {
  await settled();
  await page.evaluate(() => tarnvelPreview.goTo(0, 60));
  await page.locator("#clock").click();
  const steps = [
    [() => page.keyboard.press("."), 61],
    [() => page.keyboard.press(","), 60],
    [() => page.keyboard.press(","), 59],
    [() => page.getByRole("button", { name: "One tick on" }).click(), 60],
    [() => page.getByRole("button", { name: "One tick back" }).click(), 59],
  ];
  for (const [step, tick] of steps) {
    await step();
    assert.deepEqual(await player(), { page: 0, tick, playing: false });
  }
  // A tick back from the start stays there.
  await page.evaluate(() => tarnvelPreview.goTo(0, 0));
  await page.keyboard.press(",");
  assert.equal((await player()).tick, 0);
  // Stop: paused, at the page's start.
  await page.evaluate(() => {
    tarnvelPreview.goTo(0, 60);
    tarnvelPreview.play();
  });
  await page.getByRole("button", { name: "Stop", exact: true }).click();
  assert.deepEqual(await player(), { page: 0, tick: 0, playing: false });
  // Loop: played to its end, the page plays again from its start instead
  // of going on to the next.
  const end = await page.evaluate(() => tarnvelPreview.briefing.clock_period);
  await page.getByRole("checkbox", { name: "Loop" }).check();
  await page.evaluate((end) => {
    tarnvelPreview.goTo(0, end - 4);
    tarnvelPreview.play();
  }, end);
  await page.waitForFunction(() => tarnvelPreview.state().tick < 20, null, WAIT);
  assert.equal((await player()).page, 0);
  assert.equal((await player()).playing, true);
  await page.getByRole("checkbox", { name: "Loop" }).uncheck();
  await page.evaluate(() => tarnvelPreview.pause());
});

test("a click on the picture keeps the playhead and the keyboard: Space then plays", async () => {
  await settled();
  const before = await text();
  await page.evaluate(() => tarnvelPreview.goTo(0, 120));
  const icon = await page.locator('#map-inside .icon[data-object="3"]').boundingBox();
  await page.mouse.click(icon.x + icon.width / 2, icon.y + icon.height / 2);
  // The editor shows the object's line, and the player stays where it was.
  await page.locator("#source-line", { hasText: "DEMO.B:" }).waitFor(WAIT);
  await page.waitForTimeout(300);
  assert.deepEqual(await player(), { page: 0, tick: 120, playing: false });
  await page.keyboard.press(" ");
  assert.equal((await player()).playing, true);
  await page.evaluate(() => tarnvelPreview.pause());
  assert.equal(await text(), before);
});

test("the Output panel and the source-line label belong to their tab", async () => {
  await page.locator("#new-example").click();
  await settled();
  await page.evaluate(() => tarnvelPreview.goTo(0, 120));
  await page.locator("#caption-box").click();
  const label = await page.locator("#source-line").textContent();
  assert.match(label, /^DEMO\.B:\d+$/);
  await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
  const output = await page.locator("#output").textContent();
  assert.match(output, /^tarnvel DEMO\.B\n/);
  await openBytes("OTHER.B", Buffer.from(example, "latin1"));
  assert.equal(await page.locator("#output").textContent(), "");
  assert.ok(await page.locator("#source-line").isHidden());
  await page.locator("#tabs button", { hasText: "DEMO.B" }).first().click();
  assert.equal(await page.locator("#output").textContent(), output);
  assert.equal(await page.locator("#source-line").textContent(), label);
  assert.ok(await page.locator("#source-line").isVisible());
});

// --- Pages and new briefings ---------------------------------------------------------

// The page blocks of a source, each from its :page line to its :epage
// line, and the source without them.
const PAGE_BLOCK = /^:page\n[\s\S]*?^:epage\n/gm;
const pageBlocks = (source) => ({ blocks: source.match(PAGE_BLOCK) || [], rest: source.replace(PAGE_BLOCK, "") });
const tabNames = () => page.locator("#tabs [role=tab]").allTextContents();
// The lines between a page block's :commands and :ecommands.
const eventLines = (block) => block.slice(block.indexOf(":commands\n") + ":commands\n".length, block.indexOf(":ecommands")).split("\n").length - 1;

test("pages added, deleted and moved: each the blocks its rule says, assembling, one undo step", async () => {
  await page.locator("#new-example").click();
  await settled();
  const before = await text();
  const { blocks: was, rest } = pageBlocks(before);
  assert.equal(was.length, 2, "the example has two pages");
  // New texts go at the end of :text_data, the rest stays.
  const textsAdded = (after) => {
    const end = rest.indexOf(":etext_data");
    assert.ok(after.startsWith(rest.slice(0, end)) && after.endsWith(rest.slice(end)), "only texts added at the end of :text_data");
  };
  const cases = [
    // A map page goes first: a title, a caption and where the map looks.
    ["Add map page", 0, (now) => {
      assert.deepEqual(now.blocks.slice(1), was);
      for (const command of ["header", "main", "center", "zoom"]) assert.match(now.blocks[0], new RegExp(`^${command}=0, `, "m"), command);
      textsAdded(now.rest);
    }],
    ["Add text page", 0, (now) => (assert.deepEqual([now.blocks[0], now.blocks[2]], was), textsAdded(now.rest))],
    ["Add hint page", 0, (now) => (assert.deepEqual([now.blocks[0], now.blocks[2]], was), textsAdded(now.rest))],
    ["Delete page", 1, (now) => (assert.deepEqual(now.blocks, [was[0]]), assert.equal(now.rest, rest))],
    ["Page later", 0, (now) => (assert.deepEqual(now.blocks, [was[1], was[0]]), assert.equal(now.rest, rest))],
    ["Page earlier", 1, (now) => (assert.deepEqual(now.blocks, [was[1], was[0]]), assert.equal(now.rest, rest))],
  ];
  for (const [name, shown, check] of cases) {
    await page.evaluate((shown) => tarnvelPreview.goTo(shown, 0), shown);
    const after = await edited(before, () => page.getByRole("button", { name, exact: true }).click());
    const now = pageBlocks(after);
    check(now);
    // Assemble gives native tarnvel's bytes, and the Pages panel lists the
    // source's pages, the first the map page, each with its events.
    const [download] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
    assert.ok(fs.readFileSync(await download.path()).equals(nativeBrf(after).bytes), `${name}: the bytes of tarnvel`);
    await settled();
    const listed = await page.locator("#pages li").allTextContents();
    assert.deepEqual(
      listed.map((row) => row.replace(/, [\d.]+ s,/, ",")),
      now.blocks.map((block, i) => `Page ${i + 1} (${i === 0 ? "map" : "text"}, ${eventLines(block)} events)`),
      name,
    );
    if (name === "Add hint page") {
      // Its text starts with the centred line of the game's hint pages.
      await settled();
      const number = Number(/^main=\d+, (\d+)$/m.exec(pageBlocks(after).blocks[1])[1]);
      const chars = await page.evaluate((n) => tarnvelPreview.briefing.texts[n - 1].chars, number);
      assert.ok(chars.startsWith(">STRATEGY AND TACTICS"), chars);
    }
    await undoTo(before);
  }
});

test("New makes UNTITLED.B from the template; a tab is renamed, and closed asking when unsaved; Example opens one tab", async () => {
  await page.locator("#new").click();
  await page.waitForFunction(() => tarnvelStudio.documents().some((doc) => doc.name === "UNTITLED.B"), null, WAIT);
  await settled();
  const source = await text();
  // A setup, one object, a map page with a title, a caption and an
  // end_cmds, then a text page; and it assembles.
  nativeBrf(source);
  const { blocks } = pageBlocks(source);
  assert.equal(blocks.length, 2);
  for (const command of ["header=", "main=", "end_cmds="]) assert.match(blocks[0], new RegExp("^" + command, "m"));
  assert.equal(await page.evaluate(() => tarnvelPreview.briefing.objects.length), 1);
  assert.equal(await page.locator('#tabs [role=tab][aria-selected="true"]').textContent(), "UNTITLED.B \u2022");

  page.once("dialog", (dialog) => dialog.accept("FIRST.B"));
  await page.locator("#tabs [role=tab]", { hasText: "UNTITLED.B" }).dblclick();
  await page.locator("#tabs [role=tab]", { hasText: "FIRST.B" }).waitFor(WAIT);
  assert.ok(!(await tabNames()).some((name) => name.startsWith("UNTITLED")));

  // Never saved: closing asks, and a no keeps it.
  let asked = null;
  page.once("dialog", (dialog) => ((asked = dialog.message()), dialog.dismiss()));
  await page.getByRole("button", { name: "Close FIRST.B" }).click();
  assert.match(asked, /FIRST\.B has unsaved changes/);
  assert.ok((await tabNames()).some((name) => name.startsWith("FIRST.B")));
  page.once("dialog", (dialog) => dialog.accept());
  await page.getByRole("button", { name: "Close FIRST.B" }).click();
  await page.locator("#tabs [role=tab]", { hasText: "FIRST.B" }).waitFor({ state: "detached", ...WAIT });

  // Example, edited or not, opens its one tab again.
  await page.locator("#new-example").click();
  await setText(example + "\n");
  await page.locator("#new").click();
  await page.locator("#new-example").click();
  assert.equal((await tabNames()).filter((name) => name.startsWith("DEMO.B")).length, 1);
  assert.equal(await text(), example + "\n");
  await setText(example);
  page.once("dialog", (dialog) => dialog.accept());
  await page.getByRole("button", { name: "Close UNTITLED.B" }).click();
  await page.locator("#tabs [role=tab]", { hasText: "UNTITLED.B" }).waitFor({ state: "detached", ...WAIT });
  await page.locator("#new-example").click();
  await settled();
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
  await page.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready() && globalThis.tarnvelPreview.briefing, null, WAIT);
  assert.equal(await text(), edited);
  // Its undo history came back too.
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.notEqual(await text(), edited);
});

// --- Bytes as tarnvel reads them -------------------------------------------

// Native tarnvel and tarnvel-check on `bytes` as NAME: the status, what is
// printed, the briefing file, and the errors and warnings as the problems
// list shows them ("LINE:COLUMN SEVERITY MESSAGE [RULE]").
function native(name, bytes) {
  const dir = fs.mkdtempSync(path.join(scratch, "native-"));
  fs.writeFileSync(path.join(dir, name), bytes);
  const assembled = spawnSync(path.join(toolDir, "tarnvel"), [name], { cwd: dir });
  const brf = path.join(dir, name.replace(/\.B$/, ".BRF"));
  // The checker's own diagnostics, each with its severity: the notes that
  // stand alone (another reader's limits) are problems too; the notes of a
  // diagnostic travel inside it.
  const checked = spawnSync(path.join(toolDir, "tarnvel-check"), ["--format=json", name], { cwd: dir });
  // The report lists a diagnostic's notes after it as well: those are not
  // problems of their own.
  const row = (d) => d.line + ":" + d.column + " " + d.severity + " " + d.message;
  const inside = new Set();
  const problems = [];
  for (const d of JSON.parse(checked.stdout.toString("utf8")).diagnostics) {
    if (inside.has(row(d))) continue;
    for (const note of d.notes || []) inside.add(row(note));
    problems.push(row(d));
  }
  return { status: assembled.status, printed: assembled.stdout.toString("latin1"), file: fs.existsSync(brf) ? fs.readFileSync(brf) : null, problems };
}

// Opens `bytes` as a file named NAME and waits for its problems.
async function openBytes(name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(scratch, "open-")), name);
  fs.writeFileSync(file, bytes);
  await page.locator("#open-input").setInputFiles(file);
  await page.waitForFunction((name) => tarnvelStudio.documents().some((doc) => doc.name === name), name, WAIT);
  await settled();
  await page.waitForFunction(() => !tarnvelStudio.busy(), null, WAIT);
}
const shownProblems = () => page.locator("#problems li > span").allTextContents();

test("CR, CR-LF, mixed and lone-CR sources: every byte kept, problems and Assemble as tarnvel", async () => {
  const lf = Buffer.from(example, "latin1");
  const lines = example.split("\n");
  const shapes = {
    "CRLF.B": Buffer.from(example.replace(/\n/g, "\r\n"), "latin1"),
    "CR.B": Buffer.from(example.replace(/\n/g, "\r"), "latin1"),
    "MIXED.B": Buffer.from(lines.map((line, i) => line + (i === lines.length - 1 ? "" : i % 2 ? "\r\n" : "\n")).join(""), "latin1"),
    "LONECR.B": Buffer.from(example.replace("MISSION BRIEFING", "MISSION\rBRIEFING").replace(/\n/g, "\r\n"), "latin1"),
    "BADCRLF.B": Buffer.from(example.replace(":object_data", ":pbject_data").replace(/\n/g, "\r\n"), "latin1"),
  };
  assert.ok(!lf.equals(shapes["CRLF.B"]));
  for (const [name, bytes] of Object.entries(shapes)) {
    const want = native(name, bytes);
    await openBytes(name, bytes);
    const doc = (await page.evaluate(() => tarnvelStudio.documents())).find((d) => d.name === name);
    assert.equal(doc.dirty, false, name + " opens unchanged");
    assert.ok(Buffer.from(await text(), "latin1").equals(bytes), name + ": the editor holds its bytes");
    const shown = (await shownProblems()).map((row) => row.replace(/ \[[^\]]*\]$/, ""));
    assert.deepEqual(shown, want.problems.map((row) => row.replace(/ \[[^\]]*\]$/, "")), name + ": problems");
    if (want.status === 0) {
      const [download] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
      assert.ok(fs.readFileSync(await download.path()).equals(want.file), name + ": the briefing bytes of tarnvel");
    } else {
      await page.locator("#assemble").click();
      await page.locator("#file-status", { hasText: "Not assembled" }).waitFor(WAIT);
      assert.equal(want.file, null);
    }
    assert.ok((await page.locator("#output").textContent()).includes(want.printed), name + ": printed as tarnvel");
    const [saved] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#save").click()]);
    assert.ok(fs.readFileSync(await saved.path()).equals(bytes), name + ": saved as it was read");
  }
  assert.notEqual(native("CR.B", shapes["CR.B"]).status, 0, "tarnvel refuses a CR-only source");
});

test("characters 128 to 255 reach the core as their bytes", async () => {
  await page.locator("#new-example").click();
  await settled();
  const at = example.indexOf("MISSION BRIEFING");
  await page.evaluate((at) => {
    tarnvelStudio.view.dispatch({ selection: { anchor: at + 7 } });
    tarnvelStudio.view.focus();
  }, at);
  await page.keyboard.type("\u00e9\u00ff\u00a0");
  const source = await text();
  assert.ok(source.includes("MISSION\u00e9\u00ff\u00a0 BRIEFING"));
  const want = native("DEMO.B", Buffer.from(source, "latin1"));
  assert.equal(want.status, 0);
  const [download] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
  assert.ok(fs.readFileSync(await download.path()).equals(want.file), "the bytes of tarnvel");
  await setText(example);
});

test("a small source's problems are found on the page's own thread, as the worker and tarnvel-check find them", async () => {
  await page.locator("#new-example").click();
  await settled();
  await page.waitForFunction(() => tarnvelStudio.problemsHere(), null, WAIT);
  const sources = {
    misspelt: example.replace(":object_data", ":pbject_data"),
    "given twice": example.replace("zoom=100, 48, 48\n", "zoom=100, 48, 48\nzoom=100, 48, 48\n"),
    "CR-LF": example.replace("reaction=friend", "reaction=frend").replace(/\n/g, "\r\n"),
    "bytes past 127": example.replace("MISSION BRIEFING", "MISSION\u00e9\u00ff BRIEFING").replace(":object_data", ":pbject_data"),
  };
  const plain = (rows) => rows.map((row) => row.replace(/ \[[^\]]*\]$/, ""));
  for (const [name, source] of Object.entries(sources)) {
    await setText(source);
    await settled();
    assert.equal(await page.evaluate(() => tarnvelStudio.timings.at(-1).from), "page", name + ": found on the page");
    const shown = await shownProblems();
    assert.deepEqual(plain(shown), plain(native("DEMO.B", Buffer.from(source, "latin1")).problems), name + ": as tarnvel-check");
    const fixes = await page.locator("#problems li > button").allTextContents();
    // The worker's first answer for the same text.
    const worker = await page.evaluate((source) => new Promise((resolve, reject) => {
      tarnvelStudio.ask("analyse", { source, version: 0 }, resolve).then((rest) => rest === null && reject(new Error("dropped")), reject);
    }), source);
    const rows = worker.diagnostics.map((d) => d.line + ":" + d.column + " " + d.severity + " " + d.message + (d.rule ? " [" + d.rule + "]" : ""));
    assert.deepEqual(shown, rows, name + ": as the worker");
    assert.deepEqual(fixes, worker.diagnostics.filter((d) => d.fixes.length > 0).map((d) => "Fix: " + (d.fixes[0].label || "apply")), name + ": fixes as the worker's");
  }
  await setText(example);
  await settled();
});

// A trap of the page's own core: the page stops using it, and the worker
// finds the problems from then on, as tarnvel-check finds them. The trap is
// made by the test: the core's functions, as the page (not the worker)
// instantiates them, throw once the test says so.
test("a trap of the page's own core leaves the problems to the worker", async () => {
  const { page: tab } = await openPreview(browser, pageFile, {
    beforeLoad: (tab) =>
      tab.addInitScript(() => {
        const instantiate = WebAssembly.instantiate;
        WebAssembly.instantiate = async (...args) => {
          const made = await instantiate.apply(WebAssembly, args);
          const exports = {};
          for (const [name, value] of Object.entries(made.instance.exports)) {
            exports[name] =
              typeof value !== "function"
                ? value
                : (...a) => {
                    if (globalThis.trapPageCore) throw new WebAssembly.RuntimeError("unreachable");
                    return value(...a);
                  };
          }
          return { module: made.module, instance: { exports } };
        };
      }),
  });
  await tab.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready() && tarnvelStudio.problemsHere(), null, WAIT);
  const settledHere = () =>
    tab.waitForFunction(() => tarnvelStudio.shown() === tarnvelStudio.version(), null, WAIT);
  await tab.evaluate(() => (globalThis.trapPageCore = true));
  for (const source of [example.replace(":object_data", ":pbject_data"), example.replace("reaction=friend", "reaction=frend")]) {
    await tab.evaluate((value) => {
      const view = tarnvelStudio.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
    }, source);
    await settledHere();
    assert.equal(await tab.evaluate(() => tarnvelStudio.timings.at(-1).from), "worker");
    assert.equal(await tab.evaluate(() => tarnvelStudio.problemsHere()), false);
    const shown = await tab.locator("#problems li > span").allTextContents();
    const plain = (rows) => rows.map((row) => row.replace(/ \[[^\]]*\]$/, ""));
    assert.deepEqual(plain(shown), plain(native("DEMO.B", Buffer.from(source, "latin1")).problems));
  }
  await tab.close();
});

test("a tab's editor marks its own problems when another tab holds the same text", async () => {
  await page.locator("#new-example").click();
  const misspelt = example.replace(":object_data", ":pbject_data");
  await setText(misspelt);
  await settled();
  // The mark of the misspelt keyword, brought into sight.
  const marked = async () => {
    await page.evaluate((at) => tarnvelStudio.view.dispatch({ selection: { anchor: at }, scrollIntoView: true }), misspelt.indexOf(":pbject_data"));
    await page.locator(".cm-lintRange-error", { hasText: "pbject_data" }).waitFor(WAIT);
  };
  await marked();
  await openBytes("SAME.B", Buffer.from(misspelt, "latin1"));
  await marked();
  await page.locator("#tabs button", { hasText: "DEMO.B" }).first().click();
  await settled();
  await marked();
  await page.getByRole("button", { name: "Close SAME.B" }).click();
  await setText(example);
  await settled();
});

test("Fix all makes the source tarnvel-check --fix makes, and says when there is nothing to fix", async () => {
  const broken = example.replace(":object_data", ":pbject_data").replace("reaction=friend", "reaction=frend");
  const dir = fs.mkdtempSync(path.join(scratch, "fix-"));
  fs.writeFileSync(path.join(dir, "MISSION.B"), broken, "latin1");
  spawnSync(path.join(toolDir, "tarnvel-check"), ["--fix", "MISSION.B"], { cwd: dir });
  const fixed = fs.readFileSync(path.join(dir, "MISSION.B"), "latin1");
  assert.notEqual(fixed, broken, "tarnvel-check mends it");
  await setText(broken);
  await settled();
  await page.locator("#fix-all").click();
  await page.waitForFunction((broken) => tarnvelStudio.view.state.doc.toString() !== broken, broken, WAIT);
  assert.equal(await text(), fixed);
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+z");
  assert.equal(await text(), broken, "one undo step");
  await setText(example);
  await settled();
  await page.locator("#fix-all").click();
  await page.locator("#file-status", { hasText: /^Nothing to fix\.$/ }).waitFor(WAIT);
  assert.equal(await text(), example);
});

test("problems of an older text are never shown over a newer one while typing", async () => {
  // A long source (slow analyses) with its one error at its end; each line
  // typed at its start moves the error a line down. Each time the list is
  // drawn, it must name the error's line in the text as it then stands.
  const filler = "* a comment line that makes the source long enough to analyse slowly\n".repeat(12000);
  const source = filler + example.replace(":dump_data", ":dump_dat");
  await setText(source);
  await settled();
  await page.evaluate(() => {
    globalThis.seenProblems = [];
    new MutationObserver(() => {
      const row = [...document.querySelectorAll("#problems li > span")].find((shown) => shown.textContent.includes(":dump_dat"));
      const text = tarnvelStudio.view.state.doc.toString();
      const line = text.slice(0, text.indexOf(":dump_dat")).split("\n").length;
      if (row) seenProblems.push({ shown: row.textContent.split(":")[0], line: String(line) });
    }).observe(document.getElementById("problems"), { childList: true });
    tarnvelStudio.view.dispatch({ selection: { anchor: 0 } });
    tarnvelStudio.view.focus();
  });
  for (let i = 0; i < 12; i++) await page.keyboard.press("Enter");
  await settled();
  const seen = await page.evaluate(() => seenProblems);
  await setText(example);
  await settled();
  assert.ok(seen.length > 0);
  for (const { shown, line } of seen) assert.equal(shown, line, "problems drawn for the text shown");
});

test("what typing leaves unchanged stays drawn, and still leads to its line once lines move", async () => {
  // A command given twice: a warning with a note, and the briefing drawn.
  const source = example.replace("zoom=100, 48, 48\n", "zoom=100, 48, 48\nzoom=100, 48, 48\n");
  await setText(source);
  await settled();
  const duplicate = page.locator("#problems li", { hasText: "warning" }).first();
  const parts = {
    problem: duplicate,
    note: duplicate.locator(".note").first(),
    outline: page.locator("#outline button", { hasText: "Tantive" }),
    picture: page.locator("#map-inside [data-object]").first(),
  };
  // The editor's line after a click on each.
  const cursorLine = () => page.evaluate(() => tarnvelStudio.view.state.doc.lineAt(tarnvelStudio.view.state.selection.main.head).number);
  const linesOf = async () => {
    const lines = {};
    for (const [name, part] of Object.entries(parts)) {
      await part.click();
      lines[name] = await cursorLine();
    }
    return lines;
  };
  // `at`: "end", "start", or the end of the first line of stars.
  const typeAt = async (at, keys) => {
    await page.evaluate((at) => {
      const view = tarnvelStudio.view;
      const text = view.state.doc.toString();
      const stars = text.indexOf("\n", text.indexOf("\n*") + 1);
      view.dispatch({ selection: { anchor: at === "end" ? text.length : at === "start" ? 0 : stars } });
      view.focus();
    }, at);
    await page.keyboard.type(keys);
    await settled();
  };
  const before = await linesOf();
  // Each part's own element, to tell whether it was drawn again.
  const held = await Promise.all(Object.values(parts).map((part) => part.elementHandle()));
  const connected = () => Promise.all(held.map((node) => node.evaluate((node) => node.isConnected)));

  // A comment at the end changes none of them: none is drawn again. One
  // more star on a line of stars before them moves what follows by a
  // character, not a line: all are kept, and lead to the same lines.
  for (const at of ["end", "stars"]) {
    await typeAt(at, "*");
    assert.deepEqual(await connected(), [true, true, true, true], at + ": problem, note, outline entry and picture kept");
    assert.deepEqual(await linesOf(), before, at);
  }

  // Two comment lines at the start move every line by two: the outline
  // and the picture are kept and lead two lines further; the problem
  // (its line number changed) is listed anew, at its new line.
  await typeAt("start", "*\n*\n");
  assert.deepEqual((await connected()).slice(2), [true, true], "outline entry and picture kept");
  const moved = Object.fromEntries(Object.entries(before).map(([name, line]) => [name, line + 2]));
  assert.deepEqual(await linesOf(), moved);
  await setText(example);
  await settled();
});

test("a gesture answered after the source changed is not applied", async () => {
  await page.evaluate(() => tarnvelPreview.goTo(0, 0));
  await settled();
  const before = await text();
  // The source changes while the core works out the drag's edit.
  await page.evaluate(() => {
    const host = tarnvelStudio.host;
    const edit = host.edit;
    host.edit = (gesture) => {
      host.edit = edit;
      const answer = edit(gesture);
      tarnvelStudio.view.dispatch({ changes: { from: 0, insert: "* typed meanwhile\n" } });
      return answer.then((result) => ((globalThis.gestureAnswer = result), result));
    };
  });
  const icon = page.locator("#map-inside [data-object]").first();
  const box = await icon.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 20, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => globalThis.gestureAnswer, null, WAIT);
  assert.match((await page.evaluate(() => gestureAnswer)).error, /the source changed meanwhile/);
  assert.equal(await text(), "* typed meanwhile\n" + before, "the text untouched but for what was typed");
  await setText(example);
  await settled();
});

test("a .BRF that does not reproduce opens with its status and tarnvel-dis's messages", async () => {
  const file = path.join(here, "../golden/dis/text_with_unreadable_bytes/IN.BRF");
  const dir = fs.mkdtempSync(path.join(scratch, "dis-"));
  fs.copyFileSync(file, path.join(dir, "ODD.BRF"));
  const want = spawnSync(path.join(toolDir, "tarnvel-dis"), ["ODD.BRF"], { cwd: dir });
  assert.ok(want.status !== 0 && want.status !== 1, "tarnvel-dis says it does not reproduce: " + want.status);
  await page.locator("#open-input").setInputFiles(path.join(dir, "ODD.BRF"));
  await page.waitForFunction(() => tarnvelStudio.documents().some((doc) => doc.name === "ODD.B"), null, WAIT);
  assert.match(await page.locator("#file-status").textContent(), /does not reproduce ODD\.BRF/);
  assert.equal(await text(), want.stdout.toString("latin1"));
  assert.ok((await page.locator("#output").textContent()).includes(want.stderr.toString("latin1")));
});

test("a tab that never assembled shows no picture of another document", async () => {
  await page.locator("#new-example").click();
  await settled();
  const demo = await page.evaluate(() => tarnvelPreview.briefing);
  assert.ok(demo && !(await page.locator("#screen").isHidden()));
  await openBytes("NEVER.B", Buffer.from(":setup\nnumber_of_coordinate_sets=1\n:esetup\n:object_data\n:pbject\n", "latin1"));
  await page.locator("#banner", { hasText: "NEVER.B:" }).waitFor(WAIT);
  for (const part of ["#screen", "#controls", "#panels"]) assert.ok(await page.locator(part).isHidden(), "no " + part);
  assert.ok(!(await page.locator("#banner").textContent()).includes("showing the last briefing"));
  await page.locator("#tabs button", { hasText: "DEMO.B" }).first().click();
  await page.waitForFunction(() => !document.getElementById("screen").hidden && document.getElementById("banner").hidden, null, WAIT);
});

test("a source too large to edit well is refused, with the bound of the docs", async () => {
  const docs = fs.readFileSync(path.join(here, "../../docs/studio.md"), "utf8");
  const bound = /sources of up to (\d+) MiB/i.exec(docs);
  assert.ok(bound, "docs/studio.md says the bound");
  const limit = Number(bound[1]) << 20;
  const before = (await page.evaluate(() => tarnvelStudio.documents())).length;
  const big = path.join(scratch, "HUGE.B");
  fs.writeFileSync(big, Buffer.concat([Buffer.from(example, "latin1"), Buffer.alloc(limit + 1 - example.length, "*")]));
  await page.locator("#open-input").setInputFiles(big);
  await page.locator("#file-status", { hasText: "Not opened: HUGE.B" }).waitFor(WAIT);
  assert.match(await page.locator("#file-status").textContent(), new RegExp("up to " + bound[1] + "\\.0 MiB"));
  assert.equal((await page.evaluate(() => tarnvelStudio.documents())).length, before);
  // Nor does a paste make one that large.
  const size = await page.evaluate((limit) => {
    const view = tarnvelStudio.view;
    view.dispatch({ changes: { from: 0, insert: "*".repeat(limit) } });
    return view.state.doc.length;
  }, limit);
  assert.ok(size <= limit);
});

test("a worker that stops answering is replaced: the page says so, the text stays, the core works again", async () => {
  await page.locator("#new-example").click();
  await settled();
  await page.evaluate(() => {
    tarnvelStudio.setPatience(500);
    tarnvelStudio.worker().terminate();
  });
  const edited = example.replace(":object_data", ":pbject_data");
  await setText(edited);
  await page.locator("#alerts li", { hasText: "stopped answering" }).waitFor(WAIT);
  assert.equal(await text(), edited);
  await page.locator("#problems li", { hasText: ":pbject_data" }).waitFor(WAIT);
  const want = native("DEMO.B", Buffer.from(edited, "latin1")).problems.map((row) => row.replace(/ \[[^\]]*\]$/, ""));
  assert.deepEqual((await shownProblems()).map((row) => row.replace(/ \[[^\]]*\]$/, "")), want);
  const errors = want.filter((row) => / error /.test(row)).length;
  assert.match(await page.locator("#counts").textContent(), new RegExp("^" + errors + " errors?,"));
  await setText(example);
  await settled();
  const [download] = await Promise.all([page.waitForEvent("download", WAIT), page.locator("#assemble").click()]);
  assert.ok(fs.readFileSync(await download.path()).equals(nativeBrf(example).bytes));
  await page.evaluate(() => tarnvelStudio.setPatience(20000));
  await page.locator("#alerts li", { hasText: "stopped answering" }).locator("button", { hasText: "Dismiss" }).click();
});

test("a worker whose core trapped or that failed is replaced too", async () => {
  // What the worker sends after a trap of the WebAssembly, and the error
  // event of a worker that failed, as the page receives them.
  const failures = {
    trap: () => {
      tarnvelStudio.worker().dispatchEvent(new MessageEvent("message", { data: { id: -1, error: "memory access out of bounds", fatal: true } }));
    },
    error: () => tarnvelStudio.worker().dispatchEvent(new ErrorEvent("error", { message: "the worker broke" })),
  };
  for (const [name, fail] of Object.entries(failures)) {
    const restarts = await page.evaluate(() => tarnvelStudio.restarts());
    await page.evaluate(`(${fail})()`);
    await page.locator("#alerts li", { hasText: name === "trap" ? "memory access out of bounds" : "the worker broke" }).waitFor(WAIT);
    assert.equal(await page.evaluate(() => tarnvelStudio.restarts()), restarts + 1, name);
    // The new worker answers.
    const edited = example.replace(":object_data", ":pbject_data");
    await setText(edited);
    await page.locator("#problems li", { hasText: ":pbject_data" }).waitFor(WAIT);
    assert.equal(await text(), edited);
    await setText(example);
    await settled();
    await page.locator("#alerts li button", { hasText: "Dismiss" }).first().click();
  }
});

test("when unsaved work cannot be kept, a message says so and stays until it can", async () => {
  await page.evaluate(() => {
    globalThis.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    };
  });
  await page.locator(".cm-content").focus();
  await page.keyboard.type("x");
  const alert = page.locator("#alerts li", { hasText: "not being kept" });
  await alert.waitFor(WAIT);
  assert.match(await alert.textContent(), /quota/);
  // Another message on the status line leaves it there.
  await page.locator("#fix-all").click();
  await page.locator("#file-status", { hasText: "fix" }).waitFor(WAIT);
  assert.ok(await alert.isVisible());
  await page.evaluate(() => (IDBObjectStore.prototype.put = realPut));
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Backspace");
  await alert.waitFor({ state: "detached", ...WAIT });
});

test("closing with unsaved work in a tab not shown asks", async () => {
  const second = await openPreview(browser, pageFile);
  await second.page.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready() && tarnvelPreview.briefing, null, WAIT);
  await second.page.locator(".cm-content").focus();
  await second.page.keyboard.type("* unsaved\n");
  const file = path.join(scratch, "OTHER.B");
  fs.writeFileSync(file, example, "latin1");
  await second.page.locator("#open-input").setInputFiles(file);
  await second.page.waitForFunction(() => tarnvelStudio.documents().some((doc) => doc.name === "OTHER.B"), null, WAIT);
  const docs = await second.page.evaluate(() => tarnvelStudio.documents());
  assert.deepEqual(docs.map((d) => d.dirty), [true, false]);
  const asked = new Promise((resolve) => second.page.once("dialog", (dialog) => resolve(dialog.type()) || dialog.accept()));
  await second.page.close({ runBeforeUnload: true });
  assert.equal(await within(asked, "the question before closing"), "beforeunload");
});

test("two windows keep both their edits, and each notices the other's", async () => {
  const own = await launch();
  try {
    const open = async () => {
      const opened = await openPreview(own, pageFile);
      await opened.page.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready() && tarnvelPreview.briefing, null, WAIT);
      return opened.page;
    };
    const [one, two] = [await open(), await open()];
    for (const [window, words] of [[one, "\n* from one"], [two, "\n* from two"]]) {
      await window.locator(".cm-content").focus();
      await window.keyboard.press("Control+End");
      await window.keyboard.type(words);
    }
    await one.locator("#alerts li", { hasText: "DEMO.B was changed in another window" }).waitFor(WAIT);
    await two.waitForFunction(() => !tarnvelStudio.storing(), null, WAIT);
    await one.waitForFunction(() => !tarnvelStudio.storing(), null, WAIT);
    assert.equal(await one.evaluate(() => tarnvelStudio.view.state.doc.toString()), example + "\n* from one");
    // The first offers the second's text beside its own.
    await one.locator("#alerts li button", { hasText: "Open its text here" }).click();
    await one.waitForFunction(() => tarnvelStudio.documents().length === 2, null, WAIT);
    assert.equal(await one.evaluate(() => tarnvelStudio.view.state.doc.toString()), example + "\n* from two");
    await one.close();
    await two.close();
    // A window opened after both keeps both, whichever closed last.
    const three = await open();
    const texts = await three.evaluate(async () => {
      const seen = [];
      for (const button of document.querySelectorAll("#tabs button")) {
        button.click();
        seen.push(tarnvelStudio.view.state.doc.toString());
      }
      return seen;
    });
    for (const words of ["\n* from one", "\n* from two"]) assert.ok(texts.includes(example + words), words + " kept: " + texts.length + " tabs");
  } finally {
    await own.close();
  }
});

test("documents kept the old way, in one localStorage item, are taken over once", async () => {
  const own = await launch();
  try {
    const edited = example + "\n* kept the old way";
    const old = JSON.stringify({ active: 0, documents: [{ name: "OLD.B", saved: example, state: { doc: edited } }] });
    await own.context.addInitScript((old) => {
      if (!localStorage.getItem("tarnvel-test-seeded")) {
        localStorage.setItem("tarnvel-studio-documents", old);
        localStorage.setItem("tarnvel-test-seeded", "1");
      }
    }, old);
    const open = async () => {
      const opened = await openPreview(own, pageFile);
      await opened.page.waitForFunction(() => globalThis.tarnvelStudio && tarnvelStudio.ready(), null, WAIT);
      return opened.page;
    };
    const first = await open();
    assert.deepEqual(await first.evaluate(() => tarnvelStudio.documents()), [{ name: "OLD.B", dirty: true }]);
    assert.equal(await first.evaluate(() => tarnvelStudio.view.state.doc.toString()), edited);
    assert.equal(await first.evaluate(() => localStorage.getItem("tarnvel-studio-documents")), null);
    await first.waitForFunction(() => !tarnvelStudio.storing(), null, WAIT);
    await first.close();
    // The next window finds it where the studio keeps it now, once.
    const second = await open();
    assert.deepEqual(await second.evaluate(() => tarnvelStudio.documents()), [{ name: "OLD.B", dirty: true }]);
    assert.equal(await second.evaluate(() => tarnvelStudio.view.state.doc.toString()), edited);
  } finally {
    await own.close();
  }
});

test("no console error and no request", () => {
  assert.deepEqual(problems.console, []);
  assert.deepEqual(problems.requests, []);
  assert.deepEqual(problems.failed, []);
});
