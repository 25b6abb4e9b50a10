// The panel of editing from the picture: the buttons of a framed view, the
// message and the lines to copy, the keys' help, and the event palette (a
// page command, its arguments, a button to insert it at the tick shown).
// It makes the elements; edit.js gives them their meaning.

function makeEditPanel() {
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
  document.getElementById("panels").prepend(panel);

  // The buttons of a framed view take clicks only while there is one.
  function showFraming(framed) {
    setView.disabled = framed === null;
    dropView.disabled = framed === null;
  }
  showFraming(null);

  function say(text) {
    message.textContent = text;
  }

  function showCopy(lines) {
    copy.hidden = lines.length === 0;
    copy.textContent = lines.join("\n");
  }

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
  // The commands of the page data, once there is a briefing.
  function fillCommands(briefing) {
    if (commands.options.length > 0 || !briefing) return;
    for (const [, keyword] of briefing.commands || []) {
      const option = document.createElement("option");
      option.value = option.textContent = keyword;
      commands.appendChild(option);
    }
  }
  return { setView, dropView, commands, args, insert, say, showCopy, showFraming, fillCommands };
}

export { makeEditPanel };
