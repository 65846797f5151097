// Runs after the page's modules, and as a plain script, so that it runs where
// they do not: a browser refuses modules to a page opened from disk. Then the
// page is still "loading", and this says why in the line for a page that
// cannot start.
'use strict';

(() => {
  if (document.body.dataset.state !== 'loading') return;
  const line = document.getElementById('start-failure');
  line.textContent = 'ページのスクリプトを読み込めません / The page cannot load its scripts' +
    (location.protocol === 'file:'
      ? '; opened from disk, use qorv-viewer.html (the single-file page) or serve this folder'
      : '');
  line.hidden = false;
  document.body.dataset.state = 'unavailable';
})();
