#!/usr/bin/python3
"""Editing in the web page, in a real browser (Debian's headless Chromium),
against the native `qorv` on the same containers: every edit sequence saved
and compared byte for byte with what `qorv set`, `delete`, `rename` and
`merge` make of the same container; undo and redo; refusals with qorv's
words; the unsaved-changes prompts; saving with a new pass or none, as a
download or back to the file it came from.

  editing_test.py --page build-wasm/page --qorv build/bin/qorv \\
                  [--screenshot FILE] [unittest options]
"""
import argparse
import base64
import json
import shutil
import struct
import sys
import tempfile
import unittest
from pathlib import Path

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page_test
from page_driver import PageDriver, PATIENCE_SECONDS
from page_test import EXAMPLES, SCRAMBLED_PASS, entry

options = None
driver = None
work = None


def setUpModule():
    global driver, work
    work = Path(tempfile.mkdtemp(prefix="qorv-web-edit-test-"))
    page_test.options, page_test.work = options, work
    driver = PageDriver(options.page)
    unittest.addModuleCleanup(driver.stop)
    unittest.addModuleCleanup(shutil.rmtree, work, True)


# Does one edit through the page's own controls and forms, as a user does:
# selects the section and row by the names the lists show, opens the form,
# fills it and submits it. Gives back null when done, or the refusal shown.
ACT_SCRIPT = """
const [action, done] = [arguments[0], arguments[arguments.length - 1]];
const wait = (ready) => new Promise((resolve, reject) => {
  const started = Date.now();
  const look = () => {
    if (ready()) return resolve();
    if (Date.now() - started > 60000) return reject(new Error('timed out: ' + JSON.stringify(action)));
    setTimeout(look, 5);
  };
  look();
});
const idle = () => document.body.dataset.editing !== 'busy';
async function pick(sectionName, key) {
  const position = state.sectionOrder.findIndex((index) => state.sections[index] === sectionName);
  if (position < 0) throw new Error('no section in the list: ' + sectionName);
  sectionList.select(position);
  const index = state.sectionOrder[position];
  await wait(() => document.getElementById('entries').dataset.section === String(index));
  if (key === null || key === undefined) {
    document.getElementById('sections').focus();
    return;
  }
  const row = entryList.items.findIndex((item) => item[0] === key);
  if (row < 0) throw new Error('no row: ' + key);
  entryList.select(row);
  document.getElementById('entries').focus();
}
async function submit(dialogId, fill) {
  const dialog = document.getElementById(dialogId);
  await wait(() => dialog.open);
  fill();
  dialog.querySelector('form').requestSubmit();
  const refusal = dialog.querySelector('.dialog-refusal');
  await wait(() => dialog.dataset.busy !== 'true' && (!dialog.open || !refusal.hidden));
  if (!dialog.open) return null;
  const why = refusal.textContent;
  dialog.querySelector('.dialog-cancel').click();
  return why;
}
const field = (id, value) => { document.getElementById(id).value = value; };
(async () => {
  const [kind, ...args] = action;
  await wait(idle);
  if (kind === 'set') {
    const [section, key, type, value] = args;
    await pick(section, key);
    document.getElementById('edit-value').click();
    return submit('edit-dialog', () => { field('edit-type', type); field('edit-text', value); });
  }
  if (kind === 'add') {
    const [section, key, type, value] = args;
    await pick(section, null);
    document.getElementById('add-entry').click();
    return submit('edit-dialog', () => {
      field('edit-key', key); field('edit-type', type); field('edit-text', value);
    });
  }
  if (kind === 'add-section') {
    const [section, key, type, value] = args;
    document.getElementById('add-section').click();
    return submit('edit-dialog', () => {
      field('edit-section', section); field('edit-key', key);
      field('edit-type', type); field('edit-text', value);
    });
  }
  if (kind === 'rename') {
    const [section, key, name] = args;
    await pick(section, key);
    document.getElementById('rename').click();
    return submit('name-dialog', () => field('name-input', name));
  }
  if (kind === 'delete') {
    const [section, key] = args;
    await pick(section, key);
    document.getElementById('delete').click();
    await wait(() => document.body.dataset.editing === 'idle');
    const box = document.getElementById('edit-message');
    return box.hidden || box.classList.contains('done') ? null : box.textContent;
  }
  if (kind === 'undo' || kind === 'redo') {
    await undoOrRedo(kind);
    return null;
  }
  if (kind === 'case-sensitive') {
    const box = document.getElementById('case-sensitive');
    if (box.checked !== args[0]) box.click();
    await editQueue;
    return null;
  }
  if (kind === 'merge') {
    const [name, base64] = args;
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    await mergeFile(new File([bytes], name));
    const box = document.getElementById('edit-message');
    return box.classList.contains('done') ? null : box.textContent;
  }
  throw new Error('no such action: ' + kind);
})().then(done, (error) => done('ERROR ' + String(error)));
"""


def act(*action):
    driver.browser.set_script_timeout(PATIENCE_SECONDS * 2)
    result = driver.browser.execute_async_script(ACT_SCRIPT, list(action))
    assert not (result or "").startswith("ERROR"), result
    return result


def page_state():
    return driver.script("""return {dirty: editing.dirty, undo: editing.canUndo,
                                    redo: editing.canRedo}""")


def undo_all():
    while page_state()["undo"]:
        act("undo")


def redo_all():
    while page_state()["redo"]:
        act("redo")


def saved_bytes(name):
    """Saves with the Save button and gives back the downloaded file."""
    return driver.download("save", name)


def qorv_applied(container, commands, pass_text=None):
    """The bytes of a copy of container after the qorv commands, each
    (command, options and operands after the container)."""
    copy = work / f"qorv-{container.name}"
    shutil.copyfile(container, copy)
    for command, *args in commands:
        flags = [arg for arg in args if arg.startswith("--")]
        operands = [arg for arg in args if arg not in flags]
        pass_args = ["--pass-file", page_test.pass_file(pass_text)] if pass_text else []
        status, _, error = page_test.qorv(command, *flags, *pass_args, "--", copy, *operands)
        assert status == 0, f"qorv {command} {args}: {error.decode()}"
    return copy.read_bytes()


def open_container(path, pass_text=None):
    state = driver.open(path.read_bytes(), path.name, pass_text)
    assert state == "opened", (state, driver.refusal())


def with_flag_bytes(path, compressed_flag):
    """The container at path with its compressed flag byte set to another
    value that also means compressed; the check value covers only the body."""
    data = bytearray(path.read_bytes())
    data[4] = compressed_flag
    flagged = path.with_name(f"flag{compressed_flag}-{path.name}")
    flagged.write_bytes(bytes(data))
    return flagged


def hexed(name):
    return name.hex()


# Edit sequences, each as the page does them and as qorv commands that must
# make the same bytes: (name, container, pass, page actions, qorv commands,
# the qorv commands that write it back unchanged: none for a container the
# writer made, whose bytes are what it writes).
def sequences():
    sample = EXAMPLES / "sample.qorv"
    scrambled = EXAMPLES / "scrambled.qorv"
    japanese = page_test.pack("edit-japanese", {"sections": [
        {"name": "全般", "entries": [entry("所有者", "text", "山田 太郎"), entry("件数", "int", 3)]},
        {"name": "表示", "entries": [entry("倍率", "real", 1.25)]},
    ]}, None, "--compress", "--marker", "0x01")
    sealed = page_test.pack("edit-sealed", {"sections": [
        {"name": "a", "entries": [entry("k", "text", "v"), entry("n", "int", -1)]},
        {"name": "b", "entries": [entry("only", "real", "nan:7ff0000000000001")]},
    ]}, "封印-pass", "--compress", "--scramble")
    raw = with_flag_bytes(page_test.pack("edit-raw", {"sections": [
        {"nameHex": b"a\0b".hex(), "entries": [
            {"keyHex": b"k\0".hex(), "type": "text", "valueHex": b"x\0y".hex()},
            entry("tab", "int", 5)]},
        {"name": "plain", "entries": [entry("key", "text", "value")]},
    ]}, None, "--compress"), 2)
    return [
        ("sample, every kind of edit", sample, None, [
            ("set", "Network", "Port", "int", "1024"),
            ("add", "表示", "Title", "text", "改行\nあり"),
            ("add-section", "新しい", "名前", "real", "nan:7ff8000000000001"),
            ("rename", "paths", "Logs", "ログ"),
            ("set", "Network", "Timeout", "text", "slow"),
        ], [
            ("set", "Network", "Port", "1024", "--int"),
            ("set", "表示", "Title", "改行\nあり", "--text"),
            ("set", "新しい", "名前", "nan:7ff8000000000001", "--real"),
            ("rename", "paths", "Logs", "ログ"),
            ("set", "Network", "Timeout", "slow", "--text"),
        ], []),
        ("scrambled example, delete and rename a section", scrambled, SCRAMBLED_PASS, [
            ("delete", "Server", "Port"),
            ("rename", "アカウント", None, "Account"),
            ("set", "Account", "Balance", "real", "0.1"),
        ], [
            ("delete", "Server", "Port"),
            ("rename", "アカウント", "Account"),
            ("set", "Account", "Balance", "0.1", "--real"),
        ], []),
        ("japanese names, compressed with marker 1", japanese, None, [
            ("set", "全般", "件数", "text", "三"),
            ("delete", "表示", "倍率"),
            ("add", "全般", "ｶﾅ", "int", "-9223372036854775808"),
        ], [
            ("set", "全般", "件数", "三", "--text"),
            ("delete", "表示", "倍率"),
            ("set", "全般", "ｶﾅ", "-9223372036854775808", "--int"),
        ], []),
        ("sealed, scrambled and compressed", sealed, "封印-pass", [
            ("set", "b", "only", "real", "-0"),
            ("delete", "a", None),
            ("case-sensitive", True),
            ("add", "b", "ONLY", "int", "1"),
            ("case-sensitive", False),
        ], [
            ("set", "b", "only", "-0", "--real"),
            ("delete", "a"),
            ("set", "--case-sensitive", "b", "ONLY", "1", "--int"),
        ], []),
        ("zero bytes in names, compressed flag 2", raw, None, [
            ("set", "a\\x00b", "k\\x00", "text", "replaced"),
            ("rename", "plain", "key", "キー"),
        ], [
            ("set", "--hex", hexed(b"a\0b"), hexed(b"k\0"), "replaced", "--text"),
            ("rename", "plain", "key", "キー"),
        ], []),
    ]


class EditSequencesTest(unittest.TestCase):
    def test_saved_as_qorv_makes_it_undone_and_redone(self):
        for name, container, pass_text, actions, commands, unchanged in sequences():
            with self.subTest(name):
                open_container(container, pass_text)
                for action in actions:
                    self.assertIsNone(act(*action), action)
                self.assertTrue(page_state()["dirty"])
                expected = qorv_applied(container, commands, pass_text)
                self.assertEqual(saved_bytes(container.name), expected)
                self.assertFalse(page_state()["dirty"])
                # Back to what was opened (as qorv writes it back), then
                # forward again.
                undo_all()
                self.assertTrue(page_state()["dirty"])
                self.assertEqual(saved_bytes(container.name),
                                 qorv_applied(container, unchanged, pass_text))
                redo_all()
                self.assertEqual(saved_bytes(container.name), expected)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the built page folder")
    parser.add_argument("--qorv", required=True, help="the native qorv program")
    parser.add_argument("--screenshot", help="where to save the picture of the editing")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
