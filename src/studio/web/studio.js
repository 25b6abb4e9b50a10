// The studio page: a CodeMirror 6 editor over the core running in a worker,
// the problems list, the outline, files, and the host of the live preview
// (src/preview/web, started here), which it feeds instead of a server.
// Every text of a source or a briefing reaches the page through
// textContent only. Its parts: worker_client.js (the core), language.js
// (the editor's language and styles), alerts.js, panes.js (the problems
// and the outline beside the editor), recent_versions.js (the texts that
// gestures on older pictures are made against), files.js (open, save,
// assemble, fix all), keep.js (what the browser keeps), core.js (texts as
// bytes); this file holds the documents, the analysis as you type and the
// preview's host.
import { EditorState } from "@codemirror/state";
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection,
  hoverTooltip, highlightSpecialChars,
} from "@codemirror/view";
import { history, historyKeymap, defaultKeymap, indentWithTab, historyField } from "@codemirror/commands";
import { syntaxHighlighting } from "@codemirror/language";
import { setDiagnostics, lintKeymap, lintGutter } from "@codemirror/lint";
import { autocompletion, completionKeymap } from "@codemirror/autocomplete";
import { searchKeymap, highlightSelectionMatches } from "@codemirror/search";
import { openKeep, newDocumentId, HISTORY_BYTES } from "./keep.js";
import { sourceText } from "./core.js";
import { workerClient } from "./worker_client.js";
import { pageCore } from "./page_core.js";
import { language, highlightStyle, setHighlights, highlightField, hoverNodes, theme, specialChar } from "./language.js";
import { setAlert, alertSeen } from "./alerts.js";
import { drawProblems, drawOutline, moveOutline } from "./panes.js";
import { noVersions, keepVersion, versionText } from "./recent_versions.js";
import { MAX_SOURCE, mib, fileCommands } from "./files.js";
import { startPreview } from "../../preview/web/preview.js";

const $ = (id) => document.getElementById(id);
// Where the studio kept its documents before they went to IndexedDB: read
// once, then removed.
const OLD_STORE = "tarnvel-studio-documents";
// The document this window showed last, across its reloads.
const ACTIVE_KEY = "tarnvel-studio-active";
// The example mission, examples/DEMO.B, which build.mjs puts in its place.
const EXAMPLE = TARNVEL_EXAMPLE_SOURCE;

// --- The worker -------------------------------------------------------------

// Moments of the page's start, in ms from navigation, for the benchmark:
// the editor made, the page idle and taking keys, the core ready in the
// worker, the first problems shown.
const loaded = { editor: 0, interactive: 0, core: 0, diagnostics: 0 };

const core = workerClient({
  source: () => $("worker-source").textContent,
  onReady: () => {
    if (!loaded.core) loaded.core = performance.now();
  },
  // The text stays as it is and is analysed again.
  onRestart: (reason) => {
    setAlert("core", "The core " + reason + " and was started again; your text is kept. Anything it was doing (an analysis, Assemble) was dropped.");
    analysing = false;
    changedMeanwhile = false;
    if (active >= 0) analyse();
  },
});
const ask = core.ask;
// The problems of a small source, found on this thread (page_core.js).
const here = pageCore(() => $("worker-source").textContent);

// --- Documents, tabs and storage -----------------------------------------------

// Each open document: its name, the text last saved (null: never), a file
// handle to save in place (not kept across reloads), and its editor state.
const documents = [];
let active = -1;
let version = 0;
// Texts of recent versions, for the gestures made on a picture of one
// (recent_versions.js).
let versions = noVersions();

// A document's text as one string, made once for each version of it (a
// keystroke would otherwise join a large text several times: to analyse
// it, to complete, to mark its tab).
const texts = new WeakMap();
function textOf(doc) {
  let text = texts.get(doc);
  if (text === undefined) {
    text = doc.toString();
    texts.set(doc, text);
  }
  return text;
}

const hover = hoverTooltip(async (view, pos) => {
  const text = textOf(view.state.doc);
  const found = await ask("hover", { source: text, offset: pos }).catch(() => null);
  if (!found) return null;
  return {
    pos: found.from,
    end: found.to,
    above: true,
    create() {
      const dom = document.createElement("div");
      dom.className = "tv-hover";
      dom.append(...hoverNodes(found.markdown));
      return { dom };
    },
  };
});

async function completions(context) {
  const text = textOf(context.state.doc);
  const found = await ask("complete", { source: text, offset: context.pos }).catch(() => null);
  if (!found || found.entries.length === 0) return null;
  return {
    from: found.from,
    to: found.to,
    options: found.entries.map((entry) => ({
      label: entry.label,
      type: entry.kind === "keyword" ? "keyword" : entry.kind === "command" ? "function" : entry.kind === "key" ? "property" : "constant",
      apply: entry.insert,
      info: entry.documentation || undefined,
    })),
    filter: true,
  };
}

async function goToDefinition(view, pos) {
  const found = await ask("definition", { source: view.state.doc.toString(), offset: pos }).catch(() => null);
  if (!found) {
    say("No definition here.");
    return;
  }
  view.dispatch({ selection: { anchor: found.from, head: found.to }, scrollIntoView: true });
  view.focus();
}

const studioKeys = [
  { key: "F12", run: (view) => (goToDefinition(view, view.state.selection.main.head), true) },
  { key: "Mod-s", run: () => (save(), true), preventDefault: true },
  { key: "Mod-o", run: () => (openFiles(), true), preventDefault: true },
  { key: "Mod-Shift-b", run: () => (assemble(), true), preventDefault: true },
];

function extensions() {
  return [
    // Lines end at LF alone, as tarnvel reads them: a CR stays a byte of the
    // text (shown as a mark), so that a CR-LF or CR source keeps its bytes
    // and the core's offsets are the editor's.
    EditorState.lineSeparator.of("\n"),
    highlightSpecialChars({ render: specialChar }),
    lineNumbers(),
    highlightActiveLineGutter(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    language,
    syntaxHighlighting(highlightStyle),
    highlightField,
    lintGutter(),
    hover,
    autocompletion({ override: [completions], activateOnTyping: true }),
    keymap.of([...studioKeys, ...completionKeymap, ...lintKeymap, ...searchKeymap, ...historyKeymap, ...defaultKeymap, indentWithTab]),
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (!(event.ctrlKey || event.metaKey)) return false;
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos === null) return false;
        event.preventDefault();
        goToDefinition(view, pos);
        return true;
      },
    }),
    EditorView.contentAttributes.of({ "aria-label": "Source of the briefing" }),
    theme,
    EditorView.updateListener.of(onUpdate),
    // A source is bytes: a character the file cannot hold as one byte is
    // not taken.
    EditorState.transactionFilter.of((tr) => {
      if (!tr.docChanged) return tr;
      let wide = false;
      tr.changes.iterChanges((fa, ta, fb, tb, inserted) => {
        if (/[^\u0000-\u00ff]/.test(inserted.toString())) wide = true;
      });
      if (wide) {
        say("Only characters of one byte (Latin-1) can stand in a source.");
        return [];
      }
      if (tr.newDoc.length > MAX_SOURCE && tr.newDoc.length > tr.startState.doc.length) {
        say("Not taken: a source holds at most " + mib(MAX_SOURCE) + " in the studio.");
        return [];
      }
      return tr;
    }),
  ];
}

function newState(text, json) {
  if (json) {
    try {
      return EditorState.fromJSON(json, { extensions: extensions() }, { history: historyField });
    } catch (error) {
      // An unreadable history: the text alone.
    }
  }
  return EditorState.create({ doc: text, extensions: extensions() });
}

function dirty(doc) {
  return doc.saved !== currentText(doc);
}

function currentText(doc) {
  return textOf(documents.indexOf(doc) === active ? view.state.doc : doc.state.doc);
}

let storeTimer = 0;
function storeSoon() {
  clearTimeout(storeTimer);
  storeTimer = setTimeout(store, 250);
}

// The store (keep.js), once open; null where the browser keeps nothing.
let keep = null;
let writing = 0;

// What changed of each document since the last write: its changes, or the
// whole text where there are no earlier ones to add them to (a new
// document, one just saved, a write that failed) or they outweigh it.
function unstored() {
  if (active >= 0) documents[active].state = view.state;
  const entries = [];
  documents.forEach((doc, order) => {
    if (!doc.pending && !doc.whole && doc.order === order && doc.storedName === doc.name) return;
    const entry = { id: doc.id, order, name: doc.name, updated: Date.now(), whole: null, changes: null, doc };
    const size = doc.state.doc.length;
    const changed = doc.pending ? JSON.stringify(doc.pending.toJSON()).length : 0;
    if (doc.whole || doc.changedBytes + changed > Math.max(1 << 16, size) || doc.seq >= 1000) {
      const state = size <= HISTORY_BYTES ? doc.state.toJSON({ history: historyField }) : { doc: doc.state.doc.toString() };
      const text = state.doc;
      entry.whole = { state, saved: doc.saved === null ? null : doc.saved === text ? true : doc.saved };
      entry.seq = 0;
      doc.changedBytes = 0;
    } else if (doc.pending) {
      entry.changes = doc.pending;
      entry.seq = doc.seq + 1;
      doc.changedBytes += changed;
    } else {
      entry.seq = doc.seq;
    }
    doc.seq = entry.seq;
    doc.pending = null;
    doc.whole = false;
    doc.order = order;
    doc.storedName = doc.name;
    entries.push(entry);
  });
  return entries;
}

// Every open document, until it is saved and closed: only what changed.
function store() {
  clearTimeout(storeTimer);
  if (!keep) return;
  const entries = unstored();
  if (entries.length === 0) return;
  writing++;
  keep.write(entries).finally(() => writing--).then(
    () => setAlert("keep", null),
    (error) => {
      // Nothing of these writes can be counted on: next time, whole.
      for (const entry of entries) entry.doc.whole = true;
      setAlert("keep", "Your unsaved work is not being kept in this browser (" + (error && error.message ? error.message : error) +
        "): save each document to keep it.");
    },
  );
}

async function restore() {
  try {
    keep = await openKeep();
  } catch (error) {
    setAlert("keep", "This browser keeps none of your unsaved work (" + (error && error.message ? error.message : error) + "): save each document to keep it.");
    return false;
  }
  keep.onOther(noticeOther);
  for (const kept of keep.documents) {
    let state = newState(kept.state.doc, kept.state.history ? kept.state : null);
    for (const changes of kept.changes) {
      try {
        state = state.update({ changes }).state;
      } catch (error) {
        // Changes that do not fit the text: the text as it was written.
        break;
      }
    }
    const saved = kept.saved === true ? kept.state.doc : kept.saved;
    documents.push({ ...fresh(kept.name, saved, null, state), id: kept.id, seq: kept.seq, whole: kept.changes.length > 0, order: kept.order, storedName: kept.name });
  }
  // Documents kept the old way, in one localStorage item.
  try {
    const old = JSON.parse(localStorage.getItem(OLD_STORE) || "null");
    if (old && Array.isArray(old.documents)) {
      for (const doc of old.documents) {
        if (!doc.state || typeof doc.state.doc !== "string") continue;
        // Another window may have taken it over already (its removal of
        // the item reaches this one later).
        if (documents.some((had) => had.name === doc.name && had.state.doc.toString() === doc.state.doc)) continue;
        documents.push(fresh(String(doc.name || "MISSION.B"), doc.saved, null, newState(doc.state.doc, doc.state)));
      }
    }
    localStorage.removeItem(OLD_STORE);
  } catch (error) {
    // Unreadable: left where it is.
  }
  // A saved document taken over from a gone window that another one
  // repeats (the example each window opened) is not kept twice.
  const repeated = documents.filter((doc, i) =>
    !dirty(doc) && documents.some((other, j) => j < i && other.name === doc.name && other.state.doc.eq(doc.state.doc)));
  if (repeated.length > 0) {
    keep.remove(repeated.map((doc) => doc.id)).catch(() => {});
    for (const doc of repeated) documents.splice(documents.indexOf(doc), 1);
  }
  if (documents.length === 0) return false;
  const shown = documents.findIndex((doc) => doc.id === sessionStorage.getItem(ACTIVE_KEY));
  activate(Math.max(0, shown));
  return true;
}

// Another window wrote a document: where this window has one of that name,
// each keeps its own text, and this one is offered the other.
function noticeOther(message) {
  for (const other of message.documents) {
    const key = "other-" + other.id;
    if (alertSeen(key)) continue;
    if (!documents.some((doc) => doc.name === other.name && doc.id !== other.id)) continue;
    setAlert(key, other.name + " was changed in another window of the studio; each window keeps its own text.", {
      label: "Open its text here",
      run: async () => {
        const read = await keep.read(other.id);
        if (!read) return say("That text is no longer kept.");
        let state = EditorState.create({ doc: read.doc, extensions: [EditorState.lineSeparator.of("\n")] });
        for (const changes of read.changes) state = state.update({ changes }).state;
        documents.push(fresh(read.name, null, null, newState(state.doc.toString())));
        activate(documents.length - 1);
        setAlert("other-" + other.id, null);
      },
    });
  }
}

// A document as the page holds it.
function fresh(name, saved, handle, state) {
  return {
    id: newDocumentId(), name, saved, handle, state, pending: null, seq: 0, changedBytes: 0, whole: true, order: -1, storedName: null,
    picture: null, preview: null, output: "", sourceLine: null,
  };
}

// The tabs are redrawn after the problems of a change are shown (their
// marks of unsaved changes), off the keystroke's path (showRest).
let tabsStale = false;
function drawTabs() {
  tabsStale = false;
  const tabs = $("tabs");
  tabs.replaceChildren();
  documents.forEach((doc, index) => {
    const tab = document.createElement("button");
    tab.type = "button";
    tab.setAttribute("role", "tab");
    tab.setAttribute("aria-selected", String(index === active));
    tab.textContent = doc.name + (dirty(doc) ? " \u2022" : "");
    tab.title = (dirty(doc) ? "Unsaved changes" : "Saved") + " \u00b7 double-click or F2 to rename";
    tab.addEventListener("click", () => activate(index));
    tab.addEventListener("dblclick", () => renameDocument(doc));
    tab.addEventListener("keydown", (event) => {
      if (event.key === "F2") renameDocument(doc);
    });
    const close = document.createElement("button");
    close.type = "button";
    close.className = "tab-close";
    close.textContent = "\u00d7";
    close.setAttribute("aria-label", "Close " + doc.name);
    close.addEventListener("click", () => closeDocument(doc));
    const both = document.createElement("span");
    both.className = "tab";
    both.append(tab, close);
    tabs.append(both);
  });
}

// A new name for a document: it is then saved under that name (as a
// download, the file it came from left alone).
function renameDocument(doc) {
  const asked = prompt("Rename " + doc.name + " to:", doc.name);
  const name = asked === null ? "" : asked.trim();
  if (name === "" || name === doc.name) return;
  doc.name = name;
  doc.handle = null;
  drawTabs();
  store();
  if (documents[active] === doc && preview) feedPreview();
}

// Closes a tab, asking first when it holds unsaved work; its kept copy
// goes with it. The last tab closed leaves a new document.
async function closeDocument(doc) {
  if (dirty(doc) && !confirm(doc.name + " has unsaved changes. Close it and lose them?")) return;
  const index = documents.indexOf(doc);
  if (index < 0) return;
  documents[active].state = view.state;
  documents.splice(index, 1);
  if (keep) keep.remove([doc.id]).catch(() => {});
  const next = index < active ? active - 1 : index === active ? Math.min(index, documents.length - 1) : active;
  active = -1;
  if (documents.length === 0) await newDocument();
  else activate(next);
}

// A new briefing from the core's template, UNTITLED.B (UNTITLED2.B, ...
// when that name is taken).
async function newDocument() {
  let source;
  try {
    source = sourceText(await ask("newDocument", {}));
  } catch (error) {
    say("No new document: " + error.message + ".");
    return;
  }
  let name = "UNTITLED.B";
  for (let n = 2; documents.some((doc) => doc.name === name); n++) name = "UNTITLED" + n + ".B";
  documents.push(fresh(name, null, null, newState(source)));
  activate(documents.length - 1);
}

// What the Output panel and the picture's source-line label show belongs
// to the tab: kept with its document while another is shown.
function activate(index) {
  const label = $("source-line");
  if (active >= 0 && active < documents.length) {
    documents[active].state = view.state;
    documents[active].sourceLine = label.hidden ? null : label.textContent;
  }
  active = index;
  view.setState(documents[index].state);
  // Problems found for another tab's state are not this state's, even of
  // the same text.
  problemsFound = null;
  $("output").textContent = documents[index].output || "";
  label.hidden = !documents[index].sourceLine;
  label.textContent = documents[index].sourceLine || "";
  sessionStorage.setItem(ACTIVE_KEY, documents[index].id);
  drawTabs();
  // The picture of this document as it last assembled, or none, until its
  // analysis is back.
  if (preview) feedPreview();
  analyse();
  store();
}

function openDocument(name, text, saved, handle) {
  const existing = documents.findIndex((doc) => doc.name === name && !dirty(doc) && doc.saved === saved);
  if (existing >= 0) {
    activate(existing);
    return;
  }
  documents.push(fresh(name, saved, handle || null, newState(text)));
  activate(documents.length - 1);
}

// --- Analysis as you type -------------------------------------------------------

// The handlers of the preview (preview.js), once it has connected, and the
// picture it shows.
let preview = null;
let shownPicture = null;
// The worker's id of the outline drawn.
let drawnOutline;
// Keystroke to diagnostics shown, for the benchmark: the last few.
const timings = [];
let changedAt = 0;

function onUpdate(update) {
  if (update.docChanged && active >= 0) {
    const doc = documents[active];
    doc.pending = doc.pending ? doc.pending.compose(update.changes) : update.changes;
  }
  if (update.docChanged) {
    changedAt = performance.now();
    analyse();
    tabsStale = true;
    storeSoon();
  }
  // The preview moving the cursor to what it shows is not followed back:
  // the player stays where it is.
  const fromPreview = update.transactions.some((t) => t.isUserEvent("select.preview"));
  if (update.selectionSet && !update.docChanged && !fromPreview) followCursor();
}

// One analysis at a time: a change made while one runs is analysed as
// soon as its problems are back, with whatever else changed meanwhile. A
// small source is analysed at every keystroke, with no timer in the way; a
// larger one as often as its analyses allow.
let analysing = false;
let changedMeanwhile = false;

// The text whose problems the page found itself and has shown (or is
// about to, at the end of this task).
let problemsFound = null;

function analyse() {
  if (active < 0) return;
  const typed = textOf(view.state.doc);
  if (typed !== problemsFound) {
    const part = here.problems(typed);
    if (part) {
      problemsFound = typed;
      const arrived = performance.now();
      // After the editor's update, still inside the keystroke's task.
      queueMicrotask(() => {
        if (textOf(view.state.doc) === typed) showProblems(part, arrived, "page");
      });
    }
  }
  if (analysing) {
    changedMeanwhile = true;
    return;
  }
  analysing = true;
  changedMeanwhile = false;
  version++;
  const text = textOf(view.state.doc);
  versions = keepVersion(versions, version, text);
  const asked = version;
  const doc = documents[active];
  const partDone = () => {
    analysing = false;
    if (changedMeanwhile) analyse();
  };
  // The picture this document holds and the outline drawn, which the
  // worker sends again only when they changed.
  const held = { picture: doc.picture ? doc.picture.id : undefined, outline: drawnOutline };
  // Problems found here already are not asked for again.
  const found = problemsFound === text;
  ask("analyse", { source: text, version: asked, problems: !found, ...held }, (part) => {
    const arrived = performance.now();
    // Problems of a text changed since are not shown: the newer ones follow.
    const current = !changedMeanwhile && asked === version;
    if (current) showProblems(part, arrived);
    partDone();
  })
    .then((result) => {
      if (found) partDone();
      if (result) afterFrame(() => asked === version && showRest(result, asked, doc));
      else if (tabsStale) afterFrame(() => tabsStale && drawTabs());
    })
    .catch((error) => {
      // A failed analysis is answered without its first part.
      if (error.restarted) return;
      if (analysing && asked === version) partDone();
      say("The analysis failed: " + error.message);
    });
}

function showProblems(result, arrived, from = "worker") {
  if (from === "worker") problemsFound = null;
  const state = view.state;
  const size = state.doc.length;
  const diagnostics = result.diagnostics.map((d) => ({
    from: Math.min(d.from, size),
    to: Math.min(Math.max(d.to, d.from), size),
    severity: d.severity === "note" ? "info" : d.severity,
    source: d.rule || undefined,
    message: d.message,
    markClass: d.unnecessary ? "tv-unnecessary" : undefined,
    actions: d.fixes.length > 0 ? [{ name: "Fix: " + (d.fixes[0].label || "apply"), apply: (v) => applyFixes(v, d.fixes) }] : [],
  }));
  view.dispatch(setDiagnostics(state, diagnostics), { effects: setHighlights.of(result.highlights) });
  drawProblems(result.diagnostics, paneActions);
  if (!loaded.diagnostics) loaded.diagnostics = performance.now();
  if (changedAt) {
    // Moments in ms of the page's clock: the change, the worker's answer
    // taken, the problems in the DOM, the frame that shows them.
    const changed = changedAt;
    const inDom = performance.now();
    changedAt = 0;
    requestAnimationFrame(() => {
      const frame = performance.now();
      timings.push({ ms: frame - changed, answered: inDom - changed, core: result.took, size, changed, arrived, inDom, frame, from });
      if (timings.length > 100) timings.shift();
    });
  }
}

// After the next frame is drawn: the problems go to the screen first.
function afterFrame(run) {
  requestAnimationFrame(() => setTimeout(run));
}

// The outline, the picture and the tabs' marks of unsaved changes, drawn
// after the problems. An outline or a picture the worker found unchanged
// (the one drawn, the one this document holds) is kept, with the offsets
// and source lines it now has.
function showRest(result, shownAt, doc) {
  if (tabsStale) drawTabs();
  const found = result.preview;
  doc.preview = found;
  if (found.briefing) {
    doc.picture = { version: shownAt, briefing: found.briefing, id: found.picture };
  } else if (found.sources && doc.picture && doc.picture.id === found.picture) {
    doc.picture.briefing.sources = found.sources;
    doc.picture = { ...doc.picture, version: shownAt };
  }
  if (result.symbols) {
    drawOutline(result.symbols, paneActions);
    drawnOutline = result.outline;
  } else if (result.outline === drawnOutline) {
    moveOutline(result.offsets);
  }
  shownVersion = shownAt;
  if (preview) feedPreview();
  // The page's own core, made once the first picture is drawn.
  afterFrame(here.start);
}
let shownVersion = 0;

// The active document's last picture (or none) and its error.
function feedPreview() {
  if (active < 0) return;
  const doc = documents[active];
  if (doc.picture !== shownPicture || !doc.picture) {
    shownPicture = doc.picture;
    preview.briefing(doc.picture || { version, briefing: null });
  }
  preview.status({ error: doc.preview ? doc.preview.error : null, document: doc.name });
}

function applyFixes(v, fixes) {
  v.dispatch({ changes: fixes.map((f) => ({ from: f.from, to: f.to, insert: f.insert })), userEvent: "input.fix" });
  v.focus();
}

// Where a click in the problems or the outline takes the editor.
const paneActions = {
  goTo(offset) {
    view.dispatch({ selection: { anchor: offset }, scrollIntoView: true });
    view.focus();
  },
  fix: (fixes) => applyFixes(view, fixes),
};

let revealTimer = 0;
function followCursor() {
  clearTimeout(revealTimer);
  revealTimer = setTimeout(() => {
    const text = view.state.doc.toString();
    ask("reveal", { source: text, offset: view.state.selection.main.head, version }).then((target) => {
      // With the editor's line, so the event list selects its row.
      if (target && preview) preview.reveal({ ...target, line: view.state.doc.lineAt(view.state.selection.main.head).number });
    }, () => {});
  }, 120);
}

// --- The preview's host ---------------------------------------------------------

const previewHost = {
  documentName: () => (active >= 0 ? documents[active].name : "source"),
  connect(handlers) {
    preview = handlers;
    feedPreview();
  },
  show(line, focus = true) {
    const doc = view.state.doc;
    if (line < 1 || line > doc.lines) return;
    view.dispatch({ selection: { anchor: doc.line(line).from }, scrollIntoView: true, userEvent: "select.preview" });
    if (focus) view.focus();
  },
  async edit(gesture) {
    const seen = versionText(versions, gesture.version);
    if (seen === undefined) return { error: "the picture is too old; try again on the new one" };
    const current = view.state.doc.toString();
    let answer;
    try {
      answer = await ask("pictureEdit", { seen, source: current, gesture });
    } catch (error) {
      return { error: error.message };
    }
    if (answer.error) return answer;
    if (view.state.doc.toString() !== current) return { error: "the source changed meanwhile; try again" };
    if (answer.edits.length > 0) {
      // The edited line is brought into sight, the cursor left where it is.
      view.dispatch({
        changes: answer.edits.map((e) => ({ from: e.from, to: e.to, insert: e.insert })),
        effects: EditorView.scrollIntoView(answer.edits[0].from, { y: "nearest" }),
        userEvent: "input.picture",
      });
    }
    return { sent: true, copy: [], notes: answer.notes || [] };
  },
};

// --- Files ------------------------------------------------------------------------

function say(text) {
  $("file-status").textContent = text;
}

const { openFile, openFiles, openFolder, save, assemble, fixAll } = fileCommands({
  ask,
  documents,
  active: () => active,
  view: () => view,
  openDocument,
  drawTabs,
  store,
  say,
});

// --- Start ----------------------------------------------------------------------

// The editor lives in a shadow root of its own (see the theme above).
const editorRoot = $("editor").attachShadow({ mode: "open" });
const editorParent = document.createElement("div");
editorParent.style.height = "100%";
editorRoot.append(editorParent);
const view = new EditorView({ parent: editorParent, root: editorRoot, state: EditorState.create({ doc: "", extensions: extensions() }) });

// The example: its tab when it is open (edited or not), else a new one.
function openExample() {
  const open = documents.findIndex((doc) => doc.name === "DEMO.B");
  if (open >= 0) activate(open);
  else openDocument("DEMO.B", EXAMPLE, EXAMPLE, null);
}

$("open").addEventListener("click", openFiles);
if (globalThis.showDirectoryPicker) {
  $("open-folder").hidden = false;
  $("open-folder").addEventListener("click", openFolder);
}
$("open-input").addEventListener("change", async (event) => {
  for (const file of event.target.files) await openFile(file, null);
  event.target.value = "";
});
$("save").addEventListener("click", save);
$("assemble").addEventListener("click", assemble);
$("fix-all").addEventListener("click", fixAll);
$("new-example").addEventListener("click", openExample);
$("new").addEventListener("click", newDocument);
window.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
window.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
window.addEventListener("drop", async (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  for (const file of event.dataTransfer.files) await openFile(file, null);
});
window.addEventListener("beforeunload", (event) => {
  // A write begun now may not finish before the page goes: its changes are
  // also kept at once, where they are small enough.
  if (keep) {
    clearTimeout(storeTimer);
    const entries = unstored();
    keep.journal(entries.filter((entry) => entry.changes));
    if (entries.length > 0) keep.write(entries).catch(() => {});
  }
  if (documents.some(dirty)) {
    event.preventDefault();
    event.returnValue = "";
  }
});

restore()
  .catch((error) => {
    setAlert("keep", "The unsaved work kept in this browser could not be read (" + error.message + ").");
    return documents.length > 0;
  })
  .then((restored) => {
    if (!restored) openExample();
    kept = true;
  });
let kept = false;
loaded.editor = performance.now();
document.addEventListener("DOMContentLoaded", () => setTimeout(() => (loaded.interactive = performance.now())));

// The preview, hosted here: it runs after everything above is set up.
globalThis.tarnvelPreview = startPreview({ host: previewHost });

// For tests and the benchmark.
globalThis.tarnvelStudio = {
  view,
  host: previewHost,
  timings,
  loaded,
  version: () => version,
  documents: () => documents.map((doc) => ({ name: doc.name, dirty: dirty(doc) })),
  ask,
  // The documents restored (or the example opened): the page is ready.
  ready: () => kept,
  worker: core.worker,
  restarts: core.restarts,
  setPatience: core.setPatience,
  busy: () => analysing || core.waiting() > 0,
  // Whether the page finds a small source's problems itself.
  problemsHere: here.ready,
  // The version whose analysis was last shown whole.
  shown: () => shownVersion,
  storing: () => writing > 0 || documents.some((doc) => doc.pending),
};
