// Runs a wasm32-wasi program under Node's WASI, as an emulator runs a foreign
// program: `node run-wasi.mjs PROGRAM.wasm ARGS...`. The program sees the
// host's file system from / and the environment, and its exit status is
// this process's.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: process.env,
  preopens: { '/': '/' },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
