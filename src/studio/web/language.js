// The source's language in the editor: its highlighting, the characters
// the game shows highlighted, the hover's text, the editor's styles and
// how control characters are drawn. CodeMirror's pieces, no state of the
// studio's.
import { StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import { EditorView, Decoration } from "@codemirror/view";
import { StreamLanguage, HighlightStyle } from "@codemirror/language";
import { tags } from "@lezer/highlight";

const language = StreamLanguage.define({
  startState: () => ({}),
  token(stream) {
    if (stream.sol() && stream.peek() === "*") {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.sol() && stream.match(/^:[A-Za-z_]+/)) return "keyword";
    if (stream.sol() && stream.match(/^[A-Za-z_0-9]+(?==)/)) return "propertyName";
    if (stream.match(/^-?\d+/)) return "number";
    if (stream.sol() && stream.match(/^[a-z_]+/)) return "variableName";
    stream.next();
    return null;
  },
});
const highlightStyle = HighlightStyle.define([
  { tag: tags.keyword, color: "#c792ea", fontWeight: "bold" },
  { tag: tags.propertyName, color: "#82aaff" },
  { tag: tags.number, color: "#f78c6c" },
  { tag: tags.comment, color: "#697098", fontStyle: "italic" },
  { tag: tags.variableName, color: "#89ddff" },
]);

// The characters the game shows highlighted, as the core finds them.
const setHighlights = StateEffect.define();
const gameHighlight = Decoration.mark({ class: "tv-game-highlight" });
const highlightField = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(setHighlights)) {
        const builder = new RangeSetBuilder();
        const size = tr.state.doc.length;
        // The ranges as offsets, from and to in turns.
        const ranges = effect.value;
        for (let i = 0; i + 1 < ranges.length; i += 2) {
          const from = ranges[i];
          const to = ranges[i + 1];
          if (to <= size && from < to) builder.add(from, to, gameHighlight);
        }
        value = builder.finish();
      }
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The hover's markdown as nodes: `**...**` (the characters the game shows
// highlighted) in the game's highlight, `` `...` `` as code, the rest as
// text. Built with textContent only, so that no text of the source is read
// as markup.
function hoverNodes(markdown) {
  return markdown.split(/(\*\*[^*]*\*\*|`[^`]*`)/).filter((part) => part !== "").map((part) => {
    if (part.length >= 4 && part.startsWith("**") && part.endsWith("**")) {
      const strong = document.createElement("strong");
      strong.className = "tv-game-highlight";
      strong.textContent = part.slice(2, -2);
      return strong;
    }
    if (part.length >= 2 && part.startsWith("`") && part.endsWith("`")) {
      const code = document.createElement("code");
      code.textContent = part.slice(1, -1);
      return code;
    }
    return document.createTextNode(part);
  });
}

// The editor's styles: CodeMirror puts them into the editor's shadow root
// as constructed style sheets, which the page's policy lets through
// without any inline style.
const theme = EditorView.theme(
  {
    "&": { color: "#dde", height: "100%", background: "#101218" },
    ".cm-scroller": { font: '13px/1.45 ui-monospace, "DejaVu Sans Mono", monospace' },
    ".cm-gutters": { background: "#161922", color: "#667" },
    ".cm-activeLine": { background: "#1a1e2a" },
    ".cm-activeLineGutter": { background: "#1a1e2a" },
    ".tv-game-highlight": { color: "#ffd23f" },
    ".tv-cr": { color: "#7a8098" },
    ".tv-hover": { whiteSpace: "pre-wrap", maxWidth: "36rem", padding: "0.3rem 0.5rem" },
    ".cm-tooltip": { background: "#1d2029", color: "#dde", border: "1px solid #454c61" },
  },
  { dark: true },
);

// A CR is drawn as a dim mark; other control characters as CodeMirror
// draws them.
function specialChar(code, description, placeholder) {
  const mark = document.createElement("span");
  mark.className = code === 13 ? "cm-specialChar tv-cr" : "cm-specialChar";
  mark.textContent = code === 13 ? "\u21b5" : placeholder;
  mark.title = description;
  return mark;
}

export { language, highlightStyle, setHighlights, highlightField, hoverNodes, theme, specialChar };
