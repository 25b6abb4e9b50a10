// What the briefing screen shows at a tick of a page: the pure core of the
// preview. Nothing here touches the document, so node can test it.

// The screen's size, its boxes, the font's cells, where labels stand and
// the map's scale come from the briefing's `layout`, the table the checker
// counts with. A zoom of z draws z pixels for every layout.zoom_units map
// units (at zoom 24 of 1024 units, a ship 4000 units from the centre
// stands 94 pixels off it); a page that sets no zoom shows the map at
// layout.default_zoom, centred on 0, 0.
// Object positions are in the game's units, 160 to the kilometre.
const UNITS_PER_KM = 160;

// Bytes 128 to 255 as the DOS code page 437 characters the game draws.
const CP437_HIGH =
  "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5" +
  "\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192" +
  "\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb" +
  "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510" +
  "\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567" +
  "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580" +
  "\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229" +
  "\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";

// The characters to show for a string of bytes (character codes 0 to 255).
// A newline kept in a text breaks the line; a tab is a space.
function decodeBytes(bytes) {
  return cp437(bytes).replace(/\t/g, " ");
}

// Bytes 128 to 255 as the characters the game draws for them; the others
// as they are.
function cp437(bytes) {
  let out = "";
  for (let i = 0; i < bytes.length; i++) {
    const code = bytes.charCodeAt(i);
    out += code >= 128 ? CP437_HIGH[code - 128] : bytes[i];
  }
  return out;
}

// The bytes the game draws as `text` (the inverse of cp437), or null when
// a character is none it draws.
function encodeCp437(text) {
  let out = "";
  for (const c of text) {
    const high = CP437_HIGH.indexOf(c);
    if (high >= 0) out += String.fromCharCode(128 + high);
    else if (c.charCodeAt(0) < 128) out += c;
    else return null;
  }
  return out;
}

// Text n of the briefing file: 0 is the empty text the file begins its
// list with, k is the k-th text of the source. Gives chars and highlight.
function textAt(briefing, n) {
  if (!(n >= 1 && n <= briefing.texts.length)) return { chars: "", highlight: "" };
  return briefing.texts[n - 1];
}

// A text as runs of equally highlighted characters, ready to draw.
function textRuns(briefing, n) {
  const text = textAt(briefing, n);
  const chars = decodeBytes(text.chars);
  const runs = [];
  let start = 0;
  for (let i = 1; i <= chars.length; i++) {
    if (i === chars.length || text.highlight[i] !== text.highlight[start]) {
      runs.push({ text: chars.slice(start, i), highlight: text.highlight[start] === "1" });
      start = i;
    }
  }
  return runs;
}

// The screen boxes of a page, each [top, left, bottom, right] in screen
// pixels. The first page is the map page: its title, caption and map boxes
// are the map_top, map_bot and map_set rows. Every later page is a text
// page with a title (full_top) and a caption (full_bot) and no map.
function boxes(briefing, pageIndex) {
  const box = (row) => [row[0], row[1], row[2], briefing.layout.briefing_right];
  if (pageIndex === 0) {
    return { title: box(briefing.map_top), caption: box(briefing.map_bot), map: box(briefing.map_set) };
  }
  return { title: box(briefing.full_top), caption: box(briefing.full_bot), map: null };
}

// How many characters a row of a text box holds, and how many rows it has.
function textCapacity(layout, box) {
  const width = box[3] - box[1] - 2 * layout.text_padding_x;
  const height = box[2] - box[0] - 2 * layout.text_padding_y;
  return {
    columns: Math.max(0, Math.floor(width / layout.text_cell_width)),
    rows: Math.max(0, Math.floor(height / layout.text_cell_height)),
  };
}

// The characters of a text as the game draws them: `$`, a zero byte and a
// line end kept in the text end a line, and two zero bytes end the text;
// a line whose first character is `>` is drawn centred in the title's
// colour, the `>` not shown; bytes 2 and 1 begin and end highlighting (to
// the end of the line at most) and take no room.
const LINE_BREAKS = "$\0\n";
const CENTRED_LINE = ">";
const HIGHLIGHT_ON = "\x02";
const HIGHLIGHT_OFF = "\x01";
const isDrawn = (c) => c !== HIGHLIGHT_ON && c !== HIGHLIGHT_OFF;

// A text's characters wrapped into rows of at most `columns` drawn
// characters, each row [begin, end) of the text, with a third element
// true when the row is centred: each line starts a new row; a row too
// long breaks after its last space that fits (the space is dropped), or
// after `columns` drawn characters when none does.
function wrapText(chars, columns) {
  const width = Math.max(columns, 1);
  const rows = [];
  const stop = chars.indexOf("\0\0");
  const textEnd = stop < 0 ? chars.length : stop;
  const row = (begin, end, centred) => (centred ? [begin, end, true] : [begin, end]);
  let line = 0;
  for (;;) {
    let lineEnd = line;
    while (lineEnd < textEnd && !LINE_BREAKS.includes(chars[lineEnd])) lineEnd++;
    const centred = line < lineEnd && chars[line] === CENTRED_LINE;
    let at = centred ? line + 1 : line;
    for (;;) {
      // The index of the row's (width + 1)-th drawn character, or the
      // line's end.
      let drawn = 0;
      let past = at;
      while (past < lineEnd && (drawn < width || !isDrawn(chars[past]))) {
        if (isDrawn(chars[past])) drawn++;
        past++;
      }
      if (past === lineEnd) break;
      let space = past;
      while (space > at && chars[space] !== " ") space--;
      if (space > at) {
        rows.push(row(at, space, centred));
        at = space + 1;
      } else {
        rows.push(row(at, past, centred));
        at = past;
      }
    }
    rows.push(row(at, lineEnd, centred));
    if (lineEnd >= textEnd) break;
    line = lineEnd + 1;
  }
  return rows;
}

// Which characters of a text are drawn highlighted: those its highlight
// bytes mark, and those between a byte 2 and the next byte 1 or the end
// of their line. One "1" or "0" per character.
function highlightOf(text) {
  let out = "";
  let on = false;
  for (let i = 0; i < text.chars.length; i++) {
    const c = text.chars[i];
    if (LINE_BREAKS.includes(c)) on = false;
    else if (c === HIGHLIGHT_ON) on = true;
    else if (c === HIGHLIGHT_OFF) on = false;
    out += on || text.highlight[i] === "1" ? "1" : "0";
  }
  return out;
}

// A row of text as runs of equally highlighted drawn characters, each
// {text, highlight}, and the number of drawn characters.
function rowRuns(text, highlight, begin, end) {
  const runs = [];
  let width = 0;
  for (let i = begin; i < end; i++) {
    if (!isDrawn(text.chars[i])) continue;
    width++;
    const shown = decodeBytes(text.chars[i]);
    const lit = highlight[i] === "1";
    const last = runs[runs.length - 1];
    if (last && last.highlight === lit) last.text += shown;
    else runs.push({ text: shown, highlight: lit });
  }
  return { runs, width };
}

// Whether text n fits a box: a box that holds no row at all is a screen
// not laid out yet, and the empty text fits anywhere.
function textFits(briefing, n, box) {
  const chars = textAt(briefing, n).chars;
  const capacity = textCapacity(briefing.layout, box);
  if (chars.length === 0 || capacity.columns <= 0 || capacity.rows <= 0) return true;
  return wrapText(chars, capacity.columns).length <= capacity.rows;
}

// Boxes [top, left, bottom, right] of a label of `length` characters naming
// an object drawn at x, y, of a tag placed at x, y, and the inside of a map
// box within its border.
function labelBox(layout, x, y, length) {
  const left = x + layout.label_dx;
  const top = y + layout.label_dy;
  return [top, left, top + layout.label_cell_height, left + length * layout.label_cell_width];
}

function tagBox(layout, x, y, length) {
  const width = length * layout.label_cell_width;
  const top = y + layout.tag_dy;
  return [top, x - width / 2, top + layout.label_cell_height, x + width / 2];
}

function mapInside(layout, box) {
  const b = layout.map_border;
  return [box[0] + b, box[1] + b, box[2] - b, box[3] - b];
}

function boxWithin(inner, outer) {
  return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

// The page commands as the page data gives them, by opcode: each
// {opcode, keyword, parameters} (the parameters as the manual names them,
// the time first). The opcodes are the briefing file's; only the page
// data gives them.
function commandTable(briefing) {
  const table = new Map();
  for (const [opcode, keyword, parameters = ""] of briefing.commands || []) table.set(opcode, { opcode, keyword, parameters });
  return table;
}

// A page's events in the order they happen: by time, and in script order
// among events of the same time. A page plays from tick 0 to its
// duration (the page data gives it) and ends there: `events` are those
// that happen, `all` adds those timed after the end, never reached. Each
// event names its command's keyword (null for an opcode no command has).
function compilePage(briefing, page) {
  const table = commandTable(briefing);
  const events = page.events.map((words, index) => {
    const command = table.get(words[1]);
    return { time: words[0], op: words[1], command: command ? command.keyword : null, args: words.slice(2), index };
  });
  events.sort((a, b) => a.time - b.time || a.index - b.index);
  const endTick = Math.max(0, page.duration);
  let playable = events.length;
  while (playable > 0 && events[playable - 1].time > endTick) playable--;
  // The timeline spans the page and the events past its end.
  const lastTick = events.length > 0 ? events[events.length - 1].time : 0;
  return {
    events: events.slice(0, playable),
    all: events,
    endTick,
    span: Math.max(1, endTick, lastTick),
    viewCoordSet: page.view_coord_set,
    // The layout the page's screens start from.
    layout: briefing.layout,
  };
}

function emptyScreen(layout) {
  return {
    title: 0,
    caption: 0,
    center: [0, 0],
    zoom: [layout.default_zoom, layout.default_zoom],
    ids: [null, null, null, null],
    tags: [null, null, null, null],
    ended: false,
  };
}

// The slot of an a_id..d_id or a_tag..d_tag keyword, or -1.
const slotOf = (keyword, kind) => (keyword && keyword.endsWith("_" + kind) && keyword.length === kind.length + 2 ? "abcd".indexOf(keyword[0]) : -1);

// The screen after one event. Gives a new screen; the old one is kept.
function applyEvent(screen, event) {
  const next = {
    title: screen.title,
    caption: screen.caption,
    center: screen.center,
    zoom: screen.zoom,
    ids: screen.ids,
    tags: screen.tags,
    ended: screen.ended,
  };
  const command = event.command;
  const a = event.args;
  const id = slotOf(command, "id");
  const tag = slotOf(command, "tag");
  if (command === "clear_text") {
    next.title = 0;
    next.caption = 0;
  } else if (command === "header") {
    next.title = a[0];
  } else if (command === "main") {
    next.caption = a[0];
  } else if (command === "center") {
    next.center = [a[0], a[1]];
  } else if (command === "zoom") {
    next.zoom = [a[0], a[1]];
  } else if (command === "clear_ids") {
    next.ids = [null, null, null, null];
  } else if (id >= 0) {
    next.ids = screen.ids.slice();
    next.ids[id] = a[0];
  } else if (command === "clear_tags") {
    next.tags = [null, null, null, null];
  } else if (tag >= 0) {
    next.tags = screen.tags.slice();
    next.tags[tag] = { tag: a[0], x: a[1], y: a[2] };
  } else if (command === "end_cmds") {
    next.ended = true;
  }
  return next;
}

// The arguments after the time with which a command that sets one thing
// of the screen (a text, the view, a mark, a tag) sets what `screen` shows
// now, or null: an event of them changes nothing.
function shownArgs(screen, keyword) {
  const id = slotOf(keyword, "id");
  const tag = slotOf(keyword, "tag");
  if (keyword === "header") return [screen.title];
  if (keyword === "main") return [screen.caption];
  if (keyword === "center") return screen.center.slice();
  if (keyword === "zoom") return screen.zoom.slice();
  if (id >= 0) return screen.ids[id] === null ? null : [screen.ids[id]];
  if (tag >= 0) return screen.tags[tag] === null ? null : [screen.tags[tag].tag, screen.tags[tag].x, screen.tags[tag].y];
  return null;
}

// Folds the events from `from` on that have happened by `tick` into
// `screen`. Gives the screen and the number of events that have happened.
function advance(compiled, screen, from, tick) {
  let at = from;
  while (at < compiled.events.length && compiled.events[at].time <= tick) {
    screen = applyEvent(screen, compiled.events[at]);
    at++;
  }
  return { screen, happened: at };
}

// What the screen shows at `tick` of a compiled page.
function screenAt(compiled, tick) {
  return advance(compiled, emptyScreen(compiled.layout), 0, tick);
}

// An object's map position on a page: coords1 when the page views the
// second set and the briefing has one, coords0 otherwise.
function objectPosition(briefing, object, viewCoordSet) {
  const coords = viewCoordSet === 1 && briefing.coords_sets === 2 && object.coords1 ? object.coords1 : object.coords0;
  return [coords[0], coords[1]];
}

// A map position as a screen pixel of the map box: the centre of the view
// sits in the middle of the box, x grows to the right and y upwards.
function mapToScreen(layout, screen, box, x, y) {
  const middleX = (box[1] + box[3]) / 2;
  const middleY = (box[0] + box[2]) / 2;
  return [
    middleX + ((x - screen.center[0]) * screen.zoom[0]) / layout.zoom_units,
    middleY - ((y - screen.center[1]) * screen.zoom[1]) / layout.zoom_units,
  ];
}

// The side an object is drawn in, as the page data gives it (from its
// type and reaction, by the model's one table).
function objectSide(briefing, object) {
  return object.side || "neutral";
}

function objectKind(briefing, object) {
  const type = briefing.types[object.type];
  return type ? type.kind : "other";
}

// The flight-group label of an object: its name, or its type's name.
function objectLabel(briefing, object) {
  if (object.name.length > 0) return decodeBytes(object.name);
  const type = briefing.types[object.type];
  return type ? type.name : "";
}

function commandName(briefing, op) {
  for (const [opcode, keyword] of briefing.commands) {
    if (opcode === op) return keyword;
  }
  return "opcode " + op;
}

// What an event names, for the event list: the object, tag or text.
const NAME_CHARS = 24;
function eventName(briefing, event) {
  const n = event.args[0];
  if (slotOf(event.command, "id") >= 0) {
    const object = briefing.objects[n];
    if (!object) return "";
    const type = briefing.types[object.type];
    const typeName = type ? type.name : "type " + object.type;
    return object.name.length > 0 ? decodeBytes(object.name) + " (" + typeName + ")" : typeName;
  }
  if (slotOf(event.command, "tag") >= 0) {
    const tag = briefing.tags[n];
    return tag === undefined ? "" : '"' + decodeBytes(tag) + '"';
  }
  if (event.command === "header" || event.command === "main") {
    // The line codes read as the breaks they are.
    const chars = decodeBytes(textAt(briefing, n).chars)
      .replace(/[$\0]/g, " ")
      .replace(/[\x01\x02]/g, "")
      .replace(/\s+/g, " ")
      .trim();
    if (chars.length === 0) return "";
    if (chars.length <= NAME_CHARS) return '"' + chars + '"';
    // Cut at a space when one comes late enough, so no word is half shown.
    const cut = chars.slice(0, NAME_CHARS - 1);
    const space = cut.lastIndexOf(" ");
    return '"' + (space > NAME_CHARS / 2 ? cut.slice(0, space) : cut).trimEnd() + '\u2026"';
  }
  return "";
}

// A tick in seconds, at the page clock's ticks a second (the page data's
// ticks_per_second).
function formatTime(tick, ticksPerSecond) {
  return (tick / ticksPerSecond).toFixed(2) + " s";
}

export {
  UNITS_PER_KM,
  decodeBytes,
  cp437,
  encodeCp437,
  textAt,
  textRuns,
  boxes,
  textCapacity,
  wrapText,
  highlightOf,
  rowRuns,
  textFits,
  labelBox,
  tagBox,
  mapInside,
  boxWithin,
  eventName,
  commandTable,
  compilePage,
  shownArgs,
  emptyScreen,
  applyEvent,
  advance,
  screenAt,
  objectPosition,
  mapToScreen,
  objectSide,
  objectKind,
  objectLabel,
  commandName,
  formatTime,
};
