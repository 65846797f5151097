"""Drives the web page in Debian's headless Chromium: opening a file by a
real drop or through the file button, answering the pass prompt, and reading
back what the page shows. The browser and the page's server end with stop(),
which the tests call even when they fail.

The page's modules share nothing through the page's globals; on the served
page the driver makes each module's exports a global name (state,
entryList, ask, editValue, ...), which the tests' scripts read. The
single-file page's are out of reach: there the driver reads the page
itself."""
import base64
import os
import sys
import tempfile
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from serve import PageServer  # noqa: E402

# How long the page may take to open a container or answer a search before
# a test gives up; a limit against hanging, not a measure of speed.
PATIENCE_SECONDS = 60

# Opens a File made of the given bytes by dispatching a real drop event,
# with a DataTransfer holding it, on an element of the page.
DROP_SCRIPT = """
const [base64, name, selector] = arguments;
const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const transfer = new DataTransfer();
transfer.items.add(new File([bytes], name));
const target = document.querySelector(selector);
for (const type of ['dragenter', 'dragover', 'drop']) {
  target.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
}
"""


# Opens each of a list of files in turn by a drop, as DROP_SCRIPT does,
# answers the pass prompt when it comes (the field filled, the form
# submitted), and gives back how each ended: [state, asked, refusal reason,
# Japanese line, English line]. One call for a whole table of files.
DROP_EACH_SCRIPT = """
const [files, done] = [arguments[0], arguments[arguments.length - 1]];
const body = document.body;
const settled = (states) => new Promise((resolve) => {
  const look = () => states.includes(body.dataset.state) ? resolve(body.dataset.state)
                                                         : setTimeout(look, 2);
  look();
});
(async () => {
  const outcomes = [];
  for (const [base64, name, pass] of files) {
    body.dataset.state = 'dropping';
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    document.querySelector('main').dispatchEvent(
      new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    let state = await settled(['opened', 'refused', 'asking']);
    const asked = state === 'asking';
    if (asked) {
      document.getElementById('pass-input').value = pass;
      document.getElementById('pass-form').requestSubmit();
      state = await settled(['opened', 'refused']);
    }
    const box = document.getElementById('refusal');
    const lines = box.hidden ? [null, null] : [...box.querySelectorAll('p')].map((p) => p.textContent);
    outcomes.push([state, asked, box.hidden ? null : box.dataset.reason, ...lines]);
  }
  return outcomes;
})().then(done, (error) => done(String(error)));
"""


# Every export of the page's modules as a global of the same name, read
# through to the module, so that a binding that changes is followed.
EXPOSE_MODULES_SCRIPT = """
const done = arguments[arguments.length - 1];
Promise.all(arguments[0].map((name) => import(`./${name}`))).then((modules) => {
  for (const module of modules) {
    for (const name of Object.keys(module)) {
      Object.defineProperty(window, name, {get: () => module[name], configurable: true});
    }
  }
  done(null);
}, (error) => done(String(error)));
"""


class PageDriver:
    def __init__(self, page_folder, width=1280, height=1400, wasm_type="application/wasm"):
        self.downloads = Path(tempfile.mkdtemp(prefix="qorv-web-downloads-"))
        self.page_folder = page_folder
        self.server = PageServer(page_folder, wasm_type=wasm_type).start()
        self.browser = None
        try:
            options = webdriver.ChromeOptions()
            options.binary_location = "/usr/bin/chromium"
            for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", f"--window-size={width},{height}",
                         "--lang=ja", "--no-first-run", "--disable-extensions",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-default-apps"):
                options.add_argument(flag)
            self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                            options=options)
            self.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {
                "behavior": "allow", "downloadPath": str(self.downloads)})
            self.visit(self.server.address)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.browser is not None:
            self.browser.quit()
            self.browser = None
        if self.server is not None:
            self.server.stop()
            self.server = None

    # --- the page ----------------------------------------------------------

    def script(self, source, *args):
        return self.browser.execute_script(source, *args)

    def wait_for(self, condition, message="the page"):
        WebDriverWait(self.browser, PATIENCE_SECONDS, poll_frequency=0.02).until(
            lambda _: condition(), message)

    def state(self):
        return self.script("return document.body.dataset.state")

    def reload(self):
        self.visit(self.server.address)

    def visit(self, address):
        """Another address: the single-file page from disk, say. Waits until
        the page's scripts have run (or said they cannot)."""
        self.browser.get(address)
        self.wait_for(lambda: self.state() != "loading")
        if address.startswith(self.server.address):
            modules = sorted(path.name for path in Path(self.page_folder).glob("*.js")
                             if path.name != "start_check.js")
            failed = self.browser.execute_async_script(EXPOSE_MODULES_SCRIPT, modules)
            assert failed is None, failed

    def drop(self, data, name, target="main"):
        """Drops a file of these bytes onto the element that target selects."""
        self.script("document.body.dataset.state = 'dropping'")
        self.script(DROP_SCRIPT, base64.b64encode(data).decode(), name, target)

    def drop_each(self, files):
        """Drops each (bytes, name, pass) in turn; see DROP_EACH_SCRIPT."""
        self.browser.set_script_timeout(PATIENCE_SECONDS * 5)
        return self.browser.execute_async_script(DROP_EACH_SCRIPT, [
            [base64.b64encode(data).decode(), name, pass_text] for data, name, pass_text in files])

    def choose(self, path):
        """Chooses a file through the file button, as a user does."""
        self.script("document.body.dataset.state = 'choosing'")
        self.browser.find_element(By.ID, "file-input").send_keys(str(Path(path).resolve()))

    def settle(self):
        """Waits until the page has opened, refused or asks for the pass."""
        self.wait_for(lambda: self.state() in ("opened", "refused", "asking"))
        return self.state()

    def answer_pass(self, pass_text):
        """Types the pass into the prompt and confirms with Enter; None cancels
        with Escape."""
        field = self.browser.find_element(By.ID, "pass-input")
        self.wait_for(lambda: self.script("return document.activeElement.id") == "pass-input")
        if pass_text is None:
            field.send_keys(Keys.ESCAPE)
        else:
            field.send_keys(pass_text + Keys.ENTER)
        self.wait_for(lambda: self.state() in ("opened", "refused"))
        return self.state()

    def open(self, data, name, pass_text=None, by_drop=True, path=None):
        """Opens a container and answers the prompt if it comes; returns the
        final state."""
        if by_drop:
            self.drop(data, name)
        else:
            self.choose(path)
        if self.settle() == "asking":
            return self.answer_pass(pass_text if pass_text is not None else "")
        return self.state()

    def refusal(self):
        """The refusal box's (reason, Japanese line, English line)."""
        return self.script("""
            const box = document.getElementById('refusal');
            if (box.hidden) return null;
            const [ja, en] = box.querySelectorAll('p');
            return [box.dataset.reason, ja.textContent, en.textContent];""")

    def rows(self, list_id):
        """The rows of a list that are in the page, in order, as their cells'
        texts; an empty name's placeholder as the empty name."""
        return self.script("""
            const rows = [...document.querySelectorAll(`#${arguments[0]} .row`)];
            rows.sort((a, b) => a.dataset.index - b.dataset.index);
            const text = (cell) => cell.classList.contains('empty-name') ? '' : cell.textContent;
            return rows.map((row) => row.children.length
              ? [...row.children].map(text) : [text(row)]);""",
                           list_id)

    def section_count(self):
        """How many sections the list holds, most of them not in the page."""
        return self.script("""
            const row = document.querySelector('#sections .row');
            return row ? Number(row.getAttribute('aria-setsize')) : 0;""")

    def select_section(self, position):
        """Selects a section with the keyboard (Home, then ArrowDown) and waits
        for its entries."""
        sections = self.browser.find_element(By.ID, "sections")
        sections.send_keys(Keys.HOME)
        for _ in range(position):
            sections.send_keys(Keys.ARROW_DOWN)
        selected = f'#sections .row[data-index="{position}"][aria-selected="true"]'
        self.wait_for(lambda: self.script(
            "return document.querySelector(arguments[0]) !== null", selected))
        expected = self.script("return document.querySelector(arguments[0]).dataset.section",
                               selected)
        self.wait_for(lambda: self.script(
            "return document.getElementById('entries').dataset.section") == expected)

    def shown_as_show_prints(self):
        """Everything the two lists show, as `qorv show` prints it."""
        lines = []
        for position in range(self.section_count()):
            self.select_section(position)
            name = self.rows("sections")[position][0]
            lines.append(f"[{name}]\n")
            lines += [f"{key}={value}\n" for key, value in self.rows("entries")]
        return "".join(lines)

    def search(self, pattern, ignore_case=False):
        box = self.browser.find_element(By.ID, "ignore-case")
        if box.is_selected() != ignore_case:
            box.click()
        field = self.browser.find_element(By.ID, "search")
        # Select all and type over it, so that even an empty pattern is an
        # input the page sees.
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys((pattern or Keys.BACKSPACE))
        self.wait_for(lambda: self.script("return document.body.dataset.searched") == pattern)

    def download(self, button_id, name):
        """Clicks an export button and returns the bytes of the saved file."""
        target = self.downloads / name
        if target.exists():
            target.unlink()
        self.browser.find_element(By.ID, button_id).click()
        self.wait_for(lambda: target.exists() and not any(
            p.suffix == ".crdownload" for p in self.downloads.iterdir()), "the download")
        time.sleep(0.1)  # the file is renamed into place once complete
        return target.read_bytes()

    def screenshot(self, path):
        os.makedirs(Path(path).parent, exist_ok=True)
        self.browser.save_screenshot(str(path))
