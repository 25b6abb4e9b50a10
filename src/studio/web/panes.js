// The lists beside the studio's editor, drawn from what the core found:
// the problems of the source (each with its notes and its first fix) and
// the outline of its symbols. `actions` take a click: goTo(offset) moves
// the editor there, fix(fixes) applies a problem's fixes. Lists of the same
// kind (the events of a page, say) belong here.
const $ = (id) => document.getElementById(id);

// The rows drawn, each {key, row, problem}: a row whose text is unchanged
// is kept (with the problem it now stands for: its offsets and fixes may
// have moved), so that a long list is not drawn again at every keystroke.
let problemRows = [];

const problemKey = (d) =>
  JSON.stringify([d.severity, d.line, d.column, d.message, d.rule, d.notes.map((n) => [n.line, n.column, n.message]), d.fixes.length > 0 ? d.fixes[0].label || "" : null]);

function problemRow(d, key, actions) {
  const drawn = { key, row: document.createElement("li"), problem: d };
  const row = drawn.row;
  row.className = d.severity;
  row.tabIndex = 0;
  const text = document.createElement("span");
  text.textContent = d.line + ":" + d.column + " " + d.severity + " " + d.message + (d.rule ? " [" + d.rule + "]" : "");
  row.append(text);
  const go = () => actions.goTo(drawn.problem.from);
  row.addEventListener("click", go);
  row.addEventListener("keydown", (event) => {
    if (event.key === "Enter") go();
  });
  d.notes.forEach((note, i) => {
    const line = document.createElement("div");
    line.className = "note";
    line.textContent = "    " + note.line + ":" + note.column + " note " + note.message;
    line.addEventListener("click", (event) => {
      event.stopPropagation();
      actions.goTo(drawn.problem.notes[i].offset);
    });
    row.append(line);
  });
  if (d.fixes.length > 0) {
    const fix = document.createElement("button");
    fix.type = "button";
    fix.textContent = "Fix: " + (d.fixes[0].label || "apply");
    fix.addEventListener("click", (event) => {
      event.stopPropagation();
      actions.fix(drawn.problem.fixes);
    });
    row.append(fix);
  }
  return drawn;
}

function drawProblems(list, actions) {
  const problems = $("problems");
  const unused = new Map();
  for (const drawn of problemRows) {
    if (!unused.has(drawn.key)) unused.set(drawn.key, []);
    unused.get(drawn.key).push(drawn);
  }
  let errors = 0;
  let warnings = 0;
  problemRows = list.map((d) => {
    if (d.severity === "error") errors++;
    if (d.severity === "warning") warnings++;
    const key = problemKey(d);
    const same = unused.has(key) ? unused.get(key).shift() : undefined;
    if (!same) return problemRow(d, key, actions);
    same.problem = d;
    return same;
  });
  // The rows gone, then the rows in order, moving only those out of place.
  for (const left of unused.values()) for (const drawn of left) drawn.row.remove();
  problemRows.forEach((drawn, i) => {
    const there = problems.children[i];
    if (there !== drawn.row) problems.insertBefore(drawn.row, there || null);
  });
  const count = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  $("counts").textContent = count(errors, "error") + ", " + count(warnings, "warning");
}

// Where each entry of the outline drawn takes the editor, in the order of
// its entries; moved when the text before them changes (moveOutline)
// without drawing them again.
let outlineTargets = [];

function drawOutline(symbols, actions) {
  const outline = $("outline");
  outline.replaceChildren();
  outlineTargets = [];
  const add = (into, symbol) => {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = symbol.name + (symbol.detail ? " \u2014 " + symbol.detail : "");
    const entry = outlineTargets.push(symbol.selection_from) - 1;
    button.addEventListener("click", () => actions.goTo(outlineTargets[entry]));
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

// The same outline, its entries at `offsets` (one per entry, in order).
function moveOutline(offsets) {
  if (offsets.length === outlineTargets.length) outlineTargets = offsets;
}

export { drawProblems, drawOutline, moveOutline };
