// The page commands as src/model/page_commands.def gives them, read from it
// the way the page data carries them: [opcode, keyword, parameters] rows,
// the opcode of each keyword, and the keywords whose second event at the
// same time takes the first one's place (those that set one thing).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const def = fs.readFileSync(path.join(here, "../../src/model/page_commands.def"), "utf8");
const rows = [...def.matchAll(/^TARNVEL_PAGE_COMMAND\((\w+), \w+, (\d+), "([^"]*)", (true|false)/gm)];
const COMMANDS = rows.map((m) => [Number(m[2]), m[1], m[3]]);
const REPLACING = rows.filter((m) => m[4] === "true").map((m) => m[1]);
const OPCODE = Object.fromEntries(COMMANDS.map(([opcode, keyword]) => [keyword, opcode]));

export { COMMANDS, OPCODE, REPLACING };
