// The page: opening a file (dropped or chosen), the pass prompt, the two
// lists, search, the header facts and export. Everything about containers
// happens in the worker, in the WebAssembly library.
'use strict';

const worker = new Worker('worker.js');
const pending = new Map();
let nextId = 1;

// One request to the worker; resolves with its reply.
function ask(op, fields = {}, transfer = []) {
  const id = nextId++;
  worker.postMessage({id, op, ...fields}, transfer);
  return new Promise((resolve) => pending.set(id, resolve));
}
worker.onmessage = (event) => {
  const resolve = pending.get(event.data.id);
  pending.delete(event.data.id);
  resolve(event.data);
};

const $ = (id) => document.getElementById(id);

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

const state = {
  fileName: '',
  sections: [],
  // Search: null, or the sections found (by index) and for each the rows.
  found: null,
  sectionOrder: [], // indices into sections, as the list shows them
  serial: 0, // the file being opened; replies about an older one are dropped
};

const sectionList = new VirtualList($('sections'), (index, row) => {
  row.textContent = state.sections[index];
}, (position) => showEntries(state.sectionOrder[position]));

const entryList = new VirtualList($('entries'), ([key, value], row) => {
  const keyCell = document.createElement('span');
  keyCell.className = 'key';
  keyCell.textContent = key;
  const valueCell = document.createElement('span');
  valueCell.className = 'value';
  valueCell.textContent = value;
  row.append(keyCell, valueCell);
}, () => {});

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
// idle, busy, asking (the pass prompt), opened or refused.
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
  $('info').textContent = '';
  $('search').value = '';
  setOpen(false);
}

// The pass prompt: resolves with what was typed, or null when cancelled.
function askForPass() {
  const dialog = $('pass-dialog');
  const input = $('pass-input');
  input.value = '';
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

async function openFile(file) {
  const serial = ++state.serial;
  state.fileName = file.name;
  $('refusal').hidden = true;
  $('file-name').textContent = file.name;
  clearLists();
  setPageState('busy');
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
      ? await askForPass() : '';
    if (serial !== state.serial) return;
    setPageState('busy');
    const opened = await ask('open', {pass: pass ?? ''});
    if (serial !== state.serial) return;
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

async function showEntries(section) {
  const serial = state.serial;
  const reply = await ask('entries', {section});
  if (serial !== state.serial) return;
  let rows = reply.entries;
  const found = state.found && state.found.get(section);
  // A section found by its name shows whole; otherwise only the rows found.
  if (found && !found.byName) rows = found.rows.map((row) => rows[row]);
  entryList.setItems(rows);
  $('entries').dataset.section = section;
}

// Search: what `qorv find` finds, as the sections and rows that hold it.
let searchTimer = 0;
async function search() {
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

// Export: the text that `qorv export` writes, saved as a download.
async function exportAs(format) {
  const reply = await ask('exportText', {format});
  const blob = new Blob([reply.text], {type: format === 'ini' ? 'text/plain' : 'application/json'});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `${state.fileName.replace(/\.qorv$/i, '') || 'container'}.${format}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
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
  if (file) openFile(file);
});
// The file button's label opens the chooser from the keyboard too.
document.querySelector('label[for="file-input"]').tabIndex = 0;
document.querySelector('label[for="file-input"]').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    $('file-input').click();
  }
});
