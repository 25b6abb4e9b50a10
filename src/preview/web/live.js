// The live page's line to what serves it: the server's event stream and
// its /show and /edit requests (each with the page's token), or, in a host
// page, the host's calls in their place. It keeps what the tests and the
// console read of it: the version shown, the last error, whether it is
// connected, and when the last update came and was drawn.

// `live` is the page data's {document, version}; `host` the host page's
// connect/show/edit, or null for a server.
function liveLink(live, host) {
  const token = new URLSearchParams(location.search).get("token") || "";
  const query = (path, more = "") => path + "?token=" + encodeURIComponent(token) + more;
  const state = { version: live.version, error: null, connected: false, receivedAt: 0, drawnAt: 0, shownLine: null };

  // Hands each update to `handlers` ({briefing, status, reveal}), from the
  // status the page came with on; a lost stream is opened again a second
  // later.
  function connect(handlers, initialStatus) {
    const onBriefing = (update) => {
      state.receivedAt = performance.timeOrigin + performance.now();
      state.version = update.version;
      handlers.briefing(update);
      requestAnimationFrame(() => {
        state.drawnAt = performance.timeOrigin + performance.now();
        state.drawnVersion = update.version;
      });
    };
    const onStatus = (status) => {
      state.error = status.error;
      handlers.status(status);
    };
    onStatus(initialStatus);
    if (host) {
      state.connected = true;
      host.connect({ briefing: onBriefing, status: onStatus, reveal: handlers.reveal });
      return;
    }
    const open = () => {
      const stream = new EventSource(query("events", "&have=" + state.version));
      const lost = document.getElementById("connection");
      stream.addEventListener("open", () => {
        state.connected = true;
        lost.hidden = true;
      });
      stream.addEventListener("briefing", (event) => onBriefing(JSON.parse(event.data)));
      stream.addEventListener("status", (event) => onStatus(JSON.parse(event.data)));
      stream.addEventListener("reveal", (event) => handlers.reveal(JSON.parse(event.data)));
      stream.addEventListener("error", () => {
        state.connected = false;
        stream.close();
        lost.hidden = false;
        lost.textContent = "Lost the preview server; reconnecting\u2026";
        setTimeout(open, 1000);
      });
    };
    open();
  }

  // Asks the editor to show a source line.
  function show(line, focus = true) {
    state.shownLine = line;
    if (host) return host.show(line, focus);
    fetch(query("show", "&line=" + line), { method: "POST" }).catch(() => {});
  }

  // A gesture, made on the version shown; gives the answer.
  function edit(gesture) {
    const asked = { ...gesture, version: state.version };
    if (host) return Promise.resolve(host.edit(asked));
    return fetch(query("edit"), { method: "POST", body: JSON.stringify(asked) }).then((response) => response.json());
  }

  return { state, connect, show, edit };
}

export { liveLink };
