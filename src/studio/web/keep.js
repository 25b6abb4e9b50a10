// Where the studio keeps unsaved work: IndexedDB, one record per document
// and window, written only when that document changed, and then only the
// changes since the last write; a text written whole again once its changes
// outweigh it. Each window of the studio owns its documents and writes only
// those, so that two windows never overwrite each other's work; a window
// that is gone (its lock is free) leaves its documents to the next window
// that starts. Windows tell each other of their writes on a BroadcastChannel.
//
// Stores: "documents" {id, window, order, name, seq, updated} (small, written
// at every change), "texts" {id, state, saved} (the text whole, with its
// undo history when it is small, and the text last saved: `true` when it is
// that same text), "changes" {id, seq, changes} (a ChangeSet's JSON).
import { ChangeSet } from "@codemirror/state";

const DATABASE = "tarnvel-studio";
const WINDOW_KEY = "tarnvel-studio-window";
const JOURNAL_KEY = "tarnvel-studio-journal-";
const LOCK = "tarnvel-studio-window-";
const ADOPT_LOCK = "tarnvel-studio-adopt";
// Beyond this size a text is kept without its undo history.
export const HISTORY_BYTES = 1 << 20;

const request = (r) =>
  new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
const done = (tx) =>
  new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error("the write was abandoned"));
  });

function openDatabase() {
  const opening = indexedDB.open(DATABASE, 1);
  opening.onupgradeneeded = () => {
    const db = opening.result;
    db.createObjectStore("documents", { keyPath: "id" });
    db.createObjectStore("texts", { keyPath: "id" });
    db.createObjectStore("changes", { keyPath: ["id", "seq"] });
  };
  return request(opening);
}

const randomId = () => Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");

// This window's name, kept across its reloads (sessionStorage), and held as
// a lock for as long as the page lives. The page before a reload may still
// hold it for a moment; a copied tab that brings the same name finds it
// held for good and takes a new one.
async function claimWindow() {
  const kept = sessionStorage.getItem(WINDOW_KEY);
  if (!navigator.locks) return kept || randomId();
  const claim = (id, options) =>
    new Promise((resolve) => {
      navigator.locks
        .request(LOCK + id, options, (lock) => {
          resolve(lock !== null);
          return lock === null ? undefined : new Promise(() => {});
        })
        .catch(() => resolve(false));
    });
  let id = kept;
  if (!id || !(await claim(id, { signal: AbortSignal.timeout(1000) }))) {
    do id = randomId();
    while (!(await claim(id, { ifAvailable: true })));
  }
  sessionStorage.setItem(WINDOW_KEY, id);
  return id;
}

async function liveWindows() {
  if (!navigator.locks) return null;
  const state = await navigator.locks.query();
  return new Set(state.held.map((lock) => lock.name).filter((name) => name.startsWith(LOCK)).map((name) => name.slice(LOCK.length)));
}

// The documents of this window and of windows that are gone (taken over by
// this one), each {id, name, order, seq, state, saved, changes: [ChangeSet]}.
async function loadOwn(db, windowId) {
  const adopt = async () => {
    const live = await liveWindows();
    const tx = db.transaction(["documents", "texts", "changes"], "readwrite");
    const metas = await request(tx.objectStore("documents").getAll());
    const own = [];
    for (const meta of metas) {
      if (meta.window !== windowId && (live === null || live.has(meta.window))) continue;
      if (meta.window !== windowId) {
        meta.window = windowId;
        tx.objectStore("documents").put(meta);
      }
      own.push(meta);
    }
    const loaded = [];
    for (const meta of own) {
      const text = await request(tx.objectStore("texts").get(meta.id));
      if (!text) continue;
      const range = IDBKeyRange.bound([meta.id, 0], [meta.id, Infinity]);
      const changes = (await request(tx.objectStore("changes").getAll(range))).filter((c) => c.seq <= meta.seq);
      loaded.push({ ...meta, state: text.state, saved: text.saved, changes: changes.map((c) => ChangeSet.fromJSON(c.changes)) });
    }
    await done(tx);
    return loaded;
  };
  const loaded = navigator.locks ? await navigator.locks.request(ADOPT_LOCK, adopt) : await adopt();
  return loaded.sort((a, b) => a.order - b.order || a.updated - b.updated);
}

// Opens the store: {windowId, documents, write, read, remove, onOther,
// journal}. Throws where the browser keeps nothing (no IndexedDB).
export async function openKeep() {
  const windowId = await claimWindow();
  const db = await openDatabase();
  const documents = await loadOwn(db, windowId);
  // Changes not yet written when the window went (see journal), applied
  // where their write did not arrive.
  const journalKey = JOURNAL_KEY + windowId;
  let journal = null;
  try {
    journal = JSON.parse(localStorage.getItem(journalKey) || "null");
  } catch (error) {
    journal = null;
  }
  if (journal) {
    for (const entry of journal) {
      const doc = documents.find((d) => d.id === entry.id);
      if (doc && doc.seq < entry.seq && doc.seq === entry.seq - 1) {
        doc.changes.push(ChangeSet.fromJSON(entry.changes));
        doc.seq = entry.seq;
        doc.name = entry.name;
      }
    }
  }
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(DATABASE) : null;
  const listeners = [];
  // Bumped at each journal: a write begun before it does not clear it.
  let journalled = 0;
  if (channel) channel.onmessage = (event) => {
    if (event.data && event.data.window !== windowId) listeners.forEach((listener) => listener(event.data));
  };

  return {
    windowId,
    documents,
    // Writes what changed of each entry in one transaction: {id, order,
    // name, seq, updated, whole: {state, saved} | null, changes: ChangeSet
    // | null}. Resolves once written.
    async write(entries) {
      const since = journalled;
      const tx = db.transaction(["documents", "texts", "changes"], "readwrite");
      for (const entry of entries) {
        tx.objectStore("documents").put({ id: entry.id, window: windowId, order: entry.order, name: entry.name, seq: entry.seq, updated: entry.updated });
        if (entry.whole) {
          tx.objectStore("texts").put({ id: entry.id, ...entry.whole });
          tx.objectStore("changes").delete(IDBKeyRange.bound([entry.id, 0], [entry.id, Infinity]));
        } else if (entry.changes) {
          tx.objectStore("changes").put({ id: entry.id, seq: entry.seq, changes: entry.changes.toJSON() });
        }
      }
      await done(tx);
      if (since === journalled) localStorage.removeItem(journalKey);
      if (channel) channel.postMessage({ window: windowId, documents: entries.map((e) => ({ id: e.id, name: e.name, updated: e.updated })) });
    },
    // The text another window holds of a document, as it was last written.
    async read(id) {
      const tx = db.transaction(["documents", "texts", "changes"], "readonly");
      const meta = await request(tx.objectStore("documents").get(id));
      const text = meta && (await request(tx.objectStore("texts").get(id)));
      if (!text) return null;
      const changes = await request(tx.objectStore("changes").getAll(IDBKeyRange.bound([id, 0], [id, meta.seq])));
      return { name: meta.name, doc: text.state.doc, changes: changes.map((c) => ChangeSet.fromJSON(c.changes)) };
    },
    async remove(ids) {
      const tx = db.transaction(["documents", "texts", "changes"], "readwrite");
      for (const id of ids) {
        tx.objectStore("documents").delete(id);
        tx.objectStore("texts").delete(id);
        tx.objectStore("changes").delete(IDBKeyRange.bound([id, 0], [id, Infinity]));
      }
      await done(tx);
    },
    onOther(listener) {
      listeners.push(listener);
    },
    // Changes a window going away has not written yet, kept synchronously
    // (a write begun while the page unloads may not finish): [{id, seq,
    // name, changes}].
    journal(entries) {
      if (entries.length === 0) return;
      journalled++;
      try {
        localStorage.setItem(journalKey, JSON.stringify(entries.map((e) => ({ id: e.id, seq: e.seq, name: e.name, changes: e.changes.toJSON() }))));
      } catch (error) {
        // Too large for localStorage: the write begun may still arrive.
      }
    },
  };
}

export const newDocumentId = randomId;
