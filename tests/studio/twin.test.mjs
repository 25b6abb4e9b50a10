// The studio's core against the native tools, under node: the same
// briefing bytes, printed text and status as `tarnvel` on every golden
// source and on 1,000 sources made from them; the same source, messages
// and status as `tarnvel-dis` on every golden briefing file; the same JSON
// as `tarnvel-check --format=json` on every golden source.
//
//   node --test twin.test.mjs   with TARNVEL_STUDIO_CORE (the built
//   tarnvel_studio_core.js) and TARNVEL_NATIVE_TOOL_DIR (a native build's
//   tools) set.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { wrapCore } from "../../src/studio/web/core.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const goldenDir = path.join(here, "..", "golden");
const coreFile = process.env.TARNVEL_STUDIO_CORE;
const toolDir = process.env.TARNVEL_NATIVE_TOOL_DIR && path.resolve(process.env.TARNVEL_NATIVE_TOOL_DIR);
if (!coreFile || !toolDir) throw new Error("set TARNVEL_STUDIO_CORE and TARNVEL_NATIVE_TOOL_DIR");
for (const tool of ["tarnvel", "tarnvel-dis", "tarnvel-check"]) {
  if (!fs.existsSync(path.join(toolDir, tool))) throw new Error(`no native ${tool} in ${toolDir}: build it first`);
}
const core = wrapCore(await createRequire(import.meta.url)(path.resolve(coreFile))());

function filesUnder(dir, pattern) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full, pattern));
    else if (pattern.test(entry.name)) found.push(full);
  }
  return found.sort();
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tarnvel-twin-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));
let runs = 0;

// Runs a native tool on `bytes` written as `name` in a fresh folder.
function native(tool, name, bytes, args = []) {
  const dir = path.join(scratch, String(runs++));
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, name), bytes);
  const run = spawnSync(path.join(toolDir, tool), [...args, name], { cwd: dir, maxBuffer: 1 << 28 });
  const output = path.join(dir, name + "RF");
  const file = tool === "tarnvel" && fs.existsSync(output) ? fs.readFileSync(output) : Buffer.alloc(0);
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr, file };
}

function sameAssembly(source, label) {
  const want = native("tarnvel", "MISSION.B", source);
  const got = core.assemble(source);
  assert.equal(Buffer.from(got.printed).toString("latin1"), want.stdout.toString("latin1"), label + ": printed");
  assert.equal(got.status, want.status, label + ": status");
  assert.ok(Buffer.from(got.file).equals(want.file), label + ": briefing bytes");
}

const goldenSources = filesUnder(goldenDir, /\.B$/i);

test("assembles every golden source as tarnvel does", () => {
  assert.ok(goldenSources.length > 50);
  for (const file of goldenSources) sameAssembly(fs.readFileSync(file), path.relative(goldenDir, file));
});

// A small, seeded generator: golden sources with lines dropped, doubled,
// swapped or cut, numbers changed and keywords misspelt, so that both
// sources that assemble and sources that fail anywhere are met.
function* generatedSources(count) {
  let seed = 20240611;
  const random = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const bases = goldenSources.map((file) => fs.readFileSync(file, "latin1")).filter((text) => text.length < 200000);
  for (let i = 0; i < count; i++) {
    const lines = bases[random(bases.length)].split("\n");
    const changes = 1 + random(3);
    for (let c = 0; c < changes && lines.length > 1; c++) {
      const at = random(lines.length);
      switch (random(7)) {
        case 0:
          lines.splice(at, 1);
          break;
        case 1:
          lines.splice(at, 0, lines[at]);
          break;
        case 2: {
          const other = random(lines.length);
          [lines[at], lines[other]] = [lines[other], lines[at]];
          break;
        }
        case 3:
          lines[at] = lines[at].slice(0, random(lines[at].length + 1));
          break;
        case 4:
          lines[at] = lines[at].replace(/-?\d+/, () => String(random(70000) - 2000));
          break;
        case 5:
          lines[at] = lines[at].replace(/:[a-z_]+/, (word) => word.slice(0, -1) + "x");
          break;
        default:
          break;
      }
    }
    yield Buffer.from(lines.join("\n"), "latin1");
  }
}

test("assembles 1,000 generated sources as tarnvel does", () => {
  let assembled = 0;
  let n = 0;
  for (const source of generatedSources(1000)) {
    sameAssembly(source, "generated source " + n++);
    if (core.assemble(source).status === 0) assembled++;
  }
  // Both outcomes are met often.
  assert.ok(assembled > 100 && assembled < 900, `${assembled} of 1,000 assembled`);
});

test("checks every golden source as tarnvel-check --format=json does", () => {
  for (const file of goldenSources) {
    const source = fs.readFileSync(file);
    const want = native("tarnvel-check", "MISSION.B", source, ["--format=json"]);
    const got = core.check("MISSION.B", source);
    assert.equal(Buffer.from(got.json).toString("latin1"), want.stdout.toString("latin1"), path.relative(goldenDir, file));
    assert.equal(got.status, want.status, path.relative(goldenDir, file) + ": status");
  }
});

test("reports every error past the hundredth as tarnvel-check does", () => {
  let text = ":setup\n:esetup\n:object_data\n";
  const planted = [];
  for (let i = 0; i < 150; i++) {
    text += ":object\nnmae=A\n:eobject\n";
    planted.push(5 + 3 * i);
  }
  text += ":eobject_data\n";
  const source = Buffer.from(text, "latin1");
  const want = native("tarnvel-check", "MISSION.B", source, ["--format=json"]);
  const got = core.check("MISSION.B", source);
  assert.equal(Buffer.from(got.json).toString("latin1"), want.stdout.toString("latin1"));
  const errors = JSON.parse(Buffer.from(got.json).toString("utf8")).diagnostics.filter((d) => d.severity === "error");
  assert.deepEqual(errors.map((d) => d.line), planted);
});

test("disassembles every golden briefing file as tarnvel-dis does", () => {
  const files = filesUnder(goldenDir, /\.BRF$/i);
  assert.ok(files.length > 30);
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    const want = native("tarnvel-dis", "IN.BRF", bytes);
    const got = core.disassemble("IN.BRF", bytes);
    const label = path.relative(goldenDir, file);
    assert.equal(Buffer.from(got.source).toString("latin1"), want.stdout.toString("latin1"), label + ": source");
    assert.equal(Buffer.from(got.messages).toString("latin1"), want.stderr.toString("latin1"), label + ": messages");
    assert.equal(got.status, want.status, label + ": status");
  }
});

test("a core out of memory is an error, and nothing is written at address 0", async () => {
  // The real module, its allocator failing from the second call on.
  const m = await createRequire(import.meta.url)(path.resolve(coreFile))();
  let calls = 0;
  let failing = true;
  const module = Object.create(m);
  module._tv_alloc = (size) => (failing && ++calls > 1 ? 0 : m._tv_alloc(size));
  const before = m.HEAPU8.slice(0, 64);
  const wrapped = wrapCore(module);
  const source = Buffer.from(":setup\n:esetup\n");
  // check() needs two blocks (the name and the source): the second fails.
  assert.throws(() => wrapped.check("MISSION.B", source), /no memory/);
  assert.throws(() => wrapped.assemble(source), /no memory/);
  assert.ok(Buffer.from(m.HEAPU8.slice(0, 64)).equals(Buffer.from(before)), "address 0 untouched");
  // The block that was given is freed again: the core still works.
  failing = false;
  assert.equal(wrapped.assemble(source).status, core.assemble(source).status);
});
