// The studio's state and edits as data: the texts it keeps for gestures
// made on older pictures, and the change fix all makes, against what they
// promise.
import test from "node:test";
import assert from "node:assert/strict";
import * as V from "../../src/studio/web/recent_versions.js";
import * as F from "../../src/studio/web/files.js";

function generator(seed) {
  let state = seed >>> 0;
  return (lo, hi) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return lo + (state % (hi - lo + 1));
  };
}

test("the newest version and the longest run of recent ones that fits are kept", () => {
  const int = generator(31);
  for (let round = 0; round < 200; round++) {
    const limits = { characters: int(0, 200), count: int(1, 6) };
    const added = [];
    let kept = V.noVersions();
    for (let number = 1; number <= 30; number++) {
      const text = "x".repeat(int(0, 80));
      const before = kept;
      const beforeTexts = [...before.texts];
      kept = V.keepVersion(kept, number, text, limits);
      added.push([number, text]);
      assert.deepEqual([...before.texts], beforeTexts, "the record given is left as it was");
      const numbers = [...kept.texts.keys()];
      // A run of the newest versions, the newest with its text.
      assert.deepEqual(numbers, added.slice(-numbers.length).map(([n]) => n));
      assert.equal(V.versionText(kept, number), text);
      const size = (run) => run.reduce((sum, [, t]) => sum + t.length, 0);
      assert.equal(kept.characters, size([...kept.texts]));
      const fits = (run) => size(run) <= limits.characters && run.length <= limits.count;
      // Within the limits (unless the newest alone is beyond them), and one
      // older version more would not be.
      if (numbers.length > 1) assert.ok(fits([...kept.texts]));
      if (numbers.length < added.length) assert.ok(!fits(added.slice(-numbers.length - 1)), JSON.stringify({ limits, numbers }));
    }
  }
});

// Fix all replaces the source by one change, the smallest: checked against
// every single-range edit of small random texts.
test("fix all's change is the smallest single change that makes the fixed text", () => {
  const int = generator(7);
  const word = () => Array.from({ length: int(0, 7) }, () => "ab "[int(0, 2)]).join("");
  for (let round = 0; round < 500; round++) {
    const text = word();
    const fixed = int(0, 3) === 0 ? text : word();
    const change = F.smallestChange(text, fixed);
    assert.equal(text.slice(0, change.from) + change.insert + text.slice(change.to), fixed, JSON.stringify({ text, fixed }));
    let least = Infinity;
    for (let from = 0; from <= text.length; from++) {
      for (let to = from; to <= text.length; to++) {
        const kept = from + text.length - to;
        if (kept <= fixed.length && fixed.startsWith(text.slice(0, from)) && fixed.endsWith(text.slice(to))) {
          least = Math.min(least, to - from + fixed.length - kept);
        }
      }
    }
    assert.equal(change.to - change.from + change.insert.length, least, JSON.stringify({ text, fixed, change }));
  }
});
