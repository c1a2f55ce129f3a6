"""Builds the Python module tolvane with the project's CMake: the compiled part _tolvane for
the interpreter that runs the build, beside the package's Python layer. Only what the module
needs is configured (no window, tests or benchmarks). CMAKE_BUILD_PARALLEL_LEVEL sets the
build's jobs (default: every core); CMAKE_ARGS adds arguments to the configure step."""

import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    """The version from project() in CMakeLists.txt, where it lives alone."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(tolvane\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("setup.py: no project(tolvane VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DTOLVANE_PYTHON=ON",
                     "-DTOLVANE_GUI=OFF", "-DBUILD_TESTING=OFF", "-DTOLVANE_BENCHMARKS=OFF"]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tolvane", "--parallel",
                        jobs], check=True)
        built = sorted((build / "python" / "tolvane").glob("_tolvane*.so"))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one _tolvane*.so in {build / 'python' / 'tolvane'}, "
                     f"found {len(built)}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built[0]), str(target))


(ROOT / "build-pip").mkdir(exist_ok=True)
setup(
    version=version(),
    packages=["tolvane"],
    package_dir={"": "python"},
    ext_modules=[Extension("tolvane._tolvane", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folders (ignored by git), not inside one.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
