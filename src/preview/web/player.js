// The player's state as data: the page and tick the screen shows, whether
// it plays, and the clock that moves it while it does. Each function takes
// a state and gives the next one, never changing the one it was given;
// `pages` are the compiled pages (timeline.js), `now` a time in ms on the
// clock of performance.now(). Nothing here touches the document, so node
// can test it; preview.js draws what the state says.

// A page that has played to its end stays on screen this long before the
// next page begins.
const PAGE_PAUSE_MS = 500;

// `loop`: a page played to its end plays again from its start.
function initialPlayer() {
  return { page: 0, tick: 0, playing: false, loop: false, clock: null };
}

const clamp = (pages, page, tick) => Math.max(0, Math.min(tick, pages[page].endTick));

// Playing: the tick follows the wall clock from where play began.
const clockAt = (state, now) => ({ since: now, from: state.tick, page: state.page, endedAt: null });

// With the clock started again where the state stands, when it plays.
const restarted = (state, now) => (state.playing ? { ...state, clock: clockAt(state, now) } : state);

// At `tick` of page `page` (kept within the page).
function goTo(state, pages, page, tick, now) {
  if (pages.length === 0) return state;
  return restarted({ ...state, page, tick: clamp(pages, page, tick) }, now);
}

// The pages of a briefing new or updated: the page and tick stay where
// they were (and playing goes on) unless that page is gone.
function loadPages(state, pages, now) {
  if (pages.length === 0) return state;
  const at = state.page < pages.length ? state : { ...state, page: 0, tick: 0 };
  return restarted({ ...at, tick: clamp(pages, at.page, at.tick) }, now);
}

// Play from where the state stands; from the start when it stands at the
// end of the last page.
function play(state, pages, now) {
  if (state.playing || pages.length === 0) return state;
  const over = state.tick >= pages[state.page].endTick && state.page + 1 >= pages.length;
  const from = { ...state, tick: over ? 0 : state.tick, playing: true };
  return { ...from, clock: clockAt(from, now) };
}

function pause(state) {
  return state.playing ? { ...state, playing: false, clock: null } : state;
}

// The state at a frame drawn at `now`: the tick the clock has reached; at
// the page's end it waits PAGE_PAUSE_MS, then goes on to the next page or
// stops after the last.
function frame(state, pages, now, ticksPerSecond) {
  if (!state.playing || pages.length === 0) return state;
  const clock = state.clock.page === state.page ? state.clock : clockAt(state, now);
  const page = pages[state.page];
  // A frame's time is when the frame began, which can be just before play
  // did: the clock never runs back past where play began.
  const tick = clock.from + Math.floor((Math.max(0, now - clock.since) * ticksPerSecond) / 1000);
  if (tick < page.endTick) return tick === state.tick && clock === state.clock ? state : { ...state, tick, clock };
  const endedAt = clock.endedAt === null ? now : clock.endedAt;
  const atEnd = { ...state, tick: page.endTick, clock: { ...clock, endedAt } };
  if (now - endedAt < PAGE_PAUSE_MS) return atEnd;
  if (state.loop) return goTo(atEnd, pages, state.page, 0, now);
  if (state.page + 1 < pages.length) return goTo(atEnd, pages, state.page + 1, 0, now);
  return pause(atEnd);
}

// To the next event after the tick (or the page's end), or back to the
// last one before it (or the start).
function stepEvent(state, pages, forward, now) {
  if (pages.length === 0) return state;
  const page = pages[state.page];
  if (forward) {
    const next = page.events.find((event) => event.time > state.tick);
    return goTo(state, pages, state.page, next ? next.time : page.endTick, now);
  }
  let previous = 0;
  for (const event of page.events) if (event.time < state.tick) previous = Math.max(0, event.time);
  return goTo(state, pages, state.page, previous, now);
}

// Stopped, at the start of the page.
function stop(state, pages, now) {
  return goTo(pause(state), pages, state.page, 0, now);
}

// Paused, `delta` ticks on (or back), within the page.
function stepTick(state, pages, delta, now) {
  return goTo(pause(state), pages, state.page, state.tick + delta, now);
}

function setLoop(state, loop) {
  return state.loop === loop ? state : { ...state, loop };
}

// To the start of the page `delta` pages on, when there is one.
function changePage(state, pages, delta, now) {
  const target = state.page + delta;
  return target >= 0 && target < pages.length ? goTo(state, pages, target, 0, now) : state;
}

export { PAGE_PAUSE_MS, initialPlayer, goTo, loadPages, play, pause, frame, stepEvent, stepTick, stop, setLoop, changePage };
