// The lists beside the studio's editor, drawn from what the core found:
// the problems of the source (each with its notes and its first fix) and
// the outline of its symbols. `actions` take a click: goTo(offset) moves
// the editor there, fix(fixes) applies a problem's fixes. Lists of the same
// kind (the events of a page, say) belong here.
const $ = (id) => document.getElementById(id);

function drawProblems(list, actions) {
  const problems = $("problems");
  problems.replaceChildren();
  let errors = 0;
  let warnings = 0;
  for (const d of list) {
    if (d.severity === "error") errors++;
    if (d.severity === "warning") warnings++;
    const row = document.createElement("li");
    row.className = d.severity;
    row.tabIndex = 0;
    const text = document.createElement("span");
    text.textContent = d.line + ":" + d.column + " " + d.severity + " " + d.message + (d.rule ? " [" + d.rule + "]" : "");
    row.append(text);
    const go = () => actions.goTo(d.from);
    row.addEventListener("click", go);
    row.addEventListener("keydown", (event) => {
      if (event.key === "Enter") go();
    });
    for (const note of d.notes) {
      const line = document.createElement("div");
      line.className = "note";
      line.textContent = "    " + note.line + ":" + note.column + " note " + note.message;
      line.addEventListener("click", (event) => {
        event.stopPropagation();
        actions.goTo(note.offset);
      });
      row.append(line);
    }
    if (d.fixes.length > 0) {
      const fix = document.createElement("button");
      fix.type = "button";
      fix.textContent = "Fix: " + (d.fixes[0].label || "apply");
      fix.addEventListener("click", (event) => {
        event.stopPropagation();
        actions.fix(d.fixes);
      });
      row.append(fix);
    }
    problems.append(row);
  }
  const count = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  $("counts").textContent = count(errors, "error") + ", " + count(warnings, "warning");
}

function drawOutline(symbols, actions) {
  const outline = $("outline");
  outline.replaceChildren();
  const add = (into, symbol) => {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = symbol.name + (symbol.detail ? " \u2014 " + symbol.detail : "");
    button.addEventListener("click", () => actions.goTo(symbol.selection_from));
    item.append(button);
    if (symbol.children.length > 0) {
      const list = document.createElement("ul");
      symbol.children.forEach((child) => add(list, child));
      item.append(list);
    }
    into.append(item);
  };
  symbols.forEach((symbol) => add(outline, symbol));
}

export { drawProblems, drawOutline };
