// The preview page's entry: the player on the briefing the page holds, or
// on the server's stream when the page is served live. The one name it
// leaves on the page is the handle for a designer's console and the tests.
import { startPreview } from "./preview.js";

globalThis.tarnvelPreview = startPreview();

export {};
