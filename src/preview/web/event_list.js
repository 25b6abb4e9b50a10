// The list of a page's events beside the player, as a grid to edit: a row
// per event in source order, its time (seconds and tick), command and
// arguments by what they name; the rows after the page's end dimmed, the
// event that happened last marked. Only the rows in view and a few around
// them are made, so a page of thousands of events lists as quickly as a
// short one.
//
// The grid keeps the keyboard: the arrows move the active cell, Enter, F2
// or a double-click edits it, Enter commits and Escape cancels. The keys it
// does not use (Space, the one-tick steps, ...) go on to the player, but
// not while a cell is edited. Each edit is a gesture handed to
// `hooks.send`, which the page sends to the core.
import * as T from "./timeline.js";
import { $, el } from "./screen_view.js";

// Height of a row, in CSS pixels, and the rows drawn beyond those in view.
const EVENT_ROW_HEIGHT = 18;
const EVENT_ROWS_AROUND = 10;

// What an argument of an event names: "object", "tag", "text" or "number".
function argKind(event, arg) {
  if (arg !== 0 || !event.command) return "number";
  if (/^[a-d]_id$/.test(event.command)) return "object";
  if (/^[a-d]_tag$/.test(event.command)) return "tag";
  if (event.command === "header" || event.command === "main") return "text";
  return "number";
}

// The names an argument of that kind chooses from: [value, name] pairs.
function argChoices(briefing, kind) {
  if (kind === "object") return briefing.objects.map((object, n) => [n, n + " " + T.objectLabel(briefing, object)]);
  if (kind === "tag") return briefing.tags.map((tag, n) => [n, n + ' "' + T.decodeBytes(tag) + '"']);
  if (kind === "text") {
    const words = (n) => T.decodeBytes(T.textAt(briefing, n).chars).replace(/[$\0]/g, " ").replace(/[\x01\x02]/g, "").replace(/\s+/g, " ").trim();
    return [[0, "0 (empty)"], ...briefing.texts.map((_, i) => [i + 1, i + 1 + ' "' + words(i + 1).slice(0, 40) + '"'])];
  }
  return null;
}

// The tick a time typed in its cell stands for: a whole number is ticks,
// a number with a point or an "s" after it seconds, which must fall on a
// tick. Null for anything else.
function typedTick(typed, ticksPerSecond) {
  if (/^-?\d+$/.test(typed)) return Number(typed);
  const seconds = /^(-?(?:\d+\.?\d*|\.\d+))\s*s?$/.exec(typed);
  if (!seconds) return null;
  const ticks = Number(seconds[1]) * ticksPerSecond;
  const tick = Math.round(ticks);
  return Math.abs(ticks - tick) < 1e-9 ? tick : null;
}

// A grid of events in the element #events. `hooks` gives briefing(),
// page() (the compiled page shown), pageIndex(), tick(), select(index) (a
// row chosen: show its tick and line), send(gesture), refuse(message) (a
// typed value that makes no gesture), palette() (the
// palette's {command, args}) and playerKey(event) (a key the grid leaves to
// the player).
function eventGrid(hooks) {
  const list = $("events");
  const rowsBox = $("event-rows");
  list.setAttribute("role", "grid");
  list.setAttribute("aria-label", "Events");
  list.setAttribute("tabindex", "0");
  list.dataset.ownKeys = "";
  rowsBox.setAttribute("role", "rowgroup");
  // The active cell, the row marked as the last to happen, the columns.
  let active = { row: 0, col: 0 };
  let current = -1;
  let columns = 2;
  let editing = null;

  // The page's events in source order: row i is event i.
  const rows = () => {
    const page = hooks.page();
    if (!page) return [];
    const byIndex = new Array(page.all.length);
    for (const event of page.all) byIndex[event.index] = event;
    return byIndex;
  };

  function cellText(briefing, event, col) {
    if (col === 0) return T.formatTime(event.time, briefing.ticks_per_second) + " (" + event.time + ")";
    if (col === 1) return T.commandName(briefing, event.op);
    const arg = col - 2;
    if (arg >= event.args.length) return "";
    const value = event.args[arg];
    const kind = argKind(event, arg);
    if (kind === "number") return String(value);
    const name = T.eventName(briefing, event);
    return name ? value + " " + name : String(value);
  }

  function makeRow(briefing, page, events, index) {
    const event = events[index];
    const row = el("li");
    row.setAttribute("role", "row");
    row.setAttribute("aria-rowindex", String(index + 2));
    row.dataset.index = String(index);
    row.style.top = index * EVENT_ROW_HEIGHT + "px";
    for (let col = 0; col < columns; col++) {
      const cell = el("span", "cell c" + Math.min(col, 2), cellText(briefing, event, col));
      cell.setAttribute("role", "gridcell");
      cell.id = "event-cell-" + index + "-" + col;
      cell.dataset.col = String(col);
      if (index === active.row && col === active.col) cell.classList.add("active");
      if (col > 0) row.append(" ");
      row.append(cell);
    }
    if (event.time > page.endTick) {
      row.classList.add("after-end");
      row.title = "Never reached: the page ends at " + T.formatTime(page.endTick, briefing.ticks_per_second) + " (" + page.endTick + " ticks)";
    }
    if (index === current) row.classList.add("current");
    if (index === active.row) row.setAttribute("aria-selected", "true");
    return row;
  }

  // A new page's list, scrolled to its top.
  function build() {
    const events = rows();
    columns = 2 + events.reduce((most, event) => Math.max(most, event.args.length), 0);
    rowsBox.style.height = events.length * EVENT_ROW_HEIGHT + "px";
    rowsBox.dataset.count = String(events.length);
    list.setAttribute("aria-rowcount", String(events.length + 1));
    list.setAttribute("aria-colcount", String(columns));
    active = { row: Math.min(active.row, Math.max(0, events.length - 1)), col: Math.min(active.col, columns - 1) };
    list.scrollTop = 0;
  }

  // The rows in view.
  function draw() {
    if (editing) return;
    const briefing = hooks.briefing();
    const page = hooks.page();
    const events = rows();
    const first = Math.max(0, Math.floor(list.scrollTop / EVENT_ROW_HEIGHT) - EVENT_ROWS_AROUND);
    const last = Math.min(events.length, Math.ceil((list.scrollTop + list.clientHeight) / EVENT_ROW_HEIGHT) + EVENT_ROWS_AROUND);
    const made = [];
    for (let i = first; i < last; i++) made.push(makeRow(briefing, page, events, i));
    rowsBox.replaceChildren(...made);
    if (events.length > 0) list.setAttribute("aria-activedescendant", "event-cell-" + active.row + "-" + active.col);
    else list.removeAttribute("aria-activedescendant");
  }

  // Keeps row `index` in view, below the header row.
  function inView(index) {
    const top = index * EVENT_ROW_HEIGHT;
    if (index >= 0 && (top < list.scrollTop || top > list.scrollTop + list.clientHeight - 2 * EVENT_ROW_HEIGHT)) {
      list.scrollTop = Math.max(0, top - list.clientHeight / 2);
    }
  }

  // Marks event `index` (source order) as the one that happened last.
  function mark(index) {
    current = index;
    inView(index);
    draw();
  }

  // Makes row `index` the active one, without choosing it.
  function activate(index, col = active.col) {
    const count = rows().length;
    if (count === 0) return;
    active = { row: Math.max(0, Math.min(count - 1, index)), col: Math.max(0, Math.min(columns - 1, col)) };
    inView(active.row);
    draw();
  }

  // Chooses row `index`: it becomes active, and the page shows its tick and
  // its line.
  function choose(index, col = active.col) {
    activate(index, col);
    if (rows().length > 0) hooks.select(active.row);
  }

  function editable(event, col) {
    return col === 0 || (col >= 2 && col - 2 < event.args.length);
  }

  // Edits the active cell: a field (a list of names for a text, object or
  // tag) over it; Enter commits, Escape cancels.
  function edit() {
    const event = rows()[active.row];
    if (!event || !editable(event, active.col)) return;
    const briefing = hooks.briefing();
    const cell = document.getElementById("event-cell-" + active.row + "-" + active.col);
    if (!cell) return;
    const col = active.col;
    const kind = col === 0 ? "time" : argKind(event, col - 2);
    const choices = col === 0 ? null : argChoices(briefing, kind);
    let field;
    if (choices) {
      field = document.createElement("select");
      for (const [value, name] of choices) {
        const option = document.createElement("option");
        option.value = String(value);
        option.textContent = name;
        field.append(option);
      }
      field.value = String(event.args[col - 2]);
    } else {
      field = document.createElement("input");
      field.value = String(col === 0 ? event.time : event.args[col - 2]);
    }
    field.className = "cell-field";
    field.setAttribute("aria-label", col === 0 ? "Time in ticks, or seconds with s" : "Argument " + (col - 1));
    editing = { event, col };
    cell.replaceChildren(field);
    field.focus();
    if (field.select) field.select();
    const finish = (commit) => {
      if (!editing) return;
      editing = null;
      const typed = field.value.trim();
      list.focus();
      draw();
      if (!commit || typed === "") return;
      const value = col === 0 ? typedTick(typed, briefing.ticks_per_second) : /^-?\d+$/.test(typed) ? Number(typed) : null;
      if (value === null) {
        hooks.refuse(
          col === 0
            ? "Not edited: a time is a whole number of ticks (75), or seconds that fall on a tick (9.375 s)."
            : "Not edited: an argument is a whole number.",
        );
        return;
      }
      const page = hooks.pageIndex();
      if (col === 0) {
        if (value === event.time) return;
        hooks.send({ kind: "set_event_time", page, event: event.index, tick: value, shift: $("shift-later").checked });
      } else if (value !== event.args[col - 2]) {
        hooks.send({ kind: "set_event_arg", page, event: event.index, arg: col - 2, value });
      }
    };
    field.addEventListener("keydown", (key) => {
      key.stopPropagation();
      if (key.key === "Enter") {
        key.preventDefault();
        finish(true);
      } else if (key.key === "Escape") {
        key.preventDefault();
        finish(false);
      }
    });
    field.addEventListener("blur", () => finish(false));
  }

  // The edits of the rows, on the active one; made, the row `follow` on
  // from it (the moved event, the new one) becomes the active one. Lines
  // only shown to be copied leave the list, and the active row, as they
  // were.
  const rowGesture = (kind, more, follow) => {
    const event = rows()[active.row];
    if (!event) return;
    const row = active.row;
    Promise.resolve(hooks.send({ kind, page: hooks.pageIndex(), event: event.index, ...more })).then((answer) => {
      if (answer && answer.sent && follow !== 0) active = { row: Math.max(0, row + follow), col: active.col };
    });
  };
  const actions = {
    "event-insert-after": () => rowGesture("insert_event_after", hooks.palette(), 1),
    "event-duplicate": () => rowGesture("duplicate_event", {}, 1),
    "event-delete": () => rowGesture("delete_event", {}, 0),
    "event-up": () => rowGesture("move_event", { by: -1 }, -1),
    "event-down": () => rowGesture("move_event", { by: 1 }, 1),
  };
  for (const [id, action] of Object.entries(actions)) $(id).addEventListener("click", action);

  list.addEventListener("keydown", (key) => {
    if (editing || key.target !== list) return;
    const page = Math.max(1, Math.floor(list.clientHeight / EVENT_ROW_HEIGHT) - 1);
    const moves = {
      ArrowUp: () => choose(active.row - 1),
      ArrowDown: () => choose(active.row + 1),
      ArrowLeft: () => activate(active.row, active.col - 1),
      ArrowRight: () => activate(active.row, active.col + 1),
      Home: () => activate(active.row, 0),
      End: () => activate(active.row, columns - 1),
      PageUp: () => choose(active.row - page),
      PageDown: () => choose(active.row + page),
      Enter: edit,
      F2: edit,
      Delete: actions["event-delete"],
    };
    if (key.altKey && (key.key === "ArrowUp" || key.key === "ArrowDown")) {
      key.preventDefault();
      (key.key === "ArrowUp" ? actions["event-up"] : actions["event-down"])();
      return;
    }
    if (key.ctrlKey || key.metaKey || key.altKey) return;
    const move = moves[key.key];
    if (!move) {
      hooks.playerKey(key);
      return;
    }
    key.preventDefault();
    move();
  });
  const cellOf = (target) => target.closest && target.closest("[role=gridcell]");
  // A click on a cell makes it the active one; a click on the row beside
  // its cells chooses the row, keeping the active column.
  rowsBox.addEventListener("click", (click) => {
    const cell = cellOf(click.target);
    const row = click.target.closest && click.target.closest("[role=row]");
    if (!row || editing) return;
    list.focus();
    choose(Number(row.dataset.index), cell ? Number(cell.dataset.col) : active.col);
  });
  rowsBox.addEventListener("dblclick", (click) => {
    if (cellOf(click.target) && !editing) edit();
  });
  list.addEventListener("scroll", () => draw(), { passive: true });

  return { build, draw, mark, activate, rows };
}

export { eventGrid, typedTick };
