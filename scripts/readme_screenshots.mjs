// Makes every picture of the README from the example: docs/preview-demo.png,
// the page `tarnvel-preview DEMO.B` writes, on its map page six seconds in;
// docs/preview-edit.png, editing from the picture on the page served live by
// `tarnvel-preview --serve`: Alpha dragged east, the view zoomed in, the
// caption open for retyping; docs/studio.png, the studio page opened from
// disk with the example, a misspelt key in the problems list and the
// preview at six seconds (when the studio preset has built it).
// Run after a build, with `npm ci` done in tests/browser:
//   node scripts/readme_screenshots.mjs [build/dev/tarnvel-preview [build/studio/tarnvel-studio.html]]
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createInterface } from "node:readline";
import { launch } from "../tests/browser/browser.mjs";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const PREVIEW = process.argv[2] ? resolve(process.argv[2]) : join(ROOT, "build/dev/tarnvel-preview");
const DEMO = join(ROOT, "docs/preview-demo.png");
const OUT = join(ROOT, "docs/preview-edit.png");
const STUDIO = process.argv[3] ? resolve(process.argv[3]) : join(ROOT, "build/studio/tarnvel-studio.html");
const STUDIO_SHOT = join(ROOT, "docs/studio.png");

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

  if (existsSync(STUDIO)) {
    // The studio from disk: the example with one key misspelt, its problem
    // listed under the editor, the picture beside it six seconds in.
    const studio = await browser.context.newPage();
    await studio.setViewportSize({ width: 1440, height: 860 });
    await studio.goto(pathToFileURL(STUDIO).href);
    await studio.waitForFunction(() => globalThis.tarnvelStudio && globalThis.tarnvelPreview.briefing);
    await studio.evaluate(() => {
      const view = globalThis.tarnvelStudio.view;
      const at = view.state.doc.toString().indexOf("cargo=");
      if (at >= 0) view.dispatch({ changes: { from: at, to: at + 5, insert: "cargi" } });
    });
    await studio.locator("#problems li").first().waitFor();
    await studio.evaluate(() => globalThis.tarnvelPreview.goTo(0, 120));
    await studio.waitForTimeout(300);
    await studio.screenshot({ path: STUDIO_SHOT });
    console.log("wrote " + STUDIO_SHOT);
    await studio.close();
  } else {
    console.log("no studio page at " + STUDIO + ": docs/studio.png left as it is");
  }
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
