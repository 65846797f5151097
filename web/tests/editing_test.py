#!/usr/bin/python3
"""Editing in the web page, in a real browser (Debian's headless Chromium),
against the native `qorv` on the same containers: every edit sequence saved
and compared byte for byte with what `qorv set`, `delete`, `rename` and
`merge` make of the same container; undo and redo; refusals with qorv's
words; the unsaved-changes prompts; saving with a new pass or none, as a
download or back to the file it came from.

  editing_test.py --page build-wasm/page --qorv build/bin/qorv \\
                  --python-module build/python [--screenshot FILE] [unittest options]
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

from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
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
  if (kind === 'append' || kind === 'confirm') {
    // What the form holds, kept and added to, as a user adds at its end.
    const [section, key, suffix] = args;
    await pick(section, key);
    document.getElementById('edit-value').click();
    return submit('edit-dialog', () => {
      if (kind === 'append') field('edit-text', document.getElementById('edit-text').value + suffix);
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


def shown_rows_as_loaded():
    """Whether the rows the key list shows after an edit (patched in place)
    are the rows of the section as the module gives them afresh."""
    driver.browser.set_script_timeout(PATIENCE_SECONDS)
    return driver.browser.execute_async_script("""
        const done = arguments[0];
        const section = Number(document.getElementById('entries').dataset.section);
        const shown = JSON.stringify(entryList.items);
        if (Number.isNaN(section)) return done(shown === '[]');
        ask('entries', {section}).then((reply) => done(JSON.stringify(reply.entries) === shown));""")


def undo_all():
    while page_state()["undo"]:
        act("undo")
        assert shown_rows_as_loaded()


def redo_all():
    while page_state()["redo"]:
        act("redo")
        assert shown_rows_as_loaded()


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
    """Opens a container, letting what an earlier test left unsaved go."""
    if driver.script("return typeof editing === 'object' && editing.dirty"):
        driver.script("""const ask = window.confirm;
                         window.confirm = () => { window.confirm = ask; return true; };""")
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
                    self.assertTrue(shown_rows_as_loaded(), action)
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


def qorv_refusal(container, command, *args, pass_text=None):
    """What qorv says when it refuses the command on a copy of container:
    its message without the program's and the container's names and without
    "; nothing was written"."""
    copy = work / "refused.qorv"
    shutil.copyfile(container, copy)
    flags = [arg for arg in args if arg.startswith("--")]
    operands = [arg for arg in args if arg not in flags]
    pass_args = ["--pass-file", page_test.pass_file(pass_text)] if pass_text else []
    status, _, error = page_test.qorv(command, *flags, *pass_args, "--", copy, *operands)
    assert status != 0, (command, args)
    message = error.decode().strip().removeprefix("qorv: ").removeprefix(f"{copy}: ")
    return message.removesuffix("; nothing was written")


PAGE_CASE_ADVICE = 'tick "Case-sensitive names" to have both'
QORV_CASE_ADVICE = "give --case-sensitive to have both"
# Names are typed as text in the page: qorv's way to give bytes is no advice there.
QORV_HEX_ADVICE = "; give the bytes with --hex"


def in_page_words(qorv_message):
    """qorv's refusal as the page says it: the same detail, the page's advice."""
    return qorv_message.replace(QORV_CASE_ADVICE, PAGE_CASE_ADVICE).replace(QORV_HEX_ADVICE, "")


def exported():
    """The whole open Document as `qorv export` writes it."""
    driver.browser.set_script_timeout(PATIENCE_SECONDS)
    return driver.browser.execute_async_script(
        "ask('exportText', {format: 'json'}).then((reply) => arguments[0](reply.text))")


# Edits that are refused: (page action, the qorv command that is refused so,
# or None with the page's own words).
REFUSALS = [
    (("set", "Network", "Port", "int", "12x"), ("set", "Network", "Port", "12x", "--int")),
    (("set", "Network", "Timeout", "real", "1.5.1"), ("set", "Network", "Timeout", "1.5.1", "--real")),
    (("set", "Network", "Host", "text", "😀"), ("set", "Network", "Host", "😀", "--text")),
    (("add", "Network", "host", "text", "x"), ("set", "Network", "host", "x", "--text")),
    (("add-section", "network", "k", "int", "1"), ("set", "network", "k", "1", "--int")),
    (("add", "Network", "\\xff", "text", "x"), ("set", "Network", "\\xff", "x", "--text")),
    (("add", "Network", "k" * 256, "int", "1"), ("set", "Network", "k" * 256, "1", "--int")),
    (("add-section", "s" * 256, "k", "int", "1"), ("set", "s" * 256, "k", "1", "--int")),
    (("rename", "Network", "Host", "Port"), ("rename", "Network", "Host", "Port")),
    (("rename", "Network", None, "paths"), ("rename", "Network", "paths")),
    (("rename", "Network", "Host", "PORT"), ("rename", "Network", "Host", "PORT")),
    (("add", "Network", "Host", "text", "x"), "key 'Host' exists already in 'Network'"),
    (("merge", "bad.json", base64.b64encode(
        b'{"sections": [{"name": "Network", "entries": [{"key": "x", "type": "int"}]}]}').decode()),
     'bad.json:1:47: missing "value"'),
    (("merge", "sample.qorv", base64.b64encode((EXAMPLES / "sample.qorv").read_bytes()).decode()),
     "sample.qorv: a QORV container, not JSON or INI; merge reads the text that `qorv export` "
     "writes: export it first"),
]


class RefusalTest(unittest.TestCase):
    def test_refused_edits_say_what_qorv_says_and_change_nothing(self):
        sample = EXAMPLES / "sample.qorv"
        open_container(sample)
        before = exported()
        for action, refused_by in REFUSALS:
            with self.subTest(action=action[:3]):
                expected = (refused_by if isinstance(refused_by, str)
                            else in_page_words(qorv_refusal(sample, *refused_by)))
                self.assertEqual(act(*action), expected)
                self.assertEqual(page_state(), {"dirty": False, "undo": False, "redo": False})
                self.assertEqual(exported(), before)


class UnsavedChangesTest(unittest.TestCase):
    def test_shown_and_asked_before_they_are_lost(self):
        sample = EXAMPLES / "sample.qorv"
        open_container(sample)
        self.assertTrue(driver.browser.find_element(By.ID, "unsaved").get_attribute("hidden"))
        act("set", "Network", "Port", "int", "1")
        self.assertFalse(driver.browser.find_element(By.ID, "unsaved").get_attribute("hidden"))
        self.assertTrue(driver.browser.title.startswith("* "))
        # Closing the tab asks (the browser's own prompt, from beforeunload).
        self.assertTrue(driver.script("""
            const event = new Event('beforeunload', {cancelable: true});
            window.dispatchEvent(event);
            return event.defaultPrevented;"""))
        # Another file: asked first; declined, the edited one stays.
        driver.drop((EXAMPLES / "edge-values.qorv").read_bytes(), "edge-values.qorv")
        driver.wait_for(self.alert_present, "the prompt")
        self.assertIn("unsaved changes", driver.browser.switch_to.alert.text)
        driver.browser.switch_to.alert.dismiss()
        self.assertTrue(page_state()["dirty"])
        self.assertEqual(driver.script("return state.fileName"), "sample.qorv")
        # Undone back to what was opened: nothing is lost, nothing is asked.
        act("undo")
        self.assertFalse(page_state()["dirty"])
        self.assertFalse(driver.script("""
            const event = new Event('beforeunload', {cancelable: true});
            window.dispatchEvent(event);
            return event.defaultPrevented;"""))
        act("redo")
        driver.drop((EXAMPLES / "edge-values.qorv").read_bytes(), "edge-values.qorv")
        driver.wait_for(self.alert_present, "the prompt")
        driver.browser.switch_to.alert.accept()
        driver.wait_for(lambda: driver.script("return state.fileName") == "edge-values.qorv")
        driver.settle()
        self.assertFalse(page_state()["dirty"])

    @staticmethod
    def alert_present():
        try:
            driver.browser.switch_to.alert
            return True
        except NoAlertPresentException:
            return False


class SaveTest(unittest.TestCase):
    def save_with(self, choice, new_pass=""):
        """Saves through the form; the file, or the refusal the form shows."""
        target = driver.downloads / "scrambled.qorv"
        if target.exists():
            target.unlink()
        driver.script("saveWithPass()")
        driver.wait_for(lambda: driver.script("return document.getElementById('save-dialog').open"))
        driver.script("""
            document.querySelector(`input[name="save-pass"][value="${arguments[0]}"]`).checked = true;
            document.getElementById('save-pass').value = arguments[1];
            document.getElementById('save-pass-again').value = arguments[1];
            document.getElementById('save-form').requestSubmit();""", choice, new_pass)
        driver.wait_for(lambda: target.exists() or not driver.script(
            "return document.getElementById('save-refusal').hidden"), "the save")
        if not target.exists():
            why = driver.script("return document.getElementById('save-refusal').textContent")
            driver.script("document.querySelector('#save-dialog .dialog-cancel').click()")
            return why
        driver.wait_for(lambda: not any(p.suffix == ".crdownload" for p in driver.downloads.iterdir()))
        return target.read_bytes()

    def test_a_new_pass_or_none_opens_in_qorv(self):
        scrambled = EXAMPLES / "scrambled.qorv"
        expected = page_test.show(scrambled, SCRAMBLED_PASS)
        cases = [("new", "新しいパス", "新しいパス"), ("none", "", ""), ("new", "ascii", "ascii")]
        for choice, new_pass, opens_with in cases:
            with self.subTest(choice=choice, new_pass=new_pass):
                open_container(scrambled, SCRAMBLED_PASS)
                saved = work / f"saved-{choice}.qorv"
                saved.write_bytes(self.save_with(choice, new_pass))
                self.assertEqual(page_test.show(saved, opens_with), expected)
                self.assertFalse(page_state()["dirty"])
                # The page goes on with the pass it saved with.
                self.assertEqual(saved_bytes("scrambled.qorv"), saved.read_bytes())
        with self.subTest("a pass the viewer cannot type"):
            open_container(scrambled, SCRAMBLED_PASS)
            self.assertIn("😀", self.save_with("new", "pass😀"))

    def test_saved_back_to_the_file_it_came_from(self):
        """Where the browser hands out a file handle, saving writes to it
        after asking; declined, it is a download."""
        sample = EXAMPLES / "sample.qorv"
        self.addCleanup(driver.script, "window.confirm = window.askedBefore")
        driver.script("""
            window.written = null;
            window.askedBefore = window.confirm;
            window.confirm = () => window.answer;
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const handle = {
              kind: 'file',
              getFile: async () => new File([bytes], 'sample.qorv'),
              createWritable: async () => ({
                chunks: [],
                async write(data) { this.chunks.push(new Uint8Array(data)); },
                async close() { window.written = btoa(String.fromCharCode(...this.chunks.flatMap((c) => [...c]))); },
              }),
            };
            document.body.dataset.state = 'dropping';
            handle.getFile().then((file) => openFile(file, handle));""",
                    base64.b64encode(sample.read_bytes()).decode())
        self.assertEqual(driver.settle(), "opened")
        act("set", "Network", "Host", "text", "example.net")
        expected = qorv_applied(sample, [("set", "Network", "Host", "example.net", "--text")])
        driver.script("window.answer = true; saveKeepingPass()")
        driver.wait_for(lambda: driver.script("return window.written") is not None, "the write")
        self.assertEqual(base64.b64decode(driver.script("return window.written")), expected)
        self.assertFalse(page_state()["dirty"])
        act("set", "Network", "Host", "text", "example.org")
        driver.script("window.answer = false; window.written = null")
        self.assertEqual(saved_bytes("sample.qorv"), qorv_applied(sample, []))
        self.assertIsNone(driver.script("return window.written"))


class MergeTest(unittest.TestCase):
    def test_as_qorv_merge(self):
        changes = [
            ("changes.json", json.dumps({"sections": [
                {"name": "Network", "entries": [entry("Port", "int", 1), {"key": "Host", "delete": True}]},
                {"name": "paths", "delete": True},
                {"name": "新規", "entries": [entry("値", "text", "あ")]},
            ]}, ensure_ascii=False).encode()),
            ("changes.ini", "[-全般]\n[表示]\nWidth = -\nHeight = 1\n".encode()),
        ]
        sample = EXAMPLES / "sample.qorv"
        for name, data in changes:
            with self.subTest(name):
                open_container(sample)
                self.assertIsNone(act("merge", name, base64.b64encode(data).decode()))
                source = work / name
                source.write_bytes(data)
                expected = qorv_applied(sample, [("merge", str(source))])
                self.assertEqual(saved_bytes("sample.qorv"), expected)
                act("undo")
                self.assertEqual(saved_bytes("sample.qorv"), sample.read_bytes())


def python_saved(container, pass_text, section, key, expression):
    """The bytes of a copy of container after the Python module sets key in
    section to expression, evaluated with v the value it reads there."""
    import qorv  # the build's module, from --python-module
    copy = work / f"python-{container.name}"
    shutil.copyfile(container, copy)
    opened = qorv.open(copy, pass_text)
    value = opened[section][key]

    def real(text):
        """A float from qorv's exact text of a real, NaN payloads kept."""
        if text.startswith("nan:"):
            return struct.unpack("<d", int(text[4:], 16).to_bytes(8, "little"))[0]
        return float(text)

    opened[section][key] = eval(expression, {"v": value, "real": real})
    opened.save()
    return copy.read_bytes()


# The same edit by `qorv set`, the page and the Python module, saved the
# same byte for byte: where a value is shown in one form and read back from
# it (tabs and newlines, spaces at the ends, the sign of zero, NaN payloads,
# subnormal reals, integers beyond a JavaScript number, a character with two
# codes). Each: (name, the entry before as JSON takes it, the page's action
# on its form, the Python expression, the `qorv set` value and type; None
# where nothing is to change, which writes the container as it was).
SAME_EDITS = [
    ("a tab and newlines kept, one character added", entry("k", "text", "one\ntwo\tthree"),
     ("append", "!"), "v + '!'", ("one\ntwo\tthree!", "--text")),
    ("spaces at both ends and final newlines kept", entry("k", "text", "  padded  \n"),
     ("append", "\n"), "v + '\\n'", ("  padded  \n\n", "--text")),
    ("negative zero", entry("k", "real", 1.5), ("set", "real", "-0"), "real('-0')", ("-0", "--real")),
    ("a NaN's payload", entry("k", "int", 1), ("set", "real", "nan:7ff0000000000001"),
     "real('nan:7ff0000000000001')", ("nan:7ff0000000000001", "--real")),
    ("the smallest subnormal", entry("k", "real", 1.5), ("set", "real", "5e-324"),
     "real('5e-324')", ("5e-324", "--real")),
    ("a subnormal", entry("k", "real", 1.5), ("set", "real", "1e-310"),
     "real('1e-310')", ("1e-310", "--real")),
    ("the largest subnormal", entry("k", "real", 1.5), ("set", "real", "2.225073858507201e-308"),
     "real('2.225073858507201e-308')", ("2.225073858507201e-308", "--real")),
    ("an integer beyond 2^53", entry("k", "int", 1), ("set", "int", "9007199254740993"),
     "9007199254740993", ("9007199254740993", "--int")),
    ("the smallest integer", entry("k", "int", 1), ("set", "int", "-9223372036854775808"),
     "-9223372036854775808", ("-9223372036854775808", "--int")),
    ("a typed character with two codes takes the first", entry("k", "text", "x"),
     ("set", "text", "∵"), "'∵'", ("∵", "--text")),
    ("a character's second code kept when confirmed", {"key": "k", "type": "text",
                                                        "valueHex": b"\x87\x9a".hex()},
     ("confirm",), "v", None),
    ("a NaN's payload kept when confirmed", entry("k", "real", "nan:fff0000000000123"),
     ("confirm",), "v", None),
    ("bytes that are no characters kept when confirmed", {"key": "k", "type": "text",
                                                          "valueHex": b"a\x00\r\n\x85".hex()},
     ("confirm",), "v", None),
]


class SameEditEverywhereTest(unittest.TestCase):
    def test_qorv_the_page_and_python_save_the_same_bytes(self):
        for index, (name, before, action, expression, qorv_set) in enumerate(SAME_EDITS):
            with self.subTest(name):
                container = page_test.pack(f"same-edit-{index}", {"sections": [
                    {"name": "全般", "entries": [before, entry("other", "int", 7)]}]},
                    None, "--compress")
                commands = [] if qorv_set is None else [("set", "全般", "k", *qorv_set)]
                expected = qorv_applied(container, commands)
                open_container(container)
                kind, *fields = action
                if kind == "set":
                    self.assertIsNone(act("set", "全般", "k", *fields))
                else:
                    self.assertIsNone(act(kind, "全般", "k", *fields))
                self.assertEqual(page_state()["dirty"], qorv_set is not None)
                self.assertEqual(saved_bytes(container.name), expected, "the page")
                self.assertEqual(python_saved(container, None, "全般", "k", expression), expected,
                                 "Python")


class EditFormTest(unittest.TestCase):
    def open_row(self, key):
        driver.script("""
            entryList.select(entryList.items.findIndex((row) => row[0] === arguments[0]));
            document.getElementById('entries').focus();""", key)

    def test_the_form_holds_a_text_as_it_is_typed(self):
        """Tabs and newlines as they are; what no typing gives back as \\xNN,
        and told; confirmed unchanged, every value stays its bytes."""
        container = page_test.pack("edit-form", {"sections": [{"name": "s", "entries": [
            {"key": "bytes", "type": "text", "valueHex": b"x\0y\x85".hex()},
            entry("plain", "text", "C:\\dir"),
            entry("lines", "text", "one\ntwo\tthree\n"),
            {"key": "second-code", "type": "text", "valueHex": b"\x87\x9a\x81\xe6".hex()},
            {"key": "return", "type": "text", "valueHex": b"a\r\nb".hex()},
        ]}]})
        open_container(container)
        cases = [("bytes", "x\\x00y\\x85", True), ("plain", "C:\\dir", False),
                 ("lines", "one\ntwo\tthree\n", False),
                 ("second-code", "\\x87\\x9a∵", True), ("return", "a\\x0d\nb", True)]
        for key, form, told in cases:
            with self.subTest(key):
                self.open_row(key)
                driver.script("editValue()")
                driver.wait_for(lambda: driver.script("return document.getElementById('edit-dialog').open"))
                self.assertEqual(driver.script("return document.getElementById('edit-text').value"), form)
                self.assertEqual(driver.script("return !document.getElementById('edit-note').hidden"), told)
                # The detail line shows the value as `qorv get` prints it.
                self.assertEqual(driver.script("return document.getElementById('detail-exact').textContent"),
                                 "text: " + page_test.qorv("get", container, "s", key)[1].decode()[:-1])
                # Confirmed unchanged, the value stays its bytes.
                driver.script("document.getElementById('edit-form').requestSubmit()")
                driver.wait_for(lambda: not driver.script("return document.getElementById('edit-dialog').open"))
                self.assertFalse(page_state()["dirty"])

    def test_a_character_typed_after_a_newline_keeps_it(self):
        """Enter, Ctrl+End, one character, Enter, Ctrl+S: saved as `qorv set`
        of the text with that character makes it."""
        container = page_test.pack("edit-lines", {"sections": [{"name": "S", "entries": [
            entry("a", "text", "one\ntwo")]}]})
        open_container(container)
        self.open_row("a")
        entries = driver.browser.find_element(By.ID, "entries")
        entries.send_keys(Keys.ENTER)
        driver.wait_for(lambda: driver.script("return document.activeElement.id") == "edit-text")
        driver.browser.switch_to.active_element.send_keys(Keys.CONTROL, Keys.END)
        driver.browser.switch_to.active_element.send_keys("!", Keys.ENTER)
        driver.wait_for(lambda: driver.script(
            "return document.body.dataset.editing !== 'busy' && !document.querySelector('dialog[open]')"))
        expected = qorv_applied(container, [("set", "S", "a", "one\ntwo!", "--text")])
        self.assertEqual(saved_bytes(container.name), expected)

    def test_a_double_click_on_a_row_opens_the_form(self):
        """With the pointer, as a user double-clicks: the first click selects
        the row, and the row stays the one under the pointer."""
        open_container(EXAMPLES / "sample.qorv")
        driver.select_section(0)
        # The list may draw its rows again after the section shows (a row
        # then is a new element): the row is found again until one holds.
        for _ in range(10):
            row = driver.browser.find_element(By.CSS_SELECTOR, '#entries .row[data-index="1"]')
            try:
                ActionChains(driver.browser).double_click(row).perform()
                break
            except StaleElementReferenceException:
                continue
        driver.wait_for(lambda: driver.script("return document.getElementById('edit-dialog').open"),
                        "the value form")
        self.assertEqual(driver.script("return entryList.selected"), 1)
        driver.script("document.querySelector('#edit-dialog .dialog-cancel').click()")


class KeyboardTest(unittest.TestCase):
    """Every edit without a mouse: the keys a user presses, in a real
    browser."""

    def keys(self, *keys, element=None):
        target = element or driver.browser.switch_to.active_element
        target.send_keys(*keys)

    def wait_idle(self):
        driver.wait_for(lambda: driver.script(
            "return document.body.dataset.editing !== 'busy' && !document.querySelector('dialog[open]')"))

    def test_edit_rename_delete_undo_and_save_by_keys(self):
        sample = EXAMPLES / "sample.qorv"
        open_container(sample)
        sections = driver.browser.find_element(By.ID, "sections")
        entries = driver.browser.find_element(By.ID, "entries")
        sections.send_keys(Keys.HOME)  # Network
        entries.click()
        entries.send_keys(Keys.HOME, Keys.ARROW_DOWN, Keys.ARROW_DOWN)  # Port
        entries.send_keys(Keys.ENTER)
        driver.wait_for(lambda: driver.script("return document.activeElement.id") == "edit-text")
        self.keys(Keys.CONTROL, "a")
        self.keys("9090", Keys.ENTER)
        self.wait_idle()
        # Escape leaves the value as it is.
        entries.send_keys(Keys.ENTER)
        driver.wait_for(lambda: driver.script("return document.activeElement.id") == "edit-text")
        self.keys("123", Keys.ESCAPE)
        self.wait_idle()
        entries.send_keys(Keys.F2)
        driver.wait_for(lambda: driver.script("return document.activeElement.id") == "name-input")
        self.keys(Keys.CONTROL, "a")
        self.keys("ポート", Keys.ENTER)
        self.wait_idle()
        entries.send_keys(Keys.HOME, Keys.DELETE)  # Host
        self.wait_idle()
        entries.send_keys(Keys.INSERT)
        driver.wait_for(lambda: driver.script("return document.activeElement.id") == "edit-key")
        self.keys("Retry", Keys.TAB, "i", Keys.TAB, "3", Keys.ENTER)
        self.wait_idle()
        expected = qorv_applied(sample, [
            ("set", "Network", "Port", "9090"),
            ("rename", "Network", "Port", "ポート"),
            ("delete", "Network", "Host"),
            ("set", "Network", "Retry", "3", "--int"),
        ])
        entries.send_keys(Keys.CONTROL, "z")
        self.wait_idle()
        entries.send_keys(Keys.CONTROL, "y")
        self.wait_idle()
        target = driver.downloads / "sample.qorv"
        if target.exists():
            target.unlink()
        entries.send_keys(Keys.CONTROL, "s")
        driver.wait_for(lambda: target.exists() and not any(
            p.suffix == ".crdownload" for p in driver.downloads.iterdir()), "the download")
        self.assertEqual(target.read_bytes(), expected)

    def test_screenshot(self):
        if not options.screenshot:
            self.skipTest("no --screenshot given")
        open_container(EXAMPLES / "sample.qorv")
        act("set", "Network", "Port", "int", "9090")
        driver.browser.set_window_size(1100, 720)
        driver.script("""
            const position = state.sectionOrder.findIndex((i) => state.sections[i] === '全般');
            sectionList.select(position);""")
        driver.wait_for(lambda: driver.script("return entryList.items.length") > 0)
        driver.script("entryList.select(1); document.getElementById('entries').focus(); editValue()")
        driver.wait_for(lambda: driver.script("return document.getElementById('edit-dialog').open"))
        driver.screenshot(options.screenshot)
        driver.script("document.querySelector('#edit-dialog .dialog-cancel').click()")
        driver.browser.set_window_size(1280, 1400)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the built page folder")
    parser.add_argument("--qorv", required=True, help="the native qorv program")
    parser.add_argument("--python-module", required=True,
                        help="the folder that holds the build's qorv Python package")
    parser.add_argument("--screenshot", help="where to save the picture of the editing")
    options, rest = parser.parse_known_args()
    sys.path.insert(0, options.python_module)
    unittest.main(argv=[sys.argv[0], *rest])
