// The panels beside the player that a briefing fills once: its pages, its
// settings and the legend of what its map shows.
import * as T from "./timeline.js";
import { $, el, ICONS, KIND_NAMES, makeIcon } from "./screen_view.js";

// The panels beside the player: the pages (a click on one calls
// onPage(index)), the briefing's settings (those a page changes are
// filled by the player) and the legend of the kinds and sides it has.
function buildPanels(briefing, compiled, onPage) {
  const seconds = (tick) => T.formatTime(tick, briefing.ticks_per_second);
  const pages = $("pages");
  pages.replaceChildren();
  $("settings").replaceChildren();
  compiled.forEach((page, i) => {
    const kind = i === 0 ? "map" : "text";
    const row = el("li", null, "Page " + (i + 1) + " (" + kind + ", " + seconds(page.endTick) + ", " + page.all.length + " events)");
    row.addEventListener("click", () => onPage(i));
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

export { buildPanels };
