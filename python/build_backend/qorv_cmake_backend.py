"""The build backend of pyproject.toml: `pip install .` and `pip wheel .`
build the module with the project's own CMake, and pack the package.

It uses nothing outside the standard library, so that it works in a virtual
environment made with `python3 -m venv` (which has pip and setuptools, but
not the `wheel` package that setuptools needs to make a wheel) and with
`--no-build-isolation`, offline. CMake builds only the module and the
libraries it links, for the Python that runs pip, into a build folder of its
own: build-python/ in the source tree, or QORV_PYTHON_BUILD_DIR. The number
of jobs is QORV_JOBS, else CMAKE_BUILD_PARALLEL_LEVEL, else the number of
processors.
"""
from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import zipfile
from pathlib import Path

NAME = "qorv"
SUMMARY = "QORV containers as mappings, on the qorv C++ libraries"
# What the wheel's qorv/ holds beside the compiled module.
PACKAGE_FILES = ("__init__.py", "__init__.pyi", "py.typed")


def _root() -> Path:
    # Hooks run in the source tree (the folder of pyproject.toml).
    return Path.cwd()


def _version() -> str:
    cmake = (_root() / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(qorv VERSION ([0-9.]+)", cmake)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def _tag() -> str:
    if sys.implementation.name != "cpython":
        raise RuntimeError("the module is built for CPython only")
    python = f"cp{sys.version_info[0]}{sys.version_info[1]}"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _jobs() -> str:
    for variable in ("QORV_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL"):
        if os.environ.get(variable, "").isdigit():
            return os.environ[variable]
    return str(os.cpu_count() or 1)


def _build_module() -> Path:
    """Configures and builds the module target; the build's package folder."""
    build = Path(os.environ.get("QORV_PYTHON_BUILD_DIR") or _root() / "build-python")
    configure = ["cmake", "-S", str(_root()), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 "-DQORV_BUILD_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build), "--target", "qorv_python", f"-j{_jobs()}"],
                   check=True, stdout=sys.stderr)
    package = build / "python" / NAME
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if not (package / f"_qorv{suffix}").is_file():
        raise RuntimeError(f"CMake built no _qorv{suffix} in {package}: the module needs "
                           "python3-dev and pybind11-dev (scripts/setup-packages)")
    return package


def _dist_info() -> str:
    return f"{NAME}-{_version()}.dist-info"


def _metadata_files() -> dict[str, bytes]:
    metadata = (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
                f"Summary: {SUMMARY}\nRequires-Python: >=3.9\n")
    wheel = (f"Wheel-Version: 1.0\nGenerator: qorv_cmake_backend\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n")
    return {"METADATA": metadata.encode(), "WHEEL": wheel.encode(),
            "top_level.txt": f"{NAME}\n".encode()}


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


# --- the hooks of PEP 517 ---------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in _metadata_files().items():
        (folder / name).write_bytes(data)
    return folder.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    package = _build_module()
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    files = {f"{NAME}/{name}": (package / name).read_bytes()
             for name in (*PACKAGE_FILES, f"_qorv{suffix}")}
    dist_info = _dist_info()
    files.update({f"{dist_info}/{name}": data for name, data in _metadata_files().items()})
    wheel_name = f"{NAME}-{_version()}-{_tag()}.whl"
    target = Path(wheel_directory) / wheel_name
    record = [_record_line(name, data) for name, data in files.items()]
    record.append(f"{dist_info}/RECORD,,")
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(target, "w") as wheel:
        for name, data in files.items():
            # A fixed time, so that the same build packs the same wheel.
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            # The module executable, the rest readable, as pip installs them.
            info.external_attr = (0o755 if name.endswith(suffix) else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """The files git tracks (the whole tree: the module is built from the
    libraries) and PKG-INFO, under NAME-VERSION/."""
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=_root(), check=True,
                            capture_output=True).stdout.decode().split("\0")
    stem = f"{NAME}-{_version()}"
    target = Path(sdist_directory) / f"{stem}.tar.gz"
    with tarfile.open(target, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        metadata = _metadata_files()["METADATA"]
        info = tarfile.TarInfo(f"{stem}/PKG-INFO")
        info.size = len(metadata)
        info.mode = 0o644
        sdist.addfile(info, io.BytesIO(metadata))
        for name in filter(None, listed):
            if (_root() / name).is_file():
                sdist.add(_root() / name, arcname=f"{stem}/{name}", recursive=False)
    return target.name
