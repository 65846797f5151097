// Editing the open container: values, keys and sections, undo and redo,
// merging a file of changes, and saving with every setting kept. The worker's
// module does each change with the code that `qorv` changes containers with;
// this file only asks it and shows the answer.
import {newSection} from './abi.js';
import {
  $, ask, download, emptyName, entryList, search, sectionList, setEditingHooks, showDetail,
  showEntries, state,
} from './page.js';

// The state of editing, and below the actions, are exported for the tests,
// which drive the page through them.
export const editing = {
  open: false,
  dirty: false,
  canUndo: false,
  canRedo: false,
  // The FileSystemFileHandle the container came from, where the browser
  // gave one: saving writes back to it, after asking.
  fileHandle: null,
  lastList: 'entries', // the list the keyboard was in last
};

// A file of changes is read to this bound, as `qorv merge` reads one.
const changesSizeLimit = 256 * 2 ** 20;

const editButtons = ['edit-value', 'add-entry', 'add-section', 'rename', 'delete', 'merge', 'save',
  'save-with-pass', 'case-sensitive'];

function updateEditControls() {
  for (const id of editButtons) $(id).disabled = !editing.open;
  $('undo').disabled = !editing.open || !editing.canUndo;
  $('redo').disabled = !editing.open || !editing.canRedo;
  const row = entryList.items[entryList.selected];
  $('edit-value').disabled = !editing.open || !row;
  $('unsaved').hidden = !editing.dirty;
  document.body.dataset.dirty = String(editing.dirty);
  document.title = `${editing.dirty ? '* ' : ''}QORV Viewer${state.fileName ? ` - ${state.fileName}` : ''}`;
}

function editingOpened(handle) {
  editing.open = true;
  editing.fileHandle = handle;
  editing.dirty = editing.canUndo = editing.canRedo = false;
  ask('caseSensitive', {allowed: $('case-sensitive').checked});
  updateEditControls();
}

function editingClosed() {
  editing.open = false;
  editing.fileHandle = null;
  editing.dirty = editing.canUndo = editing.canRedo = false;
  hideEditMessage();
  updateEditControls();
}

// Before another file replaces the open one: whether its unsaved changes
// may go.
async function mayDiscardChanges() {
  if (!editing.dirty) return true;
  return window.confirm('未保存の変更があります。破棄して別のファイルを開きますか?\n' +
    'The container has unsaved changes. Discard them and open the other file?');
}

// The page tells this module when a container opens or closes, and asks it
// before another replaces one.
setEditingHooks({opened: editingOpened, closed: editingClosed, mayDiscardChanges});

window.addEventListener('beforeunload', (event) => {
  if (!editing.dirty) return;
  event.preventDefault();
  event.returnValue = '';
});

function showEditMessage(text, done = false) {
  const box = $('edit-message');
  box.textContent = text;
  box.classList.toggle('done', done);
  box.hidden = false;
}

function hideEditMessage() {
  $('edit-message').hidden = true;
  $('edit-message').textContent = '';
}

function selectedSection() {
  return state.sectionOrder[sectionList.selected];
}

function selectedRow() {
  return entryList.items[entryList.selected];
}

// ---- Asking the module for an edit, and showing what it did -------------------

// One edit: null when done (the lists show it), or why it was refused
// (nothing changed). Edits run one at a time, in the order asked.
export let editQueue = Promise.resolve();
function applyEdit(op, fields) {
  const run = editQueue.then(() => runEdit(op, fields));
  editQueue = run.catch(() => null);
  return run;
}

async function runEdit(op, fields) {
  const serial = state.serial;
  document.body.dataset.editing = 'busy';
  try {
    const reply = await ask(op, fields);
    if (serial !== state.serial) return null;
    if (reply.error) return `編集できません / Cannot edit: ${reply.error}`;
    const edit = reply.edit;
    if (edit.refused) return edit.refused;
    editing.dirty = edit.dirty;
    editing.canUndo = edit.undo;
    editing.canRedo = edit.redo;
    hideEditMessage();
    await showEdit(edit);
    updateEditControls();
    return null;
  } finally {
    document.body.dataset.editing = 'idle';
  }
}

// Shows where an edit happened: its section selected, and its row.
async function showEdit(edit) {
  const shownSection = Number($('entries').dataset.section);
  // Keys changed in the section on show, the whole list on show: the rows
  // that changed are taken out and put in, however many rows the section
  // has.
  if (!edit.sections && edit.rows && edit.section === shownSection && !state.found) {
    patchRows(edit.rows);
    const at = entryList.items.findIndex((row) => row[4] === edit.row);
    entryList.replaceItems(entryList.items, at >= 0 ? at : Math.min(entryList.selected, entryList.items.length - 1));
    return showDetail();
  }
  if (edit.sections) state.sections = edit.sections;
  if ($('search').value !== '') await search();
  const all = state.sections.map((name, index) => index);
  state.sectionOrder = state.found ? [...state.found.keys()] : all;
  const position = Math.max(0, state.sectionOrder.indexOf(edit.section));
  sectionList.setItems(state.sectionOrder, state.sectionOrder.length ? position : -1);
  sectionList.scrollToSelected();
  sectionList.refresh();
  if (!state.sectionOrder.length) {
    entryList.setItems([]);
    delete $('entries').dataset.section;
    return showDetail();
  }
  await showEntries(state.sectionOrder[sectionList.selected]);
  const at = entryList.items.findIndex((row) => row[4] === edit.row);
  if (at >= 0) entryList.select(at);
}

// The rows of an unfiltered list are numbered from 0 in order: an edit's
// rows ({removed, added}) are spliced in by their numbers, and the rows
// after them numbered again.
function patchRows({removed, added}) {
  const items = entryList.items;
  let from = items.length;
  for (const row of [...removed].sort((a, b) => b - a)) {
    items.splice(row, 1);
    from = Math.min(from, row);
  }
  for (const [row, entry] of added) { // in ascending order
    items.splice(row, 0, entry);
    from = Math.min(from, row);
  }
  for (let index = from; index < items.length; index++) items[index][4] = index;
}

// ---- The forms ------------------------------------------------------------------

// Shows a dialog until submit (which gives null when done, or why not, shown
// in the dialog) succeeds or the user cancels (Escape or the button).
// Resolves with whether it was done.
function runDialog(dialog, focus, submit) {
  const form = dialog.querySelector('form');
  const refusal = dialog.querySelector('.dialog-refusal');
  refusal.hidden = true;
  refusal.textContent = '';
  const returnTo = document.activeElement;
  return new Promise((resolve) => {
    const finish = (done) => {
      form.onsubmit = null;
      dialog.oncancel = null;
      dialog.querySelector('.dialog-cancel').onclick = null;
      dialog.close();
      if (returnTo && returnTo.focus) returnTo.focus();
      resolve(done);
    };
    form.onsubmit = async (event) => {
      event.preventDefault();
      if (dialog.dataset.busy === 'true') return;
      dialog.dataset.busy = 'true';
      const refused = await submit();
      dialog.dataset.busy = 'false';
      if (refused === null) return finish(true);
      refusal.textContent = refused;
      refusal.hidden = false;
    };
    dialog.querySelector('.dialog-cancel').onclick = () => finish(false);
    dialog.oncancel = (event) => {
      event.preventDefault();
      finish(false);
    };
    dialog.showModal();
    focus.focus();
    if (focus.select) focus.select();
  });
}

// The value form: enter submits, shift and enter starts a new line.
$('edit-text').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
    event.preventDefault();
    $('edit-form').requestSubmit();
  }
});

// The value form for one of: a row's value, a new key, a new section.
function showEditForm({title, section = null, key = null, fixedKey = null, type = 'text', text = '',
  escaped = false}) {
  $('edit-title').textContent = title;
  $('edit-section-field').hidden = section === null;
  $('edit-section').value = section || '';
  $('edit-key-field').hidden = key === null;
  $('edit-key').value = key || '';
  $('edit-key-fixed').hidden = fixedKey === null;
  $('edit-key-fixed').textContent = fixedKey === null ? '' : `キー / Key: ${fixedKey}`;
  $('edit-type').value = type;
  $('edit-text').value = text;
  // The form holds a text as it is typed, tabs and newlines included; the
  // bytes that no typing gives back show as \xNN, and a text is saved as
  // typed, as `qorv set` takes it: the form says so before such a value is
  // changed.
  $('edit-note').hidden = !escaped;
}

export async function editValue() {
  const section = selectedSection();
  const row = selectedRow();
  if (!editing.open || section === undefined || !row) return;
  const serial = state.serial;
  const {typed} = await ask('typed', {section, row: row[4]});
  if (serial !== state.serial || typed.text === undefined) return;
  const [key, , , type] = row;
  showEditForm({title: '値を編集 / Edit value', fixedKey: key === '' ? emptyName : key, type,
    text: typed.text, escaped: typed.escaped});
  // What the field shows of the value, for telling an unchanged one: a text
  // field keeps its line ends as line feeds.
  const shown = $('edit-text').value;
  await runDialog($('edit-dialog'), $('edit-text'), () => {
    const newType = $('edit-type').value;
    const text = $('edit-text').value;
    if (newType === type && text === shown) return null; // nothing to change
    return applyEdit('setValue', {section, row: row[4], type: newType, text});
  });
}

async function addEntry() {
  const section = selectedSection();
  if (!editing.open) return;
  if (section === undefined) return addSection();
  showEditForm({title: `キーを追加 / Add a key to ${state.sections[section] || emptyName}`, key: ''});
  await runDialog($('edit-dialog'), $('edit-key'), () => applyEdit('addEntry', {
    section, key: $('edit-key').value, type: $('edit-type').value, text: $('edit-text').value,
  }));
}

// A new section, with its first key: a container keeps only sections that
// hold entries.
async function addSection() {
  if (!editing.open) return;
  showEditForm({title: 'セクションを追加 / Add a section with its first key', section: '', key: ''});
  await runDialog($('edit-dialog'), $('edit-section'), () => applyEdit('addEntry', {
    section: newSection, sectionName: $('edit-section').value, key: $('edit-key').value,
    type: $('edit-type').value, text: $('edit-text').value,
  }));
}

// Renames the selected key, or the section when the section list was the
// last one in use (or no key is selected).
async function renameSelected() {
  const section = selectedSection();
  if (!editing.open || section === undefined) return;
  const row = editing.lastList === 'entries' ? selectedRow() : undefined;
  const name = row ? row[0] : state.sections[section];
  $('name-title').textContent = row ? `キーの名前を変更 / Rename key ${name || emptyName}`
    : `セクションの名前を変更 / Rename section ${name || emptyName}`;
  $('name-input').value = name;
  await runDialog($('name-dialog'), $('name-input'), () => (row
    ? applyEdit('renameEntry', {section, row: row[4], name: $('name-input').value})
    : applyEdit('renameSection', {section, name: $('name-input').value})));
}

async function deleteSelected() {
  const section = selectedSection();
  if (!editing.open || section === undefined) return;
  const row = editing.lastList === 'entries' ? selectedRow() : undefined;
  const refused = row ? await applyEdit('deleteEntry', {section, row: row[4]})
    : await applyEdit('deleteSection', {section});
  if (refused) showEditMessage(refused);
  $(editing.lastList).focus();
}

export async function undoOrRedo(op) {
  if (!editing.open || !(op === 'undo' ? editing.canUndo : editing.canRedo)) return;
  const refused = await applyEdit(op, {});
  if (refused) showEditMessage(refused);
}

// ---- Merging a file of changes ----------------------------------------------------

export async function mergeFile(file) {
  if (!editing.open) return;
  if (file.size > changesSizeLimit) {
    return showEditMessage(`${file.name}: larger than 256 MiB, the most that merge reads`);
  }
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    return showEditMessage(`${file.name}: cannot read (${error.message})`);
  }
  const refused = await applyEdit('merge', {name: file.name, bytes});
  if (refused) showEditMessage(refused);
  else showEditMessage(`取り込みました / Merged: ${file.name}`, true);
}
$('merge').addEventListener('click', () => $('merge-input').click());
$('merge-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  event.target.value = '';
  if (file) mergeFile(file);
});

// ---- Saving -----------------------------------------------------------------------

// Writes the saved bytes back to the file they came from (after asking) or
// offers them as a download under the file's own name; whether they were.
async function writeSaved(bytes) {
  const handle = editing.fileHandle;
  if (handle && handle.createWritable && window.confirm(
    `「${state.fileName}」に上書き保存しますか? (キャンセル: ダウンロード)\n` +
    `Save over ${state.fileName}? (Cancel: download it instead)`)) {
    try {
      if (handle.requestPermission &&
          await handle.requestPermission({mode: 'readwrite'}) !== 'granted') {
        throw new Error('permission refused');
      }
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      return true;
    } catch (error) {
      showEditMessage(`保存できません / Cannot save ${state.fileName}: ${error.message || error}`);
      return false;
    }
  }
  download(new Blob([bytes], {type: 'application/octet-stream'}), state.fileName);
  return true;
}

// Saves with the pass it was opened with (choice 'keep'), a new pass
// ('new', typed) or none ('none'): null, or why not.
async function save(choice = 'keep', pass = '') {
  if (!editing.open) return null;
  await editQueue;
  const serial = state.serial;
  const reply = await ask('save', {choice, pass});
  if (serial !== state.serial) return null;
  if (reply.error) return `保存できません / Cannot save: ${reply.error}`;
  if (reply.refused) return reply.refused;
  if (!await writeSaved(reply.bytes)) return null;
  const marked = await ask('markSaved');
  if (serial !== state.serial) return null;
  editing.dirty = marked.edit.dirty;
  updateEditControls();
  $('info').textContent = (await ask('info')).info;
  showEditMessage(`保存しました / Saved: ${state.fileName}`, true);
  return null;
}

export async function saveKeepingPass() {
  const refused = await save();
  if (refused) showEditMessage(refused);
}

export async function saveWithPass() {
  if (!editing.open) return;
  $('save-pass').value = '';
  $('save-pass-again').value = '';
  $('save-form').elements['save-pass'].value = 'new';
  await runDialog($('save-dialog'), $('save-pass'), () => {
    const choice = $('save-form').elements['save-pass'].value;
    if (choice === 'new') {
      if ($('save-pass').value === '') return 'Passが空です / The new pass is empty';
      if ($('save-pass').value !== $('save-pass-again').value) {
        return 'Passが一致しません / The two passes differ';
      }
    }
    return save(choice, choice === 'new' ? $('save-pass').value : '');
  });
  $('save-pass').value = '';
  $('save-pass-again').value = '';
}

// ---- Buttons and keys -------------------------------------------------------------

$('edit-value').addEventListener('click', editValue);
$('add-entry').addEventListener('click', addEntry);
$('add-section').addEventListener('click', addSection);
$('rename').addEventListener('click', renameSelected);
$('delete').addEventListener('click', deleteSelected);
$('undo').addEventListener('click', () => undoOrRedo('undo'));
$('redo').addEventListener('click', () => undoOrRedo('redo'));
$('save').addEventListener('click', saveKeepingPass);
$('save-with-pass').addEventListener('click', saveWithPass);
$('case-sensitive').addEventListener('change', () => {
  ask('caseSensitive', {allowed: $('case-sensitive').checked});
});
$('entries').addEventListener('dblclick', (event) => {
  if (event.target.closest('.row')) editValue();
});
for (const id of ['sections', 'entries']) {
  $(id).addEventListener('focus', () => {
    editing.lastList = id;
  });
}
$('entries').addEventListener('click', () => {
  editing.lastList = 'entries';
  updateEditControls();
});

// In a list: Enter edits the value, F2 renames, Delete deletes, Insert adds
// a key (with Shift, a section). Everywhere: Ctrl+Z undoes, Ctrl+Y or
// Ctrl+Shift+Z redoes, Ctrl+S saves.
function onListKey(event) {
  const list = event.currentTarget.id;
  editing.lastList = list;
  const actions = {
    Enter: list === 'entries' ? editValue : null,
    F2: renameSelected,
    Delete: deleteSelected,
    Insert: event.shiftKey || list === 'sections' ? addSection : addEntry,
  };
  const action = actions[event.key];
  if (!action || !editing.open) return;
  event.preventDefault();
  action();
}
$('sections').addEventListener('keydown', onListKey);
$('entries').addEventListener('keydown', onListKey);
$('entries').addEventListener('keyup', updateEditControls);

document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === 's') {
    event.preventDefault(); // never the browser's "save page"
    if (!document.querySelector('dialog[open]')) saveKeepingPass();
    return;
  }
  // In a text field, undo and redo are the field's own.
  if (event.target.closest('input, textarea, dialog')) return;
  if (key === 'z' && !event.shiftKey) {
    event.preventDefault();
    undoOrRedo('undo');
  } else if (key === 'y' || (key === 'z' && event.shiftKey)) {
    event.preventDefault();
    undoOrRedo('redo');
  }
});
