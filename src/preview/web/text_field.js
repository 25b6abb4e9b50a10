// Editing a title or caption in place: a field with the text, `^` around
// what is highlighted; Enter (without Shift) confirms, Escape drops it.
import * as T from "./timeline.js";
import * as E from "./gesture.js";

// `say` tells the designer why a text cannot be edited so; `send` takes
// the set_text gesture of a confirmed edit.
function editText(briefing, box, say, send) {
  const n = Number(box.dataset.text);
  if (!(n >= 1) || document.getElementById("text-editor")) return;
  // The field shows the characters the game draws, and what is typed
  // goes back as the bytes it draws so.
  const text = T.textAt(briefing, n);
  const marked = E.markText(T.cp437(text.chars), text.highlight);
  if (marked === null) {
    say("This text holds a ^; edit it in the source.");
    return;
  }
  const field = document.createElement("textarea");
  field.id = "text-editor";
  field.value = marked;
  field.setAttribute("aria-label", "Text " + n + ", ^ around highlighted words; Enter confirms, Escape cancels");
  const rect = box.getBoundingClientRect();
  field.style.left = rect.left + "px";
  field.style.top = rect.top + "px";
  field.style.width = Math.max(rect.width, 240) + "px";
  field.style.height = Math.max(rect.height, 80) + "px";
  document.body.appendChild(field);
  field.focus();
  const close = () => {
    field.remove();
    box.focus();
  };
  field.addEventListener("keydown", (event) => {
    event.stopPropagation();
    if (event.key === "Escape") close();
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      const { chars, highlight } = E.unmarkText(field.value);
      const bytes = T.encodeCp437(chars);
      if (bytes === null) {
        say("Not edited: the game cannot draw " + [...chars].filter((c) => T.encodeCp437(c) === null).slice(0, 3).join(" ") + ".");
        return;
      }
      close();
      send({ kind: "set_text", text: n - 1, chars: bytes, highlight });
    }
  });
}

export { editText };
