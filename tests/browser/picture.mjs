// What the briefing screen shows, read from its pixels: a fixture briefing
// whose texts use the game's line codes, and the checks that the static
// page, the live preview and the studio each draw and play it as the game
// does. The expected places and colours come from the screen layout and
// the colours of the public format notes, not from the page's code.
import assert from "node:assert/strict";
import { readPixels } from "./browser.mjs";

// The game's colours, and how far a pixel may be from one to count as it.
export const COLOURS = {
  title: [0xfc, 0xfc, 0x54],
  body: [0xfc, 0xfc, 0xfc],
  highlight: [0x00, 0xa8, 0x00],
  rebel: [0x54, 0xfc, 0x54],
  imperial: [0xfc, 0x54, 0x54],
  neutral: [0x54, 0x54, 0xfc],
  space: [0x00, 0x00, 0x00],
  spaceGrid: [0x00, 0x38, 0x00],
  spaceGridMajor: [0x00, 0x78, 0x00],
  surface: [0x2c, 0x30, 0x50],
  surfaceGrid: [0x48, 0x48, 0x48],
  surfaceGridMajor: [0x78, 0x78, 0x78],
};
const NEAR = 24;

// The screen's boxes in game pixels, [top, left, bottom, right]: the rows
// of the fixture's :briefing_setup, each ending at the briefing's right
// edge (212).
export const BOXES = {
  title: [2, 2, 12, 212],
  caption: [152, 2, 198, 212],
  map: [14, 2, 150, 212],
};
// A character cell is 4.2 game pixels wide, 8 high; a box's text starts 2
// pixels in and 1 down.
const CELL = 4.2;
const ROW = 8;
const PAD_X = 2;
const PAD_Y = 1;

// The fixture's first page lasts its clock_period, 16 ticks (2 s at 8 ticks
// a second); its header at 24 is never reached. The second page lasts 1
// tick. Text 2 breaks at its '$'; text 3 is a '>' line.
export const TICKS_PER_SECOND = 8;
export const FIRST_PAGE_TICKS = 16;
export function clockSource(mapStyle = "space") {
  return [
    ":setup",
    "number_of_coordinate_sets=1",
    ":esetup",
    ":object_data",
    ":object", "type=shuttle", "name=S", "coords0=-3000 0 0", ":eobject",
    ":object", "type=asteroid1", "reaction=friend", "coords0=0 0 0", ":eobject",
    ":object", "type=planet1", "reaction=foe", "coords0=3000 0 0", ":eobject",
    ":eobject_data",
    ":briefing_setup",
    "map_top=2 2 12",
    "map_bot=152 2 198",
    "map_set=14 2 150",
    "full_top=4 4 16",
    "full_bot=20 4 196",
    "map_style=" + mapStyle,
    "clock_period=" + FIRST_PAGE_TICKS,
    ":ebriefing_setup",
    ":page_data",
    ":page", "view_coord_set=0", ":commands",
    "header=0 1", "main=0 2", "main=8 3", "header=24 4", "end_cmds=24",
    ":ecommands", ":epage",
    ":page", "view_coord_set=0", ":commands",
    "header=0 4", "main=0 3", "main=4 2",
    ":ecommands", ":epage",
    ":epage_data",
    ":tag_data", ":etag_data",
    ":text_data",
    "text", "^GREEN^ TITLE", "",
    "text", "FIRSTROW$SECONDROW", "",
    "text", ">MIDDLE", "",
    "text", "NEVER", "",
    ":etext_data",
    ":efile",
    "",
  ].join("\n");
}
// The fixture's objects at the default zoom (24 pixels for 1024 units)
// around 0, 0, in the middle of the map box (107, 82): 3000 units are 70
// pixels. A shuttle of the default side is neutral; an asteroid is drawn
// Imperial and a planet Rebel whatever their reaction.
const ICONS = [
  { x: 107 - 70.3, y: 82, side: "neutral" },
  { x: 107, y: 82, side: "imperial" },
  { x: 107 + 70.3, y: 82, side: "rebel" },
];

// Reads `page`'s #screen from a screenshot, in a blank page of the same
// browser, and gives for each of `boxes` (game pixels) the rows of game
// pixels holding lit pixels (as runs [first, last]), the lit pixels' left
// and right edges, and how many pixels are near each of COLOURS. A pixel is
// lit when it is near neither the box's most common colour nor any of
// `backgrounds`.
export async function readScreen(browser, page, boxes, backgrounds) {
  const png = await page.locator("#screen").screenshot();
  return readPixels(
    browser,
    async ([base64, boxes, backgrounds, colours, near]) => {
      const { data, width } = await globalThis.pngPixels(base64);
      const scale = width / 320;
      const isNear = (i, c) => Math.max(Math.abs(data[i] - c[0]), Math.abs(data[i + 1] - c[1]), Math.abs(data[i + 2] - c[2])) <= near;
      const out = {};
      for (const [name, [top, left, bottom, right]] of Object.entries(boxes)) {
        const counts = Object.fromEntries(Object.keys(colours).map((c) => [c, 0]));
        // The box's own background: its most common colour.
        const histogram = new Map();
        for (let y = Math.ceil(top * scale); y < Math.floor(bottom * scale); y++) {
          for (let x = Math.ceil(left * scale); x < Math.floor(right * scale); x++) {
            const i = (y * width + x) * 4;
            const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            histogram.set(key, (histogram.get(key) || 0) + 1);
          }
        }
        const common = [...histogram.entries()].sort((a, b) => b[1] - a[1])[0][0];
        const own = [common >> 16, (common >> 8) & 255, common & 255];
        const litRows = new Set();
        let litLeft = Infinity;
        let litRight = -Infinity;
        for (let y = Math.ceil(top * scale); y < Math.floor(bottom * scale); y++) {
          for (let x = Math.ceil(left * scale); x < Math.floor(right * scale); x++) {
            const i = (y * width + x) * 4;
            for (const [c, rgb] of Object.entries(colours)) if (isNear(i, rgb)) counts[c]++;
            if (isNear(i, own) || backgrounds.some((b) => isNear(i, colours[b]))) continue;
            litRows.add(Math.floor(y / scale));
            litLeft = Math.min(litLeft, x / scale);
            litRight = Math.max(litRight, (x + 1) / scale);
          }
        }
        const rows = [...litRows].sort((a, b) => a - b);
        const runs = [];
        for (const r of rows) {
          if (runs.length > 0 && runs[runs.length - 1][1] >= r - 1) runs[runs.length - 1][1] = r;
          else runs.push([r, r]);
        }
        out[name] = { runs, left: litLeft, right: litRight, counts };
      }
      return out;
    },
    [png.toString("base64"), boxes, backgrounds, COLOURS, NEAR],
  );
}

const goTo = (page, p, tick) => page.evaluate(([p, t]) => globalThis.tarnvelPreview.goTo(p, t), [p, tick]);

// The fixture's picture: a caption of two rows with no '$', a '>' line
// centred and yellow, the title yellow with its highlight green, the icons
// in their sides' colours over the map style's background and grid.
export async function checkPicture(browser, page, mapStyle = "space") {
  const map = mapStyle === "space" ? ["space", "spaceGrid", "spaceGridMajor"] : ["surface", "surfaceGrid", "surfaceGridMajor"];
  const iconBoxes = Object.fromEntries(ICONS.map((icon, i) => ["icon" + i, [icon.y - 1.5, icon.x - 1.5, icon.y + 1.5, icon.x + 1.5]]));
  await goTo(page, 0, 0);
  let screen = await readScreen(browser, page, { ...BOXES, ...iconBoxes }, [map[0]]);

  // FIRSTROW$SECONDROW: two rows of white, the first eight cells wide.
  const caption = screen.caption;
  assert.equal(caption.runs.length, 2, "caption rows: " + JSON.stringify(caption.runs));
  const [first, second] = caption.runs;
  assert.ok(first[0] >= BOXES.caption[0] + PAD_Y && first[1] < BOXES.caption[0] + PAD_Y + ROW, "first row " + first);
  assert.ok(second[0] >= BOXES.caption[0] + PAD_Y + ROW && second[1] < BOXES.caption[0] + PAD_Y + 2 * ROW, "second row " + second);
  assert.ok(caption.counts.body > 0 && caption.counts.title === 0, JSON.stringify(caption.counts));
  const rightOfFirst = await rowRight(browser, page, first);
  assert.ok(rightOfFirst <= BOXES.caption[1] + PAD_X + 8 * CELL + 1, `the first row ends at ${rightOfFirst}: more than FIRSTROW`);
  assert.ok(rightOfFirst >= BOXES.caption[1] + PAD_X + 7 * CELL, `the first row ends at ${rightOfFirst}: less than FIRSTROW`);
  const shown = await page.evaluate(() => document.getElementById("caption-box").textContent);
  assert.ok(!shown.includes("$"), shown);

  // The title is yellow, its highlighted word green; neither box is marked
  // as holding too long a text (a red edge).
  assert.ok(screen.title.counts.title > 0 && screen.title.counts.highlight > 0 && screen.title.counts.body === 0, JSON.stringify(screen.title.counts));
  assert.ok(screen.title.counts.imperial === 0 && caption.counts.imperial === 0, "a box marked too long");
  // The icons in their sides' colours, over the map's background and grid.
  ICONS.forEach((icon, i) => {
    const counts = screen["icon" + i].counts;
    const best = ["rebel", "imperial", "neutral"].sort((a, b) => counts[b] - counts[a])[0];
    assert.equal(best, icon.side, `icon ${i}: ${JSON.stringify(counts)}`);
  });
  const mapCounts = screen.map.counts;
  const pixels = (BOXES.map[2] - BOXES.map[0]) * (BOXES.map[3] - BOXES.map[1]);
  assert.ok(mapCounts[map[0]] > pixels * 0.5, `${map[0]} background: ${JSON.stringify(mapCounts)}`);
  assert.ok(mapCounts[map[1]] > 0 && mapCounts[map[2]] > 0, `${map[1]} grid: ${JSON.stringify(mapCounts)}`);

  // At 8 ticks the caption is the '>' line: one row, yellow, centred.
  await goTo(page, 0, 8);
  screen = await readScreen(browser, page, { caption: BOXES.caption }, [map[0]]);
  assert.equal(screen.caption.runs.length, 1, JSON.stringify(screen.caption.runs));
  assert.ok(screen.caption.counts.title > 0 && screen.caption.counts.body === 0, JSON.stringify(screen.caption.counts));
  const middle = (screen.caption.left + screen.caption.right) / 2;
  const boxMiddle = (BOXES.caption[1] + BOXES.caption[3]) / 2;
  assert.ok(Math.abs(middle - boxMiddle) <= CELL, `the centred row's middle ${middle} is not the box's ${boxMiddle}`);
  assert.ok(screen.caption.right - screen.caption.left <= 6 * CELL + 1, "MIDDLE is six cells, the '>' not drawn");
}

// The right edge of the lit pixels of the caption's rows `run`.
async function rowRight(browser, page, run) {
  const box = [run[0], BOXES.caption[1], run[1] + 1, BOXES.caption[3]];
  const screen = await readScreen(browser, page, { row: box }, ["space", "surface"]);
  return screen.row.right;
}

// Plays the fixture from its start to its end and records, every frame,
// the wall clock, the page, the tick and the title shown. The first page
// must run at 8 ticks a second and stop at its duration, never showing the
// header timed after it; the second stops after its one tick.
export async function checkClock(page) {
  const frames = await page.evaluate(async () => {
    const preview = globalThis.tarnvelPreview;
    preview.goTo(0, 0);
    const frames = [];
    preview.play();
    await new Promise((resolve) => {
      const frame = () => {
        const state = preview.state();
        frames.push({ at: performance.now(), ...state, title: document.getElementById("title-box").dataset.text });
        if (state.playing && frames.length < 2000) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    return frames;
  });
  const first = frames.filter((f) => f.page === 0);
  const second = frames.filter((f) => f.page === 1);
  assert.ok(first.length > 0 && second.length > 0, "both pages played");
  assert.equal(Math.max(...first.map((f) => f.tick)), FIRST_PAGE_TICKS, "the first page ends at its clock_period");
  assert.equal(Math.max(...second.map((f) => f.tick)), 1, "a later page ends after its one tick");
  assert.ok(first.every((f) => f.title === "1"), "the header timed after the page's end never shows: " + JSON.stringify(first.filter((f) => f.title !== "1")));
  assert.equal(frames[frames.length - 1].playing, false);
  // The rate over the first page's run: from the first frame past tick 0
  // to the first at its end.
  const start = first.find((f) => f.tick >= 1);
  const end = first.find((f) => f.tick === FIRST_PAGE_TICKS);
  const rate = ((end.tick - start.tick) * 1000) / (end.at - start.at);
  assert.ok(Math.abs(rate - TICKS_PER_SECOND) <= 1.5, `played ${rate.toFixed(2)} ticks a second`);
}
