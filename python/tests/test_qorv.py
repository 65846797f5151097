"""The module against the qorv program of the same build: reading, the
hostile-container table, round trips of every value kind, surrogate-escaped
names, edits that keep every setting, errors and threads."""
import copy
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import qorv

PROGRAM = os.environ["QORV_PROGRAM"]
EXAMPLES = Path(os.environ["QORV_EXAMPLES"])
HOSTILE_WRITER = os.environ["QORV_HOSTILE_WRITER"]


def run(*args, input=None):
    return subprocess.run([PROGRAM, *map(str, args)], input=input, capture_output=True,
                          check=False)


def export(path, form, pass_file=None):
    args = ["export", f"--format={form}"]
    if pass_file:
        args += ["--pass-file", pass_file]
    result = run(*args, path)
    assert result.returncode == 0, result.stderr
    return result.stdout.decode("utf-8")


EXAMPLE_CASES = [
    ("sample.qorv", None),
    ("edge-values.qorv", None),
    ("scrambled.qorv", "scrambled.pass"),
]


def pass_of(pass_file):
    if pass_file is None:
        return None
    return (EXAMPLES / pass_file).read_bytes().rstrip(b"\n")


@pytest.mark.parametrize("name,pass_file", EXAMPLE_CASES)
def test_text_forms_are_byte_for_byte_those_of_export(name, pass_file):
    container = qorv.open(EXAMPLES / name, pass_of(pass_file))
    pf = str(EXAMPLES / pass_file) if pass_file else None
    assert container.to_json() == export(EXAMPLES / name, "json", pf)
    assert container.to_ini() == export(EXAMPLES / name, "ini", pf)


@pytest.mark.parametrize("name,pass_file", EXAMPLE_CASES)
def test_from_text_packs_as_qorv_pack(name, pass_file, tmp_path):
    pf = str(EXAMPLES / pass_file) if pass_file else None
    for form, read in (("json", qorv.from_json), ("ini", qorv.from_ini)):
        text = export(EXAMPLES / name, form, pf)
        source = tmp_path / f"source.{form}"
        source.write_text(text, encoding="utf-8")
        packed = tmp_path / f"packed-{form}.qorv"
        args = ["pack", source, packed]
        if pf:
            args[1:1] = ["--pass-file", pf]
        result = run(*args)
        assert result.returncode == 0, result.stderr
        assert read(text, pass_of(pass_file)).dumps() == packed.read_bytes()


def test_values_read_as_qorv_get_prints_them():
    container = qorv.open(EXAMPLES / "sample.qorv")
    for section in container:
        for key, value in container[section].items():
            got = run("get", "--raw", EXAMPLES / "sample.qorv", section, key).stdout
            expected = got.rstrip(b"\n")
            if isinstance(value, int):
                assert str(value).encode() == expected
            elif isinstance(value, str):
                assert container.raw[section][key] == expected


def test_hostile_containers_end_as_the_library_says(tmp_path):
    subprocess.run([HOSTILE_WRITER, tmp_path], check=True)
    lines = (tmp_path / "expected.txt").read_text().splitlines()
    assert lines
    for line in lines:
        name, status, message = line.split("|", 2)
        path = tmp_path / f"{name}.qorv"
        pass_path = tmp_path / f"{name}.pass"
        pass_ = pass_path.read_bytes() if pass_path.exists() else None
        if status == "0":
            container = qorv.open(path, pass_)
            assert container.to_json() == export(path, "json", str(pass_path) if pass_ else None)
            assert qorv.loads(path.read_bytes(), pass_).to_json() == container.to_json()
            # Read as opened (from the body) and as a Document (after a text
            # form is made), alike.
            assert snapshot(qorv.open(path, pass_)) == snapshot(container), name
        else:
            with pytest.raises(qorv.Refused) as refused:
                qorv.open(path, pass_)
            assert refused.value.reason == message, name
            with pytest.raises(qorv.Refused):
                qorv.loads(path.read_bytes(), pass_)


NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF0000000000001))[0]
EVERY_KIND = {
    "ints": {"min": -(2**63), "max": 2**63 - 1, "zero": 0, "minus one": -1},
    "reals": {"tenth": 0.1, "negative zero": -0.0, "inf": math.inf, "nan": math.nan,
              "signalling": NAN_PAYLOAD},
    "texts": {"empty": "", "zeros": "a\0b", "日本": "表示", "escaped": "ok\udc93",
              "pair without mapping": "\udc85@"},
    "\udc80名前": {"\udcff": "x"},
}


def bits(value):
    return struct.pack("<d", value)


@pytest.mark.parametrize("settings", [
    {}, {"compress": True}, {"compress": True, "marker": 0x41}, {"scramble": True},
    {"scramble": True, "compress": True, "pass_": "秘密"}, {"pass_": b"\x93\xfa"},
])
def test_every_value_kind_round_trips(settings):
    data = qorv.dumps(EVERY_KIND, **settings)
    pass_ = settings.get("pass_")
    container = qorv.loads(data, pass_)
    assert list(container) == sorted(EVERY_KIND, key=qorv._qorv._encode_name)
    for section, entries in EVERY_KIND.items():
        for key, value in entries.items():
            got = container[section][key]
            assert type(got) is type(value)
            if isinstance(value, float):
                assert bits(got) == bits(value)
            else:
                assert got == value
    assert container.dumps() == data
    assert container.compressed == bool(settings.get("compress"))
    assert container.scrambled == bool(settings.get("scramble"))
    assert container.sealed == (pass_ is not None)
    if "marker" in settings:
        assert container.marker == settings["marker"]


def test_names_and_texts_keep_their_bytes():
    raw_names = [b"\x93\xfa", b"\x80", b"\x85\x40", b"\xee\xf9", b"ok\x93", b"\x81\x5f"]
    for raw in raw_names:
        name = qorv._qorv._decode_name(raw)
        assert qorv._qorv._encode_name(name) == raw
        container = qorv.new({name: {name: name}})
        read = qorv.loads(container.dumps())
        assert list(read.raw) == [raw]
        assert read.raw[raw][raw] == raw
        assert read[name][name] == name
    assert qorv._qorv._decode_name(b"\x93\xfa") == "日"
    with pytest.raises(ValueError):
        qorv.new({"s": {"k": "€"}})  # no code page 932 form


def test_a_pass_as_str_is_tried_in_code_page_932_then_utf8():
    for pass_bytes in ("秘密".encode("cp932"), "秘密".encode("utf-8")):
        data = qorv.dumps({"s": {"k": 1}}, pass_=pass_bytes)
        assert qorv.loads(data, "秘密")["s"]["k"] == 1
    # The forms tried are named, as qorv names them.
    with pytest.raises(qorv.CheckValueMismatch) as refused:
        qorv.loads(qorv.dumps({"s": {"k": 1}}, pass_="a"), "b")
    assert refused.value.reason.startswith("check value mismatch")
    assert refused.value.reason.endswith("; tried as code page 932 and as UTF-8")
    with pytest.raises(qorv.CheckValueMismatch) as refused:
        qorv.loads(qorv.dumps({"s": {"k": 1}}, pass_="a"), "秘密")
    assert refused.value.reason.endswith("; tried as code page 932 and as UTF-8")
    with pytest.raises(qorv.CheckValueMismatch) as refused:
        qorv.loads(qorv.dumps({"s": {"k": 1}}, pass_="a"), b"b")
    assert "tried" not in refused.value.reason


def test_a_str_pass_seals_with_its_code_page_932_bytes(tmp_path):
    data = qorv.dumps({"s": {"k": 1}}, pass_="秘密")
    assert qorv.loads(data, "秘密".encode("cp932"))["s"]["k"] == 1
    with pytest.raises(qorv.CheckValueMismatch):
        qorv.loads(data, "秘密".encode("utf-8"))
    # No viewer user could type a pass without a code page 932 form.
    for seal in (lambda: qorv.dumps({"s": {"k": 1}}, pass_="€uro"),
                 lambda: qorv.new({"s": {"k": 1}}, pass_="€uro"),
                 lambda: qorv.from_json(qorv.new({"s": {"k": 1}}).to_json(), "€uro"),
                 lambda: qorv.new({"s": {"k": 1}}).configure(pass_="€uro")):
        with pytest.raises(ValueError) as refused:
            seal()
        assert "cannot seal with this pass" in str(refused.value)
    # A pass as bytes is taken as it is.
    assert qorv.loads(qorv.dumps({"s": {"k": 1}}, pass_=b"\xe2\x82\xac"), "€")["s"]["k"] == 1


def copy_of(name, tmp_path):
    target = tmp_path / name
    shutil.copyfile(EXAMPLES / name, target)
    return target


@pytest.mark.parametrize("name,pass_file", EXAMPLE_CASES)
def test_save_in_place_is_what_qorv_set_makes(name, pass_file, tmp_path):
    ours = copy_of(name, tmp_path)
    theirs = tmp_path / ("set-" + name)
    shutil.copyfile(EXAMPLES / name, theirs)
    container = qorv.open(ours, pass_of(pass_file))
    section = next(iter(container))
    container[section]["added"] = -7
    container.save()
    args = ["set", "--int", theirs, section, "added", "--", "-7"]
    if pass_file:
        args[1:1] = ["--pass-file", EXAMPLES / pass_file]
    result = run(*args)
    assert result.returncode == 0, result.stderr
    assert ours.read_bytes() == theirs.read_bytes()
    assert qorv.open(ours, pass_of(pass_file)).settings == container.settings


def test_editing(tmp_path):
    container = qorv.open(copy_of("sample.qorv", tmp_path))
    network = container["Network"]
    network["Port"] = 9090
    network.set("Timeout", 3, kind="real")
    network["Host"] = b"\x93\xfa"
    del network["Offset"]
    container["New"] = {"k": 1}
    del container["paths"]
    out = tmp_path / "out.qorv"
    container.save(out)
    read = qorv.open(out)
    assert dict(read["Network"]) == {"Host": "日", "Port": 9090, "Timeout": 3.0}
    assert "paths" not in read and read["New"]["k"] == 1
    with pytest.raises(qorv.WriteError) as refused:
        container.save(out)
    assert refused.value.reason == "exists"
    container.save(out, force=True)
    with pytest.raises(TypeError):
        network["flag"] = True
    with pytest.raises(ValueError):
        network["big"] = 2**64
    with pytest.raises(KeyError):
        del network["missing"]
    with pytest.raises(qorv.NotWritable):
        qorv.new({"s": {"k" * 256: 1}}).dumps()


def test_errors_share_one_hierarchy(tmp_path):
    with pytest.raises(qorv.CannotOpen) as missing:
        qorv.open(tmp_path / "missing.qorv")
    assert isinstance(missing.value, OSError) and isinstance(missing.value, qorv.Error)
    with pytest.raises(qorv.NotAContainer):
        qorv.loads(b"X" * 40)
    with pytest.raises(qorv.TooShort):
        qorv.loads(b"QORV")
    with pytest.raises(qorv.SourceError) as source:
        qorv.from_json('{"format": "qorv", "version": 1, "sections": [}')
    assert source.value.line == 1 and source.value.column > 0
    with pytest.raises(qorv.WriteError):
        qorv.new({"s": {"k": 1}}).save(tmp_path)  # a directory


def test_threads_read_and_save_one_container(tmp_path):
    container = qorv.open(copy_of("sample.qorv", tmp_path))
    expected = container.to_json()
    failures = []

    def read():
        for _ in range(200):
            if container.to_json() != expected or container["Network"]["Port"] != 8080:
                failures.append("read")

    def save(i):
        for _ in range(20):
            container.save(tmp_path / f"copy{i}.qorv", force=True)

    threads = [threading.Thread(target=read) for _ in range(4)]
    threads += [threading.Thread(target=save, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures
    assert qorv.open(tmp_path / "copy0.qorv").to_json() == expected


def test_paths_that_are_not_utf8(tmp_path):
    folder = os.fsencode(tmp_path)
    path = os.path.join(folder, b"caf\xe9.qorv")
    qorv.new({"s": {"k": 1}}).save(path)
    container = qorv.open(path)
    assert container.path == os.fsdecode(path)
    container.save()
    with pytest.raises(qorv.WriteError) as refused:
        container.save(path)
    assert refused.value.path == os.fsdecode(path)
    with pytest.raises(qorv.CannotOpen) as missing:
        qorv.open(os.path.join(folder, b"\xff.qorv"))
    assert missing.value.path == os.fsdecode(os.path.join(folder, b"\xff.qorv"))


def test_the_raw_view_shares_the_container():
    container = qorv.new({"日本": {"キー": "値"}})
    raw = container.raw
    assert list(raw) == ["日本".encode("cp932")]
    assert list(raw["日本".encode("cp932")].items()) == [("キー".encode("cp932"), "値".encode("cp932"))]
    raw[b"\x93\xfa\x96\x7b"][b"new"] = b"\x80"
    assert container["日本"]["new"] == "\udc80"
    assert qorv.open  # the module's open is not shadowed by the builtin


def test_changes_while_other_threads_save(tmp_path):
    container = qorv.new({"s": {"k": 0}}, compress=True)
    stop = threading.Event()

    def change():
        i = 0
        while not stop.is_set():
            i += 1
            container["s"][f"k{i % 500}"] = i
            if i % 7 == 0:
                del container["s"][f"k{i % 500}"]

    def save(n):
        for _ in range(30):
            container.save(tmp_path / f"t{n}.qorv", force=True)
            qorv.open(tmp_path / f"t{n}.qorv").to_json()

    changer = threading.Thread(target=change)
    changer.start()
    savers = [threading.Thread(target=save, args=(n,)) for n in range(2)]
    for saver in savers:
        saver.start()
    for saver in savers:
        saver.join()
    stop.set()
    changer.join()
    assert qorv.loads(container.dumps()).to_json() == container.to_json()


SAVER = """
import sys, qorv
path, worker, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
for n in range(rounds):
    try:
        container = qorv.open(path)
        container["s"][f"{worker}-{n}"] = n
        container.save()
    except qorv.WriteError as error:
        assert "changed" in error.reason, error.reason
        continue
    print(f"{worker}-{n}", flush=True)
"""


def test_saves_in_place_from_several_processes_lose_no_change(tmp_path):
    path = tmp_path / "shared.qorv"
    qorv.new({"s": {"start": 0}}).save(path)
    workers = [subprocess.Popen([sys.executable, "-c", SAVER, str(path), f"p{w}", "40"],
                                stdout=subprocess.PIPE, text=True) for w in range(4)]
    saved = []
    for worker in workers:
        out, _ = worker.communicate(timeout=300)
        assert worker.returncode == 0
        saved += out.split()
    # qorv set takes the same lock.
    assert run("set", "--int", path, "s", "by-qorv", "1").returncode == 0
    keys = set(qorv.open(path)["s"])
    assert saved and set(saved) <= keys
    assert {"start", "by-qorv"} <= keys


def test_save_in_place_refuses_a_file_changed_since_it_was_read(tmp_path):
    path = tmp_path / "c.qorv"
    qorv.new({"s": {"k": 1}}).save(path)
    ours = qorv.open(path)
    ours["s"]["ours"] = 1
    assert run("set", "--int", path, "s", "theirs", "2").returncode == 0
    before = path.read_bytes()
    with pytest.raises(qorv.WriteError) as refused:
        ours.save()
    assert "changed since it was read" in refused.value.reason
    assert refused.value.path == str(path)
    assert path.read_bytes() == before
    # A copy elsewhere is still written; a fresh read saves in place again,
    # and so does the same container after its own save.
    ours.save(tmp_path / "elsewhere.qorv")
    again = qorv.open(path)
    again["s"]["second"] = 2
    again.save()
    again["s"]["third"] = 3
    again.save()
    assert set(qorv.open(path)["s"]) == {"k", "theirs", "second", "third"}


def test_save_in_place_refuses_what_qorv_set_refuses(tmp_path):
    path = tmp_path / "c.qorv"
    qorv.new({"s": {"k": 1}}).save(path)
    container = qorv.open(path)
    container["s"]["k"] = 2
    os.chmod(path, 0o444)
    with pytest.raises(qorv.WriteError) as refused:
        container.save()
    assert "read-only" in refused.value.reason
    container.save(force=True)
    assert qorv.open(path)["s"]["k"] == 2
    assert os.stat(path).st_mode & 0o777 == 0o444
    os.chmod(path, 0o644)
    os.link(path, tmp_path / "other-name.qorv")
    container = qorv.open(path)
    container["s"]["k"] = 3
    with pytest.raises(qorv.WriteError) as refused:
        container.save()
    assert "hard links" in refused.value.reason
    container.save(force=True)
    # Not a regular file: a symbolic link is refused, not followed.
    os.symlink(path, tmp_path / "link.qorv")
    linked = qorv.open(tmp_path / "link.qorv")
    with pytest.raises(qorv.WriteError) as refused:
        linked.save()
    assert refused.value.reason == "is a symbolic link"


# Each edit that qorv refuses, refused here with qorv's words (its advice
# aside) and the container left as it was; allowed once case_sensitive is set.
CASE_TWIN_EDITS = [
    ("a new key", lambda c: c["Net"].__setitem__("port", 2),
     ("set", "Net", "port", "2", "--int"), "new key 'port' differs from 'Port' only in case"),
    ("a new section", lambda c: c.__setitem__("net", {"k": 1}),
     ("set", "net", "k", "1", "--int"), "new section 'net' differs from 'Net' only in case"),
]


@pytest.mark.parametrize("what,edit,qorv_args,detail", CASE_TWIN_EDITS,
                         ids=[case[0] for case in CASE_TWIN_EDITS])
def test_edits_are_refused_as_qorv_refuses_them(tmp_path, what, edit, qorv_args, detail):
    path = tmp_path / "twins.qorv"
    qorv.new({"Net": {"Port": 1}}).save(path)
    refused = run(qorv_args[0], path, *qorv_args[1:])
    assert refused.returncode == 1 and detail in refused.stderr.decode(), refused.stderr

    container = qorv.open(path)
    with pytest.raises(ValueError) as error:
        edit(container)
    assert detail in str(error.value) and "case_sensitive" in str(error.value)
    assert container.dumps() == path.read_bytes()

    container.case_sensitive = True
    edit(container)
    assert container.entry_count == 2


def test_names_already_there_are_not_held_to_the_case_rule():
    container = qorv.loads(qorv.new({"S": {"K": 1}}).dumps())
    container.case_sensitive = True
    container["S"]["k"] = 2
    container.case_sensitive = False
    container["S"]["K"] = 3  # an existing key: no new name
    del container["S"]["k"]
    assert dict(container["S"]) == {"K": 3}


def test_section_views_are_a_dicts():
    import collections.abc
    container = qorv.new({"A": {"x": 1, "y": 2}, "B": {"y": 3, "z": 4}})
    a, b = container["A"], container["B"]
    d, e = {"x": 1, "y": 2}, {"y": 3, "z": 4}
    for got, want in [
        (a.keys() == set(a), d.keys() == set(d)),
        (a.keys() ^ b.keys(), d.keys() ^ e.keys()),
        (a.keys() & b.keys(), d.keys() & e.keys()),
        (a.keys() - {"x"}, d.keys() - {"x"}),
        (sorted(a.items()), sorted(d.items())),
        (a.items() == d.items(), True),
        (list(a.values()), list(d.values())),
        (("x", 1) in a.items(), ("x", 1) in d.items()),
        (len(a.keys()), len(d.keys())),
    ]:
        assert got == want
    views = (a.keys(), a.values(), a.items())
    assert isinstance(views[0], collections.abc.KeysView)
    assert isinstance(views[1], collections.abc.ValuesView)
    assert isinstance(views[2], collections.abc.ItemsView)
    a["w"] = 0  # views are live
    assert "w" in views[0] and 0 in views[1] and ("w", 0) in views[2]


# Each refusal in the standard family a Python user catches, and in qorv's.
ERROR_FAMILIES = [
    ("missing file", lambda d: qorv.open(d / "missing.qorv"),
     (FileNotFoundError, qorv.CannotOpen, qorv.Refused)),
    ("no magic", lambda d: qorv.loads(b"X" * 40), (ValueError, qorv.NotAContainer)),
    ("too short", lambda d: qorv.loads(b"QORV"), (ValueError, qorv.TooShort)),
    ("damaged", lambda d: qorv.loads(qorv.dumps({"s": {"k": 1}})[:-1] + b"!"),
     (ValueError, qorv.CheckValueMismatch)),
    ("a pass for a container without one",
     lambda d: qorv.loads(qorv.dumps({"s": {"k": 1}}), "pw"),
     (ValueError, qorv.CheckValueMismatch, qorv.PassNotNeeded)),
    ("JSON refused", lambda d: qorv.from_json("{"), (ValueError, qorv.SourceError)),
    ("name too long", lambda d: qorv.new({"s": {"k" * 256: 1}}), (ValueError, qorv.NotWritable)),
    ("existing file", lambda d: qorv.new({"s": {"k": 1}}).save(d / "exists.qorv"),
     (FileExistsError, qorv.WriteError)),
    ("a directory", lambda d: qorv.new({"s": {"k": 1}}).save(d), (OSError, qorv.WriteError)),
]


@pytest.mark.parametrize("what,act,families", ERROR_FAMILIES, ids=[c[0] for c in ERROR_FAMILIES])
def test_errors_are_in_the_families_python_users_catch(tmp_path, what, act, families):
    (tmp_path / "exists.qorv").write_bytes(b"")
    with pytest.raises(qorv.Error) as raised:
        act(tmp_path)
    for family in families:
        assert isinstance(raised.value, family), (what, family)
    assert raised.value.reason and str(raised.value)


def test_os_errors_say_what_oserror_says_and_keys_are_keys(tmp_path):
    missing = tmp_path / "missing.qorv"
    with pytest.raises(FileNotFoundError) as raised:
        qorv.open(missing)
    error = raised.value
    assert (error.errno, error.strerror, error.filename) == (2, os.strerror(2), str(missing))
    assert str(error) == f"{missing}: cannot open (No such file or directory)"
    with pytest.raises(qorv.PassNotNeeded) as extra_pass:
        qorv.loads(qorv.dumps({"s": {"k": 1}}), "pw")
    assert str(extra_pass.value).endswith("it has no pass: give pass_=None")
    container = qorv.new({"s": {"k": 1}})
    for act in (lambda: container["s"]["nope"], lambda: container["nope"],
                lambda: container["s"].__delitem__("nope")):
        with pytest.raises(KeyError) as key:
            act()
        assert key.value.args == ("nope",)


def test_with_repr_copy_and_pickle(tmp_path):
    import copy
    import pickle
    path = tmp_path / "c.qorv"
    qorv.new({"Network": {"Host": "h", "Port": 1}, "s": {"k": 1}}, compress=True).save(path)
    with qorv.open(path) as container:
        assert container["Network"]["Port"] == 1
    assert container["s"]["k"] == 1  # leaving the block changes nothing
    assert repr(container["Network"]) == "<Section 'Network': 2 keys>"
    assert repr(container.raw["s"]) == "<Section b's': 1 key>"
    assert repr(container) == f"<qorv.Container {str(path)!r}: 2 sections, compressed>"
    for copied in (copy.copy(container), copy.deepcopy(container)):
        copied["Network"]["Port"] = 2
        del copied["s"]
        assert container["Network"]["Port"] == 1 and "s" in container
        assert copied.path == container.path and copied.settings == container.settings
    unpickled = pickle.loads(pickle.dumps(container))
    assert unpickled.dumps() == container.dumps() and unpickled.path is None
    sealed = qorv.new({"s": {"k": 1}}, pass_="secret")
    with pytest.raises(TypeError, match="pass in the clear"):
        pickle.dumps(sealed)


def test_help_shows_names_and_words():
    import inspect
    import pydoc
    assert "mutable mapping of keys to values" in inspect.getdoc(qorv.Section)
    for method in ("__getitem__", "__setitem__", "__delitem__", "__contains__", "kind", "set"):
        doc = getattr(qorv.Section, method).__doc__
        assert "key: " in doc and "arg0" not in doc, method
    for function in (qorv.open, qorv.loads, qorv.new, qorv.Container.save):
        assert len(inspect.getdoc(function).split()) > 12, function.__name__
    assert "with qorv.open" in pydoc.render_doc(qorv.Container)


def test_the_standard_shape_version_load_dump_and_typed_getters(tmp_path):
    import io
    import re
    cmake = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    assert qorv.__version__ == re.search(r"project\(qorv VERSION ([0-9.]+)", cmake).group(1)

    sections = {"Network": {"Port": 8080, "Timeout": 2.5, "Host": "h"}}
    buffer = io.BytesIO()
    qorv.dump(sections, buffer, compress=True)
    assert buffer.getvalue() == qorv.dumps(sections, compress=True)
    for read in (lambda: qorv.load(io.BytesIO(buffer.getvalue())),
                 lambda: qorv.open(io.BytesIO(buffer.getvalue()))):
        container = read()
        assert container.path is None and dict(container["Network"]) == sections["Network"]
    with pytest.raises(TypeError, match="binary file"):
        qorv.load(io.StringIO("text"))

    network = container["Network"]
    assert (network.get_int("Port"), network.get_real("Timeout"), network.get_text("Host")) == \
        (8080, 2.5, "h")
    with pytest.raises(TypeError, match="is a real, not an int"):
        network.get_int("Timeout")
    with pytest.raises(KeyError):
        network.get_int("nope")


def test_typed_code_passes_mypy_strict(tmp_path):
    script = tmp_path / "typed.py"
    script.write_text(
        "import io\n"
        "import qorv\n"
        "c = qorv.load(io.BytesIO(qorv.dumps({'Network': {'Port': 1}})))\n"
        "port: int = c['Network'].get_int('Port') + 1\n"
        "only_in_one = c['Network'].keys() ^ c['Network'].keys()\n"
        "with qorv.open(io.BytesIO(c.dumps())) as again:\n"
        "    print(port, only_in_one, qorv.__version__, len(again))\n")
    checked = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                              "--cache-dir", str(tmp_path / "cache"), str(script)],
                             capture_output=True, text=True, check=False)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def snapshot(container):
    """Every value with its kind and exact bytes (a NaN's bits too)."""
    raw = container.raw
    return [(name, key, raw[name].kind(key),
             struct.pack("<d", value) if isinstance(value, float) else value)
            for name in raw for key, value in raw[name].items()]


@pytest.mark.parametrize("settings", [
    {}, {"compress": True}, {"compress": True, "scramble": True, "pass_": b"memory"},
])
def test_an_opened_container_holds_its_body_not_a_document(settings, tmp_path):
    # Reading builds no Document (whose maps hold several times the body),
    # keeps no copy of the file's bytes; a change holds its section alone.
    sections = {f"S{s:03d}": {**{f"k{i:02d}": s * 100 + i for i in range(0, 20, 3)},
                              **{f"t{i:02d}": f"text {s} {i}" for i in range(1, 20, 3)},
                              **{f"r{i:02d}": s + i / 8 for i in range(2, 20, 3)}}
                for s in range(300)}
    path = tmp_path / "c.qorv"
    qorv.new(sections, **settings).save(path)
    container = qorv.open(path, settings.get("pass_"))
    held = container._state._memory()
    body_size = int(re.search(r"body size: +(\d+)", container.info).group(1))
    assert held["document"] == 0
    assert held["body"] + held["index"] <= 3 * max(path.stat().st_size, body_size), held
    assert "entries:                6000" in container.info
    read = snapshot(container)
    assert read == snapshot(qorv.from_json(container.to_json(), settings.get("pass_")))
    copied = copy.copy(container)
    container["S007"]["k00"] = -1
    edited = container._state._memory()
    assert 0 < edited["document"] < held["body"] / 20 and edited["body"] == held["body"], edited
    assert copied["S007"]["k00"] == 700 and snapshot(copied) == read
    assert container["S007"]["k00"] == -1 and container.entry_count == 6000
    container.save()
    assert snapshot(qorv.open(path, settings.get("pass_"))) == snapshot(container)


@pytest.mark.parametrize("name,pass_file", EXAMPLE_CASES)
def test_info_is_what_qorv_info_prints(name, pass_file):
    args = ["info", EXAMPLES / name] + (["--pass-file", EXAMPLES / pass_file] if pass_file else [])
    printed = run(*args)
    assert printed.returncode == 0, printed.stderr
    assert qorv.open(EXAMPLES / name, pass_of(pass_file)).info == printed.stdout.decode()


@pytest.mark.parametrize("settings", [
    {}, {"compress": True}, {"compress": True, "scramble": True, "pass_": b"memory"},
])
def test_edits_over_time_read_and_save_as_the_whole_container(settings, tmp_path):
    # An opened container edits beside its body and splices the body at a
    # save; one made from its text holds every section in memory. The same
    # edits on both, with copies taken and saves between them, must read
    # and refuse alike and give the same bytes.
    import random
    chosen = random.Random(36)
    names = ["Net", "net", "NET", "a", "\u30c6", "zeta", "m"]
    keys = ["k", "K", "v"]
    path = tmp_path / "c.qorv"
    qorv.new({name: {"k": i, "v": f"t{i}"} for i, name in enumerate(["Net", "a", "\u30c6", "zeta"])},
             **settings).save(path)
    pass_ = settings.get("pass_")
    opened = qorv.open(path, pass_)
    whole = qorv.from_ini(opened.to_ini(), pass_)

    def both(action):
        outcomes = []
        for container in (opened, whole):
            try:
                outcomes.append(("ok", action(container)))
            except (KeyError, ValueError) as error:
                outcomes.append((type(error), str(error)))
        assert outcomes[0] == outcomes[1]

    def set_value(c, name, key, value):
        c.section(name, create=True)[key] = value

    def delete_key(c, name, key):
        del c[name][key]

    def delete_section(c, name):
        del c[name]

    def replace_section(c, name, entries):
        c[name] = entries

    behind = []  # containers copied from, as they were left
    for step in range(300):
        name, key = chosen.choice(names), chosen.choice(keys)
        value = chosen.choice([step, step / 4, f"s{step}", "\u30c6\u30b9\u30c8"])
        action = chosen.randrange(10)
        if action < 4:
            both(lambda c: set_value(c, name, key, value))
        elif action == 4:
            both(lambda c: delete_key(c, name, key))
        elif action == 5:
            both(lambda c: delete_section(c, name))
        elif action == 6:
            both(lambda c: replace_section(c, name, {key: value, "z": step}))
        elif action == 7:
            sensitive = chosen.random() < 0.5
            opened.case_sensitive = whole.case_sensitive = sensitive
        elif action == 8:
            # A copy shares the body: editing either leaves the other alone.
            left_behind, before = opened, snapshot(opened)
            opened, whole = copy.copy(opened), copy.copy(whole)
            set_value(left_behind, "left behind", key, step)
            set_value(left_behind, name if name in left_behind else "a", "only here", step)
            assert snapshot(opened) == before
            behind.append((left_behind, snapshot(left_behind)))
        else:
            opened.save()
            assert path.read_bytes() == whole.dumps()
        assert len(opened) == len(whole) and list(opened) == list(whole)
        assert opened.entry_count == whole.entry_count
        assert snapshot(opened) == snapshot(whole), step
    assert opened.dumps() == whole.dumps() and opened.to_json() == whole.to_json()
    opened.save()
    assert snapshot(qorv.open(path, pass_)) == snapshot(whole)
    assert behind and all(snapshot(container) == read for container, read in behind)
