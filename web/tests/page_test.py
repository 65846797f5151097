#!/usr/bin/python3
"""The web page in a real browser (Debian's headless Chromium), against the
native `qorv` on the same containers: what the lists show, the refusals, the
pass prompt, search, the header facts, export, and that the page connects to
nothing but its own files.

  page_test.py --page build-wasm/page --qorv build/bin/qorv \\
               --hostile-writer build/bin/qorv_write_hostile_corpus \\
               [--screenshot FILE] [unittest options]
"""
import argparse
import json
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.keys import Keys

from page_driver import PageDriver

SOURCE_DIR = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE_DIR / "examples"
SCRAMBLED_PASS = (EXAMPLES / "scrambled.pass").read_text().rstrip("\n")

options = None  # the command line's paths
driver = None   # one browser and server for every test
work = None     # containers made for the tests


def setUpModule():
    global driver, work
    work = Path(tempfile.mkdtemp(prefix="qorv-web-test-"))
    driver = PageDriver(options.page)
    # Whatever happens in the tests, the browser and the server go.
    unittest.addModuleCleanup(driver.stop)


def qorv(*args, input_bytes=None):
    """Runs the native tool; its (exit status, standard output, standard error)."""
    done = subprocess.run([options.qorv, *map(str, args)], input=input_bytes,
                          capture_output=True, stdin=None if input_bytes else subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def pass_file(pass_text):
    path = work / f"pass-{abs(hash(pass_text))}"
    path.write_text(pass_text)
    return path


def pack(name, document, pass_text=None, *flags):
    """A container made by `qorv pack` from a JSON document."""
    source = work / f"{name}.json"
    source.write_text(json.dumps(document, ensure_ascii=False))
    container = work / f"{name}.qorv"
    seal = ["--pass-file", pass_file(pass_text)] if pass_text else ["--no-seal"]
    status, _, error = qorv("pack", "--force", *flags, *seal, source, container)
    assert status == 0, error.decode()
    return container


def show(container, pass_text=""):
    status, out, error = qorv("show", "--pass-file", pass_file(pass_text), container)
    assert status == 0, error.decode()
    return out.decode()


def entry(key, kind, value, **hexes):
    return {"key": key, "type": kind, "value": value, **hexes}


# Containers made for the tests, each one case of what the lists must show as
# `qorv show` shows it: (name, document, pass, pack flags).
GENERATED = [
    ("japanese", {"sections": [
        {"name": "全般", "entries": [entry("所有者", "text", "山田 太郎"),
                                      entry("題名", "text", "サンプル設定：①②～")]},
        {"name": "表示", "entries": [entry("フォント", "text", "ＭＳ ゴシック"),
                                      entry("倍率", "real", 1.25)]},
    ]}, None, ["--compress"]),
    ("every-type", {"sections": [
        {"name": "ints", "entries": [
            entry("max", "int", 9223372036854775807), entry("min", "int", -9223372036854775808),
            entry("high-word", "int", 4294967297), entry("minus-one", "int", -1),
            entry("low-min", "int", 2147483648)]},
        {"name": "reals", "entries": [
            entry("tenth", "real", 0.1), entry("huge", "real", 1e300),
            entry("tiny", "real", 5e-324), entry("negative-zero", "real", -0.0),
            entry("inf", "real", "inf"), entry("minus-inf", "real", "-inf"),
            entry("nan", "real", "nan"), entry("nan-bits", "real", "nan:fff8000000000001"),
            entry("round-half", "real", 0.0000005)]},
        {"name": "texts", "entries": [entry("plain", "text", "example.org")]},
    ]}, "桜-pass", ["--compress", "--scramble"]),
]


def check_value(payload):
    """The check value of a payload as stored, without a pass."""
    lanes = []
    for lane in range(8):
        count = len(range(lane, len(payload), 8))
        total = 255 * count - sum(payload[lane::8])
        # The positions i of the lane add i mod 256: 32 of them in every
        # whole 256 bytes, then the rest one by one.
        whole = len(payload) // 256
        total += whole * (32 * lane + 8 * sum(range(32)))
        total += sum(i % 256 for i in range(whole * 256 + lane, len(payload), 8))
        lanes.append(total % 256)
    return int.from_bytes(bytes(lanes), "little") or 1


def container_of_payload(payload, compressed=False):
    return (b"QORV" + bytes([int(compressed), 0]) + bytes(16) +
            struct.pack("<Q", check_value(payload)) + payload)


def container_bytes(sections):
    """A container, neither compressed nor scrambled nor sealed, of exactly
    these bytes: [(name, [(key, type tag, value bytes), ...]), ...]."""
    body = struct.pack("<I", len(sections))
    body += b"".join(bytes([len(name)]) + name for name, _ in sections)
    for index, (_, entries) in enumerate(sections):
        for key, tag, value in entries:
            body += struct.pack("<IB", index, len(key)) + key
            body += struct.pack("<BI", tag, len(value)) + value
    return container_of_payload(body)


def expansion_bomb(tokens):
    """A compressed container whose one text would expand past 2 GiB with
    8421505 tokens or more: a marker, the record's head and one 'A', then
    back-references of 255 bytes each."""
    length = 1 + 255 * tokens
    head = bytes(9) + b"\x03" + struct.pack("<I", length % 2**32)
    return container_of_payload(b"\xff" + head + b"A" + b"\xff\x01\xff" * tokens,
                                compressed=True)


def text(value):
    return (3, value)


def integer(value):
    return (1, struct.pack("<q", value))


# Containers of exact bytes: names, keys and texts with zero bytes, control
# bytes, bytes that do not convert and characters with two codes.
RAW = [
    ("zero-and-undecodable-bytes", [
        (b"a\0b", [(b"k\0", *text(b"x\0y")), (b"tab\t", *text(b"line\nend\x7f"))]),
        (b"\xff\x81", [(b"\x81\x20", *text(b"\x85\x40 \xfa\x40 \xed\x40 \x87\x90"))]),
        (b"C:\\dir \\x41 \\\\", [(b"", *integer(0))]),
        (b"", [(b"orphan", *text(b"\x82\xa0\x82"))]),
    ]),
    ("long-texts", [
        (b"long", [(b"ascii", *text(b"x" * 2000)),
                   (b"cut-in-a-character", *text(b"a" + "漢".encode("cp932") * 400)),
                   (b"zero-early", *text(b"shown\0hidden")),
                   (b"empty", *text(b""))]),
    ]),
]


class ListsTest(unittest.TestCase):
    """The two lists show what `qorv show` prints, opened either way."""

    def check_lists(self, container, pass_text, by_drop, drop_target="main"):
        with self.subTest(container=container.name, drop=by_drop, target=drop_target):
            driver.reload()
            if by_drop:
                driver.drop(container.read_bytes(), container.name, drop_target)
            else:
                driver.choose(container)
            state = driver.settle()
            if state == "asking":
                state = driver.answer_pass(pass_text or "")
            self.assertEqual(state, "opened", driver.refusal())
            self.assertEqual(driver.shown_as_show_prints(), show(container, pass_text or ""))

    def test_examples_by_drop_and_by_file_button(self):
        examples = [("sample.qorv", None), ("scrambled.qorv", SCRAMBLED_PASS),
                    ("edge-values.qorv", None)]
        targets = ["main", "header", "#file-name"]
        for index, (name, pass_text) in enumerate(examples):
            self.check_lists(EXAMPLES / name, pass_text, True, targets[index % len(targets)])
            self.check_lists(EXAMPLES / name, pass_text, False)

    def test_generated_containers(self):
        for name, document, pass_text, flags in GENERATED:
            container = pack(name, document, pass_text, *flags)
            self.check_lists(container, pass_text, by_drop=True)
        for name, sections in RAW:
            container = work / f"{name}.qorv"
            container.write_bytes(container_bytes(sections))
            self.check_lists(container, None, by_drop=True)

    def test_long_list_puts_only_visible_rows_in_the_page(self):
        entries = [entry(f"key{i:05}", "int", i) for i in range(5000)]
        container = pack("many", {"sections": [{"name": "many", "entries": entries}]})
        self.assertEqual(driver.open(container.read_bytes(), container.name), "opened")
        rows = driver.rows("entries")
        self.assertLess(len(rows), 100)
        self.assertEqual(rows[0], ["key00000", "0"])
        entries_list = driver.browser.find_element("id", "entries")
        entries_list.send_keys(Keys.END)
        driver.wait_for(lambda: driver.rows("entries")[-1] == ["key04999", "4999"])
        self.assertLess(len(driver.rows("entries")), 100)


class PassPromptTest(unittest.TestCase):
    """The pass prompt: typed and confirmed with Enter, cancelled with Escape,
    or wrong; each ends as `qorv show` ends with that pass."""

    def test_answers(self):
        unsealed = pack("scrambled-unsealed", {"sections": [
            {"name": "s", "entries": [entry("k", "int", 1)]}]}, None, "--scramble")
        mismatch = "check value mismatch (wrong pass or damaged)"
        cases = [
            # container, answer (None: Escape), expected reason, English message
            (EXAMPLES / "scrambled.qorv", SCRAMBLED_PASS, None, None),
            (EXAMPLES / "scrambled.qorv", None, "check-value-mismatch",
             mismatch + "; no pass was given"),
            (EXAMPLES / "scrambled.qorv", "wrong-pass", "check-value-mismatch",
             mismatch + "; tried as code page 932 and as UTF-8"),
            (EXAMPLES / "scrambled.qorv", "", "check-value-mismatch", mismatch),
            (unsealed, "", None, None),
            (unsealed, None, None, None),
            (unsealed, "a-pass", "check-value-mismatch",
             mismatch + "; it has no pass: give an empty pass"),
        ]
        for container, answer, reason, message in cases:
            with self.subTest(container=container.name, answer=answer):
                driver.drop(container.read_bytes(), container.name)
                self.assertEqual(driver.settle(), "asking")
                # The pass is masked while it is typed.
                self.assertEqual(driver.script(
                    "return document.getElementById('pass-input').type"), "password")
                state = driver.answer_pass(answer)
                if reason is None:
                    self.assertEqual(state, "opened", driver.refusal())
                    continue
                self.assertEqual(state, "refused")
                shown_reason, japanese, english = driver.refusal()
                self.assertEqual(shown_reason, reason)
                self.assertEqual(english, "The file cannot be read: " + message)
                self.assertTrue(japanese.startswith("ファイルが読み込めません: チェック値が一致しません"))
                # The cli says the same, in its own words for the pass's source.
                if answer is not None:
                    _, _, error = qorv("show", "--pass-file", pass_file(answer), container)
                    cli_message = error.decode().split(f"{container}: ", 1)[1].rstrip("\n")
                    # A pass file's plain bytes need no word about forms.
                    self.assertEqual(cli_message.replace("leave out --pass-file",
                                                         "give an empty pass"),
                                     message.replace("; tried as code page 932 and as UTF-8", ""))


# The Japanese beginning of each reason, so that none falls back to the
# generic words.
JAPANESE_REASONS = {
    "too-short": "短すぎます",
    "not-a-container": "コンテナではありません",
    "check-value-mismatch": "チェック値が一致しません",
    "malformed-body": "本体の形式が正しくありません",
    "too-large": "大きすぎます",
}


class RefusalTest(unittest.TestCase):
    """Every container of the hostile table ends in the page as in the native
    library: read, or refused with the reason `qorv show` names; the page
    stays usable after each refusal."""

    def test_hostile_table(self):
        corpus = work / "hostile"
        subprocess.run([options.hostile_writer, corpus], check=True)
        cases = [line.split("|", 2)
                 for line in (corpus / "expected.txt").read_text().splitlines()]
        files = []
        for name, _, _ in cases:
            pass_path = corpus / f"{name}.pass"
            files.append(((corpus / f"{name}.qorv").read_bytes(), f"{name}.qorv",
                          pass_path.read_text() if pass_path.exists() else ""))
        outcomes = driver.drop_each(files)
        self.assertIsInstance(outcomes, list, outcomes)
        reasons_seen = set()
        for (name, status, message), (_, _, pass_text), outcome in zip(cases, files, outcomes):
            state, asked, reason, japanese, english = outcome
            with self.subTest(name=name):
                if not asked and pass_text:
                    # The page asks only for a scrambled container or one that
                    # does not open without a pass: this one opens without.
                    status, message = "0", ""
                if status == "0":
                    self.assertEqual(state, "opened", english)
                    continue
                self.assertEqual(state, "refused")
                if reason == "check-value-mismatch" and asked and pass_text:
                    # Typed, the pass was tried in both forms, and the page says so;
                    # the table's message is that of a pass file.
                    message += "; tried as code page 932 and as UTF-8"
                self.assertEqual(english, "The file cannot be read: " + message)
                self.assertTrue(japanese.startswith(
                    "ファイルが読み込めません: " + JAPANESE_REASONS[reason]), japanese)
                reasons_seen.add(reason)
        # Too large: a body that would reach 2 GiB, chosen with the file
        # button (25 MiB). Refused before anything that large is made.
        bomb = work / "expansion-bomb.qorv"
        bomb.write_bytes(expansion_bomb(8421505))
        _, _, error = qorv("show", bomb)
        self.assertIn(b"too large", error)
        driver.choose(bomb)
        self.assertEqual(driver.settle(), "refused")
        self.assertEqual(driver.refusal()[0], "too-large")
        reasons_seen.add("too-large")
        self.assertEqual(reasons_seen, set(JAPANESE_REASONS))
        # Still usable: the next file opens.
        self.assertEqual(driver.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv"),
                         "opened")
        self.assertIsNone(driver.refusal())


class SearchTest(unittest.TestCase):
    """The search field keeps what `qorv find` finds: the sections it prints,
    and in a section not found by its name, the entries it prints."""

    def find_lines(self, container, pattern, ignore_case):
        args = ["find", "--pass-file", pass_file("")]
        args += ["--ignore-case"] if ignore_case else []
        _, out, _ = qorv(*args, "--", container, pattern)
        by_name, entries = [], {}
        for line in out.decode().splitlines():
            fields = line.split("\t")
            if len(fields) == 1:
                by_name.append(fields[0])
            else:
                entries.setdefault(fields[0], []).append(fields[1])
        return by_name, entries

    def test_patterns(self):
        containers = [EXAMPLES / "sample.qorv", EXAMPLES / "edge-values.qorv"]
        cases = [("qorv", True), ("qorv", False), ("a", False), ("80", False), ("\\x", False),
                 ("nan", False), ("NETWORK", True), ("no such text", False), ("=", False)]
        for container in containers:
            self.assertEqual(driver.open(container.read_bytes(), container.name), "opened")
            for pattern, ignore_case in cases:
                with self.subTest(container=container.name, pattern=pattern, ignore_case=ignore_case):
                    driver.search(pattern, ignore_case)
                    by_name, entries = self.find_lines(container, pattern, ignore_case)
                    expected_sections = sorted(set(by_name) | set(entries))
                    shown = [row[0] for row in driver.rows("sections")]
                    self.assertEqual(sorted(shown), expected_sections)
                    for position, section in enumerate(shown):
                        if section in by_name:
                            continue  # found by its name: shown whole
                        driver.select_section(position)
                        self.assertEqual([row[0] for row in driver.rows("entries")],
                                         entries[section])
            driver.search("")


class InfoAndExportTest(unittest.TestCase):
    """The header facts are the lines `qorv info` prints, and export saves
    exactly what `qorv export` writes."""

    def test_examples_and_generated_containers(self):
        cases = [(EXAMPLES / "sample.qorv", ""), (EXAMPLES / "scrambled.qorv", SCRAMBLED_PASS),
                 (EXAMPLES / "edge-values.qorv", "")]
        for name, document, pass_text, flags in GENERATED:
            cases.append((pack(name, document, pass_text, *flags), pass_text or ""))
        for name, sections in RAW:
            container = work / f"{name}.qorv"
            container.write_bytes(container_bytes(sections))
            cases.append((container, ""))
        for container, pass_text in cases:
            name = container.name
            with self.subTest(container=name):
                self.assertEqual(driver.open(container.read_bytes(), name, pass_text), "opened")
                _, info, _ = qorv("info", "--pass-file", pass_file(pass_text), container)
                self.assertEqual(driver.script(
                    "return document.getElementById('info').textContent"), info.decode())
                for button, form in (("export-json", "json"), ("export-ini", "ini")):
                    _, exported, _ = qorv("export", "--format", form,
                                          "--pass-file", pass_file(pass_text), container)
                    saved = driver.download(button, name.replace(".qorv", "." + form))
                    self.assertEqual(saved, exported)


class PageTest(unittest.TestCase):
    """The page as a whole: its connections, its keyboard use, its layout."""

    def test_connects_to_nothing_but_its_own_files(self):
        driver.reload()
        self.assertEqual(driver.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv"),
                         "opened")
        page_files = {"/" + path.name for path in Path(options.page).iterdir()} | {"/"}
        self.assertLessEqual(set(driver.server.served), page_files)
        origin = driver.server.address.rstrip("/")
        resources = driver.script(
            "return performance.getEntriesByType('resource').map((entry) => entry.name)")
        self.assertTrue(all(name.startswith(origin) for name in resources), resources)
        # The page's policy refuses any other connection.
        blocked = driver.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('http://127.0.0.1:9/elsewhere').then(() => done('connected'),
                                                      (error) => done('blocked'));""")
        self.assertEqual(blocked, "blocked")

    def test_keyboard_reaches_every_control(self):
        driver.reload()
        driver.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv")
        reached = driver.script("""
            const ids = [];
            return [...document.querySelectorAll('[tabindex="0"], input, button, summary')]
              .filter((element) => element.tabIndex >= 0 && !element.disabled)
              .map((element) => element.id || element.tagName);""")
        for needed in ("sections", "entries", "search", "export-json", "export-ini", "SUMMARY"):
            self.assertIn(needed, reached)

    def test_narrow_screen_stacks_the_lists(self):
        driver.browser.set_window_size(390, 844)
        try:
            driver.reload()
            driver.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv")
            sections, entries = driver.script("""
                return ['sections', 'entries'].map((id) => {
                  const box = document.getElementById(id).getBoundingClientRect();
                  return [box.left, box.top, box.right, box.bottom];
                });""")
            self.assertLessEqual(sections[3], entries[1])  # one above the other
            self.assertLessEqual(entries[2], 390)          # nothing beyond the screen
            self.assertEqual(driver.script(
                "return document.documentElement.scrollWidth <= innerWidth"), True)
        finally:
            driver.browser.set_window_size(1280, 1400)

    def test_screenshot(self):
        driver.browser.set_window_size(1100, 640)
        try:
            driver.reload()
            driver.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv")
            driver.select_section(3)
            if options.screenshot:
                driver.screenshot(options.screenshot)
                self.assertGreater(Path(options.screenshot).stat().st_size, 0)
        finally:
            driver.browser.set_window_size(1280, 1400)


def pack_sealed_with(name, pass_bytes, *flags):
    """The one-entry container s/k = 1 packed by `qorv pack`, sealed with
    these exact pass bytes (a pass file's bytes are taken as they are)."""
    source = work / f"{name}.json"
    source.write_text(json.dumps({"sections": [{"name": "s", "entries": [entry("k", "int", 1)]}]}))
    pass_path = work / f"{name}.pass"
    pass_path.write_bytes(pass_bytes)
    container = work / f"{name}.qorv"
    status, _, error = qorv("pack", "--force", *flags, "--pass-file", pass_path, source, container)
    assert status == 0, error.decode()
    return container


# Passes as the viewer seals them, with the code page 932 bytes of the typed
# text, and one sealed with its UTF-8 bytes, as earlier versions of qorv did:
# (name, bytes sealed with, text typed).
TYPED_PASSES = [
    ("japanese", "パス".encode("cp932"), "パス"),
    ("ascii", b"secret", "secret"),
    ("mixed", "pw桜1".encode("cp932"), "pw桜1"),
    ("nec-and-ibm", b"\x87\x40\x87\x8a\x81\xe6\xfb\xfc", "①㈱∵髙"),
    ("sealed-as-utf-8", "パス".encode(), "パス"),
]


class TypedPassTest(unittest.TestCase):
    """A pass typed into the page is tried as its code page 932 bytes, then as
    UTF-8, as qorv's prompts try it."""

    def test_table_of_passes(self):
        driver.reload()
        files = [(pack_sealed_with(name, sealed, "--scramble").read_bytes(), f"{name}.qorv", typed)
                 for name, sealed, typed in TYPED_PASSES]
        outcomes = driver.drop_each(files)
        self.assertIsInstance(outcomes, list, outcomes)
        for (name, _, _), outcome in zip(TYPED_PASSES, outcomes):
            with self.subTest(name=name):
                self.assertEqual(outcome[:2], ["opened", True], outcome)

    def test_typed_on_the_keyboard(self):
        container = pack_sealed_with("typed-japanese", "パス①".encode("cp932"), "--scramble")
        driver.reload()
        self.assertEqual(driver.open(container.read_bytes(), container.name, "パス①"), "opened",
                         driver.refusal())
        self.assertEqual(driver.rows("entries"), [["k", "1"]])

    def test_wrong_and_unconvertible_passes_say_what_was_tried(self):
        container = pack_sealed_with("wrong-pass", "パス".encode("cp932"), "--scramble")
        mismatch = "The file cannot be read: check value mismatch (wrong pass or damaged); "
        for typed, tried in (("パ", "tried as code page 932 and as UTF-8"),
                             ("café", "tried as UTF-8")):
            with self.subTest(typed=typed):
                driver.reload()
                self.assertEqual(driver.open(container.read_bytes(), container.name, typed),
                                 "refused")
                self.assertEqual(driver.refusal()[2], mismatch + tried)

    def test_the_prompt_says_why_it_asks(self):
        scrambled = pack_sealed_with("asks-scrambled", b"secret", "--scramble")
        sealed = pack_sealed_with("asks-sealed", b"secret", "--no-scramble")
        for container, reason, english in (
                (scrambled, "scrambled", "The container is scrambled"),
                (sealed, "sealed", "The container is sealed with a pass")):
            with self.subTest(reason=reason):
                driver.reload()
                driver.drop(container.read_bytes(), container.name)
                self.assertEqual(driver.settle(), "asking")
                self.assertEqual(driver.script(
                    "return document.getElementById('pass-dialog').dataset.reason"), reason)
                self.assertTrue(driver.script(
                    "return document.getElementById('pass-reason-en').textContent").startswith(
                        english))
                self.assertEqual(driver.answer_pass("secret"), "opened")


class NamesAndValuesTest(unittest.TestCase):
    """Empty names as placeholders, every row whole in the detail line, and
    the exact values beside the viewer's texts."""

    def open_raw(self, name):
        sections = dict(RAW)[name]
        container = work / f"{name}.qorv"
        container.write_bytes(container_bytes(sections))
        driver.reload()
        self.assertEqual(driver.open(container.read_bytes(), container.name), "opened")
        return container

    def test_empty_names_are_placeholders_that_can_be_clicked(self):
        self.open_raw("zero-and-undecodable-bytes")
        placeholders = driver.script("""
            return [...document.querySelectorAll('#sections .row.empty-name')]
              .map((row) => [row.dataset.index, row.textContent,
                             getComputedStyle(row).fontStyle]);""")
        self.assertEqual(len(placeholders), 1, placeholders)
        index, shown, style = placeholders[0]
        self.assertEqual((shown, style), ("(空 / empty)", "italic"))
        driver.browser.find_element("css selector", "#sections .row.empty-name").click()
        driver.wait_for(lambda: driver.script(
            "return document.getElementById('entries').dataset.section") == index)
        self.assertEqual(driver.rows("entries"), [["orphan", "あ\\x82"]])
        self.assertEqual(driver.script(
            "return document.getElementById('detail-section').textContent"), "(空 / empty)")
        # An empty key, in another section.
        position = next(index for index, row in enumerate(driver.rows("sections"))
                        if row[0].startswith("C:"))
        driver.select_section(position)
        self.assertEqual(driver.script("""
            return [...document.querySelectorAll('#entries .key')]
              .map((cell) => [cell.textContent, cell.classList.contains('empty-name')]);"""),
                         [["(空 / empty)", True]])

    def test_detail_line_shows_the_whole_row_and_copies_it(self):
        container = self.open_raw("long-texts")
        driver.select_section(0)
        entries = driver.browser.find_element("id", "entries")
        entries.send_keys(Keys.HOME)
        _, out, _ = qorv("get", container, "long", "ascii")
        whole = out.decode().rstrip("\n")
        self.assertEqual(len(whole), 2000)
        detail = lambda field: driver.script(
            f"return document.getElementById('detail-{field}').textContent")
        # The viewer's text stops at 511 bytes; the exact value is whole.
        self.assertEqual((detail("key"), detail("value"), detail("exact")),
                         ("ascii", whole[:511], "text: " + whole))
        # The keyboard moves the row, and Tab reaches the copy button.
        entries.send_keys(Keys.ARROW_DOWN)
        driver.wait_for(lambda: detail("key") == "cut-in-a-character")
        self.assertTrue(detail("exact").endswith("漢" * 400))
        entries.send_keys(Keys.ARROW_UP)
        driver.wait_for(lambda: detail("key") == "ascii")
        driver.script("document.getElementById('export-ini').focus()")
        # Past the editing tools and the lists.
        for _ in range(30):
            if driver.script("return document.activeElement.id") == "copy-value":
                break
            driver.browser.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(driver.script("return document.activeElement.id"), "copy-value")
        driver.browser.switch_to.active_element.send_keys(Keys.ENTER)
        driver.wait_for(lambda: driver.script(
            "return document.getElementById('copy-value').dataset.copied") is not None)
        self.assertEqual(driver.script(
            "return document.getElementById('copy-value').dataset.copied"), whole)

    def test_exact_values_beside_the_viewers(self):
        name, document, pass_text, flags = GENERATED[1]
        container = pack(name, document, pass_text, *flags)
        driver.reload()
        self.assertEqual(driver.open(container.read_bytes(), name, pass_text), "opened")
        for position, section in enumerate(("ints", "reals")):
            driver.select_section(position)
            shown = driver.rows("entries")
            driver.browser.find_element("id", "exact-values").click()
            exact = driver.rows("entries")
            driver.browser.find_element("id", "exact-values").click()
            for (key, viewer_text), (_, exact_text) in zip(shown, exact):
                with self.subTest(section=section, key=key):
                    _, out, _ = qorv("get", "--pass-file", pass_file(pass_text), container,
                                     section, key)
                    self.assertEqual(exact_text, out.decode().rstrip("\n"))
        driver.select_section(0)
        rows = dict((row[0], row[1]) for row in driver.rows("entries"))
        self.assertEqual(rows["high-word"], "1")  # the viewer's low 32 bits
        driver.browser.find_element("id", "entries").send_keys(Keys.HOME)
        keys = [row[0] for row in driver.rows("entries")]
        for _ in range(keys.index("high-word")):
            driver.browser.find_element("id", "entries").send_keys(Keys.ARROW_DOWN)
        driver.wait_for(lambda: driver.script(
            "return document.getElementById('detail-exact').textContent") == "int: 4294967297")


class StartingTest(unittest.TestCase):
    """The page starts on any static host and from disk, and a module that
    cannot start is said once, in one line, naming the cause."""

    def test_wasm_served_as_octet_stream(self):
        other = PageDriver(options.page, wasm_type="application/octet-stream")
        try:
            self.assertEqual(other.open((EXAMPLES / "sample.qorv").read_bytes(), "sample.qorv"),
                             "opened", other.refusal())
            self.assertIn("/qorv.wasm", other.server.served)
        finally:
            other.stop()

    def test_a_module_that_cannot_start_is_said_once(self):
        folder = work / "page-without-module"
        shutil.copytree(options.page, folder, dirs_exist_ok=True)
        (folder / "qorv.wasm").unlink()
        other = PageDriver(folder)
        try:
            line = lambda: other.script("""
                const line = document.getElementById('start-failure');
                return line.hidden ? null : line.textContent;""")
            other.wait_for(lambda: line() is not None)
            self.assertIn("qorv.wasm: HTTP 404", line())
            self.assertNotIn("\n", line())
            for name in ("sample.qorv", "scrambled.qorv"):
                other.drop((EXAMPLES / name).read_bytes(), name)
                other.wait_for(lambda: other.state() == "unavailable")
                self.assertIsNone(other.refusal())
            self.assertEqual(other.script(
                "return document.querySelectorAll('.start-failure:not([hidden])').length"), 1)
        finally:
            other.stop()

    def test_single_file_page_from_disk(self):
        single = Path(options.page).resolve() / "qorv-viewer.html"
        # The file names nothing outside itself.
        html = single.read_text()
        self.assertNotRegex(html, r'(src|href)="(?!data:)[^"#]')
        try:
            driver.visit(single.as_uri())
            for name, pass_text in (("sample.qorv", None), ("scrambled.qorv", SCRAMBLED_PASS)):
                with self.subTest(name=name):
                    driver.script("document.body.dataset.state = 'choosing'")
                    driver.choose(EXAMPLES / name)
                    if driver.settle() == "asking":
                        driver.answer_pass(pass_text)
                    self.assertEqual(driver.state(), "opened", driver.refusal())
                    self.assertEqual(driver.shown_as_show_prints(),
                                     show(EXAMPLES / name, pass_text or ""))
            self.assertTrue(driver.script(
                "return document.getElementById('start-failure').hidden"))
            # The page from its folder, opened from disk, says what to do.
            driver.visit((Path(options.page).resolve() / "index.html").as_uri())
            driver.wait_for(lambda: not driver.script(
                "return document.getElementById('start-failure').hidden"))
            self.assertIn("qorv-viewer.html", driver.script(
                "return document.getElementById('start-failure').textContent"))
        finally:
            driver.reload()

    @unittest.skipUnless(shutil.which("firefox-esr"), "firefox-esr is not installed")
    def test_single_file_page_starts_in_firefox(self):
        single = Path(options.page).resolve() / "qorv-viewer.html"
        shot = work / "firefox.png"
        profile = Path(tempfile.mkdtemp(prefix="qorv-firefox-"))
        done = subprocess.run(
            ["firefox-esr", "--headless", "--no-remote", "--profile", str(profile),
             "--screenshot", str(shot), "--window-size=1000,600", single.as_uri()],
            capture_output=True, timeout=180)
        self.assertTrue(shot.exists(), done.stderr.decode(errors="replace"))
        self.assertGreater(shot.stat().st_size, 1000)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the built page folder")
    parser.add_argument("--qorv", required=True, help="the native qorv program")
    parser.add_argument("--hostile-writer", required=True, help="qorv_write_hostile_corpus")
    parser.add_argument("--screenshot", help="where to save the page's picture")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
