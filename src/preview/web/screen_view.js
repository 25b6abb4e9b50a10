// Drawing the briefing screen's parts from the page data: the icons, the
// texts in their boxes, the screen's size and colours, the map's grid.
// What to draw comes from the caller; nothing here keeps any state.
import * as T from "./timeline.js";
import { SLOT_NAMES } from "./gesture.js";

const SVG = "http://www.w3.org/2000/svg";

const $ = (id) => document.getElementById(id);
const el = (tag, className, text) => {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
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
function drawText(briefing, node, n, box) {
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
function layoutScreen(briefing) {
  const layout = briefing.layout;
  const screen = $("screen");
  const colours = briefing.colours;
  const names = { title: "title", body: "body", highlight: "highlighted", friend: "friend", foe: "foe", neutral: "neutral" };
  for (const [name, property] of Object.entries(names)) screen.style.setProperty("--" + property, colours[name]);
  screen.style.setProperty("--map", mapColours(briefing).background);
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
function mapColours(briefing) {
  const maps = briefing.colours.maps;
  return maps[briefing.map_style === 1 ? 1 : 0];
}

// The map's grid, a line every grid_units map units and every fourth one
// brighter, moving with the view; left out where the lines would stand
// closer than a few pixels.
const GRID_CLOSEST = 3;
function drawGrid(briefing, map, screen, box, inside) {
  const canvas = document.createElement("canvas");
  canvas.className = "grid";
  const width = Math.max(0, Math.round(inside[3] - inside[1]));
  const height = Math.max(0, Math.round(inside[2] - inside[0]));
  canvas.width = width;
  canvas.height = height;
  map.appendChild(canvas);
  const context = canvas.getContext("2d");
  const colours = mapColours(briefing);
  const unit = briefing.colours.grid_units;
  const lines = (axis, size, toScreen, draw) => {
    const step = (unit * Math.abs(screen.zoom[axis])) / briefing.layout.zoom_units;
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
    const [px, py] = T.mapToScreen(briefing.layout, screen, box, x, y);
    return [px - inside[1], py - inside[0]];
  };
  lines(0, width, (x) => local(x, 0)[0], (x) => context.fillRect(x, 0, 1, height));
  lines(1, height, (y) => local(0, y)[1], (y) => context.fillRect(0, y, width, 1));
}

// The map of `page` as `screen` shows it, in the page's boxes `layout`;
// `drawn` remembers what was drawn, so that an unchanged map is left as it
// is.
function drawMap(briefing, page, screen, layout, drawn) {
  const map = $("map-inside");
  const shownView = [screen.center[0], screen.center[1], screen.zoom[0], screen.zoom[1]].join();
  const labels = JSON.stringify(screen.ids);
  const tags = JSON.stringify(screen.tags);
  if (drawn.view === shownView && drawn.labels === labels && drawn.tags === tags) return;
  drawn.view = shownView;
  drawn.labels = labels;
  drawn.tags = tags;
  map.replaceChildren();
  drawGrid(briefing, map, screen, layout.map, T.mapInside(briefing.layout, layout.map));
  // Labels and tags are clipped at the inside of the map box's border,
  // where the map is drawn from.
  const L = briefing.layout;
  const inside = T.mapInside(L, layout.map);
  const at = (x, y) => T.mapToScreen(briefing.layout, screen, layout.map, x, y);
  const local = (px, py) => [px - inside[1], py - inside[0]];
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
    label.dataset.slot = SLOT_NAMES[slot];
    label.dataset.object = String(n);
    label.dataset.side = T.objectSide(briefing, object);
    placeText(label, T.labelBox(L, ...at(x, y), text.length));
    map.appendChild(label);
  });
  screen.tags.forEach((placed, slot) => {
    if (placed === null || !(placed.tag >= 0 && placed.tag < briefing.tags.length)) return;
    const text = T.decodeBytes(briefing.tags[placed.tag]);
    const tag = el("div", "tag", text);
    tag.dataset.slot = SLOT_NAMES[slot];
    tag.dataset.tag = String(placed.tag);
    placeText(tag, T.tagBox(L, ...at(placed.x, placed.y), text.length));
    map.appendChild(tag);
  });
}

// The marks of the page's events over the timeline. The timeline spans
// the page and any events timed past its end: the slider covers the page
// alone, a line marks where the page ends, and what lies beyond is shaded
// and its events drawn dim, never reached.
function drawMarkers(briefing, page) {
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
  $("timeline-end").textContent = "ends at " + T.formatTime(page.endTick, briefing.ticks_per_second);
}

export { SVG, $, el, ICONS, KIND_NAMES, makeIcon, place, drawText, layoutScreen, mapColours, drawGrid, drawMap, drawMarkers };
