// Opens preview pages in Debian's chromium, offline, and records every
// console error, page error and request that leaves the page.
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export const CHROMIUM = process.env.TARNVEL_CHROMIUM || "/usr/bin/chromium";

// Every wait on something a server or the page sends has a deadline of its
// own, so that a fault fails its test in seconds instead of at the run's
// timeout. Playwright's waits get it as their default.
export const DEADLINE_MS = 15000;
export function within(promise, what, ms = DEADLINE_MS) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing came within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The servers a test started (language servers, preview servers): one that a
// failed test left running is stopped when the browser closes, so that a
// failure ends the run instead of keeping it waiting.
const started = new Set();
export function stopAtClose(child) {
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
}

// `offline` false lets the page reach the network, for a page served live
// by a loopback server; the test routes every other request away.
export async function launch({ offline = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tarnvel-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--font-render-hinting=none",
    ],
    viewport: { width: 1280, height: 720 },
    deviceScaleFactor: 1,
    offline,
  });
  context.setDefaultTimeout(DEADLINE_MS);
  return {
    context,
    async close() {
      for (const child of started) child.kill("SIGKILL");
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens `file` and gives the page with the lists of problems seen on it:
// console errors and page errors, requests for anything but the file itself
// (all refused), and failed requests.
export async function openPreview(browser, file, { beforeLoad } = {}) {
  const page = await browser.context.newPage();
  // What a test sets up in the page before its scripts run.
  if (beforeLoad) await beforeLoad(page);
  const url = pathToFileURL(file).href;
  const problems = { console: [], requests: [], failed: [] };
  await page.route("**/*", (route) => {
    const requested = route.request().url();
    if (requested === url) return route.continue();
    problems.requests.push(requested);
    return route.abort();
  });
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") problems.console.push(message.text());
  });
  page.on("pageerror", (error) => problems.console.push(String(error)));
  page.on("requestfailed", (request) => problems.failed.push(request.url()));
  await page.goto(url);
  await page.waitForFunction(() => globalThis.tarnvelPreview !== undefined);
  return { page, problems };
}

// Runs `read(arg)` in a blank page of the browser, where
// `globalThis.pngPixels(base64)` gives the ImageData of a PNG (a
// screenshot, say), decoded by the browser itself. Gives what `read` gives.
export async function readPixels(browser, read, arg) {
  const blank = await browser.context.newPage();
  try {
    await blank.evaluate(() => {
      globalThis.pngPixels = async (base64) => {
        const image = new Image();
        image.src = "data:image/png;base64," + base64;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height);
      };
    });
    return await blank.evaluate(read, arg);
  } finally {
    await blank.close();
  }
}
