// The page's scripts reach each other through their imports alone: no
// script of the preview or the studio sets a name on the page for another
// to read, or reads one of ours another set. The entries leave the
// console's handles (tarnvelPreview, tarnvelStudio) and nothing else.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.TARNVEL_SOURCE_DIR || path.join(here, "../..");
// The handles for a designer's console and the tests, and who sets them.
const HANDLES = { tarnvelPreview: ["page.js", "studio.js"], tarnvelStudio: ["studio.js"] };
// The factory the core's emscripten module defines in the worker, which
// loads it in the same scope.
const CORE_FACTORY = "TarnvelCore";

function scripts() {
  const files = [];
  for (const dir of ["src/preview/web", "src/studio/web"]) {
    for (const name of fs.readdirSync(path.join(root, dir))) {
      if (name.endsWith(".js")) files.push({ name, text: fs.readFileSync(path.join(root, dir, name), "utf8") });
    }
  }
  return files;
}

test("no page script reaches another through a global", () => {
  const found = [];
  for (const { name, text } of scripts()) {
    for (const [, owner, global] of text.matchAll(/\b(globalThis|window|self)\.([A-Za-z_$][\w$]*)\s*=(?!=)/g)) {
      if (!(HANDLES[global] || []).includes(name)) found.push(name + " sets " + owner + "." + global);
    }
    for (const [, global] of text.matchAll(/\b(?:globalThis|window|self)\.((?:tarnvel|Tarnvel|TARNVEL)[\w$]*)/g)) {
      const set = (HANDLES[global] || []).includes(name);
      if (!set && !(name === "worker.js" && global === CORE_FACTORY)) found.push(name + " reads " + global);
    }
  }
  assert.deepEqual(found, []);
});
