// The core's C interface (src/studio/studio_api.h) as plain calls: bytes in,
// bytes or parsed JSON out. Used by the page's worker and by the tests
// under node; nothing of the format is known here.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The gestures on the picture, which tv_picture_edit takes field by field.
const PICTURE_KINDS = new Set(["move_object", "set_view", "move_tag", "set_text", "insert_event"]);

// A source held in the page as Latin-1 text (one character per byte) as
// its bytes, and back. A character above 255 has no byte: it becomes '?'.
export function sourceBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    bytes[i] = code < 256 ? code : 63;
  }
  return bytes;
}

export function sourceText(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return text;
}

// Ranges [[from, to], ...] as one array of offsets, from and to in turns:
// the highlights as the editor takes them (and a worker sends them, without
// copying).
export function flatRanges(ranges) {
  const flat = new Int32Array(ranges.length * 2);
  ranges.forEach(([from, to], i) => {
    flat[2 * i] = from;
    flat[2 * i + 1] = to;
  });
  return flat;
}

export function wrapCore(m) {
  // Memory of the module for `size` bytes; an error where it has none
  // (tv_alloc gives 0), rather than writing at address 0.
  function allocate(size) {
    const at = m._tv_alloc(size);
    if (!at) throw new Error("the core has no memory for " + size + " bytes");
    return at;
  }
  // Copies `bytes` into the module's memory for the length of `run`.
  function withBytes(list, run) {
    const pointers = [];
    try {
      for (const bytes of list) {
        const at = allocate(bytes.length);
        pointers.push(at);
        m.HEAPU8.set(bytes, at);
      }
      return run(...pointers);
    } finally {
      pointers.forEach((at) => m._tv_free(at));
    }
  }
  const cstring = (text) => {
    const bytes = encoder.encode(text);
    const withEnd = new Uint8Array(bytes.length + 1);
    withEnd.set(bytes);
    return withEnd;
  };
  const result = (slot) => {
    const at = m._tv_result(slot);
    return m.HEAPU8.slice(at, at + m._tv_result_size(slot));
  };
  const json = (slot = 0) => JSON.parse(decoder.decode(result(slot)));
  const asBytes = (source) => (typeof source === "string" ? sourceBytes(source) : source);

  return {
    // What `tarnvel` prints and writes.
    assemble(source) {
      const bytes = asBytes(source);
      const status = withBytes([bytes], (at) => m._tv_assemble(at, bytes.length));
      return { status, printed: result(0), file: result(1) };
    },
    // `tarnvel-check --format=json NAME`, as its bytes.
    check(name, source) {
      const bytes = asBytes(source);
      const status = withBytes([cstring(name), bytes], (n, at) => m._tv_check(n, at, bytes.length));
      return { status, json: result(0) };
    },
    diagnostics(source) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_diagnostics(at, bytes.length));
      return json();
    },
    fixAll(source) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_fix_all(at, bytes.length));
      return { fixed: result(0), ...json(1) };
    },
    hover(source, offset) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_hover(at, bytes.length, offset));
      return json();
    },
    complete(source, offset) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_complete(at, bytes.length, offset));
      return json();
    },
    definition(source, offset) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_definition(at, bytes.length, offset));
      return json();
    },
    references(source, offset, includeDefinition) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_references(at, bytes.length, offset, includeDefinition ? 1 : 0));
      return json();
    },
    symbols(source) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_symbols(at, bytes.length));
      return json();
    },
    highlights(source) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_highlights(at, bytes.length));
      return json();
    },
    // {briefing, error}: the live preview's JSON.
    preview(source) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_preview(at, bytes.length));
      return json();
    },
    reveal(source, offset) {
      const bytes = asBytes(source);
      withBytes([bytes], (at) => m._tv_reveal(at, bytes.length, offset));
      return json();
    },
    // A gesture of the preview page ({kind, page, tick, ...}) on the
    // picture of `seen`, made on `current`.
    pictureEdit(seen, current, gesture) {
      const a = asBytes(seen);
      const b = asBytes(current);
      // The event list's and the pages' gestures come as their JSON; the
      // picture's keep their fields (a text's characters as bytes).
      if (!PICTURE_KINDS.has(gesture.kind)) {
        const asked = encoder.encode(JSON.stringify(gesture));
        withBytes([a, b, asked], (pa, pb, pg) => m._tv_gesture_edit(pa, a.length, pb, b.length, pg, asked.length));
        return json();
      }
      const args = new Float64Array(gesture.args || []);
      const chars = sourceBytes(gesture.chars || "");
      const highlight = new Uint8Array(chars.length);
      for (let i = 0; i < chars.length; i++) highlight[i] = (gesture.highlight || "")[i] === "1" ? 1 : 0;
      const argBytes = new Uint8Array(args.buffer);
      withBytes(
        [a, b, cstring(gesture.kind || ""), cstring(gesture.command || ""), argBytes, chars, highlight],
        (pa, pb, kind, command, pargs, pchars, phl) => {
          // Doubles need 8-byte alignment: copy the arguments to an aligned place.
          const aligned = allocate(argBytes.length + 8);
          const at = (aligned + 7) & ~7;
          m.HEAPU8.copyWithin(at, pargs, pargs + argBytes.length);
          const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
          try {
            m._tv_picture_edit(pa, a.length, pb, b.length, kind, num(gesture.page) | 0, num(gesture.tick) | 0,
              num(gesture.object) | 0, num(gesture.slot) | 0, num(gesture.text) | 0, num(gesture.x), num(gesture.y),
              num(gesture.zoom), command, at, args.length, pchars, chars.length, phl);
          } finally {
            m._tv_free(aligned);
          }
        },
      );
      return json();
    },
    // The source of a new document: its bytes.
    newDocument() {
      m._tv_new_document();
      return result(0);
    },
    // `tarnvel-dis NAME`: the source and the messages of standard error.
    disassemble(name, bytes) {
      const status = withBytes([cstring(name), bytes], (n, at) => m._tv_disassemble(n, at, bytes.length));
      return { status, source: result(0), messages: result(1) };
    },
  };
}
