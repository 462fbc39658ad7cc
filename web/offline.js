// Play without the network after the first visit: the page's service worker (sw.js) keeps its
// files. Where the browser has none (a page from a file, some private windows, a host's frame
// whose storage is denied) the page plays as before, online only.
'use strict';
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.driftmarkOffline = navigator.serviceWorker.register('sw.js').catch((e) => {
    console.warn('driftmark: the page will not play offline: ' + e);
    return null;
  });
}
