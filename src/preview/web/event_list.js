// The list of a page's events beside the player: a row per event, its time,
// command, arguments and what it names; the rows after the page's end
// dimmed, the event that happened last marked. Only the rows in view and a
// few around them are made, so a page of thousands of events lists as
// quickly as a short one.
import * as T from "./timeline.js";
import { $, el } from "./screen_view.js";

// Height of a row, in CSS pixels, and the rows drawn beyond those in view.
const EVENT_ROW_HEIGHT = 18;
const EVENT_ROWS_AROUND = 10;

function eventRow(briefing, page, index, current) {
  const seconds = (tick) => T.formatTime(tick, briefing.ticks_per_second);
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
  if (index === current) row.classList.add("current");
  return row;
}

// A new page's list, scrolled to its top.
function buildEventList(page) {
  const rows = $("event-rows");
  rows.style.height = page.all.length * EVENT_ROW_HEIGHT + "px";
  rows.dataset.count = String(page.all.length);
  $("events").scrollTop = 0;
}

// The rows in view; `current` is the index of the event marked.
function drawEventRows(briefing, page, current) {
  const list = $("events");
  const count = page.all.length;
  const first = Math.max(0, Math.floor(list.scrollTop / EVENT_ROW_HEIGHT) - EVENT_ROWS_AROUND);
  const last = Math.min(count, Math.ceil((list.scrollTop + list.clientHeight) / EVENT_ROW_HEIGHT) + EVENT_ROWS_AROUND);
  const rows = [];
  for (let i = first; i < last; i++) rows.push(eventRow(briefing, page, i, current));
  $("event-rows").replaceChildren(...rows);
}

// Marks event `current` and keeps it in view.
function markEvent(briefing, page, current) {
  const list = $("events");
  const top = current * EVENT_ROW_HEIGHT;
  if (current >= 0 && (top < list.scrollTop || top > list.scrollTop + list.clientHeight - EVENT_ROW_HEIGHT)) {
    list.scrollTop = Math.max(0, top - list.clientHeight / 2);
  }
  drawEventRows(briefing, page, current);
}

export { buildEventList, drawEventRows, markEvent };
