// The arithmetic behind editing from the picture and the editor's state,
// as plain functions for the page (edit.js) and for tests: map units and
// screen pixels, zoom steps, texts as the field and the source show them,
// the source lines a gesture stands for, and the view being framed and the
// object selected, as data each function gives anew.
import * as T from "./timeline.js";

// A map position as the briefing holds it: rounded to the nearest unit
// (halves away from zero) and kept within the 16-bit range; not a number
// gives 0.
function mapUnits(value) {
  if (Number.isNaN(value)) return 0;
  const rounded = Math.sign(value) * Math.round(Math.abs(value));
  return Math.max(-32768, Math.min(32767, rounded)) || 0;
}

// The inverse of mapToScreen: the map position drawn at screen pixel
// (px, py) of the map box under the screen's centre and zoom. A zoom of 0
// draws everything at the centre, which is what any pixel gives back.
function screenToMap(layout, screen, box, px, py) {
  const middleX = (box[1] + box[3]) / 2;
  const middleY = (box[0] + box[2]) / 2;
  const [zx, zy] = screen.zoom;
  return [
    zx === 0 ? screen.center[0] : screen.center[0] + ((px - middleX) * layout.zoom_units) / zx,
    zy === 0 ? screen.center[1] : screen.center[1] - ((py - middleY) * layout.zoom_units) / zy,
  ];
}

// The map units one screen pixel covers at a zoom, at least one.
function unitsPerPixel(layout, zoom) {
  return zoom > 0 ? Math.max(1, Math.round(layout.zoom_units / zoom)) : 1;
}

// The next zoom in or out: a quarter more or less, by at least one, within
// 1..32767.
function zoomStep(zoom, inwards) {
  const next = inwards ? Math.max(zoom + 1, Math.round(zoom * 1.25)) : Math.min(zoom - 1, Math.round(zoom / 1.25));
  return Math.max(1, Math.min(32767, next));
}

// A text with its highlight as the editor field shows it: `^` wherever
// the highlight changes, starting unlit. A `^` of the text itself cannot be
// shown so: null.
function markText(chars, highlight) {
  return chars.includes("^") ? null : marked(chars, highlight, false);
}

// `chars` with a `^` before each character whose highlight ("0"/"1" per
// character) differs from the one before it, starting from `lit`.
function marked(chars, highlight, lit) {
  let out = "";
  for (let i = 0; i < chars.length; i++) {
    const on = highlight[i] === "1";
    if (on !== lit) {
      out += "^";
      lit = on;
    }
    out += chars[i];
  }
  return out;
}

// The text and highlight ("0"/"1" per character) a marked text stands for.
function unmarkText(marked) {
  let chars = "";
  let highlight = "";
  let lit = false;
  for (const c of marked) {
    if (c === "^") {
      lit = !lit;
      continue;
    }
    chars += c;
    highlight += lit ? "1" : "0";
  }
  return { chars, highlight };
}

const SLOT_NAMES = ["a", "b", "c", "d"];

// Source lines of a text are broken at a space near this width, as the
// disassembler writes them.
const TEXT_WIDTH = 72;

// A text's lines as the source gives them: `^` wherever the highlight
// changes, counted from the state the text begins in (the highlight
// carries over from the text before), and lines broken after a space (the
// reader drops a line's end, so the space stays in the text). The text
// leaves the state of its last character. A text holding `^` or a line
// end, or too long to be read back, has no such simple lines: null.
function textSourceLines(chars, highlight, startLit, textLimit) {
  if (chars.includes("^") || chars.includes("\n")) return null;
  const lines = [];
  let rest = marked(chars, highlight, startLit);
  while (rest.length > TEXT_WIDTH) {
    const space = rest.lastIndexOf(" ", TEXT_WIDTH - 1);
    // No space to break at, or only blanks before it: the line runs on.
    const cut = space > 0 && /[!-~]/.test(rest.slice(0, space)) ? space + 1 : rest.length;
    lines.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  // A line without a visible character would end the text early: such a
  // last line joins the one before it.
  if (lines.length > 0 && !/[!-~]/.test(rest)) lines[lines.length - 1] += rest;
  else if (rest.length > 0) lines.push(rest);
  // The reader takes fewer than textLimit characters of a text (the page
  // data's text_limit), line ends included.
  if (lines.reduce((n, line) => n + line.length + 1, 0) >= textLimit) return null;
  return lines;
}

// The highlight state after text n (from 0; -1 for the state the first
// begins in) as the file shows it: that of the last character of the
// last text up to n that has one, else unlit.
function stateAfter(texts, n) {
  for (let i = Math.min(n, texts.length - 1); i >= 0; i--) {
    const h = texts[i].highlight;
    if (h.length > 0) return h[h.length - 1] === "1";
  }
  return false;
}

// The lines of text n retyped, as "text", its lines and a blank line.
// When it leaves another state than before, the texts after it that begin
// in that state are written again too, through the first that shows a
// character. Null when one of them has no simple lines.
function retypedTexts(briefing, n, chars, highlight) {
  // The page's list leaves out the empty texts at the end of the file's.
  const texts = briefing.texts.slice();
  while (texts.length < n) texts.push({ chars: "", highlight: "" });
  texts[n] = { chars, highlight };
  let last = n;
  if (stateAfter(texts, n) !== stateAfter(briefing.texts, n)) {
    last = n + 1;
    while (last < texts.length && texts[last].chars.length === 0) last++;
    last = Math.min(last, texts.length - 1);
  }
  const lines = [];
  for (let k = n; k <= last; k++) {
    const own = textSourceLines(texts[k].chars, texts[k].highlight, stateAfter(texts, k - 1), briefing.text_limit);
    if (!own) return null;
    lines.push("text", ...own, "");
  }
  return { first: n, last, lines };
}

// The event that placed the tag shown in `slot` at `tick` of a page:
// the last a_tag..d_tag of that slot since the tags were last cleared.
function tagEvent(briefing, pageIndex, tick, slot) {
  let placed = null;
  const keyword = SLOT_NAMES[slot] + "_tag";
  for (const event of T.compilePage(briefing, briefing.pages[pageIndex]).events) {
    if (event.time > tick) break;
    if (event.command === "clear_tags") placed = null;
    else if (event.command === keyword) placed = event;
  }
  return placed;
}

// The source lines a gesture stands for, when no server works them out,
// and what to put them in place of: the key, the command or the text's
// lines as the source would give them. Null where the page cannot tell.
function gestureLines(briefing, gesture, viewCoordSet) {
  const u = mapUnits;
  const pageName = "page " + (gesture.page + 1) + "\u2019s :commands";
  switch (gesture.kind) {
    case "move_object": {
      const object = briefing.objects[gesture.object];
      const second = viewCoordSet === 1 && briefing.coords_sets === 2;
      const coords = (second ? object.coords1 : object.coords0) || [0, 0, 0];
      return {
        where: "the :object of " + T.objectLabel(briefing, object) + " (object " + gesture.object + ")",
        lines: [(second ? "coords1=" : "coords0=") + u(gesture.x) + " " + u(gesture.y) + " " + coords[2]],
      };
    }
    case "set_view":
      return {
        where: pageName + ", at tick " + gesture.tick,
        lines: [
          "center=" + gesture.tick + ", " + u(gesture.x) + ", " + u(gesture.y),
          "zoom=" + gesture.tick + ", " + u(gesture.zoom) + ", " + u(gesture.zoom),
        ],
      };
    case "move_tag": {
      const placed = tagEvent(briefing, gesture.page, gesture.tick, gesture.slot);
      if (!placed) return null;
      const keyword = SLOT_NAMES[gesture.slot] + "_tag";
      return {
        where: pageName + ", in place of " + [keyword + "=" + placed.time, ...placed.args].join(", "),
        lines: [[keyword + "=" + placed.time, placed.args[0], u(gesture.x), u(gesture.y)].join(", ")],
      };
    }
    case "insert_event":
      return {
        where: pageName + ", in time order",
        lines: [[gesture.command + "=" + gesture.tick, ...gesture.args.map(u)].join(", ")],
      };
    case "set_text": {
      const retyped = retypedTexts(briefing, gesture.text, gesture.chars, gesture.highlight);
      if (!retyped) return null;
      const which =
        retyped.first === retyped.last ? "text " + (retyped.first + 1) : "texts " + (retyped.first + 1) + " to " + (retyped.last + 1);
      return { where: ":text_data, in place of " + which + " (each `text`, its lines and the blank line after them)", lines: retyped.lines };
    }
    default:
      return null;
  }
}

// The editor's state: the view the designer is framing over the
// script's (null: none), and the object last selected, for the arguments
// of a new event (null: none).
function initialEditor() {
  return { framed: null, selected: null };
}

// Framing a view: its centre and zoom as the briefing would hold them.
function frameView(state, center, zoom) {
  return { ...state, framed: { center: center.map(mapUnits), zoom: zoom.map((z) => Math.max(1, mapUnits(z))) } };
}

function dropFrame(state) {
  return state.framed === null ? state : { ...state, framed: null };
}

function selectObject(state, n) {
  return { ...state, selected: n };
}

// The screen the map shows: the script's, or the view being framed.
function shownScreen(state, screen) {
  return state.framed ? { ...screen, center: state.framed.center, zoom: state.framed.zoom } : screen;
}

// The view framed by dragging the map `dx`, `dy` screen pixels from where
// `from` (a screen) showed it: the centre moves the other way.
function panned(state, layout, from, dx, dy) {
  const [zx, zy] = from.zoom;
  const units = layout.zoom_units;
  return frameView(state, [from.center[0] - (dx * units) / zx, from.center[1] + (dy * units) / zy], from.zoom);
}

// The view zoomed in or out a step from what the map shows.
function zoomed(state, screen, inwards) {
  const shown = shownScreen(state, screen);
  return frameView(state, shown.center, shown.zoom.map((z) => zoomStep(z, inwards)));
}

// Sensible arguments for a page command at what the map shows, from its
// parameters as the page data names them: the selected object for one
// naming an object, the first tag at the centre for one naming a tag, and
// for a command that sets a text or the view what the screen shows now.
function suggestedArgs(briefing, state, screen, keyword) {
  const command = [...T.commandTable(briefing).values()].find((c) => c.keyword === keyword);
  if (!command) return [];
  const shown = shownScreen(state, screen);
  const named = command.parameters.split(" ")[1];
  if (named === "object") return [state.selected === null ? 0 : state.selected];
  if (named === "tag") return [0, ...shown.center];
  return T.shownArgs(shown, keyword) || [];
}

export {
  mapUnits,
  screenToMap,
  unitsPerPixel,
  zoomStep,
  markText,
  unmarkText,
  textSourceLines,
  gestureLines,
  SLOT_NAMES,
  initialEditor,
  frameView,
  dropFrame,
  selectObject,
  shownScreen,
  panned,
  zoomed,
  suggestedArgs,
};
