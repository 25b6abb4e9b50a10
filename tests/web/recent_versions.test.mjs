// The texts the studio keeps for gestures made on older pictures: random
// runs of versions against what it promises to keep.
import test from "node:test";
import assert from "node:assert/strict";
import * as V from "../../src/studio/web/recent_versions.js";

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
