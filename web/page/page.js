// The page: opening a file (dropped or chosen), the pass prompt, the two
// lists, search, the header facts and export (editing is editing.js's, which
// builds on what this module exports). Everything about containers happens
// in the worker, in the WebAssembly library.
import {VirtualList} from './virtual_list.js';
// The worker's own module, to answer requests here where no worker starts.
import {handleRequest} from './worker.js';

export const $ = (id) => document.getElementById(id);

// The single-file page holds the worker's script, for a worker started from a
// blob, and the module's bytes.
const workerSource = document.getElementById('worker-source');
const openedFromDisk = location.protocol === 'file:';
const fromDiskAdvice = openedFromDisk
  ? '; opened from disk, use qorv-viewer.html (the single-file page) or serve this folder'
  : '';

// The library's worker: worker.js beside the page, a module, or the
// single-file page's copy of it (one plain script) started from a blob. null
// where none can start.
function startWorker() {
  try {
    if (!workerSource) return new Worker('worker.js', {type: 'module'});
    const script = new Blob([workerSource.textContent], {type: 'text/javascript'});
    return new Worker(URL.createObjectURL(script));
  } catch (error) {
    return null;
  }
}

let worker = startWorker();
const pending = new Map(); // id: [message, resolve]
let nextId = 1;

function answerInPage(message, resolve) {
  handleRequest(message).then(resolve);
}

// One request to the worker; resolves with its reply.
export function ask(op, fields = {}, transfer = []) {
  const id = nextId++;
  const message = {id, op, ...fields};
  return new Promise((resolve) => {
    if (!worker) return answerInPage(message, resolve);
    pending.set(id, [message, resolve]);
    worker.postMessage(message, transfer);
  });
}
if (worker) {
  worker.onmessage = (event) => {
    const [, resolve] = pending.get(event.data.id);
    pending.delete(event.data.id);
    resolve(event.data);
  };
  // The worker's script did not load (from disk, where a browser refuses it,
  // or a browser without module workers): what it was asked is answered here
  // instead.
  worker.onerror = (event) => {
    event.preventDefault();
    worker = null;
    for (const [message, resolve] of pending.values()) answerInPage(message, resolve);
    pending.clear();
  };
}

// The module starts once, when the page loads. If it cannot, the page says so
// in one line that names the cause, and no file is blamed for it.
const started = (() => {
  const inline = document.getElementById('qorv-wasm');
  const fields = {};
  if (inline) {
    fields.wasm = Uint8Array.from(atob(inline.textContent.trim()), (c) => c.charCodeAt(0)).buffer;
  }
  return ask('start', fields).then((reply) => {
    if (reply.startError) {
      $('start-failure').textContent =
        `ライブラリを開始できません / The page cannot start its library: ${reply.startError}` +
        (inline ? '' : fromDiskAdvice);
      $('start-failure').hidden = false;
      setPageState('unavailable');
      return false;
    }
    return true;
  });
})();

// The library's reasons, in Japanese beside the English that `qorv show`
// prints.
const japaneseReasons = {
  'cannot-open': '開けません',
  'too-short': '短すぎます',
  'not-a-container': 'コンテナではありません (識別子が違います)',
  'check-value-mismatch': 'チェック値が一致しません (Passが違うか、破損しています)',
  'malformed-body': '本体の形式が正しくありません',
  'too-large': '大きすぎます',
};
const japaneseHints = {
  'no-pass': '。Passはありません: 空のPassで開いてください',
  'pass-not-given': '。Passが入力されていません',
};
// What a cancelled prompt adds to a mismatch, as `qorv show` says it when
// no pass was given.
const passNotGiven = '; no pass was given';

// Files this large or larger are refused, as the library refuses them.
const fileSizeLimit = 2 ** 31;

export const state = {
  fileName: '',
  sections: [],
  // Search: null, or the sections found (by index) and for each the rows.
  found: null,
  sectionOrder: [], // indices into sections, as the list shows them
  serial: 0, // the file being opened; replies about an older one are dropped
};

// What editing.js does when a container opens (with its file handle, or
// null) and when it closes, and whether unsaved changes may go: it sets them,
// since it builds on this module rather than this one on it.
let editingHooks = {opened() {}, closed() {}, mayDiscardChanges: async () => true};
export function setEditingHooks(hooks) {
  editingHooks = hooks;
}

// An empty name or key, which `qorv list` prints as an empty line: a
// placeholder that can be told apart from any real name, and clicked.
export const emptyName = '(空 / empty)';
function fillName(element, name) {
  element.textContent = name === '' ? emptyName : name;
  element.classList.toggle('empty-name', name === '');
}

export const sectionList = new VirtualList($('sections'), (index, row) => {
  fillName(row, state.sections[index]);
  row.title = state.sections[index];
  row.dataset.section = index; // as the key list's data-section names it
}, (position) => showEntries(state.sectionOrder[position]));

// The most of a value that a row or the detail line puts into the page: a
// text of megabytes would take the page's layout for minutes. The copy
// button copies the value whole.
const rowTextLimit = 1000;
const detailTextLimit = 65536;
function upTo(text, limit) {
  if (text.length <= limit) return text;
  return `${text.slice(0, limit)}… (+${text.length - limit} 文字 / more characters: ` +
    'コピーで全体 / copy to get it whole)';
}

// A text of several lines as one line: its tabs and newlines escaped as
// `qorv show` escapes them (\x09, \x0a).
function oneLine(text) {
  return text.replace(/[\t\n]/g, (character) => (character === '\t' ? '\\x09' : '\\x0a'));
}

// Rows are [key, shown value, exact value, type]: the value as the viewer
// shows it (low 32 bits, six digits), or exact as `qorv get` prints it.
export const entryList = new VirtualList($('entries'), ([key, value, exact], row) => {
  const keyCell = document.createElement('span');
  keyCell.className = 'key';
  fillName(keyCell, key);
  const valueCell = document.createElement('span');
  valueCell.className = 'value';
  // A row shows one line: more than fits is never laid out, and an exact
  // text's tabs and newlines show as `qorv show` shows them.
  valueCell.textContent = ($('exact-values').checked && exact !== null ? oneLine(exact) : value)
    .slice(0, rowTextLimit);
  row.append(keyCell, valueCell);
}, () => showDetail());
$('exact-values').addEventListener('change', () => entryList.refresh());

// The detail line under the lists: the selected section's whole name, and
// the selected row's whole key, its value as the list shows it, and its exact
// value (whole, as `qorv get` prints it), which the button copies.
export async function showDetail() {
  const section = state.sectionOrder[sectionList.selected];
  const row = entryList.items[entryList.selected];
  if (row && row[2] === null) await fetchExact(section, row);
  if (row !== entryList.items[entryList.selected]) return; // another row by now
  fillName($('detail-section'), section === undefined ? '' : state.sections[section]);
  if (section === undefined) $('detail-section').textContent = '';
  const [key, value, exact, type] = row || ['', '', '', ''];
  fillName($('detail-key'), key);
  if (!row) $('detail-key').textContent = '';
  $('detail-value').textContent = value;
  $('detail-exact').textContent = row ? upTo(`${type}: ${exact}`, detailTextLimit) : '';
  $('copy-value').disabled = !row;
}

// A long text's exact form, asked for when it is wanted and kept in its row.
async function fetchExact(section, row) {
  const serial = state.serial;
  const reply = await ask('exact', {section, row: row[4]});
  // Kept in its row, which shows it once it is made again: made again now,
  // the row would leave the pointer between a double-click's two clicks.
  if (serial === state.serial) row[2] = reply.exact;
}

async function copyValue() {
  const row = entryList.items[entryList.selected];
  if (!row) return;
  if (row[2] === null) await fetchExact(state.sectionOrder[sectionList.selected], row);
  const text = row[2]; // whole, as `qorv get` prints it
  let copied = false;
  try {
    await navigator.clipboard.writeText(text);
    copied = true;
  } catch (error) {
    // No clipboard access (a page from disk, an older browser): copy through
    // a selection instead.
    const field = document.createElement('textarea');
    field.value = text;
    document.body.append(field);
    field.select();
    copied = document.execCommand('copy');
    field.remove();
  }
  $('copy-value').dataset.copied = copied ? text : '';
  $('copy-status').textContent = copied ? 'コピーしました / Copied' : 'コピーできません / Cannot copy';
}
$('copy-value').addEventListener('click', copyValue);

function showRefusal(reason, hint, message) {
  const box = $('refusal');
  const japanese = (japaneseReasons[reason] || '読み込めません') + (japaneseHints[hint] || '');
  box.replaceChildren();
  const name = document.createElement('strong');
  name.textContent = state.fileName;
  const ja = document.createElement('p');
  ja.lang = 'ja';
  ja.textContent = `ファイルが読み込めません: ${japanese}`;
  const en = document.createElement('p');
  en.lang = 'en';
  en.textContent = `The file cannot be read: ${message}`;
  box.append(name, ja, en);
  box.dataset.reason = reason;
  box.hidden = false;
  setPageState('refused');
}

// What the page is doing, for the eye (the cursor) and for the tests:
// loading (its scripts have not run), idle, busy, asking (the pass prompt),
// opened, refused or unavailable (its library cannot start).
function setPageState(name) {
  document.body.dataset.state = name;
  document.body.classList.toggle('busy', name === 'busy');
}

function setOpen(open) {
  for (const id of ['search', 'ignore-case', 'export-json', 'export-ini']) $(id).disabled = !open;
}

function clearLists() {
  state.sections = [];
  state.found = null;
  state.sectionOrder = [];
  sectionList.setItems([]);
  entryList.setItems([]);
  showDetail();
  $('copy-status').textContent = '';
  $('info').textContent = '';
  $('search').value = '';
  setOpen(false);
  editingHooks.closed();
}

// Why the pass is asked for: a scrambled container (as the viewer asks), or
// one that is only sealed, whose check value holds the pass.
const passReasons = {
  scrambled: ['暗号化されています。Passを入力して下さい。',
    'The container is scrambled: enter its pass.'],
  sealed: ['Passで封印されています。Passを入力して下さい。',
    'The container is sealed with a pass (its check value does not match without one): ' +
    'enter its pass.'],
};

// The pass prompt: resolves with what was typed, or null when cancelled.
function askForPass(reason) {
  const dialog = $('pass-dialog');
  const input = $('pass-input');
  input.value = '';
  const [japanese, english] = passReasons[reason];
  $('pass-reason-ja').textContent = japanese;
  $('pass-reason-en').textContent = english;
  dialog.dataset.reason = reason;
  return new Promise((resolve) => {
    const finish = (pass) => {
      $('pass-form').onsubmit = null;
      $('pass-cancel').onclick = null;
      dialog.oncancel = null;
      dialog.close();
      input.value = '';
      resolve(pass);
    };
    $('pass-form').onsubmit = (event) => {
      event.preventDefault();
      finish(input.value);
    };
    $('pass-cancel').onclick = () => finish(null);
    dialog.oncancel = (event) => { // Escape
      event.preventDefault();
      finish(null);
    };
    setPageState('asking');
    dialog.showModal();
    input.focus();
  });
}

// file: what was dropped or chosen; handle: its FileSystemFileHandle where
// the browser gives one, which saving writes back to.
export async function openFile(file, handle = null) {
  if (!await editingHooks.mayDiscardChanges()) return;
  const serial = ++state.serial;
  state.fileName = file.name;
  $('refusal').hidden = true;
  $('file-name').textContent = file.name;
  clearLists();
  setPageState('busy');
  // A library that cannot start has said so once; no file is refused for it.
  if (!await started) return setPageState('unavailable');
  try {
    if (file.size >= fileSizeLimit) return showRefusal('too-large', '', 'too large');
    let bytes;
    try {
      bytes = await file.arrayBuffer();
    } catch (error) {
      return showRefusal('cannot-open', '', `cannot open (${error.message})`);
    }
    const staged = await ask('stage', {bytes}, [bytes]);
    if (serial !== state.serial) return;
    if (staged.refusal) return showRefusal(staged.refusal.reason, '', staged.refusal.message);
    const facts = staged.facts;
    // As `qorv show` on a terminal: asked when scrambled or when it does
    // not open without one.
    const pass = facts.container && (facts.scrambled || !facts.matchesWithoutPass)
      ? await askForPass(facts.scrambled ? 'scrambled' : 'sealed') : '';
    if (serial !== state.serial) return;
    setPageState('busy');
    const opened = await ask('open', {pass: pass ?? ''});
    if (serial !== state.serial) return;
    if (opened.startError) return showRefusal('cannot-open', '', `cannot open (${opened.startError})`);
    if (opened.refusal) {
      const {reason, hint, message} = opened.refusal;
      // A cancelled prompt opens without a pass, as the viewer does.
      if (pass === null && reason === 'check-value-mismatch' && !hint) {
        return showRefusal(reason, 'pass-not-given', message + passNotGiven);
      }
      return showRefusal(reason, hint, message);
    }
    state.sections = opened.sections;
    showSections();
    setOpen(true);
    $('info').textContent = (await ask('info')).info;
    $('sections').focus();
    editingHooks.opened(handle);
    setPageState('opened');
  } catch (error) {
    showRefusal('cannot-open', '', `cannot open (${error})`);
  }
}

// The section list, whole or as the search leaves it; the first selected.
function showSections() {
  const all = state.sections.map((name, index) => index);
  state.sectionOrder = state.found ? [...state.found.keys()] : all;
  delete $('entries').dataset.section;
  sectionList.setItems(state.sectionOrder, state.sectionOrder.length ? 0 : -1);
  if (state.sectionOrder.length) showEntries(state.sectionOrder[0]);
  else entryList.setItems([]);
}

export async function showEntries(section) {
  const serial = state.serial;
  const reply = await ask('entries', {section});
  if (serial !== state.serial) return;
  let rows = reply.entries;
  const found = state.found && state.found.get(section);
  // A section found by its name shows whole; otherwise only the rows found.
  if (found && !found.byName) rows = found.rows.map((row) => rows[row]);
  entryList.setItems(rows, rows.length ? 0 : -1);
  showDetail();
  $('entries').dataset.section = section;
}

// Search: what `qorv find` finds, as the sections and rows that hold it.
let searchTimer = 0;
export async function search() {
  const pattern = $('search').value;
  const serial = state.serial;
  if (pattern === '') {
    state.found = null;
  } else {
    const reply = await ask('find', {pattern, ignoreCase: $('ignore-case').checked});
    if (serial !== state.serial || pattern !== $('search').value) return;
    const found = new Map();
    const at = (section) => {
      if (!found.has(section)) found.set(section, {byName: false, rows: []});
      return found.get(section);
    };
    for (const section of reply.found.sections) at(section).byName = true;
    for (const [section, row] of reply.found.entries) at(section).rows.push(row);
    state.found = new Map([...found.entries()].sort((a, b) => a[0] - b[0]));
  }
  showSections();
  document.body.dataset.searched = pattern;
}
$('search').addEventListener('input', () => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(search, 150);
});
$('ignore-case').addEventListener('change', search);

// Offers content (a Blob) as a download named name.
export function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Export: the text that `qorv export` writes, saved as a download.
async function exportAs(format) {
  const reply = await ask('exportText', {format});
  const blob = new Blob([reply.text], {type: format === 'ini' ? 'text/plain' : 'application/json'});
  download(blob, `${state.fileName.replace(/\.qorv$/i, '') || 'container'}.${format}`);
}
$('export-json').addEventListener('click', () => exportAs('json'));
$('export-ini').addEventListener('click', () => exportAs('ini'));

// Opening: the file button, or a drop anywhere on the page.
$('file-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) openFile(file);
  event.target.value = '';
});
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  dragDepth++;
  $('drop-overlay').hidden = false;
});
document.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    $('drop-overlay').hidden = true;
  }
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop-overlay').hidden = true;
  const [file] = event.dataTransfer.files;
  if (!file) return;
  // Chromium hands out a handle to the dropped file, asked for while the
  // drop is still being handled; saving can then write back to it.
  const [item] = event.dataTransfer.items || [];
  const handle = item && item.getAsFileSystemHandle
    ? item.getAsFileSystemHandle().catch(() => null) : Promise.resolve(null);
  handle.then((found) => openFile(file, found && found.kind === 'file' ? found : null));
});

// The file button: the browser's file picker where it hands out a handle
// that saving can write back to, else the file input.
async function chooseFile() {
  if (!window.showOpenFilePicker) return $('file-input').click();
  let handle;
  try {
    [handle] = await window.showOpenFilePicker();
  } catch (error) {
    if (error.name !== 'AbortError') $('file-input').click();
    return;
  }
  openFile(await handle.getFile(), handle);
}
const fileButton = document.querySelector('label[for="file-input"]');
fileButton.tabIndex = 0;
fileButton.addEventListener('click', (event) => {
  if (!window.showOpenFilePicker) return; // the label opens the input itself
  event.preventDefault();
  chooseFile();
});
fileButton.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    chooseFile();
  }
});

// The page's scripts have run (start_check.js looks for this).
setPageState('idle');
