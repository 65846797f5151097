// The numbers the worker passes to the WebAssembly module's functions, as
// web/bindings/page_abi.h declares them for the module: each name here is the
// header's with its first letter in lower case. check_page_abi.py, a test,
// fails when the two differ.

// The type a value is set to, under the names the edit form gives its types;
// keep: the type the value has.
export const valueType = Object.freeze({keep: 0, int: 1, real: 2, text: 3});

// The field stage_field fills: a name (a new section's, a new name, a file of
// changes' name), a new key, and a text (a value, a file of changes, a pass).
export const field = Object.freeze({name: 0, key: 1, text: 2});

// The form of a file of changes (tell: told by its start) or of an export.
export const textForm = Object.freeze({tell: 0, json: 1, ini: 2});

// The pass a save seals with: the one opened with, a new one, or none.
export const passChoice = Object.freeze({keep: 0, new: 1, none: 2});

// The section number that adds a new section.
export const newSection = -1;
