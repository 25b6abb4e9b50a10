// The player's state moved by its functions (player.js), and the editor's
// (gesture.js): random walks of the designer's actions and the clock,
// checked against what the player promises.
import test from "node:test";
import assert from "node:assert/strict";
import * as T from "../../src/preview/web/timeline.js";
import * as P from "../../src/preview/web/player.js";
import * as E from "../../src/preview/web/gesture.js";
import { COMMANDS, REPLACING } from "./page_commands.mjs";
import { generator } from "./random.mjs";

const deepFreeze = (value) => {
  if (value && typeof value === "object") {
    Object.freeze(value);
    Object.values(value).forEach(deepFreeze);
  }
  return value;
};

function randomPages(r) {
  const briefing = { commands: COMMANDS, layout: LAYOUT };
  const pages = [];
  for (let p = r.int(1, 3); p > 0; p--) {
    const events = [];
    for (let e = r.int(0, 5); e > 0; e--) events.push([r.int(-5, 80), 11, 1]);
    pages.push(T.compilePage(briefing, { duration: r.int(0, 60), view_coord_set: 0, events }));
  }
  return deepFreeze(pages);
}

const TPS = 12;
// The map's scale as the page data gives it (src/model/screen_layout.h).
const LAYOUT = { zoom_units: 1024, default_zoom: 24 };

test("the player's state stays on a page and within it, and no function changes the state it is given", () => {
  const r = generator(37);
  for (let round = 0; round < 200; round++) {
    const pages = randomPages(r);
    let state = deepFreeze(P.loadPages(P.initialPlayer(), pages, 0));
    let now = 0;
    for (let step = 0; step < 40; step++) {
      now += r.int(0, 400);
      const actions = [
        () => P.goTo(state, pages, r.int(0, pages.length - 1), r.int(-20, 100), now),
        () => P.play(state, pages, now),
        () => P.pause(state),
        () => P.frame(state, pages, now, TPS),
        () => P.stepEvent(state, pages, r.next() < 0.5, now),
        () => P.changePage(state, pages, r.int(-2, 2), now),
        () => P.stepTick(state, pages, r.int(-3, 3), now),
        () => P.stop(state, pages, now),
        () => P.setLoop(state, r.next() < 0.5),
      ];
      const before = state;
      const action = r.int(0, actions.length - 1);
      state = deepFreeze(actions[action]());
      assert.ok(state.page >= 0 && state.page < pages.length, "on a page");
      assert.ok(state.tick >= 0 && state.tick <= pages[state.page].endTick, "within the page");
      assert.equal(state.clock !== null, state.playing, "a clock exactly while playing");
      if (action === 2 || action === 6) assert.equal(state.playing, false);
      // A tick step moves by its ticks where the page allows; Stop goes to
      // the page's start.
      if (action === 6) assert.ok(state.page === before.page && Math.abs(state.tick - before.tick) <= 3);
      if (action === 7) assert.deepEqual([state.page, state.tick, state.playing], [before.page, 0, false]);
      // A frame never moves the tick back on the page it plays.
      if (action === 3 && state.page === before.page && before.playing) assert.ok(state.tick >= before.tick);
    }
  }
});

test("playing follows the clock, waits at the page's end, then turns the page or stops", () => {
  const pages = deepFreeze([
    T.compilePage({ commands: COMMANDS, layout: LAYOUT }, { duration: 24, view_coord_set: 0, events: [] }),
    T.compilePage({ commands: COMMANDS, layout: LAYOUT }, { duration: 12, view_coord_set: 0, events: [] }),
  ]);
  let state = P.play(P.initialPlayer(), pages, 1000);
  // A second of the clock is TPS ticks; a frame just before play began
  // does not run back.
  assert.equal(P.frame(state, pages, 990, TPS).tick, 0);
  assert.equal(P.frame(state, pages, 1500, TPS).tick, TPS / 2);
  state = P.frame(state, pages, 3000, TPS);
  assert.deepEqual([state.page, state.tick, state.playing], [0, 24, true]);
  const waiting = P.frame(state, pages, 3000 + P.PAGE_PAUSE_MS - 1, TPS);
  assert.deepEqual([waiting.page, waiting.tick], [0, 24], "waits at the end");
  state = P.frame(state, pages, 3000 + P.PAGE_PAUSE_MS, TPS);
  assert.deepEqual([state.page, state.tick, state.playing], [1, 0, true], "the next page, from its start");
  state = P.frame(state, pages, 9000, TPS);
  state = P.frame(state, pages, 9000 + P.PAGE_PAUSE_MS, TPS);
  assert.deepEqual([state.page, state.tick, state.playing], [1, 12, false], "stops after the last page");
  // Looping, a page played to its end plays again from its start.
  const looping = P.frame(P.setLoop(P.play(P.initialPlayer(), pages, 0), true), pages, 2000, TPS);
  assert.deepEqual([looping.page, looping.tick], [0, 24]);
  const again = P.frame(looping, pages, 2000 + P.PAGE_PAUSE_MS, TPS);
  assert.deepEqual([again.page, again.tick, again.playing], [0, 0, true]);
  // Played again from the end of the last page, it starts over there.
  assert.deepEqual([P.play(state, pages, 10000).page, P.play(state, pages, 10000).tick], [1, 0]);
});

test("stepping goes from event to event, the page's start and end its bounds", () => {
  const briefing = { commands: COMMANDS, layout: LAYOUT };
  const pages = [T.compilePage(briefing, { duration: 50, view_coord_set: 0, events: [[30, 11, 1], [10, 11, 1], [70, 11, 1]] })];
  const walk = (forward, from, count) => {
    const ticks = [];
    let state = P.goTo(P.initialPlayer(), pages, 0, from, 0);
    for (let i = 0; i < count; i++) ticks.push((state = P.stepEvent(state, pages, forward, 0)).tick);
    return ticks;
  };
  assert.deepEqual(walk(true, 0, 4), [10, 30, 50, 50]);
  assert.deepEqual(walk(false, 50, 4), [30, 10, 0, 0]);
});

test("a replacing command's shown arguments leave the screen as it is", () => {
  const r = generator(5);
  const briefing = { commands: COMMANDS, layout: LAYOUT };
  for (let round = 0; round < 100; round++) {
    let screen = T.emptyScreen(LAYOUT);
    for (let e = 0; e < 6; e++) {
      const [op, keyword, parameters] = COMMANDS[r.int(0, COMMANDS.length - 1)];
      const args = parameters.split(" ").slice(1).map(() => r.int(0, 9));
      screen = T.applyEvent(screen, T.compilePage(briefing, { duration: 1, view_coord_set: 0, events: [[0, op, ...args]] }).events[0]);
    }
    for (const keyword of REPLACING) {
      const args = T.shownArgs(screen, keyword);
      if (args === null) continue;
      const [op] = COMMANDS.find((c) => c[1] === keyword);
      const event = T.compilePage(briefing, { duration: 1, view_coord_set: 0, events: [[0, op, ...args]] }).events[0];
      assert.deepEqual(T.applyEvent(screen, event), screen, keyword + " " + args);
    }
  }
});

test("the palette suggests as many arguments as each command takes, the view's and the selection's", () => {
  const briefing = { commands: COMMANDS, layout: LAYOUT };
  const screen = { ...T.emptyScreen(LAYOUT), title: 3, caption: 4, center: [100, -200], zoom: [30, 40] };
  let state = E.selectObject(E.initialEditor(), 7);
  for (const [, keyword, parameters] of COMMANDS) {
    assert.equal(E.suggestedArgs(briefing, state, screen, keyword).length, parameters.split(" ").length - 1, keyword);
  }
  assert.deepEqual(E.suggestedArgs(briefing, state, screen, "c_id"), [7]);
  assert.deepEqual(E.suggestedArgs(briefing, state, screen, "b_tag"), [0, 100, -200]);
  assert.deepEqual(E.suggestedArgs(briefing, state, screen, "main"), [4]);
  // What is framed is what the map shows.
  state = E.frameView(state, [5, 6], [50, 60]);
  assert.deepEqual(E.suggestedArgs(briefing, state, screen, "zoom"), [50, 60]);
  assert.deepEqual(E.suggestedArgs(briefing, E.dropFrame(state), screen, "zoom"), [30, 40]);
});

test("panning the framed view by a drag and back returns to the view", () => {
  const r = generator(9);
  for (let round = 0; round < 200; round++) {
    const from = { ...T.emptyScreen(LAYOUT), center: [r.int(-9000, 9000), r.int(-9000, 9000)], zoom: [r.int(1, 200), r.int(1, 200)] };
    const dx = r.int(-50, 50);
    const dy = r.int(-50, 50);
    const moved = E.shownScreen(E.panned(E.initialEditor(), LAYOUT, from, dx, dy), from);
    const back = E.shownScreen(E.panned(E.initialEditor(), LAYOUT, moved, -dx, -dy), moved);
    // Each frame rounds to whole map units: back within a unit per pass.
    for (const axis of [0, 1]) assert.ok(Math.abs(back.center[axis] - from.center[axis]) <= 1, JSON.stringify({ from, dx, dy, back }));
    assert.deepEqual(back.zoom, from.zoom);
  }
});
