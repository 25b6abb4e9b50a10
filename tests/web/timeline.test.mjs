// Unit tests of the preview's timeline: what the screen shows at a tick.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as T from "../../src/preview/web/timeline.js";
import { COMMANDS, OPCODE } from "./page_commands.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

const TYPES = [
  { name: "(Blank)", kind: "other" },
  { name: "xwing", kind: "starfighter" },
  { name: "tie fighter", kind: "starfighter" },
];

// The screen layout the page is given (the checker's table, as the page's
// JSON carries it).
const LAYOUT = {
  screen_width: 320,
  screen_height: 200,
  briefing_right: 212,
  text_padding_x: 2,
  text_padding_y: 1,
  text_cell_width: 4.2,
  text_cell_height: 8,
  label_cell_width: 3.6,
  label_cell_height: 7,
  label_dx: 6,
  label_dy: -9,
  tag_dy: 3,
  map_border: 1,
  zoom_units: 1024,
  default_zoom: 24,
};

function briefing(fields) {
  return {
    layout: LAYOUT,
    map_top: [2, 3, 12],
    map_bot: [150, 3, 198],
    map_set: [14, 3, 148],
    full_top: [4, 5, 16],
    full_bot: [20, 5, 196],
    coords_sets: 1,
    objects: [],
    pages: [],
    tags: [],
    texts: [],
    commands: COMMANDS,
    types: TYPES,
    ...fields,
  };
}

// A page of two texts, a map move and labels, with its script out of time
// order and an event after its end.
const PAGE = {
  duration: 60,
  view_coord_set: 0,
  events: [
    [0, 11, 1], // header 1
    [30, 12, 2], // main 2
    [10, 22, 0], // a_id 0
    [10, 23, 1], // b_id 1 (same tick: both)
    [20, 15, 100, -50], // center
    [20, 16, 48, 32], // zoom
    [25, 28, 0, 5, 6], // b_tag 0 at 5, 6
    [40, 21], // clear_ids
    [40, 10], // clear_text
    [45, 26], // clear_tags
    [60, 41], // end_cmds, at the page's duration
    [70, 11, 2], // after the end: never happens
  ],
};

test("screen at chosen ticks of a page", () => {
  const page = T.compilePage({ commands: COMMANDS, layout: LAYOUT }, PAGE);
  assert.equal(page.endTick, 60);
  const table = [
    { tick: 0, title: 1, caption: 0, ids: [null, null, null, null], center: [0, 0], happened: 1 },
    { tick: 9, title: 1, caption: 0, ids: [null, null, null, null], center: [0, 0], happened: 1 },
    { tick: 10, title: 1, caption: 0, ids: [0, 1, null, null], center: [0, 0], happened: 3 },
    { tick: 20, title: 1, caption: 0, ids: [0, 1, null, null], center: [100, -50], zoom: [48, 32], happened: 5 },
    { tick: 25, tags: [null, { tag: 0, x: 5, y: 6 }, null, null], happened: 6 },
    { tick: 30, title: 1, caption: 2, happened: 7 },
    { tick: 40, title: 0, caption: 0, ids: [null, null, null, null], tags: [null, { tag: 0, x: 5, y: 6 }, null, null] },
    { tick: 45, tags: [null, null, null, null], ended: false },
    { tick: 60, ended: true, happened: 11 },
    { tick: 99, title: 0, ended: true, happened: 11 },
  ];
  for (const row of table) {
    const { screen, happened } = T.screenAt(page, row.tick);
    for (const field of ["title", "caption", "ids", "tags", "center", "zoom", "ended"]) {
      if (field in row) assert.deepEqual(screen[field], row[field], `tick ${row.tick}: ${field}`);
    }
    if ("happened" in row) assert.equal(happened, row.happened, `tick ${row.tick}: events happened`);
  }
});

test("playing forward from an earlier screen gives the same screen as starting over", () => {
  const page = T.compilePage({ commands: COMMANDS, layout: LAYOUT }, PAGE);
  let state = { screen: T.emptyScreen(LAYOUT), happened: 0 };
  for (let tick = 0; tick <= page.endTick; tick += 3) {
    state = T.advance(page, state.screen, state.happened, tick);
    assert.deepEqual(state, T.screenAt(page, tick), `tick ${tick}`);
  }
});

test("a page plays to its duration and ends there", () => {
  const table = [
    { duration: 0, events: [], end: 0, happen: 0 },
    // An end_cmds before the duration does not end the page early.
    { duration: 30, events: [[5, 11, 1], [12, 41]], end: 30, happen: 2 },
    // Events past the duration are never reached, end_cmds or not.
    { duration: 4, events: [[5, 11, 1], [0, 12, 1], [4, 41]], end: 4, happen: 2 },
    { duration: 1, events: [[0, 11, 1], [1, 12, 2], [2, 10]], end: 1, happen: 2 },
    { duration: -5, events: [[0, 11, 1], [1, 41]], end: 0, happen: 1 },
  ];
  for (const row of table) {
    const page = T.compilePage({ commands: COMMANDS, layout: LAYOUT }, { duration: row.duration, view_coord_set: 0, events: row.events });
    const what = JSON.stringify(row);
    assert.equal(page.endTick, row.end, what);
    assert.equal(page.events.length, row.happen, what);
    assert.equal(page.all.length, row.events.length, what);
    assert.ok(page.events.every((event) => event.time <= page.endTick), what);
    assert.ok(page.all.slice(row.happen).every((event) => event.time > page.endTick), what);
    // The timeline spans the page and the events past its end.
    assert.equal(page.span, Math.max(1, page.endTick, ...row.events.map((event) => event[0])), what);
    assert.equal(T.screenAt(page, 1e9).happened, row.happen, what);
  }
  // An event timed before 0 has happened when the page begins.
  const early = T.compilePage({ commands: COMMANDS, layout: LAYOUT }, { duration: 4, view_coord_set: 0, events: [[-3, 11, 2], [4, 41]] });
  assert.equal(T.screenAt(early, 0).screen.title, 2);
});

test("a tick in seconds at the clock's rate", () => {
  const table = [
    [100, 8, "12.50 s"],
    [8, 8, "1.00 s"],
    [3, 8, "0.38 s"],
    [0, 8, "0.00 s"],
    [100, 20, "5.00 s"],
  ];
  for (const [tick, rate, shown] of table) assert.equal(T.formatTime(tick, rate), shown);
});

test("text n is the n-th text of the source, 0 the empty one", () => {
  const b = briefing({ texts: [{ chars: "one", highlight: "000" }, { chars: "^two", highlight: "0110" }] });
  const table = [
    [0, []],
    [1, [{ text: "one", highlight: false }]],
    [2, [{ text: "^", highlight: false }, { text: "tw", highlight: true }, { text: "o", highlight: false }]],
    [3, []],
    [-1, []],
  ];
  for (const [n, runs] of table) assert.deepEqual(T.textRuns(b, n), runs, `text ${n}`);
});

test("bytes 128 to 255 show as code page 437", () => {
  const table = [
    ["\x80", "\u00c7"],
    ["\x9b", "\u00a2"],
    ["\xb0\xb1\xb2", "\u2591\u2592\u2593"],
    ["\xc9\xcd\xbb", "\u2554\u2550\u2557"],
    ["\xe1", "\u00df"],
    ["\xfe\xff", "\u25a0\u00a0"],
    ["a\tb\nc", "a b\nc"],
    ["<b>&amp;", "<b>&amp;"],
  ];
  for (const [bytes, shown] of table) assert.equal(T.decodeBytes(bytes), shown);
  let all = "";
  for (let code = 128; code < 256; code++) all += String.fromCharCode(code);
  const decoded = T.decodeBytes(all);
  assert.equal(decoded.length, 128);
  assert.equal(new Set(decoded).size, 128, "every byte its own character");
});

test("boxes: the first page is the map page, later pages text pages", () => {
  const b = briefing({ pages: [PAGE, PAGE] });
  assert.deepEqual(T.boxes(b, 0), { title: [2, 3, 12, 212], caption: [150, 3, 198, 212], map: [14, 3, 148, 212] });
  assert.deepEqual(T.boxes(b, 1), { title: [4, 5, 16, 212], caption: [20, 5, 196, 212], map: null });
});

test("map positions follow the centre and zoom", () => {
  const box = [0, 0, 100, 212]; // middle at 106, 50
  const table = [
    { center: [0, 0], zoom: [1024, 1024], at: [0, 0], px: [106, 50] },
    { center: [0, 0], zoom: [1024, 1024], at: [10, 10], px: [116, 40] }, // y grows upwards
    { center: [100, 100], zoom: [512, 2048], at: [110, 90], px: [111, 70] },
    { center: [0, 0], zoom: [24, 24], at: [4096, 0], px: [202, 50] },
  ];
  for (const row of table) {
    const screen = { ...T.emptyScreen(LAYOUT), center: row.center, zoom: row.zoom };
    assert.deepEqual(T.mapToScreen(LAYOUT, screen, box, row.at[0], row.at[1]), row.px, JSON.stringify(row));
    // The scale is the layout's: twice the units to the zoom, half as far
    // from the middle.
    const coarse = T.mapToScreen({ ...LAYOUT, zoom_units: 2 * LAYOUT.zoom_units }, screen, box, row.at[0], row.at[1]);
    assert.deepEqual([coarse[0] - 106, coarse[1] - 50], [(row.px[0] - 106) / 2, (row.px[1] - 50) / 2], JSON.stringify(row));
  }
  // A page that sets no zoom shows the layout's.
  assert.deepEqual(T.emptyScreen({ ...LAYOUT, default_zoom: 7 }).zoom, [7, 7]);
});

test("objects: set, side, kind and label", () => {
  const two = briefing({ coords_sets: 2 });
  const one = briefing({ coords_sets: 1 });
  const object = { type: 2, name: "", reaction: 0, coords0: [1, 2, 3], coords1: [4, 5, 6] };
  assert.deepEqual(T.objectPosition(two, object, 1), [4, 5]);
  assert.deepEqual(T.objectPosition(two, object, 0), [1, 2]);
  // A set the briefing does not have shows the first.
  assert.deepEqual(T.objectPosition(two, object, 2), [1, 2]);
  assert.deepEqual(T.objectPosition(one, { ...object, coords1: undefined }, 1), [1, 2]);
  // The side is the page data's, worked out by the model's table.
  assert.equal(T.objectSide(one, { ...object, side: "foe" }), "foe");
  assert.equal(T.objectKind(one, object), "starfighter");
  assert.equal(T.objectKind(one, { ...object, type: 99 }), "other");
  assert.equal(T.objectLabel(one, object), "tie fighter");
  assert.equal(T.objectLabel(one, { ...object, name: "Red\x821" }), "Red\u00e91");
});

test("titles and captions wrap as the checker wraps them", () => {
  const { cases } = JSON.parse(fs.readFileSync(path.join(here, "text_wrap_cases.json"), "utf8"));
  for (const [chars, columns, rows] of cases) {
    assert.deepEqual(T.wrapText(chars, columns), rows, JSON.stringify([chars, columns]));
  }
});

test("a text fits its box when its rows do", () => {
  // 49 columns and 1 row: 2..212 less the padding, in cells of 4.2 x 8.
  const box = [2, 2, 12, 212];
  assert.deepEqual(T.textCapacity(LAYOUT, box), { columns: 49, rows: 1 });
  const text = (chars) => briefing({ texts: [{ chars, highlight: "0".repeat(chars.length) }] });
  const table = [
    ["x".repeat(49), box, true],
    ["x".repeat(50), box, false],
    ["two\nrows", box, false],
    ["FIRSTROW$SECONDROW", box, false],
    ["FIRSTROW$SECONDROW", [2, 2, 20, 212], true],
    ["\x02" + "x".repeat(49) + "\x01", box, true],
    [">" + "x".repeat(49), box, true],
    ["two\nrows", [2, 2, 20, 212], true],
    ["", [0, 0, 0, 212], true],
    ["anything", [0, 0, 0, 0], true], // a screen not laid out yet
  ];
  for (const [chars, where, fits] of table) assert.equal(T.textFits(text(chars), 1, where), fits, JSON.stringify([chars, where]));
});

test("highlighting: the highlight bytes, and bytes 2 to 1 within a line", () => {
  const table = [
    ["plain", "00000", "00000"],
    ["ab^c", "0110", "0110"],
    ["a\x02bc\x01d", "000000", "011100"],
    // Bytes 2 light to the end of the line at most.
    ["\x02ab$cd", "000000", "111000"],
    ["\x02ab\0cd", "000000", "111000"],
    ["a\x02b\x02c", "00000", "01111"],
    ["\x01ab", "011", "011"],
  ];
  for (const [chars, marks, lit] of table) {
    assert.equal(T.highlightOf({ chars, highlight: marks }), lit, JSON.stringify(chars));
  }
  // A row draws its characters but the codes, in runs of one highlight.
  const text = { chars: ">a\x02bc\x01d", highlight: "0000000" };
  const rows = T.wrapText(text.chars, 10);
  assert.deepEqual(rows, [[1, 7, true]]);
  assert.deepEqual(T.rowRuns(text, T.highlightOf(text), rows[0][0], rows[0][1]), {
    runs: [
      { text: "a", highlight: false },
      { text: "bc", highlight: true },
      { text: "d", highlight: false },
    ],
    width: 4,
  });
});

test("event list names what an event shows", () => {
  const b = briefing({
    objects: [{ type: 1, name: "Red 1", reaction: 0, coords0: [0, 0, 0] }, { type: 2, name: "", reaction: 0, coords0: [0, 0, 0] }],
    tags: ["Devastator"],
    texts: [
      { chars: "The convoy leaves the nebula at dawn", highlight: "" },
      { chars: ">ONE$TWO\0\x02three\x01", highlight: "" },
    ],
  });
  const table = [
    [{ command: "a_id", args: [0] }, "Red 1 (xwing)"],
    [{ command: "d_id", args: [1] }, "tie fighter"],
    [{ command: "a_id", args: [7] }, ""],
    [{ command: "a_tag", args: [0, 1, 2] }, '"Devastator"'],
    [{ command: "main", args: [1] }, '"The convoy leaves the\u2026"'],
    [{ command: "header", args: [0] }, ""],
    [{ command: "header", args: [2] }, '">ONE TWO three"'],
    [{ command: "center", args: [1, 2] }, ""],
  ];
  for (const [event, name] of table) assert.equal(T.eventName(b, event), name, JSON.stringify(event));
});

test("the characters the game draws for bytes 128 to 255 map back to those bytes", () => {
  let bytes = "";
  for (let code = 0; code < 256; code++) bytes += String.fromCharCode(code);
  const shown = T.cp437(bytes);
  assert.equal(shown.slice(0, 128), bytes.slice(0, 128));
  assert.equal(new Set(shown.slice(128)).size, 128);
  assert.equal(T.encodeCp437(shown), bytes);
  assert.equal(T.encodeCp437("Caf\u00e9 \u00e0 5 \u00b0"), "Caf\x82 \x85 5 \xf8");
  for (const foreign of ["\u20ac", "\u00c0", "\u{1F680}"]) assert.equal(T.encodeCp437("a" + foreign), null);
  assert.equal(T.decodeBytes("a\tb\x82"), "a b\u00e9");
});
