// Loaded as a module script, as the real pages are: it runs only when served as a script.
window.moduleLoaded = true;
