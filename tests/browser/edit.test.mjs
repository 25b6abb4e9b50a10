// Editing from the picture, in chromium: through the language server each
// gesture reaches the scripted client as exactly the expected versioned
// edit, which the client then makes, and the picture follows; an edit made
// on an older picture is rebased when what it acts on is unchanged and
// refused otherwise; served by `tarnvel-preview --serve` the same gesture
// shows the lines to copy and leaves the file alone: for the event list's
// edits, lines that copied in give what the editor is sent.
import test from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createInterface } from "node:readline";
import { launch, openPreview, stopAtClose, within } from "./browser.mjs";
import { startClient } from "./lsp_client.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = process.env.TARNVEL_SOURCE_DIR || join(HERE, "../..");
const LSP = process.env.TARNVEL_LSP || join(SOURCE_DIR, "build/dev/tarnvel-lsp");
const TARNVEL = process.env.TARNVEL || join(SOURCE_DIR, "build/dev/tarnvel");
const PREVIEW = process.env.TARNVEL_PREVIEW || join(SOURCE_DIR, "build/dev/tarnvel-preview");
const DIS = join(dirname(TARNVEL), "tarnvel-dis");
const DEMO = join(SOURCE_DIR, "examples/DEMO.B");
const TEXT = readFileSync(DEMO, "latin1");
const lineOf = (text, needle) => text.slice(0, text.indexOf(needle)).split("\n").length - 1; // from 0

let browser;
test.before(async () => {
  browser = await launch({ offline: false });
});
test.after(async () => {
  await browser.close();
});

async function openPage(url) {
  const page = await browser.context.newPage();
  const origin = new URL(url).origin;
  await page.route("**/*", (route) => (route.request().url().startsWith(origin + "/") ? route.continue() : route.abort()));
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview?.live().connected === true);
  return page;
}

// An icon's centre in screen pixels, and the screen's scale.
const iconAt = (page, n) =>
  page.evaluate((i) => {
    const icon = document.querySelector(`#map-box .icon[data-object="${i}"]`).getBoundingClientRect();
    const screen = document.getElementById("screen").getBoundingClientRect();
    const scale = screen.width / 320;
    return {
      x: (icon.left + icon.width / 2 - screen.left) / scale,
      y: (icon.top + icon.height / 2 - screen.top) / scale,
      scale,
      client: [icon.left + icon.width / 2, icon.top + icon.height / 2],
    };
  }, n);

// Drags object n by (dx, dy) screen pixels.
async function dragIcon(page, n, dx, dy) {
  const at = await iconAt(page, n);
  await page.mouse.move(...at.client);
  await page.mouse.down();
  await page.mouse.move(at.client[0] + (dx * at.scale) / 2, at.client[1] + (dy * at.scale) / 2);
  await page.mouse.move(at.client[0] + dx * at.scale, at.client[1] + dy * at.scale);
  await page.mouse.up();
  return at;
}

// What a gesture posted by hand gets: the page's own fetch, with its token.
const post = (page, gesture) =>
  within(
    page.evaluate(async (g) => {
      const token = new URLSearchParams(location.search).get("token");
      const response = await fetch("edit?token=" + token, { method: "POST", body: JSON.stringify(g) });
      return { status: response.status, answer: await response.json() };
    }, gesture),
    "the answer to a gesture",
  );

// A range on one line, or from one line and character to another.
const range = (line, from, toLine, to) =>
  to === undefined
    ? { start: { line, character: from }, end: { line, character: toLine } }
    : { start: { line, character: from }, end: { line: toLine, character: to } };

// The example open in a scripted client, its live page in chromium, and
// the client's part of an editor: it makes the edits it is asked to.
async function openThroughLsp(options) {
  const client = startClient(LSP, options);
  const uri = pathToFileURL(DEMO).href;
  const doc = { text: TEXT, version: 1 };
  await client.request("initialize", { processId: null, rootUri: null, capabilities: {} });
  client.notify("initialized", {});
  client.notify("textDocument/didOpen", { textDocument: { uri, languageId: "tarnvel", version: 1, text: TEXT } });
  const answer = await client.request("workspace/executeCommand", { command: "tarnvel.preview", arguments: [uri] });
  const page = await openPage(answer.result.url);
  const live = () => page.evaluate(() => globalThis.tarnvelPreview.live());

  // The client makes the edits as an editor would, last first, and tells
  // the server; the page then shows the new version.
  const apply = async (edits) => {
    const drawn = (await live()).version;
    const lines = doc.text.split("\n");
    const offset = (p) => lines.slice(0, p.line).reduce((n, l) => n + l.length + 1, 0) + p.character;
    for (const edit of [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start))) {
      doc.text = doc.text.slice(0, offset(edit.range.start)) + edit.newText + doc.text.slice(offset(edit.range.end));
    }
    client.notify("textDocument/didChange", { textDocument: { uri, version: ++doc.version }, contentChanges: [{ text: doc.text }] });
    await page.waitForFunction((v) => globalThis.tarnvelPreview.live().version > v, drawn);
  };
  // The next edit the server asks for after `from` messages, checked to be
  // one versioned edit of the document and given as its edits.
  const nextEdit = async (from, version) => {
    const asked = await client.waitFor((m) => m.method === "workspace/applyEdit", from);
    const changes = asked.params.edit.documentChanges;
    assert.equal(changes.length, 1);
    assert.deepEqual(changes[0].textDocument, { uri, version });
    assert.deepEqual(Object.keys(asked.params.edit), ["documentChanges"]);
    return changes[0].edits;
  };
  const close = async () => {
    await client.request("shutdown", null);
    client.notify("exit", null);
    await page.close();
  };
  return { client, uri, doc, page, live, apply, nextEdit, close };
}

test("gestures reach the editor as versioned edits, and the picture follows them", async () => {
  const { client, uri, doc, page, live, apply, close } = await openThroughLsp();
  const text = () => doc.text;
  const nextAsked = (from) => client.waitFor((m) => m.method === "workspace/applyEdit", from);

  // Alpha, at 3000, -200, dragged 10 pixels east at zoom 48: 213.3 units.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  let from = client.fromServer.length;
  const before = await dragIcon(page, 3, 10, 0);
  let asked = await nextAsked(from);
  const coords = lineOf(text(), "coords0=3000, -200, 0");
  assert.deepEqual(asked.params.edit, {
    documentChanges: [{ textDocument: { uri, version: 1 }, edits: [{ range: range(coords, 8, 12), newText: "3213" }] }],
  });
  // The page hears back from its server after the editor was asked.
  await page.waitForFunction(() => /Sent to the editor/.test(document.getElementById("edit-message").textContent));
  await apply(asked.params.edit.documentChanges[0].edits);
  assert.match(text(), /coords0=3213, -200, 0/);
  const after = await iconAt(page, 3);
  assert.ok(Math.abs(after.x - before.x - (213 * 48) / 1024) < 0.01, `moved ${after.x - before.x}`);
  assert.ok(Math.abs(after.y - before.y) < 0.01);

  // Zoomed in with +, then set at tick 120, where no command stands: both
  // go in before end_cmds=180.
  from = client.fromServer.length;
  await page.keyboard.press("+");
  await page.click("#set-view");
  asked = await nextAsked(from);
  const end = lineOf(text(), "end_cmds=180");
  assert.deepEqual(asked.params.edit.documentChanges[0], {
    textDocument: { uri, version: 2 },
    edits: [{ range: range(end, 0, 0), newText: "center=120, 3500, -600\nzoom=120, 60, 60\n" }],
  });
  await apply(asked.params.edit.documentChanges[0].edits);
  assert.match(await page.textContent("#setting-zoom"), /^60, 60 /);

  // A gesture on an older picture: rebased when the object is the same...
  const old = (await live()).version;
  await apply([{ range: range(0, 0, 0), newText: "*****\n" }]);
  from = client.fromServer.length;
  const rebased = await post(page, { version: old, kind: "move_object", page: 0, tick: 120, object: 3, x: 1000, y: -200 });
  assert.equal(rebased.status, 200);
  asked = await nextAsked(from);
  assert.deepEqual(asked.params.edit.documentChanges[0], {
    textDocument: { uri, version: 4 },
    edits: [{ range: range(coords + 1, 8, 12), newText: "1000" }],
  });
  // ...refused when another object now stands at its place.
  const named = lineOf(text(), "name=Alpha");
  const older = (await live()).version;
  await apply([{ range: range(named, 5, 10), newText: "Omega" }]);
  const refused = await post(page, { version: older, kind: "move_object", page: 0, tick: 120, object: 3, x: 1000, y: -200 });
  assert.equal(refused.status, 409);
  assert.match(refused.answer.error, /changed/);

  await close();
});

test("a tag dragged, a caption retyped, an event from the palette and a key press each make their edit", async () => {
  const { client, doc, page, apply, nextEdit, close } = await openThroughLsp();
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  const scale = (await iconAt(page, 3)).scale;

  // The TIE screen tag (b_tag at 110) dragged 10 pixels south: 213.3 units.
  const tagTop = () => page.evaluate(() => document.querySelector('#map-box .tag[data-slot="b"]').getBoundingClientRect().top);
  const tag = await page.locator('#map-box .tag[data-slot="b"]').boundingBox();
  const top = await tagTop();
  let from = client.fromServer.length;
  await page.mouse.move(tag.x + tag.width / 2, tag.y + tag.height / 2);
  await page.mouse.down();
  await page.mouse.move(tag.x + tag.width / 2, tag.y + tag.height / 2 + 5 * scale);
  await page.mouse.move(tag.x + tag.width / 2, tag.y + tag.height / 2 + 10 * scale);
  await page.mouse.up();
  let edits = await nextEdit(from, 1);
  assert.deepEqual(edits, [{ range: range(lineOf(doc.text, "b_tag=110, 1, 3000, -200"), 20, 24), newText: "-413" }]);
  await apply(edits);
  assert.ok(Math.abs((await tagTop()) - top - (213 * 48 * scale) / 1024) < 0.05);

  // The caption (text 5) retyped with a highlighted word: its three lines
  // become one, and the source assembles to what was typed.
  from = client.fromServer.length;
  await page.dblclick("#caption-box");
  await page.fill("#text-editor", "The ^Devastator^ turns away.");
  await page.press("#text-editor", "Enter");
  edits = await nextEdit(from, 2);
  const first = lineOf(doc.text, "The star destroyer");
  assert.deepEqual(edits, [{ range: range(first, 0, first + 3, 0), newText: "The ^Devastator^ turns away.\n" }]);
  await apply(edits);
  assert.equal(await page.textContent("#caption-box"), "The Devastator turns away.");
  assert.equal(await page.textContent("#caption-box .hl"), "Devastator");
  const work = mkdtempSync(join(tmpdir(), "tarnvel-edit-"));
  writeFileSync(join(work, "EDITED.B"), doc.text, "latin1");
  assert.equal(spawnSync(TARNVEL, ["EDITED.B"], { cwd: work }).status, 0);
  rmSync(work, { recursive: true, force: true });

  // The palette: d_id of object 2 at tick 120, before end_cmds=180.
  from = client.fromServer.length;
  await page.selectOption("#palette-command", "d_id");
  await page.fill("#palette-args", "2");
  await page.click("#palette-insert");
  edits = await nextEdit(from, 3);
  const end = lineOf(doc.text, "end_cmds=180");
  assert.deepEqual(edits, [{ range: range(end, 0, end, 0), newText: "d_id=120, 2\n" }]);
  await apply(edits);
  assert.equal(await page.getAttribute('#map-box .label[data-slot="d"]', "data-object"), "2");

  // The keyboard: Alpha's icon is named after it; a right arrow nudges it
  // by one pixel's worth of units (1024 / 48 = 21.3).
  const icon = page.locator('#map-box .icon[data-object="3"]');
  assert.equal(await icon.getAttribute("aria-label"), "Alpha, tie fighter, foe");
  assert.equal(await icon.getAttribute("tabindex"), "0");
  await icon.focus();
  from = client.fromServer.length;
  await page.keyboard.press("ArrowRight");
  edits = await nextEdit(from, 4);
  assert.deepEqual(edits, [{ range: range(lineOf(doc.text, "coords0=3000, -200"), 8, 12), newText: "3021" }]);
  assert.deepEqual(await page.evaluate(() => globalThis.tarnvelPreview.state()), { page: 0, tick: 120, playing: false });
  await close();
});

test("an edit in the event list reaches the editor, and the list follows it", async () => {
  const { client, doc, page, apply, nextEdit, close } = await openThroughLsp();
  // c_id at 60 retimed to 75 from the keyboard, Shift later events off: its
  // line goes after the events of tick 60, before the first later one.
  const grid = page.getByRole("grid", { name: "Events" });
  const row = TEXT.slice(TEXT.indexOf(":commands"), TEXT.indexOf("c_id=60, 2")).split("\n").length - 2;
  await grid.locator(`[role=row][data-index="${row}"] [data-col="0"]`).click();
  assert.equal(await page.evaluate(() => globalThis.tarnvelPreview.state().tick), 60);
  const from = client.fromServer.length;
  await page.keyboard.press("Enter");
  await grid.locator(".cell-field").fill("75");
  await page.keyboard.press("Enter");
  await apply(await nextEdit(from, 1));
  assert.equal(doc.text, TEXT.replace("c_id=60, 2\n", "").replace("center=100, 3500, -600\n", "c_id=75, 2\ncenter=100, 3500, -600\n"));
  const work = mkdtempSync(join(tmpdir(), "tarnvel-edit-"));
  writeFileSync(join(work, "EDITED.B"), doc.text, "latin1");
  assert.equal(spawnSync(TARNVEL, ["EDITED.B"], { cwd: work }).status, 0);
  rmSync(work, { recursive: true, force: true });
  await grid.locator("[role=row]", { hasText: "9.38 s (75) c_id 2" }).waitFor();
  // A time typed in seconds is the tick it falls on; one between two ticks,
  // or no time at all, is refused with why, and the editor gets nothing.
  const retype = async (typed) => {
    await grid.locator("[role=row]", { hasText: "c_id 2" }).locator('[data-col="0"]').click();
    await page.keyboard.press("Enter");
    await grid.locator(".cell-field").fill(typed);
    await page.keyboard.press("Enter");
  };
  let sent = client.fromServer.length;
  await retype("10 s");
  await apply(await nextEdit(sent, doc.version));
  assert.match(doc.text, /\nc_id=80, 2\n/);
  await grid.locator("[role=row]", { hasText: "10.00 s (80) c_id 2" }).waitFor();
  for (const typed of ["9.3 s", "soon"]) {
    sent = client.fromServer.length;
    await retype(typed);
    await page.waitForFunction(() => /^Not edited: a time is/.test(document.getElementById("edit-message").textContent));
    await page.evaluate(() => (document.getElementById("edit-message").textContent = ""));
  }
  assert.deepEqual(client.fromServer.slice(sent).filter((message) => message.method === "workspace/applyEdit"), []);
  await close();
});

test("an edit the editor does not make is named to the designer", async () => {
  let answer = { applied: false, failureReason: "the buffer is read-only" };
  const reply = (message) => (message.method === "workspace/applyEdit" ? answer : { success: true });
  const { client, doc, page, close } = await openThroughLsp({ reply });
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  let from = client.fromServer.length;
  await dragIcon(page, 3, 10, 0);
  let shown = await client.waitFor((m) => m.method === "window/showMessage", from);
  assert.deepEqual(shown.params, { type: 2, message: "The editor did not make the preview's edit: the buffer is read-only" });
  assert.equal(doc.text, TEXT);
  // An answer of another shape is a refusal too, and the server lives on.
  answer = { applied: "yes" };
  from = client.fromServer.length;
  await dragIcon(page, 3, 0, 10);
  shown = await client.waitFor((m) => m.method === "window/showMessage", from);
  assert.deepEqual(shown.params, { type: 2, message: "The editor did not make the preview's edit" });
  await close();
});

// The example served by `tarnvel-preview --serve` from a copy, and its
// live page.
async function openThroughServe() {
  const work = mkdtempSync(join(tmpdir(), "tarnvel-edit-"));
  const file = join(work, "DEMO.B");
  copyFileSync(DEMO, file);
  const server = stopAtClose(spawn(PREVIEW, ["--serve", file], { stdio: ["ignore", "pipe", "inherit"] }));
  const url = await within(
    new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve)),
    "the address from --serve",
  );
  const page = await openPage(url);
  const close = async () => {
    await page.close();
    server.kill("SIGTERM");
    rmSync(work, { recursive: true, force: true });
  };
  return { file, page, close };
}

test("without a language server a gesture shows the lines to copy", async () => {
  const { file, page, close } = await openThroughServe();
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  await dragIcon(page, 3, 10, 0);
  await page.waitForFunction(() => !document.getElementById("edit-copy").hidden);
  assert.equal(await page.textContent("#edit-copy"), `line ${lineOf(TEXT, "coords0=3000") + 1}:\ncoords0=3213, -200, 0`);
  assert.equal(readFileSync(file, "latin1"), TEXT);
  await close();
});

// A text with an editor's edits made (ranges in lines and characters of
// the text as it was), last first.
function withEdits(text, edits) {
  const lines = text.split("\n");
  const offset = (p) => lines.slice(0, p.line).reduce((n, l) => n + l.length + 1, 0) + p.character;
  for (const edit of [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start))) {
    text = text.slice(0, offset(edit.range.start)) + edit.newText + text.slice(offset(edit.range.end));
  }
  return text;
}

// A text with lines copied in as the designer is told to: each piece puts
// `text` in place of `lines` lines from line `line` (from 1; none: before
// it), the line numbers those of the text as it was.
function withCopied(text, pieces) {
  const starts = [0];
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) starts.push(at + 1);
  const offset = (line) => (line - 1 < starts.length ? starts[line - 1] : text.length);
  for (const piece of [...pieces].sort((a, b) => b.line - a.line)) {
    text = text.slice(0, offset(piece.line)) + piece.text + text.slice(offset(piece.line + piece.lines));
  }
  return text;
}

// The pieces of the lines to copy as the page shows them: a heading "line
// N" or "lines N\u2013M", ":" and the lines to put there, " (insert
// before):" and the lines to put before it, or " (delete)".
function shownPieces(shown) {
  const pieces = [];
  for (const line of shown.split("\n")) {
    const heading = /^lines? (\d+)(?:\u2013(\d+))?( \(insert before\):| \(delete\)|:)$/.exec(line);
    if (heading) {
      const first = Number(heading[1]);
      const lines = heading[3] === " (insert before):" ? 0 : (heading[2] ? Number(heading[2]) : first) - first + 1;
      pieces.push({ line: first, lines, text: "" });
    } else {
      pieces[pieces.length - 1].text += line + "\n";
    }
  }
  return pieces;
}

// The source native tarnvel-dis gives back for the briefing tarnvel
// assembles from `text`.
function disassembled(text) {
  const work = mkdtempSync(join(tmpdir(), "tarnvel-edit-"));
  writeFileSync(join(work, "EDITED.B"), text, "latin1");
  const assembled = spawnSync(TARNVEL, ["EDITED.B"], { cwd: work });
  assert.equal(assembled.status, 0, assembled.stdout.toString());
  const back = spawnSync(DIS, ["EDITED.BRF"], { cwd: work, encoding: "latin1" });
  assert.equal(back.status, 0, back.stderr);
  rmSync(work, { recursive: true, force: true });
  return back.stdout;
}

test("through --serve, each edit in the event list offers lines that, copied in, make just that edit", async () => {
  const { file, page, close } = await openThroughServe();
  const grid = page.getByRole("grid", { name: "Events" });
  const shift = page.getByRole("checkbox", { name: "Shift later events" });
  const selected = async () => Number(await grid.locator("[aria-selected=true]").getAttribute("data-index"));
  // c_id at 60, row 10 of page 1; the lines to copy as the page shows
  // them, copied into the source.
  const row = TEXT.slice(TEXT.indexOf(":commands"), TEXT.indexOf("c_id=60, 2")).split("\n").length - 2;
  const retime = async (pageIndex, index, tick) => {
    await page.evaluate((p) => globalThis.tarnvelPreview.goTo(p, 0), pageIndex);
    await grid.locator(`[role=row][data-index="${index}"] [data-col="0"]`).click();
    await page.keyboard.press("Enter");
    await grid.locator(".cell-field").fill(String(tick));
    await page.keyboard.press("Enter");
  };
  const copied = async (action) => {
    await page.evaluate(() => (document.getElementById("edit-copy").hidden = true));
    await action();
    await page.waitForFunction(() => !document.getElementById("edit-copy").hidden);
    assert.ok((await page.textContent("#edit-message")).includes("Copy into " + file), "names the file to copy into");
    return withCopied(TEXT, shownPieces(await page.textContent("#edit-copy")));
  };

  // Shift later events on, 60 to 75: in the briefing the lines give, that
  // event and every later one of page 1 (end_cmds too) are 15 ticks on,
  // clock_period with them, and nothing else changed.
  await shift.check();
  let edited = await copied(() => retime(0, row, 75));
  const before = disassembled(TEXT).split("\n");
  const first = before.indexOf(":commands");
  const expected = before.map((line, n) => {
    if (line === "clock_period=180") return "clock_period=195";
    const event = /^(\w+)=(\d+)(.*)$/.exec(line);
    return event && n > first + row && n < before.indexOf(":ecommands") ? `${event[1]}=${Number(event[2]) + 15}${event[3]}` : line;
  });
  assert.deepEqual(disassembled(edited).split("\n"), expected);
  // A shift that would put the event before the one ahead of it is
  // refused, with the server's reason.
  const version = await page.evaluate(() => globalThis.tarnvelPreview.live().version);
  const refused = await post(page, { version, kind: "set_event_time", page: 0, event: row, tick: 5, shift: true });
  assert.equal(refused.status, 409);
  await retime(0, row, 5);
  await page.waitForFunction(() => /^Not edited/.test(document.getElementById("edit-message").textContent));
  assert.equal(await page.textContent("#edit-message"), "Not edited: " + refused.answer.error);
  assert.equal(await page.isHidden("#edit-copy"), true);
  // On page 2 the shift says its duration is the file's constant.
  edited = await copied(() => retime(1, 1, 5));
  assert.equal(edited, TEXT.replace("header=0, 3\nmain=0, 4\nend_cmds=0\n", "header=5, 3\nmain=5, 4\nend_cmds=5\n"));
  assert.match(await page.textContent("#edit-message"), /constant 1/);

  // Shift later events off: the line goes after the events of tick 60,
  // before the first later one.
  await shift.uncheck();
  edited = await copied(() => retime(0, row, 75));
  assert.equal(edited, TEXT.replace("c_id=60, 2\n", "").replace("center=100, 3500, -600\n", "c_id=75, 2\ncenter=100, 3500, -600\n"));
  // Delete, and Alt+Down: the row's line goes, or changes place with the
  // next; as the file has not changed, the same row stays selected.
  const rowKeys = [
    ["Delete", TEXT.replace("c_id=60, 2\n", "")],
    ["Alt+ArrowDown", TEXT.replace("c_id=60, 2\na_tag=60, 0, 4000, -1000\n", "a_tag=60, 0, 4000, -1000\nc_id=60, 2\n")],
  ];
  for (const [key, want] of rowKeys) {
    await grid.locator(`[role=row][data-index="${row}"] [data-col="0"]`).click();
    assert.equal(await copied(() => page.keyboard.press(key)), want, key);
    // (A step across the row draws it again.)
    await page.keyboard.press("ArrowRight");
    assert.equal(await selected(), row, key);
  }
  assert.equal(readFileSync(file, "latin1"), TEXT);
  await grid.locator(`[role=row][data-index="${row}"]`, { hasText: "7.50 s (60) c_id 2" }).waitFor();
  await close();
});

test("every event-list edit through --serve offers the lines the language server's editor gets, and a refusal its reason", async () => {
  const lsp = await openThroughLsp();
  const served = await openThroughServe();
  const version = (page) => page.evaluate(() => globalThis.tarnvelPreview.live().version);
  const gestures = [
    { kind: "set_event_time", page: 0, event: 10, tick: 75, shift: true },
    { kind: "set_event_time", page: 0, event: 10, tick: 75, shift: false },
    { kind: "set_event_time", page: 0, event: 9, tick: 35, shift: false },
    { kind: "set_event_time", page: 0, event: 10, tick: 5, shift: true },
    { kind: "set_event_time", page: 1, event: 1, tick: 5, shift: true },
    { kind: "set_event_arg", page: 0, event: 10, arg: 0, value: 3 },
    { kind: "set_event_arg", page: 0, event: 11, arg: 2, value: -1200 },
    { kind: "set_event_arg", page: 0, event: 4, arg: 0, value: 6 },
    { kind: "insert_event", page: 0, tick: 120, command: "d_id", args: [2] },
    { kind: "insert_event_after", page: 0, event: 10, command: "d_id", args: [2] },
    { kind: "duplicate_event", page: 0, event: 11 },
    { kind: "delete_event", page: 0, event: 10 },
    { kind: "move_event", page: 0, event: 10, by: -1 },
    { kind: "move_event", page: 0, event: 16, by: 1 },
  ];
  for (const gesture of gestures) {
    const what = JSON.stringify(gesture);
    const from = lsp.client.fromServer.length;
    const toEditor = await post(lsp.page, { version: await version(lsp.page), ...gesture });
    const toCopy = await post(served.page, { version: await version(served.page), ...gesture });
    assert.equal(toCopy.status, toEditor.status, what);
    if (toEditor.status !== 200) {
      assert.deepEqual(toCopy.answer, toEditor.answer, what);
      continue;
    }
    const made = withEdits(TEXT, await lsp.nextEdit(from, 1));
    assert.notEqual(made, TEXT, what);
    assert.equal(withCopied(TEXT, toCopy.answer.copy), made, what);
    assert.equal(toCopy.answer.sent, false, what);
    assert.deepEqual(toCopy.answer.notes, toEditor.answer.notes, what);
  }
  assert.equal(readFileSync(served.file, "latin1"), TEXT);
  await lsp.close();
  await served.close();
});

// The offline page of the example, written by tarnvel-preview.
function offlinePage() {
  const work = mkdtempSync(join(tmpdir(), "tarnvel-edit-"));
  const file = join(work, "DEMO.B");
  copyFileSync(DEMO, file);
  assert.equal(spawnSync(PREVIEW, [file]).status, 0);
  return { work, page: file + ".html" };
}

test("the offline file gives each gesture's lines to copy, and fetches nothing", async () => {
  const { work, page: file } = offlinePage();
  const { page, problems } = await openPreview(browser, file);
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  const shown = async () => [await page.textContent("#edit-message"), await page.textContent("#edit-copy")];
  const scale = (await iconAt(page, 3)).scale;

  await dragIcon(page, 3, 10, 0);
  assert.deepEqual(await shown(), ["Copy into the :object of Alpha (object 3):", "coords0=3213 -200 0"]);

  const tag = await page.locator('#map-box .tag[data-slot="b"]').boundingBox();
  await page.mouse.move(tag.x + tag.width / 2, tag.y + tag.height / 2);
  await page.mouse.down();
  await page.mouse.move(tag.x + tag.width / 2, tag.y + tag.height / 2 + 10 * scale);
  await page.mouse.up();
  assert.deepEqual(await shown(), [
    "Copy into page 1\u2019s :commands, in place of b_tag=110, 1, 3000, -200:",
    "b_tag=110, 1, 3000, -413",
  ]);

  // The map dragged 10 pixels west and 5 south from an empty place, then
  // zoomed in a step with the wheel: the centre moves the other way.
  const map = await page.locator("#map-inside").boundingBox();
  const from = [map.x + 20 * scale, map.y + map.height - 20 * scale];
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(from[0] - 5 * scale, from[1] + 2.5 * scale);
  await page.mouse.move(from[0] - 10 * scale, from[1] + 5 * scale);
  await page.mouse.up();
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => !document.getElementById("set-view").disabled);
  await page.click("#set-view");
  assert.deepEqual(await shown(), ["Copy into page 1\u2019s :commands, at tick 120:", "center=120, 3713, -493\nzoom=120, 60, 60"]);

  await page.dblclick("#caption-box");
  // A character the game does not draw is refused, the field kept open.
  await page.fill("#text-editor", "It costs 5 \u20ac.");
  await page.press("#text-editor", "Enter");
  assert.equal(await page.textContent("#edit-message"), "Not edited: the game cannot draw \u20ac.");
  await page.fill("#text-editor", "The ^Devastator^ turns away.");
  await page.press("#text-editor", "Enter");
  assert.deepEqual(await shown(), [
    "Copy into :text_data, in place of text 5 (each `text`, its lines and the blank line after them):",
    "text\nThe ^Devastator^ turns away.\n",
  ]);

  await page.selectOption("#palette-command", "d_id");
  await page.fill("#palette-args", "2");
  await page.click("#palette-insert");
  assert.deepEqual(await shown(), ["Copy into page 1\u2019s :commands, in time order:", "d_id=120, 2"]);

  // The event list's edits need the core: the page says where they are made.
  const grid = page.getByRole("grid", { name: "Events" });
  const edits = [
    async () => {
      await grid.locator('[role=row][data-index="10"] [data-col="0"]').click();
      await page.keyboard.press("Enter");
      await grid.locator(".cell-field").fill("75");
      await page.keyboard.press("Enter");
    },
    () => page.click("#event-duplicate"),
    async () => {
      await grid.focus();
      await page.keyboard.press("Alt+ArrowUp");
    },
  ];
  for (const edit of edits) {
    await page.evaluate(() => (document.getElementById("edit-message").textContent = ""));
    await edit();
    const [message, copy] = await shown();
    assert.match(message, /live preview \(tarnvel-preview --serve\), a language server.s preview or the studio/);
    assert.equal(copy, "");
  }

  // The picture shows the file still: a gesture changes nothing.
  assert.match(await page.textContent("#caption-box"), /^The star destroyer Devastator is closing fast/);
  assert.deepEqual(problems, { console: [], requests: [], failed: [] });
  await page.close();
  rmSync(work, { recursive: true, force: true });
});

test("Tab reaches every icon, label, tag and text by its name; Enter selects or edits, arrows nudge", async () => {
  const { work, page: file } = offlinePage();
  const { page, problems } = await openPreview(browser, file);
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  assert.match(await page.textContent("#edit-keys"), /Tab .*Enter selects, arrows nudge/);

  // Tab from the top of the page once round: the names of what takes the
  // focus on the screen, in order.
  const focused = () =>
    page.evaluate(() => {
      const node = document.activeElement;
      return node && node.closest("#screen") ? node.getAttribute("aria-label") : null;
    });
  const names = [];
  for (let presses = 0; presses < 80; presses++) {
    await page.keyboard.press("Tab");
    const name = await focused();
    if (name !== null) names.push(name);
  }
  const reached = new Set(names);
  for (const name of [
    "Title: Operation DARK HARBOUR, part one",
    "Caption: The star destroyer Devastator is closing",
    "Red 1, xwing, friend",
    "Tantive, corvette, friend",
    "Devastator, star destroyer, foe",
    "Alpha, tie fighter, foe",
    "NB 1, nav buoy, foe",
    "Tag Devastator",
    "Tag TIE screen",
  ]) {
    assert.ok(reached.has(name), `${name} among ${[...reached].join(" | ")}`);
  }
  assert.ok([...reached].some((name) => name.startsWith("Label ")), "a label takes the focus");

  // Enter on Alpha selects it, and the palette takes it for an id.
  await page.focus('#map-box .icon[data-object="3"]');
  await page.keyboard.press("Enter");
  assert.equal(await page.textContent("#edit-message"), "Selected Alpha, tie fighter, foe.");
  await page.selectOption("#palette-command", "a_id");
  assert.equal(await page.inputValue("#palette-args"), "3");
  // An arrow nudges it by one pixel's worth: 1024 / 48 units, rounded.
  await page.focus('#map-box .icon[data-object="3"]');
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.textContent("#edit-copy"), "coords0=3000 -221 0");
  // Enter on the caption opens its field; Escape gives the focus back.
  await page.focus("#caption-box");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.id), "text-editor");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.activeElement.id), "caption-box");
  assert.deepEqual(await page.evaluate(() => globalThis.tarnvelPreview.state()), { page: 0, tick: 120, playing: false });

  assert.deepEqual(problems, { console: [], requests: [], failed: [] });
  await page.close();
  rmSync(work, { recursive: true, force: true });
});
