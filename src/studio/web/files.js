// The studio's files: a source or a briefing file opened (a briefing file
// disassembled into a source), one file or a folder's; the source saved in
// place or as a download; the source assembled, its briefing file saved;
// the source's problems fixed all at once.
import { sourceText, sourceBytes } from "./core.js";

// The largest source the studio edits: the whole source is analysed at
// every change, and a larger one would make each keystroke wait.
const MAX_SOURCE = 4 << 20;
const mib = (n) => (n / (1 << 20)).toFixed(1) + " MiB";

// The change that turns `text` into `changed` touching the fewest
// characters: what lies between their common start and their common end.
function smallestChange(text, changed) {
  let start = 0;
  while (start < text.length && start < changed.length && text[start] === changed[start]) start++;
  let end = 0;
  while (end < text.length - start && end < changed.length - start && text[text.length - 1 - end] === changed[changed.length - 1 - end]) end++;
  return { from: start, to: text.length - end, insert: changed.slice(start, changed.length - end) };
}

// The file commands over the studio: `studio` gives ask (the core),
// documents, active(), view(), openDocument, drawTabs, store and say.
function fileCommands(studio) {
  const say = studio.say;
  const $ = (id) => document.getElementById(id);

  function baseName(name) {
    return name.replace(/\.[^.]*$/, "");
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // What the Output panel shows, kept with its document (by default the
  // one shown), so each tab shows its own.
  function showOutput(text, doc = studio.documents[studio.active()]) {
    if (doc) doc.output = text;
    if (!doc || doc === studio.documents[studio.active()]) $("output").textContent = text;
  }

  async function openFile(file, handle) {
    if (file.size > MAX_SOURCE && !/\.brf$/i.test(file.name)) {
      say("Not opened: " + file.name + " is " + mib(file.size) + "; the studio edits sources of up to " + mib(MAX_SOURCE) +
        " (it analyses the whole source at every change). tarnvel and tarnvel-check read it from the command line.");
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.brf$/i.test(file.name)) {
      const read = await studio.ask("disassemble", { name: file.name, bytes });
      const messages = sourceText(read.messages);
      if (read.status === 1) {
        say(file.name + " could not be read.");
        showOutput(messages);
        return;
      }
      if (read.source.length > MAX_SOURCE) {
        say("Not opened: the source of " + file.name + " is " + mib(read.source.length) + "; the studio edits sources of up to " + mib(MAX_SOURCE) + ".");
        return;
      }
      studio.openDocument(baseName(file.name) + ".B", sourceText(read.source), null, null);
      const verdict = read.status === 0
        ? "The source assembles to the bytes of " + file.name + " exactly."
        : "The source does not reproduce " + file.name + " exactly.";
      say("Disassembled " + file.name + ": " + verdict);
      showOutput("tarnvel-dis " + file.name + "\n" + messages + verdict + "\n");
      return;
    }
    const text = sourceText(bytes);
    studio.openDocument(file.name, text, text, handle);
    say("Opened " + file.name + ".");
  }

  async function openFiles() {
    if (globalThis.showOpenFilePicker) {
      try {
        const handles = await showOpenFilePicker({ multiple: true });
        for (const handle of handles) await openFile(await handle.getFile(), handle);
        return;
      } catch (error) {
        if (error.name === "AbortError") return;
      }
    }
    $("open-input").click();
  }

  // Every source and briefing file of a folder, as tabs (where the browser
  // lets a page open a folder).
  async function openFolder() {
    try {
      const folder = await showDirectoryPicker();
      for await (const entry of folder.values()) {
        if (entry.kind === "file" && /\.(b|brf)$/i.test(entry.name)) await openFile(await entry.getFile(), entry);
      }
    } catch (error) {
      if (error.name !== "AbortError") say("Could not open the folder: " + error.message);
    }
  }

  async function save() {
    const doc = studio.documents[studio.active()];
    const view = studio.view();
    const text = view.state.doc.toString();
    const bytes = sourceBytes(text);
    if (doc.handle && doc.handle.createWritable) {
      try {
        const writable = await doc.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        doc.saved = text;
        doc.whole = true;
        say("Saved " + doc.name + ".");
        studio.drawTabs();
        studio.store();
        return;
      } catch (error) {
        say("Could not save in place (" + error.message + "); downloading instead.");
      }
    }
    download(doc.name, bytes);
    doc.saved = text;
    doc.whole = true;
    studio.drawTabs();
    studio.store();
    say("Saved " + doc.name + " as a download.");
  }

  async function assemble() {
    const doc = studio.documents[studio.active()];
    const view = studio.view();
    let result;
    try {
      result = await studio.ask("assemble", { source: view.state.doc.toString() });
    } catch (error) {
      say("Not assembled: " + error.message + ".");
      return;
    }
    showOutput("tarnvel " + doc.name + "\n" + sourceText(result.printed) + "\n", doc);
    if (result.status === 0) {
      const name = baseName(doc.name) + ".BRF";
      download(name, result.file);
      say("Assembled; saved " + name + " (" + result.file.length + " bytes).");
    } else {
      say("Not assembled: see the output.");
    }
  }

  async function fixAll() {
    const view = studio.view();
    const text = view.state.doc.toString();
    let result;
    try {
      result = await studio.ask("fixAll", { source: text });
    } catch (error) {
      say("Nothing fixed: " + error.message + ".");
      return;
    }
    if (!result.changed) {
      say("Nothing to fix" + (result.changes.length > 0 ? " without making the source worse." : "."));
      return;
    }
    if (view.state.doc.toString() !== text) return;
    // The smallest change that makes the fixed text, as one undoable step.
    view.dispatch({ changes: smallestChange(text, sourceText(result.fixed)), userEvent: "input.fix" });
    // Mends still offered when Fix all stopped are said, never left silently.
    const left = result.unmended > 0 ? ` (${result.unmended} fix-its left: Fix all again goes on)` : "";
    say("Fixed: " + result.changes.map((c) => c.line + ":" + c.column + " " + c.label).join("; ") + left);
  }

  return { openFile, openFiles, openFolder, save, assemble, fixAll };
}

export { MAX_SOURCE, mib, smallestChange, fileCommands };
