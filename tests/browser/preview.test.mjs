// The preview pages in Debian's chromium: what the screen shows at chosen
// ticks, the controls and keys, markup in the data, and a screenshot against
// a reviewed reference.
import test from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, openPreview, readPixels } from "./browser.mjs";
import { checkClock, checkPicture, clockSource } from "./picture.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = process.env.TARNVEL_SOURCE_DIR || join(HERE, "../..");
const PREVIEW = process.env.TARNVEL_PREVIEW || join(SOURCE_DIR, "build/dev/tarnvel-preview");
const SHOTS = process.env.TARNVEL_SHOTS || join(SOURCE_DIR, "build/browser-shots");
const REFERENCE = join(HERE, "reference/demo-map-page.png");
const MARKUP_CASE = join(SOURCE_DIR, "tests/golden/preview/markup_in_names_tags_texts");
// Pixels may differ by this much in a channel, and this share of pixels may
// differ more, before a screenshot no longer matches its reference.
const CHANNEL_TOLERANCE = 16;
const DIFFERING_SHARE = 0.01;

const work = mkdtempSync(join(tmpdir(), "tarnvel-browser-"));
mkdirSync(SHOTS, { recursive: true });

function makePreview(source, name) {
  const input = join(work, name);
  copyFileSync(source, input);
  execFileSync(PREVIEW, [input]);
  return input + ".html";
}

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
});

// Everything a test asserts about the screen, read from the document.
function readScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById("screen");
    const frame = screen.getBoundingClientRect();
    const scale = frame.width / 320;
    const at = (node) => {
      const box = node.getBoundingClientRect();
      return [(box.left + box.width / 2 - frame.left) / scale, (box.top + box.height / 2 - frame.top) / scale];
    };
    const text = (id) => document.getElementById(id).textContent;
    const highlights = (id) => Array.from(document.querySelectorAll(`#${id} .hl`), (span) => span.textContent);
    const map = document.getElementById("map-box");
    return {
      title: text("title-box"),
      titleHighlights: highlights("title-box"),
      caption: text("caption-box"),
      captionHighlights: highlights("caption-box"),
      mapShown: !map.hidden,
      icons: Array.from(map.querySelectorAll(".icon"), (icon) => ({
        object: Number(icon.dataset.object),
        kind: icon.dataset.kind,
        side: icon.dataset.side,
        at: at(icon),
      })),
      labels: Array.from(map.querySelectorAll(".label"), (label) => `${label.dataset.slot}:${label.textContent}`).sort(),
      tags: Array.from(map.querySelectorAll(".tag"), (tag) => ({ slot: tag.dataset.slot, text: tag.textContent, at: at(tag) })),
      clock: [text("clock-page"), text("clock-seconds"), text("clock-ticks")],
      currentEvent: document.querySelector("#events li.current")?.textContent.trim() ?? null,
      currentPage: document.querySelector("#pages li.current")?.textContent ?? null,
      state: globalThis.tarnvelPreview.state(),
    };
  });
}

async function at(page, pageIndex, tick) {
  await page.evaluate(([p, t]) => globalThis.tarnvelPreview.goTo(p, t), [pageIndex, tick]);
  return readScreen(page);
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual[0] - expected[0]) <= 1 && Math.abs(actual[1] - expected[1]) <= 1, `${what}: ${actual} is not near ${expected}`);
}

function assertClean(problems) {
  assert.deepEqual(problems, { console: [], requests: [], failed: [] });
}

test("the demo briefing plays its pages as its script says", async () => {
  const file = makePreview(join(SOURCE_DIR, "examples/DEMO.B"), "DEMO.B");
  const { page, problems } = await openPreview(browser, file);

  let screen = await at(page, 0, 0);
  assert.equal(screen.title, "Operation DARK HARBOUR, part one");
  assert.deepEqual(screen.titleHighlights, ["DARK HARBOUR"]);
  assert.equal(screen.caption, "Red Squadron is to escort the corvette Tantive to the hyperspace point beyond nav buoy NB 1.");
  assert.deepEqual(screen.captionHighlights, ["Tantive"]);
  assert.deepEqual(
    screen.icons.map((icon) => [icon.kind, icon.side]),
    // A nav buoy of the default side is drawn Imperial, as every object
    // (mines and on) is.
    [["starfighter", "friend"], ["capital", "friend"], ["capital", "foe"], ["starfighter", "foe"], ["buoy", "foe"]],
  );
  // Map box rows 14..150, columns 2..212: its middle, 107, 82, shows 500, 0
  // at zoom 18. Red 1 stands at -2000, 0.
  near(screen.icons[0].at, [107 - (2500 * 18) / 1024, 82], "Red 1");
  assert.deepEqual(screen.labels, []);
  assert.deepEqual(screen.clock, ["Page 1 of 2", "0.00 s", "0 ticks"]);
  assert.match(screen.currentPage, /^Page 1/);

  screen = await at(page, 0, 59);
  assert.deepEqual(screen.labels, ["a:Red 1", "b:Tantive", "d:NB 1"]);
  assert.deepEqual(screen.tags, []);

  screen = await at(page, 0, 60);
  assert.deepEqual(screen.labels, ["a:Red 1", "b:Tantive", "c:Devastator", "d:NB 1"]);
  assert.equal(screen.tags.length, 1);
  assert.equal(screen.tags[0].text, "Devastator");
  assert.deepEqual(screen.captionHighlights, ["Devastator"]);
  assert.equal(screen.currentEvent, '7.50 s (60) main 5 "The star destroyer\u2026"');

  screen = await at(page, 0, 120);
  // Zoomed to 48 around 3500, -600: the star destroyer at 4000, -1000.
  near(screen.icons[2].at, [107 + (500 * 48) / 1024, 82 + (400 * 48) / 1024], "Devastator");
  assert.deepEqual(screen.tags.map((tag) => tag.text), ["Devastator", "TIE screen"]);
  // The d label has moved from the nav buoy to the fighters.
  assert.deepEqual(screen.labels, ["a:Red 1", "b:Tantive", "c:Devastator", "d:Alpha"]);
  assert.deepEqual(screen.clock, ["Page 1 of 2", "15.00 s", "120 ticks"]);
  await page.locator("#screen").screenshot({ path: join(SHOTS, "demo-map-page.png") });
  await page.screenshot({ path: join(SHOTS, "demo-window.png") });

  screen = await at(page, 1, 0);
  assert.equal(screen.mapShown, false);
  assert.equal(screen.title, "MISSION BRIEFING");
  assert.match(screen.caption, /^The corvette is running silent\./);
  assert.deepEqual(screen.captionHighlights, ["Tantive"]);
  assert.deepEqual(screen.clock, ["Page 2 of 2", "0.00 s", "0 ticks"]);
  assert.match(screen.currentPage, /^Page 2/);
  await page.locator("#screen").screenshot({ path: join(SHOTS, "demo-text-page.png") });
  assertClean(problems);
  await page.close();
});

test("controls and keys move through the briefing", async () => {
  const file = makePreview(join(SOURCE_DIR, "examples/DEMO.B"), "DEMO-controls.B");
  const { page, problems } = await openPreview(browser, file);
  const state = () => page.evaluate(() => globalThis.tarnvelPreview.state());
  const press = async (key) => {
    await page.keyboard.press(key);
    return state();
  };
  assert.deepEqual(await state(), { page: 0, tick: 0, playing: false });
  assert.equal((await press("ArrowRight")).tick, 10);
  assert.equal((await press("ArrowRight")).tick, 20);
  assert.equal((await press("ArrowLeft")).tick, 10);
  // The first page lasts its clock_period.
  const clockPeriod = await page.evaluate(() => globalThis.tarnvelPreview.briefing.clock_period);
  assert.equal((await press("End")).tick, clockPeriod);
  assert.equal((await press("Home")).tick, 0);
  assert.deepEqual(await press("PageDown"), { page: 1, tick: 0, playing: false });
  assert.deepEqual(await press("ArrowUp"), { page: 0, tick: 0, playing: false });

  await page.click("#step");
  assert.equal((await state()).tick, 10);
  await page.click("#events li:has-text('c_id 2')");
  assert.equal((await state()).tick, 60);
  // Of the three events at 60, the last to happen is marked.
  assert.equal((await page.textContent("#events li.current")).trim(), '7.50 s (60) main 5 "The star destroyer\u2026"');
  await page.locator("#timeline").fill("100");
  assert.equal((await state()).tick, 100);
  assert.equal(await page.textContent("#clock-ticks"), "100 ticks");
  await page.click("#pages li:nth-child(2)");
  assert.deepEqual(await state(), { page: 1, tick: 0, playing: false });
  await page.click("#prev-page");
  assert.equal((await state()).page, 0);

  // A seek with the timeline while playing goes on playing from there.
  await page.evaluate(() => globalThis.tarnvelPreview.goTo(0, 0));
  await page.keyboard.press("Space");
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().tick >= 2, null, { timeout: 5000 });
  await page.locator("#timeline").fill("150");
  const seen = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const ticks = [];
        const frame = () => {
          ticks.push(globalThis.tarnvelPreview.state().tick);
          if (ticks[ticks.length - 1] > 151 || ticks.length > 600) resolve(ticks);
          else requestAnimationFrame(frame);
        };
        frame();
      }),
  );
  assert.ok(seen.every((tick) => tick >= 150) && seen[seen.length - 1] > 151, "ticks after the seek: " + seen.slice(0, 20).join(" "));
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, false);

  // Playing runs the clock; near the end of a page it goes on to the next.
  await page.evaluate((end) => globalThis.tarnvelPreview.goTo(0, end - 10), clockPeriod);
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, true);
  assert.equal(await page.textContent("#play"), "Pause");
  await page.waitForFunction(() => globalThis.tarnvelPreview.state().page === 1, null, { timeout: 5000 });
  // The last page, of one tick, plays to its end and stops there.
  await page.waitForFunction(() => !globalThis.tarnvelPreview.state().playing, null, { timeout: 5000 });
  assert.deepEqual(await state(), { page: 1, tick: 1, playing: false });
  await page.click("#play");
  assert.equal((await state()).playing, true);
  await page.click("#play");
  assert.equal((await state()).playing, false);
  // Space after a click on Play toggles once, not twice.
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, true);
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, false);
  const stopped = await state();
  await page.waitForTimeout(200);
  assert.equal((await state()).tick, stopped.tick);
  assertClean(problems);
  await page.close();
});

test("with the event list's keyboard, the player's keys it does not use still reach the player; in a cell they type", async () => {
  const file = makePreview(join(SOURCE_DIR, "examples/DEMO.B"), "DEMO-grid-keys.B");
  const { page, problems } = await openPreview(browser, file);
  const state = () => page.evaluate(() => globalThis.tarnvelPreview.state());
  const grid = page.getByRole("grid", { name: "Events" });
  await grid.locator("[role=row]", { hasText: "c_id 2" }).locator("[data-col='0']").click();
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Events");
  // Each key, and the player's state after it: the keys of the help line.
  const keys = [
    [".", { page: 0, tick: 61, playing: false }],
    [",", { page: 0, tick: 60, playing: false }],
    [",", { page: 0, tick: 59, playing: false }],
    ["s", { page: 0, tick: 0, playing: false }],
  ];
  for (const [key, want] of keys) {
    await page.keyboard.press(key);
    assert.deepEqual(await state(), want, `after ${key}`);
  }
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, true);
  await page.keyboard.press("Space");
  assert.equal((await state()).playing, false);
  await page.keyboard.press("l");
  assert.equal(await page.isChecked("#loop"), true);
  await page.keyboard.press("l");
  assert.equal(await page.isChecked("#loop"), false);
  // The arrows stay the grid's: a row down, not a page on.
  const row = Number(await grid.locator("[aria-selected=true]").getAttribute("data-index"));
  await page.keyboard.press("ArrowDown");
  assert.equal(Number(await grid.locator("[aria-selected=true]").getAttribute("data-index")), row + 1);
  assert.equal((await state()).page, 0);

  // In a cell being edited the same keys are characters of the field.
  const before = await state();
  await page.keyboard.press("Enter");
  const field = grid.locator(".cell-field");
  await field.fill("");
  await page.keyboard.type("1. ,sl");
  assert.equal(await field.inputValue(), "1. ,sl");
  assert.deepEqual(await state(), before);
  assert.equal(await page.isChecked("#loop"), false);
  await page.keyboard.press("Escape");
  assertClean(problems);
  await page.close();
});

test("markup in names, tags and texts shows as characters and runs nothing", async () => {
  const file = makePreview(join(MARKUP_CASE, "MISSION.B"), "MISSION.B");
  const { page, problems } = await openPreview(browser, file);
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  const screen = await at(page, 0, 0);
  assert.equal(screen.title, "</script><script>window.tarnvelInjected=3</script>");
  assert.equal(screen.caption, "<b>bold?</b> &amp; &lt; caf\u00e9 \u2591\u2592\u2593 <!-- -->");
  assert.deepEqual(screen.captionHighlights, ["<b>bold?</b>"]);
  assert.deepEqual(screen.labels, ["a:</script><!--", "b:&amp;<b>x</b>"]);
  assert.deepEqual(
    screen.tags.map((tag) => tag.text),
    ["</script><script>window.tarnvelInjected=1</script>", '<img src=x onerror="window.tarnvelInjected=2">'],
  );
  const document = await page.evaluate(() => ({
    injected: globalThis.tarnvelInjected,
    images: document.getElementsByTagName("img").length,
    scripts: document.getElementsByTagName("script").length,
    bold: document.querySelectorAll("#screen b").length,
  }));
  // Its own two: the briefing's data and the page's script.
  assert.deepEqual(document, { injected: undefined, images: 0, scripts: 2, bold: 0 });
  assert.deepEqual(dialogs, []);
  await page.locator("#screen").screenshot({ path: join(SHOTS, "markup.png") });
  assertClean(problems);
  await page.close();
});

test("the page's policy refuses the network and any script but its own", async () => {
  const file = makePreview(join(MARKUP_CASE, "MISSION.B"), "POLICY.B");
  const { page, problems } = await openPreview(browser, file);
  // The page's scripts are modules linked into one: they reach each other
  // by their imports, and leave only the console's handle on the page.
  const names = await page.evaluate(() => Object.keys(globalThis).filter((name) => /tarnvel/i.test(name)));
  assert.deepEqual(names, ["tarnvelPreview"]);
  const outcome = await page.evaluate(async () => {
    const refused = [];
    document.addEventListener("securitypolicyviolation", (event) => refused.push(event.effectiveDirective));
    let fetched = "fetched";
    try {
      await fetch("https://example.invalid/briefing");
    } catch {
      fetched = "refused";
    }
    const script = document.createElement("script");
    script.textContent = "globalThis.tarnvelInjected = 4;";
    document.body.appendChild(script);
    const image = document.createElement("img");
    image.src = "https://example.invalid/icon.png";
    document.body.appendChild(image);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { fetched, refused: [...new Set(refused)].sort(), injected: globalThis.tarnvelInjected };
  });
  assert.deepEqual(outcome, { fetched: "refused", refused: ["connect-src", "img-src", "script-src-elem"], injected: undefined });
  // The policy refused them before any request was made.
  assert.deepEqual(problems.requests, []);
  await page.close();
});

test("a source and the briefing file assembled from it give the same page", async () => {
  const fromSource = makePreview(join(MARKUP_CASE, "MISSION.B"), "SAME.B");
  const fromFile = makePreview(join(SOURCE_DIR, "tests/golden/preview/from_briefing_file/MISSION.BRF"), "SAME.BRF");
  assert.ok(readFileSync(fromSource).equals(readFileSync(fromFile)));
  const { page, problems } = await openPreview(browser, fromFile);
  const screen = await at(page, 0, 0);
  assert.deepEqual(screen.labels, ["a:</script><!--", "b:&amp;<b>x</b>"]);
  assertClean(problems);
  await page.close();
});

// The share of pixels that differ by more than CHANNEL_TOLERANCE in a
// channel between two PNG files, compared in a blank page of the browser.
function differingShare(actualPath, expectedPath) {
  return readPixels(
    browser,
    async ([actual, expected, tolerance]) => {
      const a = await globalThis.pngPixels(actual);
      const b = await globalThis.pngPixels(expected);
      if (a.width !== b.width || a.height !== b.height) return 1;
      let differing = 0;
      for (let i = 0; i < a.data.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          if (Math.abs(a.data[i + c] - b.data[i + c]) > tolerance) {
            differing++;
            break;
          }
        }
      }
      return differing / (a.width * a.height);
    },
    [readFileSync(actualPath).toString("base64"), readFileSync(expectedPath).toString("base64"), CHANNEL_TOLERANCE],
  );
}

test("the demo's map page looks as reviewed", async () => {
  const file = makePreview(join(SOURCE_DIR, "examples/DEMO.B"), "DEMO-look.B");
  const { page, problems } = await openPreview(browser, file);
  await page.setViewportSize({ width: 1280, height: 720 });
  await at(page, 0, 120);
  const shot = join(SHOTS, "demo-map-page-compared.png");
  await page.locator("#screen").screenshot({ path: shot });
  if (process.env.TARNVEL_UPDATE_REFERENCE === "1") {
    mkdirSync(dirname(REFERENCE), { recursive: true });
    copyFileSync(shot, REFERENCE);
  }
  assert.ok(existsSync(REFERENCE), "no reference image; review one made with TARNVEL_UPDATE_REFERENCE=1");
  const share = await differingShare(shot, REFERENCE);
  assert.ok(share <= DIFFERING_SHARE, `${(share * 100).toFixed(2)}% of the pixels differ from ${REFERENCE}`);
  // The same picture, and a different one, compared: the comparison sees.
  assert.equal(await differingShare(REFERENCE, REFERENCE), 0);
  assert.ok((await differingShare(join(SHOTS, "demo-text-page.png"), REFERENCE)) > DIFFERING_SHARE);
  assertClean(problems);
  await page.close();
});

// A map page of 10,000 events, four to a tick, over five objects: as many
// as fit in the 32767 words a page can hold.
function busySource() {
  const lines = [":setup", "number_of_coordinate_sets=1", ":esetup", ":object_data"];
  for (let i = 0; i < 5; i++) {
    lines.push(":object", `type=${["xwing", "tie fighter", "corvette", "nav buoy", "mine1"][i]}`, `name=Ship ${i}`);
    lines.push(`coords0=${i * 800 - 1600} ${i * 300 - 600} 0`, ":eobject");
  }
  lines.push(":eobject_data", ":briefing_setup", "map_top=2 2 12", "map_bot=152 2 198", "map_set=14 2 150");
  lines.push("full_top=4 4 16", "full_bot=20 4 196", "map_style=space", "clock_period=2500", ":ebriefing_setup");
  lines.push(":page_data", ":page", "view_coord_set=0", ":commands");
  const commands = [
    (t, i) => `header=${t}, ${1 + (i % 3)}`,
    (t, i) => `${["a", "b", "c", "d"][i % 4]}_id=${t}, ${i % 5}`,
    (t, i) => `center=${t}, ${(i % 200) * 10 - 1000}, ${(i % 50) * 10}`,
    (t) => `clear_text=${t}`,
  ];
  for (let i = 0; i < 9999; i++) lines.push(commands[i % 4](Math.floor(i / 4), i));
  lines.push("end_cmds=2500", ":ecommands", ":epage", ":epage_data");
  lines.push(":tag_data", "tag=Alpha", "tag=Beta", ":etag_data", ":text_data");
  for (const words of ["First ^text^", "Second text", "Third ^one^"]) lines.push("text", words, "");
  lines.push(":etext_data", ":efile", "");
  return lines.join("\n");
}

test("a page of 10,000 events plays without stalling (figures reported, not asserted)", async (t) => {
  const source = join(work, "BUSY.B");
  writeFileSync(source, busySource());
  execFileSync(PREVIEW, [source]);
  const started = Date.now();
  const { page, problems } = await openPreview(browser, source + ".html");
  const loadMs = Date.now() - started;
  assert.equal(await page.getAttribute("#event-rows", "data-count"), "10000");

  const figures = await page.evaluate(async () => {
    const preview = globalThis.tarnvelPreview;
    const timed = (action) => {
      const begin = performance.now();
      action();
      return performance.now() - begin;
    };
    const jumpToEndMs = timed(() => preview.goTo(0, 2500));
    const jumpToStartMs = timed(() => preview.goTo(0, 0));
    const scrubMs = timed(() => {
      for (let tick = 0; tick <= 2500; tick += 100) preview.goTo(0, tick);
    }) / 26;
    preview.goTo(0, 1000);
    preview.play();
    const gaps = [];
    let last = performance.now();
    await new Promise((resolve) => {
      const frame = (now) => {
        gaps.push(now - last);
        last = now;
        if (gaps.length < 120) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    preview.pause();
    gaps.sort((a, b) => a - b);
    return {
      jumpToEndMs,
      jumpToStartMs,
      scrubMs,
      frames: gaps.length,
      medianFrameMs: gaps[gaps.length >> 1],
      p95FrameMs: gaps[Math.floor(gaps.length * 0.95)],
      worstFrameMs: gaps[gaps.length - 1],
      tick: preview.state().tick,
      marked: document.querySelector("#events li.current")?.dataset.index,
    };
  });
  // Played on from tick 1000: four events a tick have been marked as they came.
  assert.ok(figures.tick > 1000);
  assert.equal(Number(figures.marked), Math.min(9999, figures.tick * 4 + 3));
  const report = { loadMs, ...figures };
  t.diagnostic("10,000-event page: " + JSON.stringify(report, (key, value) => (typeof value === "number" ? Math.round(value * 100) / 100 : value)));
  writeFileSync(join(SHOTS, "responsiveness.json"), JSON.stringify(report, null, 2) + "\n");
  assertClean(problems);
  await page.close();
});

// The page and the checker lay the screen out with one table: the labels
// and tags the page draws past the map box's edge as they appear are the
// ones tarnvel-check's label-clipped rule names.
test("labels the page clips are the ones the checker reports", async () => {
  const CHECK = process.env.TARNVEL_CHECK || join(dirname(PREVIEW), "tarnvel-check");
  const source = join(SOURCE_DIR, "tests/golden/check/lint_label_clipped/MISSION.B");
  let report = "";
  try {
    report = execFileSync(CHECK, [source], { encoding: "latin1" });
  } catch (failed) {
    report = failed.stdout;
  }
  const fromChecker = [...report.matchAll(/: (?:the label '([^']*)' of object \d+|tag \d+ '([^']*)') is drawn (?:partly|wholly) outside the map box at ([\d.]+) s/g)]
    .map((m) => `${m[1] !== undefined ? "label" : "tag"} ${m[1] ?? m[2]} at ${m[3]}`)
    .sort();
  assert.ok(fromChecker.length >= 3, report);

  const file = makePreview(source, "CLIPPED.B");
  const { page, problems } = await openPreview(browser, file);
  const fromPage = await page.evaluate(() => {
    const preview = globalThis.tarnvelPreview;
    const events = preview.briefing.pages[0].events;
    const ticks = [...new Set(events.map((e) => e[0]))].sort((a, b) => a - b);
    const found = [];
    let before = new Set();
    for (const tick of ticks) {
      preview.goTo(0, tick);
      const now = new Set();
      for (const node of document.querySelectorAll("#map-box .label, #map-box .tag")) {
        const key = `${node.className} ${node.dataset.slot} ${node.textContent}`;
        now.add(key);
        if (!before.has(key) && node.dataset.clipped === "true") {
          found.push(`${node.className} ${node.textContent} at ${(tick / preview.briefing.ticks_per_second).toFixed(2)}`);
        }
      }
      before = now;
    }
    return found.sort();
  });
  assert.deepEqual(fromPage, fromChecker);
  assertClean(problems);
  await page.close();
});

// Likewise for titles and captions: the texts the page marks as too long
// for their box are the ones tarnvel-check's text-too-long names.
test("texts the page marks as too long are the ones the checker reports", async () => {
  const CHECK = process.env.TARNVEL_CHECK || join(dirname(PREVIEW), "tarnvel-check");
  const source = join(SOURCE_DIR, "tests/golden/check/lint_text_too_long/MISSION.B");
  const report = execFileSync(CHECK, [source], { encoding: "latin1" });
  const fromChecker = [...report.matchAll(/: text (\d+) needs \d+ rows? of \d+ characters, but the (title|caption) box of page (\d+)/g)]
    .map((m) => `page ${m[3]} ${m[2]} text ${m[1]}`)
    .sort();
  assert.ok(fromChecker.length >= 2, report);

  const file = makePreview(source, "LONG.B");
  const { page, problems } = await openPreview(browser, file);
  const fromPage = await page.evaluate(() => {
    const preview = globalThis.tarnvelPreview;
    const found = new Set();
    preview.briefing.pages.forEach((p, index) => {
      for (const tick of new Set(p.events.map((e) => e[0]))) {
        preview.goTo(index, tick);
        for (const [id, box] of [["title-box", "title"], ["caption-box", "caption"]]) {
          const node = document.getElementById(id);
          if (node.classList.contains("overflow")) found.add(`page ${index + 1} ${box} text ${node.dataset.text}`);
        }
      }
    });
    return [...found].sort();
  });
  assert.deepEqual(fromPage, fromChecker);
  assertClean(problems);
  await page.close();
});

// The picture itself, read from its pixels: texts with the game's line
// codes, colours and sides, and the clock.
test("the page draws texts, colours and sides as the game does, on its clock", async () => {
  for (const style of ["space", "surface"]) {
    const source = join(work, `CLOCK-${style}.B`);
    writeFileSync(source, clockSource(style));
    execFileSync(PREVIEW, [source]);
    const { page, problems } = await openPreview(browser, source + ".html");
    await page.setViewportSize({ width: 1280, height: 720 });
    await checkPicture(browser, page, style);
    await page.locator("#screen").screenshot({ path: join(SHOTS, `clock-${style}.png`) });
    if (style === "space") {
      // The event list and the timeline show where the page ends.
      const after = await page.evaluate(() => Array.from(document.querySelectorAll("#events li.after-end"), (row) => row.textContent));
      assert.deepEqual(after.map((row) => row.replace(/ ".*/, "").trim()), ["3.00 s (24) header 4", "3.00 s (24) end_cmds"]);
      assert.match(await page.textContent("#timeline-end"), /ends at 2\.00 s/);
      await checkClock(page);
    }
    assertClean(problems);
    await page.close();
  }
});
