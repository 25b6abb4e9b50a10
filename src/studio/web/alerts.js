// The studio's alerts: messages that stay at the top of the page until what
// they say is over or the designer dismisses them.

// Unlike the status line, which the next message replaces, an alert
// stays until it is set again (to null: gone) or dismissed.
const alerts = new Map();
const dismissed = new Set();
function setAlert(key, text, action = null) {
  const list = document.getElementById("alerts");
  const had = alerts.get(key);
  if (had) had.remove();
  alerts.delete(key);
  if (text) {
    const item = document.createElement("li");
    item.dataset.alert = key;
    const words = document.createElement("span");
    words.textContent = text;
    item.append(words);
    if (action) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = action.label;
      button.addEventListener("click", action.run);
      item.append(button);
    }
    const dismiss = document.createElement("button");
    dismiss.type = "button";
    dismiss.textContent = "Dismiss";
    dismiss.addEventListener("click", () => {
      dismissed.add(key);
      setAlert(key, null);
    });
    item.append(dismiss);
    list.append(item);
    alerts.set(key, item);
  }
}

// Whether the alert of `key` is shown, or was dismissed.
function alertSeen(key) {
  return alerts.has(key) || dismissed.has(key);
}

export { setAlert, alertSeen };
