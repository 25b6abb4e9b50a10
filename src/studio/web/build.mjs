// Builds build/studio/tarnvel-studio.html, one file: the page's markup, the
// preview's style, the studio's script with the preview's modules
// (src/preview/web) and CodeMirror bundled by esbuild, and the worker (the
// core's emscripten module with the WebAssembly inlined, and worker.js) as
// the text of a script element the browser does not run, which the studio
// starts from a Blob URL. The Content-Security-Policy gets the hash of every
// inline script and style.
//
//   node build.mjs CORE_JS OUTPUT_HTML
import { build } from "esbuild";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../..");
const [coreFile, output] = process.argv.slice(2);
if (!coreFile || !output) {
  console.error("usage: node build.mjs CORE_JS OUTPUT_HTML");
  process.exit(2);
}
const read = (file) => fs.readFileSync(file, "utf8");
const previewDir = path.join(root, "src/preview/web");

// The core's emscripten code without its WebAssembly, for the page's own
// instance (page_core.js), which takes the module's bytes from the worker's
// code: `import TarnvelCore from "tarnvel-core-code"`.
const coreText = read(coreFile);
const wasmString = /(wasmBinaryFile=)"data:application\/octet-stream;base64,[A-Za-z0-9+/=]+"/;
if (!wasmString.test(coreText)) throw new Error(coreFile + ": no WebAssembly found inlined");
const coreCode = {
  name: "core-code",
  setup(builder) {
    builder.onResolve({ filter: /^tarnvel-core-code$/ }, () => ({ path: "tarnvel-core-code", namespace: "core-code" }));
    builder.onLoad({ filter: /.*/, namespace: "core-code" }, () => ({
      contents: "export default (() => {\n" + coreText.replace(wasmString, '$1""') + "\nreturn TarnvelCore;\n})();\n",
      loader: "js",
    }));
  },
};

async function bundle(entry, define = {}) {
  const result = await build({
    entryPoints: [path.join(here, entry)],
    plugins: [coreCode],
    // What the core's code reads only under node.
    external: ["fs", "path"],
    logLevel: "error",
    bundle: true,
    minify: true,
    format: "iife",
    target: ["es2020"],
    write: false,
    legalComments: "none",
    define,
  });
  return result.outputFiles[0].text;
}

// Text that stands inside a script element: no `</script` or `<!--` can form.
const scriptSafe = (text) => text.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
const jsonString = (text) => JSON.stringify(text).replace(/</g, "\\u003c");

const workerSource = coreText + "\n" + (await bundle("worker.js"));
// The worker's code stands in a script element the browser does not run,
// after the page's own script, so that the editor is made and takes keys
// before the core's 1 MB is read.
const example = fs.readFileSync(path.join(root, "examples/DEMO.B"), "latin1");
const studio = await bundle("studio.js", { TARNVEL_EXAMPLE_SOURCE: jsonString(example) });

// The preview page's body, between <body> and its scripts.
const previewHtml = read(path.join(previewDir, "preview.html"));
const body = previewHtml.slice(previewHtml.indexOf("<body>") + 6, previewHtml.indexOf("<script"));

const scripts = { STUDIO_SCRIPT: scriptSafe(studio) };
const style = read(path.join(previewDir, "preview.css")) + "\n" + read(path.join(here, "studio.css"));
const hash = (text) => "'sha256-" + crypto.createHash("sha256").update(text, "utf8").digest("base64") + "'";
const policy = [
  "default-src 'none'",
  "script-src 'wasm-unsafe-eval' " + Object.values(scripts).map(hash).join(" "),
  "worker-src blob:",
  "style-src " + hash(style),
  "connect-src 'none'",
  "img-src data:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

let page = read(path.join(here, "studio.html"));
const fill = (name, value) => {
  page = page.split("@" + name + "@").join(value);
};
fill("POLICY", policy);
fill("STYLE", style);
fill("PREVIEW_BODY", body);
page = page.replace("@WORKER_SOURCE@", () => scriptSafe(workerSource));
for (const [name, text] of Object.entries(scripts)) {
  // Replaced by a function, so that `$&` and the like in the code stay as written.
  page = page.replace("@" + name + "@", () => text);
}
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, page);
console.log(`${output}: ${(fs.statSync(output).size / 1024).toFixed(0)} KiB`);
