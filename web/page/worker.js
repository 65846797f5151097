// Runs the WebAssembly library off the page's thread, so that a large
// container never freezes the page. The page sends {id, op, ...}; every
// message gets one reply {id, ...} or {id, error}; a module that cannot
// start gives {id, startError} instead, naming the cause. Where no worker
// starts, the page imports handleRequest and runs it itself.
import {field, passChoice, textForm, valueType} from './abi.js';

const wasmUrl = 'qorv.wasm';
// The module's bytes: fetched once, or handed over by the single-file page
// ({op: 'start', wasm}). Compiled from the bytes rather than streamed, so
// that a host that serves .wasm with another MIME type works too.
let wasmBytes = null;
let modulePromise = null;
let instance = null;

// The module imports three WASI calls; nothing here has files, so they
// only let the C library write a last message to the console.
function wasiImports(memory) {
  const decoder = new TextDecoder();
  return {
    fd_close: () => 0,
    fd_seek: () => 70, // ESPIPE: nothing is seekable
    fd_write(fd, iovs, iovsLength, writtenOut) {
      const view = new DataView(memory().buffer);
      let written = 0;
      let text = '';
      for (let i = 0; i < iovsLength; i++) {
        const base = view.getUint32(iovs + i * 8, true);
        const length = view.getUint32(iovs + i * 8 + 4, true);
        text += decoder.decode(new Uint8Array(memory().buffer, base, length));
        written += length;
      }
      if (text) console.warn('qorv:', text);
      view.setUint32(writtenOut, written, true);
      return 0;
    },
  };
}

// A fresh instance; also after a trap (out of memory ends the module).
async function fetchModuleBytes() {
  if (wasmBytes) return wasmBytes;
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`${wasmUrl}: HTTP ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

async function freshInstance() {
  if (!modulePromise) {
    modulePromise = fetchModuleBytes().then((bytes) => WebAssembly.compile(bytes));
    // A failed start is tried again at the next request, not remembered.
    modulePromise.catch(() => { modulePromise = null; });
  }
  const module = await modulePromise;
  let exports = null;
  const created = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasiImports(() => exports.memory),
  });
  exports = created.exports;
  exports._initialize();
  instance = exports;
  return exports;
}

async function library() {
  return instance || freshInstance();
}

function resultText(lib) {
  const bytes = new Uint8Array(lib.memory.buffer, lib.result_data(), lib.result_size());
  return new TextDecoder().decode(bytes);
}

function stageArgument(lib, text) {
  const bytes = new TextEncoder().encode(text);
  const at = lib.stage_argument(bytes.length);
  new Uint8Array(lib.memory.buffer, at, bytes.length).set(bytes);
}

// Puts text (a string, as UTF-8) or bytes (an ArrayBuffer, as they are)
// into an edit's field (one of abi.js's field numbers).
function stageField(lib, index, content) {
  const bytes = typeof content === 'string' ? new TextEncoder().encode(content)
    : new Uint8Array(content);
  const at = lib.stage_field(index, bytes.length);
  new Uint8Array(lib.memory.buffer, at, bytes.length).set(bytes);
}

function editReply(lib) {
  return {edit: JSON.parse(resultText(lib))};
}

const operations = {
  // Starts the module (with its bytes, from the single-file page).
  start() {
    return {started: true};
  },
  // Takes the file's bytes; tells whether a pass is to be asked for.
  stage(lib, message) {
    const bytes = new Uint8Array(message.bytes);
    const at = lib.stage_container(bytes.length);
    new Uint8Array(lib.memory.buffer, at, bytes.length).set(bytes);
    lib.header_facts();
    return {facts: JSON.parse(resultText(lib))};
  },
  open(lib, message) {
    stageArgument(lib, message.pass);
    if (lib.open_container() < 0) return {refusal: JSON.parse(resultText(lib))};
    return {sections: JSON.parse(resultText(lib))};
  },
  entries(lib, message) {
    lib.section_entries(message.section);
    return {entries: JSON.parse(resultText(lib))};
  },
  exact(lib, message) {
    lib.entry_exact(message.section, message.row);
    return {exact: resultText(lib)};
  },
  typed(lib, message) {
    lib.entry_typed(message.section, message.row);
    return {typed: JSON.parse(resultText(lib))};
  },
  find(lib, message) {
    stageArgument(lib, message.pattern);
    lib.find_pattern(message.ignoreCase ? 1 : 0);
    return {found: JSON.parse(resultText(lib))};
  },
  info(lib) {
    lib.container_info();
    return {info: resultText(lib)};
  },
  exportText(lib, message) {
    lib.export_container(textForm[message.format] ?? textForm.json);
    return {text: resultText(lib)};
  },
  // Editing: each reply is {edit: {refused}} or {edit: {sections, section,
  // row, dirty, undo, redo}} (see page_edits.h).
  setValue(lib, message) {
    stageField(lib, field.text, message.text);
    lib.set_value(message.section, message.row, valueType[message.type] ?? valueType.keep);
    return editReply(lib);
  },
  addEntry(lib, message) {
    stageField(lib, field.name, message.sectionName || '');
    stageField(lib, field.key, message.key);
    stageField(lib, field.text, message.text);
    lib.add_entry(message.section, valueType[message.type] ?? valueType.keep);
    return editReply(lib);
  },
  deleteEntry(lib, message) {
    lib.delete_entry(message.section, message.row);
    return editReply(lib);
  },
  deleteSection(lib, message) {
    lib.delete_section(message.section);
    return editReply(lib);
  },
  renameSection(lib, message) {
    stageField(lib, field.name, message.name);
    lib.rename_section(message.section);
    return editReply(lib);
  },
  renameEntry(lib, message) {
    stageField(lib, field.name, message.name);
    lib.rename_entry(message.section, message.row);
    return editReply(lib);
  },
  merge(lib, message) {
    stageField(lib, field.name, message.name);
    stageField(lib, field.text, message.bytes);
    lib.merge_changes(textForm[message.format] ?? textForm.tell);
    return editReply(lib);
  },
  undo(lib) {
    lib.undo_edit();
    return editReply(lib);
  },
  redo(lib) {
    lib.redo_edit();
    return editReply(lib);
  },
  caseSensitive(lib, message) {
    lib.set_case_sensitive(message.allowed ? 1 : 0);
    return {};
  },
  // The container to save, sealed as it was or with a new pass (choice
  // keep, new or none): {bytes} or {refused}.
  save(lib, message) {
    stageField(lib, field.text, message.pass || '');
    lib.save_container(passChoice[message.choice] ?? passChoice.keep);
    const reply = JSON.parse(resultText(lib));
    if (reply.refused) return reply;
    const bytes = new Uint8Array(lib.memory.buffer, lib.saved_data(), lib.saved_size()).slice();
    return {bytes: bytes.buffer};
  },
  markSaved(lib) {
    lib.mark_saved();
    return {edit: JSON.parse(resultText(lib))};
  },
};

// One request: its reply.
export async function handleRequest(message) {
  if (message.op === 'start' && message.wasm) wasmBytes = message.wasm;
  let lib;
  try {
    lib = await library();
  } catch (error) {
    return {id: message.id, startError: String(error && error.message || error)};
  }
  let reply;
  try {
    reply = operations[message.op](lib, message);
  } catch (error) {
    // A trap: the module ran out of memory (the library's "too large"), or
    // failed otherwise. Its state is lost; the next call starts afresh.
    instance = null;
    const outOfMemory = error instanceof WebAssembly.RuntimeError || error instanceof RangeError;
    reply = outOfMemory && (message.op === 'stage' || message.op === 'open')
      ? {refusal: {reason: 'too-large', hint: '', message: 'too large'}}
      : {error: String(error)};
  }
  return {id: message.id, ...reply};
}

// In a worker; in the page (which imports this module to answer itself where
// no worker starts) nothing listens.
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  self.onmessage = async (event) => {
    const reply = await handleRequest(event.data);
    self.postMessage(reply, reply.bytes ? [reply.bytes] : []);
  };
}
