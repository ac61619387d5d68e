// Loaded as a module script, as the real pages are: it runs only when served as a script.
window.moduleLoaded = true;

// The popup shows a payload as a card on a transparent ground; a test subscribes it to the host.
window.showPayload = (payload) => {
  const card = document.getElementById("card");
  if (card === null) return;
  card.hidden = false;
  document.getElementById("title").textContent = payload.title;
  document.getElementById("body").textContent = payload.body;
};
