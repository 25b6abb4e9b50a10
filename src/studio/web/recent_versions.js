// The texts of recent versions of the source, kept for the gestures made on
// a picture of one (a gesture names the version it was made on): the
// newest always, older ones while they fit within a count and a bound of
// characters, the oldest given up first. Each function gives a new record
// and leaves the one it was given as it was.

// Within 8 MiB of characters and 31 versions.
const LIMITS = Object.freeze({ characters: 8 << 20, count: 31 });

function noVersions() {
  return { texts: new Map(), characters: 0 };
}

// `kept` with the text of version `number` added, the oldest others given
// up until what is kept fits `limits`.
function keepVersion(kept, number, text, limits = LIMITS) {
  const texts = new Map(kept.texts);
  let characters = kept.characters - (texts.has(number) ? texts.get(number).length : 0) + text.length;
  texts.delete(number);
  texts.set(number, text);
  for (const [old, oldText] of texts) {
    if (old === number || (characters <= limits.characters && texts.size <= limits.count)) break;
    texts.delete(old);
    characters -= oldText.length;
  }
  return { texts, characters };
}

// The text of version `number`, or undefined when it is not kept.
const versionText = (kept, number) => kept.texts.get(number);

export { LIMITS, noVersions, keepVersion, versionText };
