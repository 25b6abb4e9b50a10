// Draws the briefing screen and runs the player's controls. What the screen
// holds at a tick comes from timeline.js; this file only draws it.
//
// A page served live by tarnvel-preview --serve or the language server
// carries {live, status, briefing} instead of the briefing alone: it follows
// the server's event stream, keeps its place across updates, shows why a
// source does not assemble, and asks the server to show the source line of
// what the designer clicks.
//
// A page that defines globalThis.TarnvelPreviewHost before this file runs
// (tarnvel studio, which runs the core in the page itself) gets its updates
// and takes its clicks and gestures through it instead of a server:
// connect({briefing, status, reveal}) hands it the page's handlers,
// show(line) shows a source line, edit(gesture) answers a gesture as the
// server's /edit does.
"use strict";

(function () {
  const T = globalThis.TarnvelTimeline;
  const data = JSON.parse(document.getElementById("briefing-data").textContent);
  const live = data && data.live ? data.live : null;
  let briefing = live ? data.briefing : data;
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

  // A tick in seconds, at the page clock's rate the page data gives.
  const seconds = (tick) => T.formatTime(tick, briefing.ticks_per_second);

  let compiled = [];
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
    container: [
      ["rect", { x: 1.5, y: 1.5, width: 6, height: 6, fill: "none", "stroke-width": 1 }],
      ["path", { d: "M1.5,4.5H7.5M4.5,1.5V7.5", fill: "none", "stroke-width": 1 }],
    ],
    asteroid: [["polygon", { points: "2,1 6,0 9,4 7,8 3,9 0,5" }]],
    planet: [
      ["circle", { cx: 4.5, cy: 4.5, r: 3 }],
      ["ellipse", { cx: 4.5, cy: 4.5, rx: 4.5, ry: 1.2, fill: "none", "stroke-width": 0.8 }],
    ],
    station: [
      ["circle", { cx: 4.5, cy: 4.5, r: 4, fill: "none", "stroke-width": 1 }],
      ["circle", { cx: 4.5, cy: 4.5, r: 1.5 }],
    ],
    mine: [["path", { d: "M0,0L9,9M9,0L0,9M4.5,0V9M0,4.5H9", fill: "none", "stroke-width": 1 }]],
    buoy: [["polygon", { points: "4.5,0 9,4.5 4.5,9 0,4.5" }]],
    other: [["circle", { cx: 4.5, cy: 4.5, r: 2.5 }]],
  };
  const KIND_NAMES = {
    starfighter: "starfighter",
    capital: "capital ship",
    freighter: "freighter",
    container: "container",
    station: "station",
    mine: "mine",
    buoy: "buoy or probe",
    asteroid: "asteroid",
    planet: "planet",
    other: "other",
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

  // A text as the rows the layout wraps it into, each drawn a cell per
  // character; a centred row in the middle of its box. A text with more
  // rows than its box holds is marked.
  function drawText(node, n, box) {
    const layout = briefing.layout;
    node.replaceChildren();
    node.dataset.text = String(n);
    const text = T.textAt(briefing, n);
    const capacity = T.textCapacity(layout, box);
    const rows = text.chars.length > 0 ? T.wrapText(text.chars, capacity.columns) : [];
    const highlight = T.highlightOf(text);
    const inner = box[3] - box[1] - 2 * layout.text_padding_x;
    rows.forEach(([begin, end, centred], r) => {
      const { runs, width } = T.rowRuns(text, highlight, begin, end);
      const row = el("div", centred ? "row centred" : "row");
      row.style.top = layout.text_padding_y + r * layout.text_cell_height + "px";
      const indent = centred ? Math.max(0, Math.floor((inner - width * layout.text_cell_width) / 2)) : 0;
      row.style.left = layout.text_padding_x + indent + "px";
      for (const run of runs) row.appendChild(run.highlight ? el("span", "hl", run.text) : document.createTextNode(run.text));
      // The space a row breaks at stays at its end, unseen, so that the
      // box's text reads as the text does; a line's codes are not shown.
      if (text.chars[end] === " " && r + 1 < rows.length && rows[r + 1][0] === end + 1) row.appendChild(document.createTextNode(" "));
      node.appendChild(row);
    });
    const fits = T.textFits(briefing, n, box);
    node.classList.toggle("overflow", !fits);
    if (fits) {
      delete node.dataset.overflow;
      node.removeAttribute("title");
    } else {
      node.dataset.overflow = rows.length + "/" + capacity.rows;
      node.title = "Text " + n + " needs " + rows.length + " rows; this box holds " + capacity.rows;
    }
  }

  // The screen's size and the spacing that puts each character in its cell,
  // whatever the advance of the browser's monospace font.
  function layoutScreen() {
    const layout = briefing.layout;
    const screen = $("screen");
    const colours = briefing.colours;
    const names = { title: "title", body: "body", highlight: "highlighted", friend: "friend", foe: "foe", neutral: "neutral" };
    for (const [name, property] of Object.entries(names)) screen.style.setProperty("--" + property, colours[name]);
    screen.style.setProperty("--map", mapColours().background);
    screen.style.width = layout.screen_width + "px";
    screen.style.height = layout.screen_height + "px";
    $("briefing-area").style.width = layout.briefing_right + "px";
    $("side-area").style.left = layout.briefing_right + "px";
    $("side-area").style.width = layout.screen_width - layout.briefing_right + "px";
    const measure = document.createElement("canvas").getContext("2d");
    const spacing = (selector, cell) => {
      const probe = screen.querySelector(selector) || screen;
      const style = getComputedStyle(probe);
      measure.font = style.fontSize + " " + style.fontFamily;
      return cell - measure.measureText("MMMMMMMMMM").width / 10;
    };
    screen.style.setProperty("--text-spacing", spacing("#title-box", layout.text_cell_width) + "px");
    const probe = el("div", "label");
    $("map-inside").appendChild(probe);
    screen.style.setProperty("--label-spacing", spacing("#map-inside .label", layout.label_cell_width) + "px");
    probe.remove();
  }

  // The map's background and grid for the briefing's map_style: deep space
  // or the Death Star's surface.
  function mapColours() {
    const maps = briefing.colours.maps;
    return maps[briefing.map_style === 1 ? 1 : 0];
  }

  // The map's grid, a line every grid_units map units and every fourth one
  // brighter, moving with the view; left out where the lines would stand
  // closer than a few pixels.
  const GRID_CLOSEST = 3;
  function drawGrid(map, screen, box, inside) {
    const canvas = document.createElement("canvas");
    canvas.className = "grid";
    const width = Math.max(0, Math.round(inside[3] - inside[1]));
    const height = Math.max(0, Math.round(inside[2] - inside[0]));
    canvas.width = width;
    canvas.height = height;
    map.appendChild(canvas);
    const context = canvas.getContext("2d");
    const colours = mapColours();
    const unit = briefing.colours.grid_units;
    const lines = (axis, size, toScreen, draw) => {
      const step = (unit * Math.abs(screen.zoom[axis])) / T.ZOOM_UNITS;
      if (!(step >= GRID_CLOSEST)) return;
      // The map coordinates at the two edges, and the lines between them.
      const a = toScreen(0);
      const b = toScreen(unit);
      const perUnit = (b - a) / unit;
      const first = Math.ceil(Math.min(-a / perUnit, (size - a) / perUnit) / unit);
      const last = Math.floor(Math.max(-a / perUnit, (size - a) / perUnit) / unit);
      for (let k = first; k <= last; k++) {
        context.fillStyle = k % 4 === 0 ? colours.grid_major : colours.grid;
        draw(Math.floor(a + k * unit * perUnit));
      }
    };
    const local = (x, y) => {
      const [px, py] = T.mapToScreen(screen, box, x, y);
      return [px - inside[1], py - inside[0]];
    };
    lines(0, width, (x) => local(x, 0)[0], (x) => context.fillRect(x, 0, 1, height));
    lines(1, height, (y) => local(0, y)[1], (y) => context.fillRect(0, y, width, 1));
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
    const border = briefing.layout.map_border;
    const inside = $("map-inside");
    inside.style.inset = border + "px";
    inside.replaceChildren();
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
    $("setting-end").textContent = seconds(page.endTick) + " (" + page.endTick + " ticks)";
  }

  // The marks of the page's events over the timeline. The timeline spans
  // the page and any events timed past its end: the slider covers the page
  // alone, a line marks where the page ends, and what lies beyond is shaded
  // and its events drawn dim, never reached.
  function drawMarkers(page) {
    const canvas = $("markers");
    const width = Math.max(1, Math.round(canvas.clientWidth * devicePixelRatio)) || 1000;
    canvas.width = width;
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, width, canvas.height);
    const x = (tick) => Math.round((Math.max(0, tick) / page.span) * (width - 1));
    const end = x(page.endTick);
    const pixel = Math.max(1, Math.round(devicePixelRatio));
    context.fillStyle = "#3a1c22";
    context.fillRect(end, 0, width - end, canvas.height);
    let last = -1;
    page.all.forEach((event, i) => {
      const at = x(event.time);
      if (at === last) return;
      context.fillStyle = i < page.events.length ? "#ffd23f" : "#6b6f7d";
      context.fillRect(at, 0, pixel, canvas.height);
      last = at;
    });
    context.fillStyle = "#ff4b3e";
    context.fillRect(Math.min(end, width - pixel), 0, pixel, canvas.height);
    $("timeline").style.width = Math.max(0, (page.endTick / page.span) * 100) + "%";
    $("timeline-end").textContent = "ends at " + seconds(page.endTick);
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

  function drawMap(script, layout) {
    // The view being framed in the picture, if any, over the script's.
    const screen = edit ? edit.shown(script) : script;
    const map = $("map-inside");
    const drawn = player.drawn;
    const view = [screen.center[0], screen.center[1], screen.zoom[0], screen.zoom[1]].join();
    const labels = JSON.stringify(screen.ids);
    const tags = JSON.stringify(screen.tags);
    if (drawn.view === view && drawn.labels === labels && drawn.tags === tags) return;
    drawn.view = view;
    drawn.labels = labels;
    drawn.tags = tags;
    map.replaceChildren();
    drawGrid(map, screen, layout.map, T.mapInside(briefing.layout, layout.map));
    // Labels and tags are clipped at the inside of the map box's border,
    // where the map is drawn from.
    const L = briefing.layout;
    const inside = T.mapInside(L, layout.map);
    const at = (x, y) => T.mapToScreen(screen, layout.map, x, y);
    const local = (px, py) => [px - inside[1], py - inside[0]];
    const page = compiled[player.page];
    briefing.objects.forEach((object, i) => {
      const [x, y] = T.objectPosition(briefing, object, page.viewCoordSet);
      const [px, py] = local(...at(x, y));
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
    const placeText = (node, box) => {
      node.style.left = box[1] - inside[1] + "px";
      node.style.top = box[0] - inside[0] + "px";
      node.style.width = box[3] - box[1] + "px";
      if (!T.boxWithin(box, inside)) node.dataset.clipped = "true";
    };
    screen.ids.forEach((n, slot) => {
      if (n === null || !(n >= 0 && n < briefing.objects.length)) return;
      const object = briefing.objects[n];
      const [x, y] = T.objectPosition(briefing, object, page.viewCoordSet);
      const text = T.objectLabel(briefing, object);
      const label = el("div", "label", text);
      label.dataset.slot = SLOTS[slot];
      label.dataset.object = String(n);
      label.dataset.side = T.objectSide(briefing, object);
      placeText(label, T.labelBox(L, ...at(x, y), text.length));
      map.appendChild(label);
    });
    screen.tags.forEach((placed, slot) => {
      if (placed === null || !(placed.tag >= 0 && placed.tag < briefing.tags.length)) return;
      const text = T.decodeBytes(briefing.tags[placed.tag]);
      const tag = el("div", "tag", text);
      tag.dataset.slot = SLOTS[slot];
      tag.dataset.tag = String(placed.tag);
      placeText(tag, T.tagBox(L, ...at(placed.x, placed.y), text.length));
      map.appendChild(tag);
    });
  }

  function eventRow(index) {
    const page = compiled[player.page];
    const event = page.all[index];
    const words = event.args.length > 0 ? " " + event.args.join(", ") : "";
    const name = T.eventName(briefing, event);
    const row = el("li", null, seconds(event.time).padStart(8) + "  " + T.commandName(briefing, event.op) + words + (name ? " \u2014 " + name : ""));
    row.dataset.index = String(index);
    row.style.top = index * EVENT_ROW_HEIGHT + "px";
    if (index >= page.events.length) {
      row.classList.add("after-end");
      row.title = "Never reached: the page ends at " + seconds(page.endTick) + " (" + page.endTick + " ticks)";
    }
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
      drawText($("title-box"), screen.title, layout.title);
      drawn.title = screen.title;
    }
    if (drawn.caption !== screen.caption) {
      drawText($("caption-box"), screen.caption, layout.caption);
      drawn.caption = screen.caption;
    }
    if (layout.map) drawMap(screen, layout);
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
    // A frame's time is when the frame began, which can be just before
    // play did: the clock never runs back past where play began.
    const tick = clock.from + Math.floor((Math.max(0, now - clock.since) * briefing.ticks_per_second) / 1000);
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
    if (compiled.length > 0) drawMarkers(compiled[player.page]);
  }

  function buildPanels() {
    const pages = $("pages");
    pages.replaceChildren();
    $("settings").replaceChildren();
    compiled.forEach((page, i) => {
      const kind = i === 0 ? "map" : "text";
      const row = el("li", null, "Page " + (i + 1) + " (" + kind + ", " + seconds(page.endTick) + ", " + page.all.length + " events)");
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

    // The kinds of object the briefing has, and the sides' colours.
    const legend = $("legend");
    legend.replaceChildren();
    const kinds = new Set(briefing.objects.map((object) => T.objectKind(briefing, object)));
    for (const kind of Object.keys(ICONS)) {
      if (!kinds.has(kind)) continue;
      const row = el("li");
      row.dataset.kind = kind;
      row.append(makeIcon(kind, "neutral"), document.createTextNode(" " + KIND_NAMES[kind]));
      legend.appendChild(row);
    }
    for (const side of ["friend", "foe", "neutral"]) {
      const row = el("li", "side");
      row.append(makeIcon("other", side), document.createTextNode(" " + side));
      legend.appendChild(row);
    }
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

  // Takes a briefing, new or updated: the page and tick stay where they
  // were (and playing goes on) unless that page is gone.
  function load(next) {
    for (const id of ["screen", "controls", "panels"]) $(id).hidden = false;
    briefing = next;
    compiled = briefing.pages.map(T.compilePage);
    layoutScreen();
    buildPanels();
    player.cache = null;
    if (compiled.length === 0) return;
    if (player.page >= compiled.length) {
      player.page = 0;
      player.tick = 0;
    }
    buildPage();
    player.tick = Math.max(0, Math.min(player.tick, compiled[player.page].endTick));
    if (player.playing) startClock();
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

  function showSource(line) {
    if (!live || !(line >= 1)) return;
    const shown = $("source-line");
    shown.hidden = false;
    shown.textContent = live.document + ":" + line;
    liveState.shownLine = line;
    if (host) return host.show(line);
    fetch("show?token=" + encodeURIComponent(token) + "&line=" + line, { method: "POST" }).catch(() => {});
  }

  function onScreenClick(event) {
    const target = event.target.closest("[data-object], [data-tag], [data-text]");
    if (!target) return;
    if (target.dataset.object !== undefined) showSource(sourceLines.object(Number(target.dataset.object)));
    else if (target.dataset.tag !== undefined) showSource(sourceLines.tag(Number(target.dataset.tag)));
    else if (Number(target.dataset.text) > 0) showSource(sourceLines.text(Number(target.dataset.text)));
  }

  // The live connection: the event stream, opened again a second after it
  // is lost.
  const token = new URLSearchParams(location.search).get("token") || "";
  const liveState = { version: live ? live.version : 0, error: null, connected: false, receivedAt: 0, drawnAt: 0, shownLine: null };

  function showStatus(status) {
    liveState.error = status.error;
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
    player.playing = false;
    compiled = [];
    for (const id of ["screen", "controls", "panels"]) $(id).hidden = true;
  }

  function onBriefing(update) {
    liveState.receivedAt = performance.timeOrigin + performance.now();
    liveState.version = update.version;
    if (update.briefing) load(update.briefing);
    else unload();
    requestAnimationFrame(() => {
      liveState.drawnAt = performance.timeOrigin + performance.now();
      liveState.drawnVersion = update.version;
    });
  }

  function onReveal(move) {
    if (!(move.page >= 0 && move.page < compiled.length)) return;
    setPlaying(false);
    goTo(move.page, move.tick);
  }

  const host = globalThis.TarnvelPreviewHost || null;

  function connect() {
    if (host) {
      liveState.connected = true;
      host.connect({ briefing: onBriefing, status: showStatus, reveal: onReveal });
      return;
    }
    const stream = new EventSource("events?token=" + encodeURIComponent(token) + "&have=" + liveState.version);
    stream.addEventListener("open", () => {
      liveState.connected = true;
      $("connection").hidden = true;
    });
    stream.addEventListener("briefing", (event) => onBriefing(JSON.parse(event.data)));
    stream.addEventListener("status", (event) => showStatus(JSON.parse(event.data)));
    stream.addEventListener("reveal", (event) => onReveal(JSON.parse(event.data)));
    stream.addEventListener("error", () => {
      liveState.connected = false;
      stream.close();
      const lost = $("connection");
      lost.hidden = false;
      lost.textContent = "Lost the preview server; reconnecting\u2026";
      setTimeout(connect, 1000);
    });
  }

  function start() {
    $("play").addEventListener("click", () => setPlaying(!player.playing));
    $("step").addEventListener("click", () => stepEvent(true));
    $("back").addEventListener("click", () => stepEvent(false));
    $("prev-page").addEventListener("click", () => changePage(-1));
    $("next-page").addEventListener("click", () => changePage(1));
    $("timeline").addEventListener("input", (event) => goTo(player.page, Number(event.target.value)));
    $("events").addEventListener("click", (event) => {
      const row = event.target.closest("li");
      if (!row || compiled.length === 0) return;
      const chosen = compiled[player.page].all[Number(row.dataset.index)];
      if (!chosen) return;
      setPlaying(false);
      goTo(player.page, chosen.time);
      showSource(sourceLines.event(chosen.index));
    });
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
    $("events").addEventListener("scroll", () => {
      if (compiled.length > 0) drawEventRows();
    }, { passive: true });
    if (briefing) load(briefing);
    else fitScreen();
    if (live) {
      showStatus(data.status);
      connect();
    }
  }

  // Gestures on the picture (edit.js), given what this page draws.
  let edit = null;
  function installEdit() {
    if (!globalThis.TarnvelEdit) return;
    edit = globalThis.TarnvelEdit.install({
      briefing: () => briefing,
      pageIndex: () => player.page,
      tick: () => player.tick,
      viewCoordSet: () => compiled[player.page].viewCoordSet,
      boxes: () => T.boxes(briefing, player.page),
      screen: () => currentScreen().screen,
      redraw: () => {
        player.drawn.view = null;
        render();
      },
      live,
      token,
      host,
      version: () => liveState.version,
    });
  }

  // The player's state, for tests and for a designer's console.
  globalThis.tarnvelPreview = {
    get briefing() {
      return briefing;
    },
    state: () => ({ page: player.page, tick: player.tick, playing: player.playing }),
    live: () => ({ ...liveState }),
    goTo: (page, tick) => goTo(page, tick),
    play: () => setPlaying(true),
    pause: () => setPlaying(false),
  };

  start();
})();
