// Makes every picture of the README from the example: docs/preview-demo.png,
// the page `tarnvel-preview DEMO.B` writes, on its map page six seconds in;
// docs/preview-edit.png, editing from the picture on the page served live by
// `tarnvel-preview --serve`: Alpha dragged east, the view zoomed in, the
// caption open for retyping.
// Run after a build, with `npm ci` done in tests/browser:
//   node scripts/readme_screenshots.mjs [build/dev/tarnvel-preview]
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createInterface } from "node:readline";
import { launch } from "../tests/browser/browser.mjs";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const PREVIEW = process.argv[2] ? resolve(process.argv[2]) : join(ROOT, "build/dev/tarnvel-preview");
const DEMO = join(ROOT, "docs/preview-demo.png");
const OUT = join(ROOT, "docs/preview-edit.png");

const work = mkdtempSync(join(tmpdir(), "tarnvel-shots-"));
const file = join(work, "DEMO.B");
copyFileSync(join(ROOT, "examples/DEMO.B"), file);
// Served from its folder, so that the page names it DEMO.B.
const server = spawn(PREVIEW, ["--serve", "DEMO.B"], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve));
const browser = await launch({ offline: false });
try {
  // The written page on its map page, nothing edited.
  execFileSync(PREVIEW, ["DEMO.B", "-o", "demo.html"], { cwd: work });
  const demo = await browser.context.newPage();
  await demo.setViewportSize({ width: 1280, height: 800 });
  await demo.goto(pathToFileURL(join(work, "demo.html")).href);
  await demo.waitForFunction(() => globalThis.tarnvelPreview !== undefined);
  await demo.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
  await demo.screenshot({ path: DEMO });
  console.log("wrote " + DEMO);
  await demo.close();

  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview?.live().connected === true);
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));

  // Alpha dragged 24 screen pixels east and 10 north.
  const icon = await page.locator('#map-box .icon[data-object="3"]').boundingBox();
  const scale = (await page.locator("#screen").boundingBox()).width / 320;
  const [x, y] = [icon.x + icon.width / 2, icon.y + icon.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 12 * scale, y - 5 * scale);
  await page.mouse.move(x + 24 * scale, y - 10 * scale);
  await page.mouse.up();
  await page.waitForFunction(() => !document.getElementById("edit-copy").hidden);

  // The view zoomed in a step, not yet set; the caption open to retype.
  await page.keyboard.press("+");
  await page.dblclick("#caption-box");
  await page.fill("#text-editor", "The ^Devastator^ turns away: the TIE screen stays to cover it.");
  await page.screenshot({ path: OUT });
  console.log("wrote " + OUT);
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
