"""pip installs the package from the source tree into a fresh virtual
environment, offline (--no-index, --no-build-isolation), through
pyproject.toml's backend and the project's CMake; and pip wheel packs a
wheel with the compiled module, the package and its stubs."""
import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = Path(os.environ["QORV_EXAMPLES"])
PIP_OFFLINE = ["--no-build-isolation", "--no-index", "--no-cache-dir", "--no-deps"]


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("venv")
    # The interpreter the build's module is for; not a virtual
    # environment's, whose venv would not be fresh.
    python = getattr(sys, "_base_executable", sys.executable)
    subprocess.run([python, "-m", "venv", str(folder)], check=True)
    return folder / "bin"


def pip(venv, *args):
    # The module is built into a folder of the test's (QORV_PYTHON_BUILD_DIR
    # from ctest), so that the source tree stays as it is.
    result = subprocess.run([str(venv / "pip"), *args], cwd=SOURCE, capture_output=True,
                            text=True, check=False)
    assert result.returncode == 0, result.stdout + result.stderr
    return result


def test_pip_wheel_holds_the_module_package_and_stubs(venv, tmp_path):
    pip(venv, "wheel", *PIP_OFFLINE, "-w", str(tmp_path), ".")
    (wheel,) = tmp_path.glob("qorv-*.whl")
    names = set(zipfile.ZipFile(wheel).namelist())
    package = {name for name in names if name.startswith("qorv/")}
    assert {"qorv/__init__.py", "qorv/__init__.pyi", "qorv/py.typed"} <= package
    assert [name for name in package if name.startswith("qorv/_qorv.") and name.endswith(".so")]
    dist_info = {name.split("/", 1)[1] for name in names if ".dist-info/" in name}
    assert {"METADATA", "WHEEL", "RECORD"} <= dist_info
    # Every file but RECORD itself is listed in RECORD with its hash.
    record = zipfile.ZipFile(wheel).read(next(n for n in names if n.endswith("/RECORD"))).decode()
    assert {line.split(",")[0] for line in record.splitlines()} == names


def test_pip_install_into_a_fresh_venv_imports_and_opens(venv):
    pip(venv, "install", *PIP_OFFLINE, ".")
    script = ("import qorv, sys\n"
              "c = qorv.open(sys.argv[1])\n"
              "print(qorv.__file__, c['Network']['Port'], qorv.__version__)\n")
    shown = subprocess.run([str(venv / "python"), "-c", script, str(EXAMPLES / "sample.qorv")],
                           capture_output=True, text=True, check=True, cwd="/").stdout.split()
    assert Path(shown[0]).is_relative_to(venv.parent)  # the venv's copy, not the build's
    assert shown[1] == "8080"
