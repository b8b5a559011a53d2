// Link clicks meant for a new window (target "_blank", or Ctrl/Shift held) open in the
// system's browser instead. Listening on the window in the bubbling phase lets the page's
// own handlers go first, so a click they already handled is left alone.
(() => {
  const openable = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let protocol;
    try {
      protocol = new URL(link.href).protocol;
    } catch {
      return;
    }
    if (!openable.has(protocol)) return;
    event.preventDefault();
    window.__KORVANE_IPC__.invoke('open_url', { url: link.href }).catch(() => undefined);
  });
})();
