// Editing from the picture: an icon dragged on the map, the view panned and
// zoomed, then each gesture sent to the server that served the page, which
// works out the source edit. Through a language server the editor makes the
// edit (and the page then shows the edited source); otherwise the page shows
// the source lines to copy. The page never writes a file.
//
// The arithmetic and the editor's state are gesture.js's; install() hooks
// the gestures into the page drawn by preview.js.
import * as T from "./timeline.js";
import * as E from "./gesture.js";
import { makeEditPanel } from "./edit_panel.js";
import { editText } from "./text_field.js";

// The event list's edits. The page written without a server has no core
// to work them out, so it names where they can be made.
const EVENT_LIST_EDITS = new Set(["set_event_time", "set_event_arg", "insert_event_after", "duplicate_event", "delete_event", "move_event"]);
const EVENT_LIST_OFFLINE =
  "The event list is edited in the live preview (tarnvel-preview --serve), a language server\u2019s preview or the studio.";

// The server's pieces of lines to copy ({line, lines, text}: lines `line`
// on, `lines` of them, in place of which goes `text`), in order, with the
// pieces that follow one another on adjacent lines made one.
function joinedPieces(copy) {
  const joined = [];
  for (const piece of copy) {
    const last = joined[joined.length - 1];
    if (last && last.line + last.lines === piece.line) joined[joined.length - 1] = { line: last.line, lines: last.lines + piece.lines, text: last.text + piece.text };
    else joined.push({ ...piece });
  }
  return joined;
}

// A piece as the designer reads it: which lines, then what goes there.
function pieceShown(piece) {
  const lines = piece.lines > 1 ? "lines " + piece.line + "\u2013" + (piece.line + piece.lines - 1) : "line " + piece.line;
  if (piece.lines === 0) return lines + " (insert before):\n" + piece.text.replace(/\n$/, "");
  if (piece.text === "") return lines + " (delete)";
  return lines + ":\n" + piece.text.replace(/\n$/, "");
}

// Hooks the gestures into the page. `page` gives what preview.js draws:
// briefing(), pageIndex(), tick(), viewCoordSet(), boxes(), screen() (as
// the script sets it), redraw(), live (null offline) and edit(gesture),
// which sends a gesture to the server or host (live.js) and gives the
// answer.
function install(page) {
  const $ = (id) => document.getElementById(id);
  // The editor's state (gesture.js): the view being framed, the object
  // selected. Changed only through its functions, then drawn.
  let state = E.initialEditor();
  const update = (next) => {
    const reframed = next.framed !== state.framed;
    state = next;
    if (reframed) {
      showFraming(state.framed);
      page.redraw();
    }
  };
  // Set while a drag is under way, and just after one ends, so that the
  // click that ends it shows no source line.
  let drag = null;
  let dragged = false;

  const { setView, dropView, commands, args, insert, say, showCopy, showFraming, fillCommands } = makeEditPanel();

  // Sends a gesture; the answer says whether the editor got the edit or
  // gives the lines to copy. Gives the answer (none offline or when the
  // server did not answer).
  function send(gesture) {
    const view = page.viewCoordSet();
    if (!page.live) {
      const copied = E.gestureLines(page.briefing(), gesture, view);
      if (copied) say("Copy into " + copied.where + ":");
      else if (EVENT_LIST_EDITS.has(gesture.kind)) say(EVENT_LIST_OFFLINE);
      else say("No lines to copy for this: edit it in the source.");
      showCopy(copied ? copied.lines : []);
      return Promise.resolve();
    }
    return page
      .edit(gesture)
      .then((answer) => {
        if (answer.error) {
          say("Not edited: " + answer.error);
          showCopy([]);
        } else {
          const notes = (answer.notes || []).map((note) => (typeof note === "string" ? note : note.message)).filter(Boolean);
          if (answer.sent) {
            say("Sent to the editor." + (notes.length > 0 ? " " + notes.join(" ") : ""));
            showCopy([]);
          } else {
            // The notes first: the lines to copy follow the colon.
            const pieces = joinedPieces(answer.copy);
            const numbered = pieces.length > 1 ? " (lines numbered as the file is now)" : "";
            const noted = notes.length > 0 ? "Note: " + notes.join("; ") + ". " : "";
            say(noted + "Copy into " + page.live.document + numbered + ":");
            showCopy(pieces.map(pieceShown));
          }
        }
        return answer;
      })
      .catch(() => say("Not edited: the preview server did not answer."));
  }

  // The screen the map shows: the script's, or the one being framed.
  const shown = (screen) => E.shownScreen(state, screen);

  function mapBox() {
    return page.boxes().map;
  }

  // Screen pixels per CSS pixel of the page, as the screen is scaled.
  function scale() {
    const rect = $("screen").getBoundingClientRect();
    return rect.width / page.briefing().layout.screen_width || 1;
  }

  function moveObject(n, px, py) {
    const [x, y] = E.screenToMap(page.briefing().layout, shown(page.screen()), mapBox(), px, py);
    return send({ kind: "move_object", page: page.pageIndex(), tick: page.tick(), object: n, x, y });
  }

  // The screen pixel an icon is drawn at, or a tag placed at (the middle
  // of its top edge, less the tag's offset), from its place in the map.
  function iconPixel(icon) {
    const layout = page.briefing().layout;
    const inside = T.mapInside(layout, mapBox());
    const left = parseFloat(icon.style.left) + inside[1];
    const top = parseFloat(icon.style.top) + inside[0];
    if (icon.dataset.slot === undefined || icon.dataset.object !== undefined) return [left, top];
    return [left + parseFloat(icon.style.width) / 2, top - layout.tag_dy];
  }

  // Sends the move of a dragged or nudged icon or tag, from where it is.
  function moveMarked(node) {
    const [px, py] = iconPixel(node);
    if (node.dataset.object !== undefined) return moveObject(Number(node.dataset.object), px, py);
    const [x, y] = E.screenToMap(page.briefing().layout, shown(page.screen()), mapBox(), px, py);
    const slot = E.SLOT_NAMES.indexOf(node.dataset.slot);
    return send({ kind: "move_tag", page: page.pageIndex(), tick: page.tick(), slot, x, y });
  }

  const map = $("map-inside");
  map.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || !mapBox()) return;
    const icon = event.target.closest(".icon[data-object], .tag[data-slot]");
    const screen = shown(page.screen());
    drag = { icon, x: event.clientX, y: event.clientY, moved: false, screen };
    if (icon) drag.from = [parseFloat(icon.style.left), parseFloat(icon.style.top)];
    event.preventDefault();
  });
  map.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const dx = (event.clientX - drag.x) / scale();
    const dy = (event.clientY - drag.y) / scale();
    if (!drag.moved && (Math.abs(dx) >= 0.5 || Math.abs(dy) >= 0.5)) {
      // A drag from here on, not a click: the map follows the pointer
      // wherever it goes until it is released.
      drag.moved = true;
      map.setPointerCapture(event.pointerId);
    }
    if (!drag.moved) return;
    if (drag.icon) {
      drag.icon.style.left = drag.from[0] + dx + "px";
      drag.icon.style.top = drag.from[1] + dy + "px";
    } else {
      // The map follows the pointer.
      update(E.panned(state, page.briefing().layout, drag.screen, dx, dy));
    }
  });
  const endDrag = (event) => {
    if (!drag) return;
    const ended = drag;
    drag = null;
    if (map.hasPointerCapture(event.pointerId)) map.releasePointerCapture(event.pointerId);
    if (!ended.moved) return;
    dragged = true;
    setTimeout(() => (dragged = false), 0);
    if (ended.icon) moveMarked(ended.icon);
  };
  map.addEventListener("pointerup", endDrag);
  map.addEventListener("pointercancel", endDrag);
  // A drag is not a click: it shows no source line.
  $("screen").addEventListener(
    "click",
    (event) => {
      if (dragged) event.stopPropagation();
    },
    true,
  );
  map.addEventListener(
    "wheel",
    (event) => {
      if (!mapBox()) return;
      event.preventDefault();
      update(E.zoomed(state, page.screen(), event.deltaY < 0));
    },
    { passive: false },
  );
  setView.addEventListener("click", () => {
    const framed = state.framed;
    if (!framed) return;
    const gesture = { kind: "set_view", page: page.pageIndex(), tick: page.tick(), x: framed.center[0], y: framed.center[1], zoom: framed.zoom[0] };
    send(gesture).then(() => update(E.dropFrame(state)));
  });
  dropView.addEventListener("click", () => update(E.dropFrame(state)));

  // Every icon, label, tag and text on the screen can take the focus and
  // is named after what it shows.
  function decorate() {
    const briefing = page.briefing();
    fillCommands(briefing);
    const focusable = (node, name) => {
      node.setAttribute("tabindex", "0");
      node.setAttribute("role", "button");
      node.setAttribute("aria-label", name);
    };
    // An icon by its object's name, type and side: "Alpha, tie fighter, foe".
    for (const icon of map.querySelectorAll(".icon[data-object]")) {
      const object = briefing.objects[Number(icon.dataset.object)];
      const type = briefing.types[object.type];
      const typeName = type ? type.name : "type " + object.type;
      const name = T.objectLabel(briefing, object);
      focusable(icon, (name === typeName ? name : name + ", " + typeName) + ", " + T.objectSide(briefing, object));
    }
    for (const label of map.querySelectorAll(".label[data-object]")) focusable(label, "Label " + label.textContent);
    for (const tag of map.querySelectorAll(".tag[data-slot]")) focusable(tag, "Tag " + tag.textContent);
    for (const box of [$("title-box"), $("caption-box")]) {
      const words = T.decodeBytes(T.textAt(briefing, Number(box.dataset.text)).chars).replace(/\s+/g, " ").trim();
      focusable(box, (box.id === "title-box" ? "Title" : "Caption") + (words ? ": " + words.split(" ").slice(0, 6).join(" ") : ""));
    }
  }

  // The object last selected (Enter or a click on its icon or label), for
  // the event palette.
  function select(node) {
    if (node.dataset.object !== undefined) {
      update(E.selectObject(state, Number(node.dataset.object)));
      say("Selected " + node.getAttribute("aria-label") + ".");
      if (page.objectSelected) page.objectSelected(Number(node.dataset.object));
    }
  }
  map.addEventListener("click", (event) => {
    const node = event.target.closest("[data-object]");
    if (node) select(node);
  });

  for (const box of [$("title-box"), $("caption-box")]) box.addEventListener("dblclick", () => editText(page.briefing(), box, say, send));

  fillCommands(page.briefing());
  commands.addEventListener(
    "change",
    () => (args.value = E.suggestedArgs(page.briefing(), state, page.screen(), commands.value).join(", ")),
  );
  insert.addEventListener("click", () => {
    send({ kind: "insert_event", page: page.pageIndex(), tick: page.tick(), ...palette() });
  });

  // Keys the picture takes before the player's: + and − zoom the map,
  // the arrows nudge a focused icon or tag by one screen pixel, Enter
  // selects or edits what has the focus. True when taken, "field" for a
  // key typed into a field of the panel (left to the field), false else.
  function onKey(event) {
    const target = event.target && event.target.closest ? event.target : null;
    // Keys typed into the panel's fields are theirs.
    if (target && target.closest("#edit-panel, #text-editor")) return "field";
    const icon = target && target.closest(".icon[data-object], .tag[data-slot]");
    const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (icon && steps[event.key]) {
      const [dx, dy] = steps[event.key];
      icon.style.left = parseFloat(icon.style.left) + dx + "px";
      icon.style.top = parseFloat(icon.style.top) + dy + "px";
      moveMarked(icon);
      return true;
    }
    const box = target && target.closest("#title-box, #caption-box");
    if (box && event.key === "Enter") {
      editText(page.briefing(), box, say, send);
      return true;
    }
    const marked = target && target.closest("[data-object]");
    if (marked && event.key === "Enter") {
      select(marked);
      return true;
    }
    if ((event.key === "+" || event.key === "=" || event.key === "-" || event.key === "\u2212") && mapBox()) {
      update(E.zoomed(state, page.screen(), event.key === "+" || event.key === "="));
      return true;
    }
    return false;
  }

  // The palette's command and arguments, for an event inserted from the
  // event list.
  function palette() {
    fillCommands(page.briefing());
    const given = args.value.trim() === "" ? [] : args.value.split(",").map((a) => Number(a.trim()));
    return { command: commands.value, args: given };
  }

  // A word to the designer where the gestures' answers go.
  const refuse = (text) => {
    say(text);
    showCopy([]);
  };

  return { shown, decorate, onKey, send, palette, refuse };
}

export { install };
