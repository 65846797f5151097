"""QORV containers from Python.

A container reads as a mapping of section names to Sections; a Section maps
keys to values: int (the full signed 64 bits), float (the exact bits, NaN
payloads kept) and str. Names, keys and texts are code page 932 bytes in the
file: they are decoded with the project's own tables, and every byte that
does not decode is kept as a lone surrogate (Python's surrogateescape), so
that a name always writes back to the same bytes. The raw view gives bytes.

Threads: the GIL is released while a container is read, parsed, encoded,
converted to or from JSON or INI, and written. One Container may be read,
saved and converted from several threads at once; a change waits until no
other thread is saving or converting it. Iterating over a Section while
another thread changes it may raise RuntimeError or see either state, as
with a dict.
"""
import os
from collections.abc import Iterator, Mapping, MutableMapping
from typing import Any, Literal, Optional, Protocol, Union, overload

Name = Union[str, bytes]
Value = Union[int, float, str, bytes]
Pass = Union[str, bytes, None]
StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Error(Exception):
    """Every error that qorv raises. reason holds qorv's own words, such as
    "check value mismatch (wrong pass or damaged)" or "not a container
    (wrong magic)"."""
    reason: str


class Refused(Error):
    """The library refused the container. path is the file (or "<bytes>")."""
    path: str
    errno: int


class CannotOpen(Refused, OSError):
    """The file could not be read: an OSError with errno, strerror and
    filename, raised as the matching subclass too (a missing file is also a
    FileNotFoundError, a forbidden one a PermissionError)."""


class TooShort(Refused, ValueError):
    """Fewer than 32 bytes."""


class NotAContainer(Refused, ValueError):
    """The first four bytes are not "QORV"."""


class CheckValueMismatch(Refused, ValueError):
    """Wrong pass, or a damaged file."""


class PassNotNeeded(CheckValueMismatch):
    """A pass was given for a container that has none: it opens with
    pass_=None (qorv refuses it the same way, saying it has no pass)."""


class MalformedBody(Refused, ValueError):
    """The decoded payload is not a well-formed body."""


class TooLarge(Refused, ValueError):
    """2 GiB or more, or more than memory holds."""


class SourceError(Error, ValueError):
    """A JSON or INI text was refused at line and column (from 1)."""
    line: int
    column: int


class NotWritable(Error, ValueError):
    """The container cannot be written: a name longer than 255 bytes, a
    body of 2 GiB or more, or a sealed source without its pass."""


class WriteError(Error, OSError):
    """The file could not be written; nothing was. reason is "exists" for
    a file that save(path) may not replace, "is a directory" (or another
    kind of file that is never written), "changed since it was read; ..."
    when save() in place finds another version of the file, "is read-only;
    ..." or "has N hard links, ..." without force, or the system's words."""
    path: str
    errno: int


class Section(MutableMapping[Name, Value]):
    """One section: keys to values, in the container's key order (byte by
    byte). Assigning an int stores an integer, a float a real, a str or bytes
    a text; set() gives the type explicitly. A section whose last key is
    deleted is gone from the container."""

    @property
    def name(self) -> Name:
        """The section's name (bytes in a raw view)."""
    def __getitem__(self, key: Name) -> Value: ...
    def __setitem__(self, key: Name, value: Value) -> None:
        """Stores value under key; a bool is refused (TypeError), an int
        outside 64 bits, a character without a code page 932 form and a new
        key that differs from another only in case (see
        Container.case_sensitive) raise ValueError; a new key longer than
        255 bytes raises NotWritable."""
    def __delitem__(self, key: Name) -> None: ...
    def __iter__(self) -> Iterator[Any]: ...
    def __len__(self) -> int: ...
    def set(self, key: Name, value: Value, *, kind: Literal["int", "real", "text"]) -> None:
        """Stores value as the given kind: set("Timeout", 3, kind="real")."""
    def kind(self, key: Name) -> Literal["int", "real", "text"]:
        """The stored type of the value under key."""
    def get_int(self, key: Name) -> int:
        """The int under key: c["Network"].get_int("Port") + 1 type-checks.
        TypeError when the value is of another kind, KeyError when there is
        none."""
    def get_real(self, key: Name) -> float:
        """The float under key, as get_int."""
    def get_text(self, key: Name) -> Union[str, bytes]:
        """The text under key (bytes in a raw view), as get_int."""


class Container(MutableMapping[Name, Section]):
    """An opened or new container. container[name] is a Section;
    container[name] = {...} replaces a section; del removes one."""

    def __getitem__(self, name: Name) -> Section: ...
    def __setitem__(self, name: Name, entries: Mapping[Any, Value]) -> None: ...
    def __delitem__(self, name: Name) -> None: ...
    def __iter__(self) -> Iterator[Any]: ...
    def __len__(self) -> int: ...
    def section(self, name: Name, *, create: bool = False) -> Section:
        """The section name; with create=True an empty one when it is not
        there, kept once it holds a key."""
    def __enter__(self) -> "Container":
        """with qorv.open(path) as c: leaving the block does nothing (the
        file was read whole and is not held open; nothing is saved)."""
    def __exit__(self, *exc_info: Any) -> None: ...
    def __copy__(self) -> "Container":
        """A container of its own with the same sections, settings and pass
        (copy.deepcopy gives the same); it keeps the file it was read from."""
    def __deepcopy__(self, memo: dict[int, Any]) -> "Container": ...
    @property
    def raw(self) -> "Container":
        """The same container (changes show in both), with names, keys and
        texts as bytes."""
    @property
    def settings(self) -> dict[str, Any]:
        """How the container is stored, as `qorv export` records it:
        compress, marker, scramble, sealed (a pass is folded into the check
        value) and reserved (the 16 reserved header bytes)."""
    @property
    def path(self) -> Optional[str]:
        """The file it was opened from; None for one made in memory."""
    @property
    def info(self) -> str:
        """What `qorv info` prints about it: header lines and contents."""
    @property
    def file_size(self) -> int: ...
    @property
    def check_value(self) -> int:
        """The check value stored in the header."""
    @property
    def entry_count(self) -> int: ...
    @property
    def compressed(self) -> bool: ...
    @property
    def scrambled(self) -> bool: ...
    @property
    def sealed(self) -> bool: ...
    @property
    def marker(self) -> Optional[int]:
        """The compressed stream's marker byte; None when not compressed."""
    @property
    def case_sensitive(self) -> bool:
        """Whether a new section or key may differ from one beside it only
        in ASCII case. False (as `qorv` without --case-sensitive): such a
        name is refused with ValueError as a likely typo. Names already
        there are never held to it."""
    @case_sensitive.setter
    def case_sensitive(self, allowed: bool) -> None: ...
    def configure(self, *, compress: Optional[bool] = None, marker: Optional[int] = None,
                  scramble: Optional[bool] = None, pass_: Pass = None) -> None:
        """Changes how the container is stored from its next save. A pass
        as str seals with its code page 932 bytes; a character without a
        form there raises ValueError, as in new, dumps and from_json."""
    def save(self, path: Optional[StrPath] = None, *, force: bool = False) -> None:
        """Writes the container with every setting and its pass, atomically
        (a temporary file beside the target, synced, then renamed; a replaced
        file keeps its mode). Without path, over the file it was opened from,
        under the lock qorv's editing commands take, and only if the file is
        still the version that was read (else WriteError); a read-only file
        or one with other hard links only when force is true. With path, a
        new file, or an existing regular file when force is true. A
        directory, link, device, FIFO or socket is never written."""
    def dumps(self) -> bytes:
        """The container's bytes, as save would write them."""
    def to_json(self) -> str:
        """Exactly what `qorv export --format=json` prints."""
    def to_ini(self) -> str:
        """Exactly what `qorv export --format=ini` prints."""


__version__: str


class BinaryReader(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...


class BinaryWriter(Protocol):
    def write(self, data: bytes, /) -> Any: ...


def load(fp: BinaryReader, pass_: Pass = None, *, raw: bool = False) -> Container:
    """Reads a container from a binary file object (its read(), to 2 GiB),
    as loads() reads bytes; the container has no path."""


def dump(sections: Mapping[Any, Mapping[Any, Value]], fp: BinaryWriter, *,
         compress: bool = False, marker: Optional[int] = None, scramble: bool = False,
         pass_: Pass = None) -> None:
    """Writes the bytes of dumps() to a binary file object."""


def open(path: Union[StrPath, BinaryReader], pass_: Pass = None, *, raw: bool = False) -> Container:
    """Reads the container at path (under qorv's edit lock). A pass as
    bytes is used as it is; as str it is tried in code page 932 (as the
    viewer takes it) and then in UTF-8, and a CheckValueMismatch names the
    forms tried. Raises a Refused subclass."""


def loads(data: bytes, pass_: Pass = None, *, raw: bool = False) -> Container:
    """Reads a container from its bytes, as open does."""


def from_json(text: Union[str, bytes], pass_: Pass = None) -> Container:
    """A container from the JSON of `qorv export`, read as `qorv pack` reads
    it, with the settings it records; dumps() gives pack's bytes."""


def from_ini(text: Union[str, bytes], pass_: Pass = None) -> Container:
    """A container from the INI of `qorv export`, as from_json."""


def new(sections: Optional[Mapping[Any, Mapping[Any, Value]]] = None, *,
        compress: bool = False, marker: Optional[int] = None, scramble: bool = False,
        pass_: Pass = None) -> Container:
    """A new container in memory. Without marker a compressed one takes the
    byte its body holds least often, as `qorv pack` does."""


def dumps(sections: Mapping[Any, Mapping[Any, Value]], *, compress: bool = False,
          marker: Optional[int] = None, scramble: bool = False,
          pass_: Pass = None) -> bytes:
    """The bytes of a new container holding sections."""
