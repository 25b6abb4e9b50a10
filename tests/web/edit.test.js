// Properties of the arithmetic behind editing from the picture: a screen
// pixel taken to map units and drawn again lands where it was.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const T = require(path.join(__dirname, "../../src/preview/web/timeline.js"));
const E = require(path.join(__dirname, "../../src/preview/web/edit.js"));

// A small seeded generator, so a failure can be run again.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, int: (low, high) => low + Math.floor(next() * (high - low + 1)) };
}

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
    const [x, y] = E.screenToMap(screen, box, px, py);
    // Points beyond the 16-bit range are kept at its edge: no way back.
    if (Math.abs(x) > 32767 || Math.abs(y) > 32767) continue;
    const [qx, qy] = T.mapToScreen(screen, box, E.mapUnits(x), E.mapUnits(y));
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
    const back = E.screenToMap(screen, box, ...T.mapToScreen(screen, box, ...at)).map(E.mapUnits);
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
