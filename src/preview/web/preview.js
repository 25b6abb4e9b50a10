// Draws the briefing screen and runs the player's controls. What the screen
// holds at a tick comes from timeline.js, where the player stands from
// player.js; this file draws them and takes the designer's input.
//
// A page served live by tarnvel-preview --serve or the language server
// carries {live, status, briefing} instead of the briefing alone: it follows
// the server's event stream, keeps its place across updates, shows why a
// source does not assemble, and asks the server to show the source line of
// what the designer clicks.
//
// A page given a host (tarnvel studio, which runs the core in the page
// itself) gets its updates and takes its clicks and gestures through it
// instead of a server: connect({briefing, status, reveal}) hands it the
// page's handlers, show(line) shows a source line, edit(gesture) answers a
// gesture as the server's /edit does.
import * as T from "./timeline.js";
import * as P from "./player.js";
import { $, place, drawText, layoutScreen, drawMap, drawMarkers } from "./screen_view.js";
import { buildPanels } from "./panels.js";
import * as EL from "./event_list.js";
import { install } from "./edit.js";
import { liveLink } from "./live.js";

// What an offline page says of its connection.
const OFFLINE = Object.freeze({ version: 0, error: null, connected: false, receivedAt: 0, drawnAt: 0, shownLine: null });

// Starts the player on the page's data; gives the handle the page's
// console and tests read it through.
function startPreview({ host = null } = {}) {
  const data = JSON.parse(document.getElementById("briefing-data").textContent);
  const live = data && data.live ? data.live : null;
  let briefing = live ? data.briefing : data;
  // The line to the server or host of a live page; none offline.
  const link = live ? liveLink(live, host) : null;

  // A tick in seconds, at the page clock's rate the page data gives.
  const seconds = (tick) => T.formatTime(tick, briefing.ticks_per_second);

  let compiled = [];
  // The player's state (player.js), changed only through its functions.
  let player = P.initialPlayer();
  // What is drawn: the last screen worked out, so playing forward folds only
  // new events, and what each part of the screen shows.
  const view = { cache: null, drawn: {} };

  // Builds what stays fixed while a page plays: its boxes, its event list
  // and the timeline's marks.
  function buildPage() {
    const page = compiled[player.page];
    const layout = T.boxes(briefing, player.page);
    place($("title-box"), layout.title);
    place($("caption-box"), layout.caption);
    const map = $("map-box");
    map.hidden = layout.map === null;
    if (layout.map) place(map, [layout.map[0], layout.map[1], layout.map[2], layout.map[3]]);
    const border = briefing.layout.map_border;
    const inside = $("map-inside");
    inside.style.inset = border + "px";
    inside.replaceChildren();
    view.drawn = {};

    grid.build();
    grid.draw();

    const timeline = $("timeline");
    timeline.max = String(page.endTick);
    drawMarkers(briefing, page);

    for (const [i, row] of Array.from($("pages").children).entries()) {
      row.classList.toggle("current", i === player.page);
      if (i === player.page) row.setAttribute("aria-current", "page");
      else row.removeAttribute("aria-current");
    }
    $("setting-view").textContent = String(page.viewCoordSet);
    $("setting-end").textContent = seconds(page.endTick) + " (" + page.endTick + " ticks)";
  }

  function currentScreen() {
    const page = compiled[player.page];
    const cache = view.cache;
    if (cache && cache.page === player.page && cache.tick <= player.tick) {
      const moved = T.advance(page, cache.screen, cache.happened, player.tick);
      view.cache = { page: player.page, tick: player.tick, screen: moved.screen, happened: moved.happened };
    } else {
      const fresh = T.screenAt(page, player.tick);
      view.cache = { page: player.page, tick: player.tick, screen: fresh.screen, happened: fresh.happened };
    }
    return view.cache;
  }

  // Marks the event that happened last and keeps it in view.
  function markEvent(happened) {
    const current = happened - 1;
    if (view.drawn.event === current) return;
    view.drawn.event = current;
    const page = compiled[player.page];
    grid.mark(current >= 0 ? page.all[current].index : -1);
  }

  function render() {
    const state = currentScreen();
    const screen = state.screen;
    const layout = T.boxes(briefing, player.page);
    const drawn = view.drawn;
    if (drawn.title !== screen.title) {
      drawText(briefing, $("title-box"), screen.title, layout.title);
      drawn.title = screen.title;
    }
    if (drawn.caption !== screen.caption) {
      drawText(briefing, $("caption-box"), screen.caption, layout.caption);
      drawn.caption = screen.caption;
    }
    // The view being framed in the picture, if any, over the script's.
    if (layout.map) drawMap(briefing, compiled[player.page], edit ? edit.shown(screen) : screen, layout, view.drawn);
    if (edit) edit.decorate();
    markEvent(state.happened);

    const page = compiled[player.page];
    $("timeline").value = String(player.tick);
    $("clock-page").textContent = "Page " + (player.page + 1) + " of " + compiled.length;
    $("clock-seconds").textContent = seconds(player.tick);
    $("clock-ticks").textContent = player.tick + " ticks";
    $("side-page").textContent = "PAGE " + (player.page + 1) + "/" + compiled.length;
    $("side-time").textContent = seconds(player.tick) + (screen.ended || player.tick >= page.endTick ? " END" : "");
    $("play").textContent = player.playing ? "Pause" : "Play";
    $("setting-zoom").textContent =
      screen.zoom.join(", ") + " (1 km = " + ((T.UNITS_PER_KM * screen.zoom[0]) / briefing.layout.zoom_units).toFixed(1) + " px)";
    $("setting-center").textContent = screen.center.join(", ");
  }

  // Moves the player to `next` and draws it: the page's fixed parts when
  // the page changed, then the screen (at a frame, only when it moved).
  function update(next, always = true) {
    const before = player;
    player = next;
    if (next.page !== before.page) {
      view.cache = null;
      buildPage();
    }
    if (always || next.tick !== before.tick || next.page !== before.page || next.playing !== before.playing) render();
    if (next.playing && !before.playing) requestAnimationFrame(onFrame);
  }

  function onFrame(now) {
    if (!player.playing) return;
    update(P.frame(player, compiled, now, briefing.ticks_per_second), false);
    if (player.playing) requestAnimationFrame(onFrame);
  }

  const goTo = (pageIndex, tick) => update(P.goTo(player, compiled, pageIndex, tick, performance.now()));
  const setPlaying = (on) => update(on ? P.play(player, compiled, performance.now()) : P.pause(player));
  const stepEvent = (forward) => update(P.stepEvent(player, compiled, forward, performance.now()));
  const changePage = (delta) => update(P.changePage(player, compiled, delta, performance.now()));
  const stop = () => update(P.stop(player, compiled, performance.now()));
  const stepTick = (delta) => update(P.stepTick(player, compiled, delta, performance.now()));
  const setLoop = (on) => {
    player = P.setLoop(player, on);
    $("loop").checked = on;
  };

  function fitScreen() {
    const stage = $("stage");
    const screen = $("screen");
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    // As large as the stage holds, in quarter steps (so that a small resize
    // does not redraw it), never below the game's own size.
    const fit = Math.min(stage.clientWidth / width, stage.clientHeight / height);
    const scale = Math.max(1, Math.floor(fit * 4) / 4);
    screen.style.transform = "scale(" + scale + ")";
    screen.style.left = Math.floor((stage.clientWidth - width * scale) / 2) + "px";
    screen.style.top = Math.floor((stage.clientHeight - height * scale) / 2) + "px";
    if (compiled.length > 0) drawMarkers(briefing, compiled[player.page]);
  }

  function onKey(event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const page = compiled[player.page];
    const actions = {
      " ": () => setPlaying(!player.playing),
      ",": () => stepTick(-1),
      ".": () => stepTick(1),
      s: stop,
      l: () => setLoop(!player.loop),
      ArrowRight: () => stepEvent(true),
      ArrowLeft: () => stepEvent(false),
      Home: () => goTo(player.page, 0),
      End: () => goTo(player.page, page.endTick),
      ArrowDown: () => changePage(1),
      PageDown: () => changePage(1),
      ArrowUp: () => changePage(-1),
      PageUp: () => changePage(-1),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  // Takes a briefing, new or updated: the page and tick stay where they
  // were (and playing goes on) unless that page is gone.
  function load(next) {
    for (const id of ["screen", "controls", "panels"]) $(id).hidden = false;
    briefing = next;
    compiled = briefing.pages.map((page) => T.compilePage(briefing, page));
    layoutScreen(briefing);
    buildPanels(briefing, compiled, (i) => goTo(i, 0));
    view.cache = null;
    if (compiled.length === 0) return;
    player = P.loadPages(player, compiled, performance.now());
    buildPage();
    fitScreen();
    render();
  }

  // The source line of what the designer clicked: the server is asked to
  // show it in the editor, and the page names it.
  const sourceLines = {
    event(index) {
      const page = briefing.sources && briefing.sources.pages[player.page];
      return page ? page.events[index] : undefined;
    },
    object: (n) => briefing.sources && briefing.sources.objects[n],
    tag: (n) => briefing.sources && briefing.sources.tags[n],
    text: (n) => briefing.sources && briefing.sources.texts[n - 1],
  };

  // `focus` false leaves the keyboard where it is (the event list's).
  function showSource(line, focus = true) {
    if (!live || !(line >= 1)) return;
    const shown = $("source-line");
    shown.hidden = false;
    // A host of several documents names the one shown.
    shown.textContent = (host && host.documentName ? host.documentName() : live.document) + ":" + line;
    link.show(line, focus);
  }

  function onScreenClick(event) {
    const target = event.target.closest("[data-object], [data-tag], [data-text]");
    if (!target) return;
    // The keyboard stays with the page: Space plays after a click here.
    if (target.dataset.object !== undefined) showSource(sourceLines.object(Number(target.dataset.object)), false);
    else if (target.dataset.tag !== undefined) showSource(sourceLines.tag(Number(target.dataset.tag)), false);
    else if (Number(target.dataset.text) > 0) showSource(sourceLines.text(Number(target.dataset.text)), false);
  }

  // Why the source does not assemble, when it does not.
  function showStatus(status) {
    const banner = $("banner");
    banner.hidden = status.error === null;
    if (status.error) {
      const e = status.error;
      // An error of the file itself (it cannot be read, it is no longer
      // watched) has no line.
      const at = e.line === undefined ? "" : ":" + e.line + ":" + e.column;
      // A host page that holds several documents names the one shown.
      banner.textContent =
        (status.document || live.document) + at + ": error: " + e.message +
        (compiled.length > 0 ? " \u2014 showing the last briefing that assembled" : "");
    }
  }

  // A host whose document has never assembled sends no briefing: the screen
  // is cleared rather than left on another document's picture.
  function unload() {
    player = P.pause(player);
    compiled = [];
    for (const id of ["screen", "controls", "panels"]) $(id).hidden = true;
  }

  // A host that sends the briefing shown again (its source lines moved,
  // nothing it draws changed) costs no redraw.
  function onBriefing(update) {
    if (update.briefing && update.briefing === briefing && compiled.length > 0) return;
    if (update.briefing) load(update.briefing);
    else unload();
  }

  function onReveal(move) {
    if (!(move.page >= 0 && move.page < compiled.length)) return;
    update(P.goTo(P.pause(player), compiled, move.page, move.tick, performance.now()));
    // The row of the event on the editor's line, when the line holds one.
    const lines = briefing.sources && briefing.sources.pages[move.page];
    const row = lines && move.line !== undefined ? lines.events.indexOf(move.line) : -1;
    if (row >= 0) grid.activate(row);
  }

  function start() {
    $("play").addEventListener("click", () => setPlaying(!player.playing));
    $("step").addEventListener("click", () => stepEvent(true));
    $("stop").addEventListener("click", stop);
    $("tick-back").addEventListener("click", () => stepTick(-1));
    $("tick-on").addEventListener("click", () => stepTick(1));
    $("loop").addEventListener("change", (event) => setLoop(event.target.checked));
    // The pages' edits, on the page shown; each a gesture.
    const pageGestures = {
      "page-add-map": () => ({ kind: "add_page", page: -1, page_kind: "map" }),
      "page-add-text": () => ({ kind: "add_page", page: player.page, page_kind: "text" }),
      "page-add-hint": () => ({ kind: "add_page", page: player.page, page_kind: "hint" }),
      "page-delete": () => ({ kind: "delete_page", page: player.page }),
      "page-earlier": () => ({ kind: "move_page", page: player.page, by: -1 }),
      "page-later": () => ({ kind: "move_page", page: player.page, by: 1 }),
    };
    for (const [id, gesture] of Object.entries(pageGestures)) {
      $(id).addEventListener("click", () => {
        if (compiled.length > 0) edit.send(gesture());
      });
    }
    $("back").addEventListener("click", () => stepEvent(false));
    $("prev-page").addEventListener("click", () => changePage(-1));
    $("next-page").addEventListener("click", () => changePage(1));
    $("timeline").addEventListener("input", (event) => goTo(player.page, Number(event.target.value)));
    $("screen").addEventListener("click", onScreenClick);
    installEdit();
    document.addEventListener("keydown", (event) => {
      if (compiled.length === 0) return;
      // Keys typed where the page around the player takes them (a host's
      // editor) are not the player's.
      if (event.target && event.target.closest && event.target.closest("[data-own-keys]")) return;
      const taken = edit && !event.altKey && !event.ctrlKey && !event.metaKey ? edit.onKey(event) : false;
      if (taken === true) event.preventDefault();
      else if (taken === false) onKey(event);
    });
    // The stage changes size with the window and, inside a host page, with
    // the rows around it (a control that wraps, a pane resized).
    if (typeof ResizeObserver === "function") new ResizeObserver(() => fitScreen()).observe($("stage"));
    else window.addEventListener("resize", fitScreen);
    if (briefing) load(briefing);
    else fitScreen();
    if (link) link.connect({ briefing: onBriefing, status: showStatus, reveal: onReveal }, data.status);
  }

  // The event list (event_list.js): a row chosen shows its tick and line.
  const grid = EL.eventGrid({
    briefing: () => briefing,
    page: () => compiled[player.page],
    pageIndex: () => player.page,
    select(index) {
      const chosen = compiled[player.page].all.find((event) => event.index === index);
      if (!chosen) return;
      setPlaying(false);
      goTo(player.page, chosen.time);
      showSource(sourceLines.event(chosen.index), false);
    },
    send: (gesture) => edit.send(gesture),
    refuse: (message) => edit.refuse(message),
    palette: () => edit.palette(),
    playerKey: (event) => compiled.length > 0 && onKey(event),
  });

  // Gestures on the picture (edit.js), given what this page draws.
  let edit = null;
  function installEdit() {
    edit = install({
      briefing: () => briefing,
      pageIndex: () => player.page,
      tick: () => player.tick,
      viewCoordSet: () => compiled[player.page].viewCoordSet,
      boxes: () => T.boxes(briefing, player.page),
      screen: () => currentScreen().screen,
      redraw: () => {
        view.drawn.view = null;
        render();
      },
      live,
      edit: (gesture) => link.edit(gesture),
      // The picture's selection selects the row of the last event that
      // placed the object, up to the tick shown.
      objectSelected(n) {
        const page = compiled[player.page];
        const happened = currentScreen().happened;
        let row = -1;
        for (let i = 0; i < happened; i++) {
          const event = page.all[i];
          if (/^[a-d]_id$/.test(event.command || "") && event.args[0] === n) row = event.index;
        }
        if (row >= 0) grid.activate(row);
      },
    });
  }

  // The player's state, for tests and for a designer's console.
  const handle = {
    get briefing() {
      return briefing;
    },
    state: () => ({ page: player.page, tick: player.tick, playing: player.playing }),
    looping: () => player.loop,
    live: () => ({ ...(link ? link.state : OFFLINE) }),
    goTo: (page, tick) => goTo(page, tick),
    play: () => setPlaying(true),
    pause: () => setPlaying(false),
  };

  start();
  return handle;
}

export { startPreview };
