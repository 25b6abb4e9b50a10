// Draws the briefing screen and runs the player's controls. What the screen
// holds at a tick comes from timeline.js; this file only draws it.
"use strict";

(function () {
  const T = globalThis.TarnvelTimeline;
  const briefing = JSON.parse(document.getElementById("briefing-data").textContent);
  const SVG = "http://www.w3.org/2000/svg";
  const SLOTS = ["a", "b", "c", "d"];
  // A page that has played to its end stays on screen this long before the
  // next page begins.
  const PAGE_PAUSE_MS = 500;
  // Height of a row of the event list, in CSS pixels, and the rows drawn
  // beyond those in view.
  const EVENT_ROW_HEIGHT = 18;
  const EVENT_ROWS_AROUND = 10;

  const $ = (id) => document.getElementById(id);
  const el = (tag, className, text) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };

  const compiled = briefing.pages.map(T.compilePage);
  const player = {
    page: 0,
    tick: 0,
    playing: false,
    // The last screen worked out, so playing forward folds only new events.
    cache: null,
    drawn: {},
  };

  // Icons by kind, drawn in a 9 x 9 pixel box centred on the object.
  const ICONS = {
    starfighter: [["polygon", { points: "4.5,0 9,9 4.5,6 0,9" }]],
    capital: [["polygon", { points: "0,2 9,4.5 0,7" }]],
    freighter: [["rect", { x: 1, y: 2, width: 7, height: 5 }]],
    station: [
      ["circle", { cx: 4.5, cy: 4.5, r: 4, fill: "none", "stroke-width": 1 }],
      ["circle", { cx: 4.5, cy: 4.5, r: 1.5 }],
    ],
    mine: [["path", { d: "M0,0L9,9M9,0L0,9M4.5,0V9M0,4.5H9", fill: "none", "stroke-width": 1 }]],
    buoy: [["polygon", { points: "4.5,0 9,4.5 4.5,9 0,4.5" }]],
    other: [["circle", { cx: 4.5, cy: 4.5, r: 2.5 }]],
  };

  function makeIcon(kind, side) {
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("class", "icon");
    svg.setAttribute("viewBox", "0 0 9 9");
    svg.dataset.kind = kind;
    svg.dataset.side = side;
    for (const [tag, attributes] of ICONS[kind] || ICONS.other) {
      const shape = document.createElementNS(SVG, tag);
      for (const [name, value] of Object.entries(attributes)) shape.setAttribute(name, String(value));
      svg.appendChild(shape);
    }
    return svg;
  }

  function place(node, box) {
    node.style.top = box[0] + "px";
    node.style.left = box[1] + "px";
    node.style.height = Math.max(0, box[2] - box[0]) + "px";
    node.style.width = Math.max(0, box[3] - box[1]) + "px";
  }

  function drawText(node, n) {
    node.replaceChildren();
    node.dataset.text = String(n);
    for (const run of T.textRuns(briefing, n)) {
      node.appendChild(run.highlight ? el("span", "hl", run.text) : document.createTextNode(run.text));
    }
  }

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
    map.replaceChildren();
    player.drawn = {};

    const rows = $("event-rows");
    rows.style.height = page.all.length * EVENT_ROW_HEIGHT + "px";
    rows.dataset.count = String(page.all.length);
    $("events").scrollTop = 0;
    drawEventRows();

    const timeline = $("timeline");
    timeline.max = String(page.endTick);
    drawMarkers(page);

    for (const [i, row] of Array.from($("pages").children).entries()) {
      row.classList.toggle("current", i === player.page);
      if (i === player.page) row.setAttribute("aria-current", "page");
      else row.removeAttribute("aria-current");
    }
    $("setting-view").textContent = String(page.viewCoordSet);
    $("setting-end").textContent = T.formatTime(page.endTick) + " (" + page.endTick + " ticks)";
  }

  function drawMarkers(page) {
    const canvas = $("markers");
    const width = Math.max(1, Math.round(canvas.clientWidth * devicePixelRatio)) || 1000;
    canvas.width = width;
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, width, canvas.height);
    context.fillStyle = "#ffd23f";
    const span = Math.max(1, page.endTick);
    let last = -1;
    for (const event of page.events) {
      const x = Math.round((Math.max(0, event.time) / span) * (width - 1));
      if (x === last) continue;
      context.fillRect(x, 0, Math.max(1, Math.round(devicePixelRatio)), canvas.height);
      last = x;
    }
  }

  function currentScreen() {
    const page = compiled[player.page];
    const cache = player.cache;
    if (cache && cache.page === player.page && cache.tick <= player.tick) {
      const moved = T.advance(page, cache.screen, cache.happened, player.tick);
      player.cache = { page: player.page, tick: player.tick, screen: moved.screen, happened: moved.happened };
    } else {
      const fresh = T.screenAt(page, player.tick);
      player.cache = { page: player.page, tick: player.tick, screen: fresh.screen, happened: fresh.happened };
    }
    return player.cache;
  }

  function drawMap(screen, layout) {
    const map = $("map-box");
    const drawn = player.drawn;
    const view = [screen.center[0], screen.center[1], screen.zoom[0], screen.zoom[1]].join();
    const labels = JSON.stringify(screen.ids);
    const tags = JSON.stringify(screen.tags);
    if (drawn.view === view && drawn.labels === labels && drawn.tags === tags) return;
    drawn.view = view;
    drawn.labels = labels;
    drawn.tags = tags;
    map.replaceChildren();
    const local = (x, y) => {
      const [px, py] = T.mapToScreen(screen, layout.map, x, y);
      return [px - layout.map[1], py - layout.map[0]];
    };
    const page = compiled[player.page];
    briefing.objects.forEach((object, i) => {
      const [x, y] = T.objectPosition(briefing, object, page.viewCoordSet);
      const [px, py] = local(x, y);
      const side = T.objectSide(briefing, object);
      const icon = makeIcon(T.objectKind(briefing, object), side);
      icon.dataset.object = String(i);
      icon.style.left = px + "px";
      icon.style.top = py + "px";
      const title = document.createElementNS(SVG, "title");
      title.textContent = T.objectLabel(briefing, object);
      icon.appendChild(title);
      map.appendChild(icon);
    });
    screen.ids.forEach((n, slot) => {
      if (n === null || !(n >= 0 && n < briefing.objects.length)) return;
      const object = briefing.objects[n];
      const [x, y] = T.objectPosition(briefing, object, page.viewCoordSet);
      const [px, py] = local(x, y);
      const label = el("div", "label", T.objectLabel(briefing, object));
      label.dataset.slot = SLOTS[slot];
      label.dataset.object = String(n);
      label.dataset.side = T.objectSide(briefing, object);
      label.style.left = px + "px";
      label.style.top = py + "px";
      map.appendChild(label);
    });
    screen.tags.forEach((placed, slot) => {
      if (placed === null || !(placed.tag >= 0 && placed.tag < briefing.tags.length)) return;
      const [px, py] = local(placed.x, placed.y);
      const tag = el("div", "tag", T.decodeBytes(briefing.tags[placed.tag]));
      tag.dataset.slot = SLOTS[slot];
      tag.dataset.tag = String(placed.tag);
      tag.style.left = px + "px";
      tag.style.top = py + "px";
      map.appendChild(tag);
    });
  }

  function eventRow(index) {
    const page = compiled[player.page];
    const event = page.all[index];
    const words = event.args.length > 0 ? " " + event.args.join(", ") : "";
    const row = el("li", null, T.formatTime(event.time).padStart(8) + "  " + T.commandName(briefing, event.op) + words);
    row.dataset.index = String(index);
    row.style.top = index * EVENT_ROW_HEIGHT + "px";
    if (index >= page.events.length) row.classList.add("after-end");
    if (index === player.drawn.event) row.classList.add("current");
    return row;
  }

  // The event list holds rows only for the events in view and a few around
  // them, so a page of thousands of events lists as quickly as a short one.
  function drawEventRows() {
    const list = $("events");
    const count = compiled[player.page].all.length;
    const first = Math.max(0, Math.floor(list.scrollTop / EVENT_ROW_HEIGHT) - EVENT_ROWS_AROUND);
    const last = Math.min(count, Math.ceil((list.scrollTop + list.clientHeight) / EVENT_ROW_HEIGHT) + EVENT_ROWS_AROUND);
    const rows = [];
    for (let i = first; i < last; i++) rows.push(eventRow(i));
    $("event-rows").replaceChildren(...rows);
  }

  // Marks the event that happened last and keeps it in view.
  function markEvent(happened) {
    const current = happened - 1;
    if (player.drawn.event === current) return;
    player.drawn.event = current;
    const list = $("events");
    const top = current * EVENT_ROW_HEIGHT;
    if (current >= 0 && (top < list.scrollTop || top > list.scrollTop + list.clientHeight - EVENT_ROW_HEIGHT)) {
      list.scrollTop = Math.max(0, top - list.clientHeight / 2);
    }
    drawEventRows();
  }

  function render() {
    const state = currentScreen();
    const screen = state.screen;
    const layout = T.boxes(briefing, player.page);
    const drawn = player.drawn;
    if (drawn.title !== screen.title) {
      drawText($("title-box"), screen.title);
      drawn.title = screen.title;
    }
    if (drawn.caption !== screen.caption) {
      drawText($("caption-box"), screen.caption);
      drawn.caption = screen.caption;
    }
    if (layout.map) drawMap(screen, layout);
    markEvent(state.happened);

    const page = compiled[player.page];
    $("timeline").value = String(player.tick);
    $("clock-page").textContent = "Page " + (player.page + 1) + " of " + compiled.length;
    $("clock-seconds").textContent = T.formatTime(player.tick);
    $("clock-ticks").textContent = player.tick + " ticks";
    $("side-page").textContent = "PAGE " + (player.page + 1) + "/" + compiled.length;
    $("side-time").textContent = T.formatTime(player.tick) + (screen.ended || player.tick >= page.endTick ? " END" : "");
    $("play").textContent = player.playing ? "Pause" : "Play";
    $("setting-zoom").textContent =
      screen.zoom.join(", ") + " (1 km = " + ((T.UNITS_PER_KM * screen.zoom[0]) / T.ZOOM_UNITS).toFixed(1) + " px)";
    $("setting-center").textContent = screen.center.join(", ");
  }

  function goTo(pageIndex, tick) {
    if (pageIndex !== player.page || compiled.length === 0) {
      player.page = pageIndex;
      player.cache = null;
      buildPage();
    }
    player.tick = Math.max(0, Math.min(tick, compiled[player.page].endTick));
    if (player.playing) startClock();
    render();
  }

  // Playing: the tick follows the wall clock from where play began.
  let clock = null;
  function startClock() {
    clock = { since: performance.now(), from: player.tick, page: player.page, endedAt: null };
  }

  function frame(now) {
    if (!player.playing) return;
    const page = compiled[player.page];
    if (clock.page !== player.page) startClock();
    const tick = clock.from + Math.floor(((now - clock.since) * T.TICKS_PER_SECOND) / 1000);
    if (tick < page.endTick) {
      if (tick !== player.tick) {
        player.tick = tick;
        render();
      }
    } else {
      if (player.tick !== page.endTick) {
        player.tick = page.endTick;
        render();
      }
      if (clock.endedAt === null) clock.endedAt = now;
      if (now - clock.endedAt >= PAGE_PAUSE_MS) {
        if (player.page + 1 < compiled.length) {
          goTo(player.page + 1, 0);
        } else {
          setPlaying(false);
          return;
        }
      }
    }
    requestAnimationFrame(frame);
  }

  function setPlaying(on) {
    if (on && !player.playing) {
      const page = compiled[player.page];
      if (player.tick >= page.endTick && player.page + 1 >= compiled.length) player.tick = 0;
      player.playing = true;
      startClock();
      requestAnimationFrame(frame);
    } else if (!on) {
      player.playing = false;
    }
    render();
  }

  function stepEvent(forward) {
    const page = compiled[player.page];
    if (forward) {
      const next = page.events.find((event) => event.time > player.tick);
      goTo(player.page, next ? next.time : page.endTick);
    } else {
      let previous = 0;
      for (const event of page.events) if (event.time < player.tick) previous = Math.max(0, event.time);
      goTo(player.page, previous);
    }
  }

  function changePage(delta) {
    const target = player.page + delta;
    if (target >= 0 && target < compiled.length) goTo(target, 0);
  }

  function fitScreen() {
    const stage = $("stage");
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth / T.SCREEN_WIDTH, stage.clientHeight / T.SCREEN_HEIGHT)));
    const screen = $("screen");
    screen.style.transform = "scale(" + scale + ")";
    screen.style.left = Math.floor((stage.clientWidth - T.SCREEN_WIDTH * scale) / 2) + "px";
    screen.style.top = Math.floor((stage.clientHeight - T.SCREEN_HEIGHT * scale) / 2) + "px";
    if (compiled.length > 0) drawMarkers(compiled[player.page]);
  }

  function buildPanels() {
    const pages = $("pages");
    compiled.forEach((page, i) => {
      const kind = i === 0 ? "map" : "text";
      const row = el("li", null, "Page " + (i + 1) + " (" + kind + ", " + T.formatTime(page.endTick) + ", " + page.all.length + " events)");
      row.addEventListener("click", () => goTo(i, 0));
      pages.appendChild(row);
    });
    const settings = $("settings");
    const setting = (name, value, id) => {
      settings.appendChild(el("dt", null, name));
      const dd = el("dd", null, value);
      if (id) dd.id = id;
      settings.appendChild(dd);
    };
    setting("clock period", String(briefing.clock_period));
    setting("minutes", String(briefing.minutes));
    setting("map style", briefing.map_style === 1 ? "surface" : "space");
    setting("coordinate sets", String(briefing.coords_sets));
    setting("objects", String(briefing.objects.length));
    setting("view set", "", "setting-view");
    setting("page end", "", "setting-end");
    setting("center", "", "setting-center");
    setting("zoom", "", "setting-zoom");
  }

  function onKey(event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const page = compiled[player.page];
    const actions = {
      " ": () => setPlaying(!player.playing),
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

  function start() {
    if (compiled.length === 0) return;
    buildPanels();
    buildPage();
    $("play").addEventListener("click", () => setPlaying(!player.playing));
    $("step").addEventListener("click", () => stepEvent(true));
    $("prev-page").addEventListener("click", () => changePage(-1));
    $("next-page").addEventListener("click", () => changePage(1));
    $("timeline").addEventListener("input", (event) => goTo(player.page, Number(event.target.value)));
    $("events").addEventListener("click", (event) => {
      const row = event.target.closest("li");
      if (!row) return;
      const chosen = compiled[player.page].all[Number(row.dataset.index)];
      if (!chosen) return;
      setPlaying(false);
      goTo(player.page, chosen.time);
    });
    document.addEventListener("keydown", onKey);
    window.addEventListener("resize", fitScreen);
    $("events").addEventListener("scroll", drawEventRows, { passive: true });
    fitScreen();
    render();
  }

  // The player's state, for tests and for a designer's console.
  globalThis.tarnvelPreview = {
    briefing,
    state: () => ({ page: player.page, tick: player.tick, playing: player.playing }),
    goTo: (page, tick) => goTo(page, tick),
    play: () => setPlaying(true),
    pause: () => setPlaying(false),
  };

  start();
})();
