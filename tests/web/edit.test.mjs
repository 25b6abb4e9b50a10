// Properties of the arithmetic behind editing from the picture: a screen
// pixel taken to map units and drawn again lands where it was.
import test from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as T from "../../src/preview/web/timeline.js";
import * as E from "../../src/preview/web/gesture.js";
import { COMMANDS, OPCODE } from "./page_commands.mjs";
import { generator } from "./random.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// The map's scale as the page data gives it (src/model/screen_layout.h).
const LAYOUT = { zoom_units: 1024, default_zoom: 24 };

// A random page's map box, [top, left, bottom, right], within the screen.
function randomBox(r) {
  const top = r.int(0, 150);
  const left = r.int(0, 150);
  return [top, left, r.int(top + 1, 200), r.int(left + 1, 212)];
}

test("a screen pixel taken to map units and drawn again lands within one pixel", () => {
  const r = generator(25);
  let checked = 0;
  for (let i = 0; i < 20000; i++) {
    const box = randomBox(r);
    // Up to a zoom of 2048 a map unit is at most two pixels wide, so the
    // rounding to whole units moves a point by at most one pixel.
    const zoom = r.int(1, 2048);
    const screen = { center: [r.int(-32768, 32767), r.int(-32768, 32767)], zoom: [zoom, r.next() < 0.5 ? zoom : r.int(1, 2048)] };
    const px = box[1] + r.next() * (box[3] - box[1]);
    const py = box[0] + r.next() * (box[2] - box[0]);
    const [x, y] = E.screenToMap(LAYOUT, screen, box, px, py);
    // Points beyond the 16-bit range are kept at its edge: no way back.
    if (Math.abs(x) > 32767 || Math.abs(y) > 32767) continue;
    const [qx, qy] = T.mapToScreen(LAYOUT, screen, box, E.mapUnits(x), E.mapUnits(y));
    assert.ok(Math.abs(qx - px) <= 1 && Math.abs(qy - py) <= 1, JSON.stringify({ box, screen, px, py, qx, qy }));
    checked++;
  }
  assert.ok(checked > 1000, "too few points within the range: " + checked);
});

test("a map position drawn and taken back is the same position", () => {
  const r = generator(52);
  for (let i = 0; i < 20000; i++) {
    const box = randomBox(r);
    const screen = { center: [r.int(-32768, 32767), r.int(-32768, 32767)], zoom: [r.int(1, 32767), r.int(1, 32767)] };
    const at = [r.int(-32768, 32767), r.int(-32768, 32767)];
    const back = E.screenToMap(LAYOUT, screen, box, ...T.mapToScreen(LAYOUT, screen, box, ...at)).map(E.mapUnits);
    assert.deepEqual(back, at, JSON.stringify({ box, screen }));
  }
});

test("map units round halves away from zero and stay within 16 bits", () => {
  const cases = [
    [0.4, 0], [0.5, 1], [-0.5, -1], [-1234.49, -1234], [32767.6, 32767],
    [40000, 32767], [-32768.4, -32768], [-1e9, -32768], [NaN, 0], [-0.2, 0],
  ];
  for (const [value, units] of cases) assert.equal(E.mapUnits(value), units, String(value));
});

test("zooming in and out moves by at least one and stays within 1..32767", () => {
  for (const zoom of [1, 2, 3, 18, 48, 1000, 32766, 32767]) {
    const inwards = E.zoomStep(zoom, true);
    const outwards = E.zoomStep(zoom, false);
    assert.ok(inwards > zoom || zoom === 32767, "in from " + zoom);
    assert.ok(outwards < zoom || zoom === 1, "out from " + zoom);
    assert.ok(inwards <= 32767 && outwards >= 1);
  }
});

// The briefing tarnvel-preview plays for a source: the twin that reads back
// what the offline page tells a designer to copy.
import fs from "node:fs";
import os from "node:os";
import { spawnSync } from "node:child_process";
const SOURCE_DIR = process.env.TARNVEL_SOURCE_DIR || path.join(here, "../..");
const PREVIEW = process.env.TARNVEL_PREVIEW || path.join(SOURCE_DIR, "build/dev/tarnvel-preview");
function briefingOf(source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarnvel-edit-"));
  try {
    const file = path.join(dir, "T.B");
    fs.writeFileSync(file, Buffer.from(source, "latin1"));
    const run = spawnSync(PREVIEW, [file, "-o", "-"]);
    assert.equal(run.status, 0, run.stderr.toString());
    const page = run.stdout.toString("utf8");
    const open = '<script id="briefing-data" type="application/json">';
    const from = page.indexOf(open) + open.length;
    return JSON.parse(page.slice(from, page.indexOf("</script>", from)));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A source of one page and the given texts, each `text` and its lines.
const textsSource = (texts) =>
  ":page_data\n:page\n:commands\nend_cmds=10\n:ecommands\n:epage\n:epage_data\n:text_data\n" +
  texts.map((lines) => "text\n" + lines.map((line) => line + "\n").join("") + "\n").join("") +
  ":etext_data\n";

// The characters a text holds at most, as tarnvel-preview's page data says.
const TEXT_LIMIT = briefingOf(textsSource([])).text_limit;

// A random text: words of printable characters (no `^`) and now and then a
// byte above 127, between single and double spaces, lit in runs.
function randomText(r) {
  const words = [];
  for (let n = r.int(0, 60); n > 0; n--) {
    let word = "";
    for (let k = r.int(1, 12); k > 0; k--) {
      const code = r.next() < 0.05 ? r.int(128, 255) : r.int(33, 126);
      word += code === 94 ? "x" : String.fromCharCode(code);
    }
    words.push(word);
  }
  const chars = words.join(r.next() < 0.2 ? "  " : " ");
  let highlight = "";
  let lit = r.next() < 0.3;
  for (let i = 0; i < chars.length; i++) {
    if (r.next() < 0.05) lit = !lit;
    highlight += lit ? "1" : "0";
  }
  return { chars, highlight };
}

// The texts as the page lists them: a briefing file cannot tell empty
// texts at the end of its list from none, so the page leaves them out.
function filled(texts) {
  let count = texts.length;
  while (count > 0 && texts[count - 1].chars.length === 0) count--;
  return texts.slice(0, count);
}

test("a retyped text copied from the offline page gives what was typed and leaves the other texts alone", () => {
  const r = generator(25);
  for (let round = 0; round < 40; round++) {
    // Texts written one after the other, each from the state the last left.
    const texts = Array.from({ length: r.int(1, 4) }, () => (r.next() < 0.15 ? { chars: "", highlight: "" } : randomText(r)));
    let lit = false;
    const written = texts.map((text) => {
      const lines = E.textSourceLines(text.chars, text.highlight, lit, TEXT_LIMIT);
      if (text.chars.length > 0) lit = text.highlight.endsWith("1");
      return lines;
    });
    const briefing = briefingOf(textsSource(written));
    assert.deepEqual(briefing.texts, filled(texts), "texts written one after the other");

    // One of them retyped, its lines copied in place of its old ones.
    const n = r.int(0, texts.length - 1);
    const typed = randomText(r);
    const copied = E.gestureLines(briefing, { kind: "set_text", text: n, ...typed }, 0);
    // In place of text n and of as many after it as the copy holds.
    const replaced = copied.lines.filter((line) => line === "text").length;
    const copiedSource = textsSource(written.slice(0, n)).replace(/:etext_data\n$/, "") + copied.lines.join("\n") + "\n";
    const after = textsSource(written.slice(n + replaced));
    const source = copiedSource + after.slice(after.indexOf(":text_data\n") + 11);
    const wanted = texts.slice();
    wanted[n] = typed;
    assert.deepEqual(briefingOf(source).texts, filled(wanted), `text ${n} retyped in round ${round}`);
  }
});

test("texts the offline page cannot give as lines to copy", () => {
  assert.equal(E.textSourceLines("a ^ b", "00000", false, TEXT_LIMIT), null);
  assert.equal(E.textSourceLines("two\nlines", "000000000", false, TEXT_LIMIT), null);
  // A line of a text and its end come to the page data's limit: too long.
  const word = (n) => "x".repeat(n);
  assert.equal(E.textSourceLines(word(TEXT_LIMIT - 1), "0".repeat(TEXT_LIMIT - 1), false, TEXT_LIMIT), null);
  // One less is read back as typed.
  const longest = E.textSourceLines(word(TEXT_LIMIT - 2), "0".repeat(TEXT_LIMIT - 2), false, TEXT_LIMIT);
  assert.deepEqual(briefingOf(textsSource([longest])).texts, [{ chars: word(TEXT_LIMIT - 2), highlight: "0".repeat(TEXT_LIMIT - 2) }]);
  // A run of spaces at the end stays on the last line with a word.
  const spaced = "word ".repeat(20) + " ".repeat(80);
  const lines = E.textSourceLines(spaced, "0".repeat(spaced.length), false, TEXT_LIMIT);
  assert.equal(lines.join(""), spaced);
  assert.ok(lines.every((line) => /[!-~]/.test(line)));
});

// A tag dragged at a tick is the one the screen shows in its slot then,
// placed by the last of that slot's tag commands at or before the tick (at
// it included) since the tags were cleared; where the slot shows nothing
// there is nothing to copy.
test("a tag dragged on the offline page changes the command that placed what is shown", () => {
  const r = generator(35);
  for (let round = 0; round < 30; round++) {
    const events = [];
    for (let i = 0; i < r.int(1, 8); i++) {
      if (r.next() < 0.2) events.push([r.int(0, 40), OPCODE.clear_tags]);
      else events.push([r.int(0, 40), OPCODE.a_tag + r.int(0, 3), r.int(0, 1), r.int(-500, 500), r.int(-500, 500)]);
    }
    const briefing = { commands: COMMANDS, layout: LAYOUT, pages: [{ duration: 40, view_coord_set: 0, events }], tags: ["One", "Two"], objects: [] };
    const page = T.compilePage(briefing, briefing.pages[0]);
    const ticks = new Set(events.flatMap(([time]) => [time - 1, time, time + 1]).filter((tick) => tick >= 0 && tick <= 40));
    for (const tick of ticks) {
      const shown = T.screenAt(page, tick).screen.tags;
      for (let slot = 0; slot < 4; slot++) {
        const copied = E.gestureLines(briefing, { kind: "move_tag", page: 0, tick, slot, x: 7, y: 8 }, 0);
        const what = `round ${round}, tick ${tick}, slot ${slot}: ${JSON.stringify(events)}`;
        if (shown[slot] === null) {
          assert.equal(copied, null, what);
          continue;
        }
        const [keyword, time, tag, x, y] = copied.lines[0].split(/=|, /);
        assert.equal(keyword, "abcd"[slot] + "_tag", what);
        assert.ok(Number(time) <= tick, what);
        assert.deepEqual([Number(tag), Number(x), Number(y)], [shown[slot].tag, 7, 8], what);
        // In place of the very command that placed it.
        const placing = page.events.filter((e) => e.op === OPCODE.a_tag + slot && e.time <= tick).pop();
        assert.match(copied.where, new RegExp(`in place of ${keyword}=${placing.time}, ${placing.args.join(", ")}$`), what);
      }
    }
  }
});

// A time typed in the event list's cell: ticks as a whole number, seconds
// with a point or an "s", at the game's 8 ticks a second; a time between
// two ticks, or no number, gives no tick.
test("a typed time is ticks, or seconds that fall on a tick", async () => {
  const { typedTick } = await import("../../src/preview/web/event_list.js");
  const cases = [
    ["75", 75],
    ["-3", -3],
    ["9.375 s", 75],
    ["9.375s", 75],
    ["10 s", 80],
    ["10s", 80],
    ["1.5", 12],
    [".5 s", 4],
    ["0", 0],
    ["9.3 s", null],
    ["0.1", null],
    ["abc", null],
    ["7 ticks", null],
    ["1e3", null],
    ["s", null],
  ];
  for (const [typed, tick] of cases) assert.equal(typedTick(typed, 8), tick, typed);
});
