// Editing from the picture: an icon dragged on the map, the view panned and
// zoomed, then each gesture sent to the server that served the page, which
// works out the source edit. Through a language server the editor makes the
// edit (and the page then shows the edited source); otherwise the page shows
// the source lines to copy. The page never writes a file.
//
// The arithmetic at the top is plain functions, for the page and for tests;
// install() hooks the gestures into the page drawn by preview.js.
"use strict";

(function (exports) {
  const T = typeof module === "object" && module.exports ? require("./timeline.js") : globalThis.TarnvelTimeline;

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
  function screenToMap(screen, box, px, py) {
    const middleX = (box[1] + box[3]) / 2;
    const middleY = (box[0] + box[2]) / 2;
    const [zx, zy] = screen.zoom;
    return [
      zx === 0 ? screen.center[0] : screen.center[0] + ((px - middleX) * T.ZOOM_UNITS) / zx,
      zy === 0 ? screen.center[1] : screen.center[1] - ((py - middleY) * T.ZOOM_UNITS) / zy,
    ];
  }

  // The map units one screen pixel covers at a zoom, at least one.
  function unitsPerPixel(zoom) {
    return zoom > 0 ? Math.max(1, Math.round(T.ZOOM_UNITS / zoom)) : 1;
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
  function textSourceLines(chars, highlight, startLit) {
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
    // The reader takes fewer than 1024 characters of a text, line ends
    // included.
    if (lines.reduce((n, line) => n + line.length + 1, 0) >= 1024) return null;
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
      const own = textSourceLines(texts[k].chars, texts[k].highlight, stateAfter(texts, k - 1));
      if (!own) return null;
      lines.push("text", ...own, "");
    }
    return { first: n, last, lines };
  }

  // The event that placed the tag shown in `slot` at `tick` of a page:
  // the last a_tag..d_tag of that slot since the tags were last cleared.
  function tagEvent(briefing, pageIndex, tick, slot) {
    let placed = null;
    for (const event of T.compilePage(briefing.pages[pageIndex]).events) {
      if (event.time > tick) break;
      if (event.op === T.OP.CLEAR_TAGS) placed = null;
      else if (event.op === T.OP.A_TAG + slot) placed = event;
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

  // Hooks the gestures into the page. `page` gives what preview.js draws:
  // briefing(), pageIndex(), tick(), viewCoordSet(), boxes(), screen() (as
  // the script sets it), redraw(), live (null offline), token, version(),
  // host (the page's host instead of a server, or null).
  function install(page) {
    const $ = (id) => document.getElementById(id);
    // The view the designer is framing, over the script's, until set or
    // dropped.
    let framed = null;
    // Set while a drag is under way, and just after one ends, so that the
    // click that ends it shows no source line.
    let drag = null;
    let dragged = false;

    const panel = document.createElement("section");
    panel.id = "edit-panel";
    panel.setAttribute("aria-label", "Edit from the picture");
    const buttons = document.createElement("div");
    const setView = document.createElement("button");
    setView.type = "button";
    setView.id = "set-view";
    setView.textContent = "Set the view here";
    const dropView = document.createElement("button");
    dropView.type = "button";
    dropView.id = "drop-view";
    dropView.textContent = "Back to the script's view";
    buttons.append(setView, dropView);
    const message = document.createElement("p");
    message.id = "edit-message";
    message.setAttribute("role", "status");
    const copy = document.createElement("pre");
    copy.id = "edit-copy";
    copy.hidden = true;
    const help = document.createElement("p");
    help.id = "edit-keys";
    help.textContent =
      "Drag an icon or tag to move it \u00b7 drag the map to pan, wheel or +/\u2212 to zoom, then \u201cSet the view here\u201d \u00b7 " +
      "double-click (or Enter on) a title or caption to edit it, ^ around highlighted words \u00b7 " +
      "Tab to an icon, tag, label or text; Enter selects, arrows nudge by a pixel";
    panel.append(buttons, message, copy, help);
    $("panels").prepend(panel);

    function showFraming() {
      setView.disabled = framed === null;
      dropView.disabled = framed === null;
    }
    showFraming();

    function say(text) {
      message.textContent = text;
    }

    function showCopy(lines) {
      copy.hidden = lines.length === 0;
      copy.textContent = lines.join("\n");
    }

    // Sends a gesture; the answer says whether the editor got the edit or
    // gives the lines to copy.
    function send(gesture) {
      const view = page.viewCoordSet();
      if (!page.live) {
        const copied = gestureLines(page.briefing(), gesture, view);
        say(copied ? "Copy into " + copied.where + ":" : "No lines to copy for this: edit it in the source.");
        showCopy(copied ? copied.lines : []);
        return Promise.resolve();
      }
      const asked = { ...gesture, version: page.version() };
      const answered = page.host
        ? Promise.resolve(page.host.edit(asked))
        : fetch("edit?token=" + encodeURIComponent(page.token), { method: "POST", body: JSON.stringify(asked) })
            .then((response) => response.json());
      return answered
        .then((answer) => {
          if (answer.error) {
            say("Not edited: " + answer.error);
            showCopy([]);
          } else if (answer.sent) {
            say("Sent to the editor.");
            showCopy([]);
          } else {
            say("Copy into " + page.live.document + ":");
            showCopy(
              answer.copy.map(
                (piece) =>
                  "line " + piece.line + (piece.lines === 0 ? " (insert before)" : piece.lines > 1 ? "\u2013" + (piece.line + piece.lines - 1) : "") +
                  ":\n" + piece.text.replace(/\n$/, ""),
              ),
            );
          }
        })
        .catch(() => say("Not edited: the preview server did not answer."));
    }

    // The screen the map shows: the script's, or the one being framed.
    function shown(screen) {
      return framed ? { ...screen, center: framed.center, zoom: framed.zoom } : screen;
    }

    function mapBox() {
      return page.boxes().map;
    }

    // Screen pixels per CSS pixel of the page, as the screen is scaled.
    function scale() {
      const rect = $("screen").getBoundingClientRect();
      return rect.width / page.briefing().layout.screen_width || 1;
    }

    function moveObject(n, px, py) {
      const [x, y] = screenToMap(shown(page.screen()), mapBox(), px, py);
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
      const [x, y] = screenToMap(shown(page.screen()), mapBox(), px, py);
      const slot = SLOT_NAMES.indexOf(node.dataset.slot);
      return send({ kind: "move_tag", page: page.pageIndex(), tick: page.tick(), slot, x, y });
    }

    function frame(center, zoom) {
      framed = { center: center.map(mapUnits), zoom: zoom.map((z) => Math.max(1, mapUnits(z))) };
      showFraming();
      page.redraw();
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
        // The map follows the pointer: the centre moves the other way.
        const [zx, zy] = drag.screen.zoom;
        frame([drag.screen.center[0] - (dx * T.ZOOM_UNITS) / zx, drag.screen.center[1] + (dy * T.ZOOM_UNITS) / zy], drag.screen.zoom);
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
        const screen = shown(page.screen());
        frame(screen.center, screen.zoom.map((z) => zoomStep(z, event.deltaY < 0)));
      },
      { passive: false },
    );
    setView.addEventListener("click", () => {
      if (!framed) return;
      const gesture = { kind: "set_view", page: page.pageIndex(), tick: page.tick(), x: framed.center[0], y: framed.center[1], zoom: framed.zoom[0] };
      send(gesture).then(() => {
        framed = null;
        showFraming();
        page.redraw();
      });
    });
    dropView.addEventListener("click", () => {
      framed = null;
      showFraming();
      page.redraw();
    });

    // Every icon, label, tag and text on the screen can take the focus and
    // is named after what it shows.
    function decorate() {
      const briefing = page.briefing();
      fillCommands();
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
    let selected = null;
    function select(node) {
      if (node.dataset.object !== undefined) {
        selected = Number(node.dataset.object);
        say("Selected " + node.getAttribute("aria-label") + ".");
      }
    }
    map.addEventListener("click", (event) => {
      const node = event.target.closest("[data-object]");
      if (node) select(node);
    });

    // Editing a title or caption in place: a field with the text, `^`
    // around what is highlighted; Enter (without Shift) confirms, Escape
    // drops it.
    function editText(box) {
      const n = Number(box.dataset.text);
      if (!(n >= 1) || $("text-editor")) return;
      // The field shows the characters the game draws, and what is typed
      // goes back as the bytes it draws so.
      const text = T.textAt(page.briefing(), n);
      const marked = markText(T.cp437(text.chars), text.highlight);
      if (marked === null) {
        say("This text holds a ^; edit it in the source.");
        return;
      }
      const field = document.createElement("textarea");
      field.id = "text-editor";
      field.value = marked;
      field.setAttribute("aria-label", "Text " + n + ", ^ around highlighted words; Enter confirms, Escape cancels");
      const rect = box.getBoundingClientRect();
      field.style.left = rect.left + "px";
      field.style.top = rect.top + "px";
      field.style.width = Math.max(rect.width, 240) + "px";
      field.style.height = Math.max(rect.height, 80) + "px";
      document.body.appendChild(field);
      field.focus();
      const close = () => {
        field.remove();
        box.focus();
      };
      field.addEventListener("keydown", (event) => {
        event.stopPropagation();
        if (event.key === "Escape") close();
        if (event.key === "Enter" && !event.shiftKey) {
          event.preventDefault();
          const { chars, highlight } = unmarkText(field.value);
          const bytes = T.encodeCp437(chars);
          if (bytes === null) {
            say("Not edited: the game cannot draw " + [...chars].filter((c) => T.encodeCp437(c) === null).slice(0, 3).join(" ") + ".");
            return;
          }
          close();
          send({ kind: "set_text", text: n - 1, chars: bytes, highlight });
        }
      });
    }
    for (const box of [$("title-box"), $("caption-box")]) box.addEventListener("dblclick", () => editText(box));

    // The event palette: a page command at the current tick, its arguments
    // filled from what is on screen.
    const palette = document.createElement("div");
    palette.id = "event-palette";
    const commands = document.createElement("select");
    commands.id = "palette-command";
    commands.setAttribute("aria-label", "Page command");
    const args = document.createElement("input");
    args.id = "palette-args";
    args.setAttribute("aria-label", "Arguments, separated by commas");
    const insert = document.createElement("button");
    insert.type = "button";
    insert.id = "palette-insert";
    insert.textContent = "Insert at this tick";
    palette.append(commands, args, insert);
    buttons.after(palette);
    function fillCommands() {
      if (commands.options.length > 0 || !page.briefing()) return;
      for (const [, keyword] of page.briefing().commands || []) {
        const option = document.createElement("option");
        option.value = option.textContent = keyword;
        commands.appendChild(option);
      }
    }
    // Sensible arguments for a command: the selected object, the map's
    // centre and zoom, the texts on screen, the first tag at the centre.
    function suggest(keyword) {
      const screen = shown(page.screen());
      const object = selected === null ? 0 : selected;
      const suggestions = {
        header: [screen.title],
        main: [screen.caption],
        center: screen.center,
        zoom: screen.zoom,
        a_id: [object],
        b_id: [object],
        c_id: [object],
        d_id: [object],
        a_tag: [0, ...screen.center],
        b_tag: [0, ...screen.center],
        c_tag: [0, ...screen.center],
        d_tag: [0, ...screen.center],
      };
      return (suggestions[keyword] || []).join(", ");
    }
    fillCommands();
    commands.addEventListener("change", () => (args.value = suggest(commands.value)));
    insert.addEventListener("click", () => {
      fillCommands();
      const given = args.value.trim() === "" ? [] : args.value.split(",").map((a) => Number(a.trim()));
      send({ kind: "insert_event", page: page.pageIndex(), tick: page.tick(), command: commands.value, args: given });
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
        editText(box);
        return true;
      }
      const marked = target && target.closest("[data-object]");
      if (marked && event.key === "Enter") {
        select(marked);
        return true;
      }
      if ((event.key === "+" || event.key === "=" || event.key === "-" || event.key === "\u2212") && mapBox()) {
        const screen = shown(page.screen());
        frame(screen.center, screen.zoom.map((z) => zoomStep(z, event.key === "+" || event.key === "=")));
        return true;
      }
      return false;
    }

    return { shown, decorate, onKey, framed: () => framed, frame };
  }

  Object.assign(exports, {
    mapUnits,
    screenToMap,
    unitsPerPixel,
    zoomStep,
    markText,
    unmarkText,
    textSourceLines,
    gestureLines,
    install,
  });
})(typeof module === "object" && module.exports ? module.exports : (globalThis.TarnvelEdit = {}));
