"""QORV containers from Python: a container reads as a mapping of sections,
each a mapping of keys to int, float and str (bytes in a raw view).

The work is done by the project's C++ library, writer and text formats in
the extension module qorv._qorv; this package gives it the shape of Python's
mappings. See docs/python.md for a tour, and __init__.pyi for the contract.
"""
from __future__ import annotations

import os
from collections.abc import ItemsView, Iterator, KeysView, Mapping, MutableMapping, ValuesView
# typing is for the annotations alone (strings here, with the stubs in
# __init__.pyi): not importing it halves the time `import qorv` takes.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Optional, Union

from . import _qorv
from ._qorv import (CannotOpen, CheckValueMismatch, Error, MalformedBody, NotAContainer,
                    NotWritable, PassNotNeeded, Refused, Section, SourceError, TooLarge,
                    TooShort, WriteError)

__version__ = "0.1.0"  # the project's version (CMakeLists.txt); a test holds them alike

# The most of a file object that open() and load() read: a container of this
# size or more is refused by every reader (TooLarge).
_READ_LIMIT = 2**31

__all__ = [
    "Container", "Section", "open", "loads", "load", "new", "dumps", "dump", "from_json",
    "from_ini",
    "Error", "Refused", "CannotOpen", "TooShort", "NotAContainer", "CheckValueMismatch",
    "PassNotNeeded", "MalformedBody", "TooLarge", "SourceError", "NotWritable", "WriteError",
]


# A section's views are a dict's: live, and sets where a dict's are
# (keys() ^ other.keys()); they read the section in one call to the module.
class _SectionKeys(KeysView):  # type: ignore[type-arg]
    __slots__ = ()

    def __iter__(self) -> Iterator[Any]:
        return iter(self._mapping._keys())  # type: ignore[attr-defined]


class _SectionValues(ValuesView):  # type: ignore[type-arg]
    __slots__ = ()

    def __iter__(self) -> Iterator[Any]:
        return iter(self._mapping._values())  # type: ignore[attr-defined]


class _SectionItems(ItemsView):  # type: ignore[type-arg]
    __slots__ = ()

    def __iter__(self) -> Iterator[Any]:
        return iter(self._mapping._items())  # type: ignore[attr-defined]


# A section is a mutable mapping: the mixins give it get, pop, update, ==, ...
for _name in ("get", "pop", "popitem", "clear", "update", "setdefault", "__eq__", "__ne__"):
    setattr(Section, _name, getattr(MutableMapping, _name))
Section.keys = lambda self: _SectionKeys(self)  # type: ignore[method-assign]


_A = {"int": "an int", "real": "a real", "text": "a text"}


def _typed_getter(kind: str, python_type: Any) -> Any:
    def get(self: Any, key: Union[str, bytes]) -> Any:
        if self.kind(key) != kind:
            raise TypeError(f"the value under {key!r} is {_A[self.kind(key)]}, not {_A[kind]}")
        return self[key]
    get.__doc__ = (f"The {python_type} under key; TypeError when the value is of another "
                   f"kind, KeyError when there is none.")
    return get


Section.get_int = _typed_getter("int", "int")  # type: ignore[attr-defined]
Section.get_real = _typed_getter("real", "float")  # type: ignore[attr-defined]
Section.get_text = _typed_getter("text", "str (bytes in a raw view)")  # type: ignore[attr-defined]
Section.values = lambda self: _SectionValues(self)  # type: ignore[method-assign]
Section.items = lambda self: _SectionItems(self)  # type: ignore[method-assign]
Section.__hash__ = None  # type: ignore[assignment]
MutableMapping.register(Section)


class Container(MutableMapping):  # type: ignore[type-arg]
    """An opened or new container. container[name] is a Section;
    container[name] = {...} replaces a section; del removes one."""

    __slots__ = ("_state", "_raw")

    def __init__(self, state: Any, raw: bool = False) -> None:
        self._state = state
        self._raw = raw

    def __getitem__(self, name: Union[str, bytes]) -> Section:
        return self._state.section(name, raw=self._raw)

    def __setitem__(self, name: Union[str, bytes], entries: Mapping[Any, Any]) -> None:
        if not isinstance(entries, Mapping):
            raise TypeError("a section is set from a mapping of keys to values")
        if not entries:
            raise ValueError("a section without entries is not kept in a container")
        items = list(entries.items())
        if name in self._state:
            del self._state[name]
        section = self._state.section(name, create=True)
        for key, value in items:
            section[key] = value

    def __delitem__(self, name: Union[str, bytes]) -> None:
        self._state.__delitem__(name)

    def __iter__(self) -> Iterator[Any]:
        return iter(self._state.section_names(raw=self._raw))

    def __len__(self) -> int:
        return len(self._state)

    def __contains__(self, name: object) -> bool:
        return self._state.__contains__(name)

    def __repr__(self) -> str:
        where = repr(self.path) if self.path is not None else "in memory"
        stored = [name for name, on in (("compressed", self.compressed),
                                        ("scrambled", self.scrambled),
                                        ("sealed", self.sealed)) if on]
        return (f"<qorv.Container {where}: {len(self)} section{'s' if len(self) != 1 else ''}"
                f"{', ' + ', '.join(stored) if stored else ''}>")

    # Leaving a with block does nothing: the file was read whole when the
    # container was opened and is not held open, and nothing is saved.
    def __enter__(self) -> "Container":
        """with qorv.open(path) as c: leaving the block does nothing (the
        file was read whole and is not held open; nothing is saved)."""
        return self

    def __exit__(self, *exc_info: Any) -> None:
        return None

    # A copy is a container of its own (values are immutable, so a copy is
    # also a deep copy); it keeps the file it was read from, as a second
    # open would, and its save in place is held to the same version check.
    def __copy__(self) -> "Container":
        """A container of its own with the same sections, settings and pass
        (copy.deepcopy gives the same); it keeps the file it was read from."""
        return Container(self._state._copy(), self._raw)

    def __deepcopy__(self, memo: dict[int, Any]) -> "Container":
        return self.__copy__()

    # Pickled as the bytes of the container with its settings: unpickled, it
    # is a container in memory (no path). One sealed with a pass is not: the
    # pickle would hold the pass in the clear.
    def __reduce__(self) -> tuple[Any, ...]:
        if self._state.pass_:
            raise TypeError("a container sealed with a pass is not pickled, since the pickle "
                            "would hold the pass in the clear: pickle its dumps() and give "
                            "the pass to loads()")
        return (_unpickle, (self.dumps(), self._raw, self.case_sensitive))

    def section(self, name: Union[str, bytes], *, create: bool = False) -> Section:
        """The section name; with create=True a new one when it is not there
        (kept only once it holds a key)."""
        return self._state.section(name, raw=self._raw, create=create)

    @property
    def raw(self) -> "Container":
        """The same container (changes show in both), with names, keys and
        texts as bytes."""
        return Container(self._state, True)

    @property
    def settings(self) -> dict[str, Any]:
        """How the container is stored, as `qorv export` records it:
        compress, marker, scramble, sealed (a pass is folded into the check
        value) and reserved (the 16 reserved header bytes)."""
        return self._state.settings

    @property
    def path(self) -> Optional[str]:
        """The file it was opened from; None for one made in memory."""
        return self._state.path

    @property
    def info(self) -> str:
        """What `qorv info` prints about it: header lines and contents."""
        return self._state.info

    @property
    def file_size(self) -> int:
        return self._state.file_size

    @property
    def check_value(self) -> int:
        """The check value stored in the header."""
        return self._state.check_value

    @property
    def entry_count(self) -> int:
        return self._state.entry_count

    @property
    def compressed(self) -> bool:
        return bool(self.settings["compress"])

    @property
    def scrambled(self) -> bool:
        return bool(self.settings["scramble"])

    @property
    def sealed(self) -> bool:
        return bool(self.settings["sealed"])

    @property
    def marker(self) -> Optional[int]:
        """The compressed stream's marker byte; None when not compressed."""
        return int(self.settings["marker"]) if self.compressed else None

    @property
    def case_sensitive(self) -> bool:
        return bool(self._state.case_sensitive)

    @case_sensitive.setter
    def case_sensitive(self, allowed: bool) -> None:
        self._state.case_sensitive = bool(allowed)

    def configure(self, *, compress: Optional[bool] = None, marker: Optional[int] = None,
                  scramble: Optional[bool] = None,
                  pass_: Union[str, bytes, None] = None) -> None:
        """Changes how the container is stored from its next save. A pass
        as str seals with its code page 932 bytes; a character without a
        form there raises ValueError, as in new, dumps and from_json."""
        self._state._set_settings(compress, marker, scramble, pass_)

    def save(self, path: Union[str, "os.PathLike[str]", None] = None, *,
             force: bool = False) -> None:
        """Writes the container with every setting and its pass, atomically
        (a temporary file beside the target, synced, then renamed; a replaced
        file keeps its mode). Without path, over the file it was opened from,
        under the lock qorv's editing commands take, and only if the file is
        still the version that was read (else WriteError); a read-only file
        or one with other hard links only when force is true. With path, a
        new file, or an existing regular file when force is true. A
        directory, link, device, FIFO or socket is never written."""
        self._state.save(None if path is None else os.fsencode(path), force=force)

    def dumps(self) -> bytes:
        """The container's bytes, as save would write them."""
        return self._state.dumps()

    def to_json(self) -> str:
        """Exactly what `qorv export --format=json` prints."""
        return self._state.to_json()

    def to_ini(self) -> str:
        """Exactly what `qorv export --format=ini` prints."""
        return self._state.to_ini()





def _unpickle(data: bytes, raw: bool, case_sensitive: bool) -> Container:
    container = loads(data, raw=raw)
    container.case_sensitive = case_sensitive
    return container


def _read_bounded(fp: Any) -> bytes:
    data = fp.read(_READ_LIMIT)
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("a container is read from a binary file object (opened with 'rb')")
    return bytes(data)


def open(path: Any, pass_: Union[str, bytes, None] = None, *, raw: bool = False) -> Container:
    """Reads the container at path (under qorv's edit lock). A pass as
    bytes is used as it is; as str it is tried in code page 932 (as the
    viewer takes it) and then in UTF-8, and a CheckValueMismatch names the
    forms tried. Raises a Refused subclass. A binary file object (anything
    with read(), such as io.BytesIO) is read as load() reads it."""
    if hasattr(path, "read"):
        return load(path, pass_, raw=raw)
    return Container(_qorv.open(os.fsencode(path), pass_), raw)


def load(fp: Any, pass_: Union[str, bytes, None] = None, *, raw: bool = False) -> Container:
    """Reads a container from a binary file object (its read(), to 2 GiB),
    as loads() reads bytes; the container has no path."""
    return loads(_read_bounded(fp), pass_, raw=raw)


def dump(sections: Mapping[Any, Mapping[Any, Any]], fp: Any, *, compress: bool = False,
         marker: Optional[int] = None, scramble: bool = False,
         pass_: Union[str, bytes, None] = None) -> None:
    """Writes the bytes of dumps() to a binary file object."""
    fp.write(dumps(sections, compress=compress, marker=marker, scramble=scramble, pass_=pass_))


def loads(data: bytes, pass_: Union[str, bytes, None] = None, *, raw: bool = False) -> Container:
    """Reads a container from its bytes, as open does: with the pass (str or
    bytes, None for none), refused bytes raising a qorv.Refused that is also
    a ValueError; raw=True gives names and texts as bytes."""
    return Container(_qorv.loads(bytes(data), pass_), raw)


def from_json(text: Union[str, bytes], pass_: Union[str, bytes, None] = None) -> Container:
    """A container from the JSON of `qorv export`, read as `qorv pack` reads
    it, with the settings it records; dumps() gives pack's bytes."""
    return Container(_qorv.from_json(text, pass_))


def from_ini(text: Union[str, bytes], pass_: Union[str, bytes, None] = None) -> Container:
    """A new container from the INI that qorv export writes, as qorv pack reads it."""
    return Container(_qorv.from_ini(text, pass_))


def new(sections: Optional[Mapping[Any, Mapping[Any, Any]]] = None, *, compress: bool = False,
        marker: Optional[int] = None, scramble: bool = False,
        pass_: Union[str, bytes, None] = None) -> Container:
    """A new container in memory. Without marker a compressed one takes the
    byte its body holds least often, as `qorv pack` does."""
    container = Container(_qorv._new())
    container.configure(compress=compress, marker=marker, scramble=scramble, pass_=pass_)
    for name, entries in (sections or {}).items():
        container[name] = entries
    return container


def dumps(sections: Mapping[Any, Mapping[Any, Any]], *, compress: bool = False,
          marker: Optional[int] = None, scramble: bool = False,
          pass_: Union[str, bytes, None] = None) -> bytes:
    """The bytes of a container holding sections, with the given settings."""
    if isinstance(sections, Container):
        return sections.dumps()
    return new(sections, compress=compress, marker=marker, scramble=scramble,
               pass_=pass_).dumps()
