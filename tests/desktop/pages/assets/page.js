// Loaded as a module script, as the real pages are: it runs only when served as a script.
window.moduleLoaded = true;

// The popup keeps every "popup-payload" it receives and shows the latest as a card on a
// transparent ground.
if (document.body.dataset.page === "popup") {
  window.payloads = [];
  window.__TOVRA_EVENT_SINK__ = (handler, message) => {
    if (message.event !== "popup-payload") return;
    window.payloads.push(message.payload);
    const card = document.getElementById("card");
    card.hidden = false;
    document.getElementById("title").textContent = message.payload.title;
    document.getElementById("body").textContent = message.payload.body;
  };
  window.listening = window.__TOVRA_HOST__.invoke("plugin:event|listen", {
    event: "popup-payload",
    handler: 1,
  });
}
