#!/usr/bin/env python3
"""Builds the Debian package from a build tree into a temporary directory and checks it as a packager would:
the file name, the control fields, the files it holds, the desktop entry and the AppStream metainfo, that
its Depends covers every QML module the views import (and what those import in turn), and that the
program it holds runs from the unpacked tree."""
import gzip
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

build, source = Path(sys.argv[1]), Path(sys.argv[2])
QML_ROOT = Path("/usr/lib/x86_64-linux-gnu/qt6/qml")
OWN_MODULES = {"Tarnwick", "VantreUIKit"}
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=300, **kwargs).stdout


def version():
    text = (source / "CMakeLists.txt").read_text()
    return re.search(r"project\(Tarnwick VERSION (\S+)", text).group(1)


def imported_modules():
    """Every module a QML file of the tree imports, closed over the imports of the modules' qmldir files."""
    wanted = set()
    for qml in (source / "src").rglob("*.qml"):
        for match in re.finditer(r"^\s*import\s+([A-Za-z][\w.]*)", qml.read_text(), re.M):
            if match.group(1) not in OWN_MODULES:
                wanted.add(match.group(1))
    seen = set()
    while wanted:
        module = wanted.pop()
        if module in seen:
            continue
        seen.add(module)
        qmldir = QML_ROOT.joinpath(*module.split(".")) / "qmldir"
        if qmldir.exists():
            for line in qmldir.read_text().splitlines():
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("import", "depends"):
                    wanted.add(parts[1])
    return seen


def debian_package(module):
    return "qml6-module-" + module.lower().replace(".", "-")


with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)
    run("cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(tmp / "out"))
    arch = run("dpkg", "--print-architecture").strip()
    deb = tmp / "out" / f"tarnwick_{version()}_{arch}.deb"
    check(deb.is_file(), f"no {deb.name}: {sorted(p.name for p in (tmp / 'out').iterdir())}")
    if failures:
        sys.exit("\n".join(failures))

    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Recommends", "Section", "Description"):
        fields[name] = run("dpkg-deb", "-f", str(deb), name).strip()
    check(fields["Package"] == "tarnwick", f"Package is {fields['Package']!r}")
    check(fields["Version"] == version(), f"Version is {fields['Version']!r}")
    check(fields["Architecture"] == arch, f"Architecture is {fields['Architecture']!r}")
    depends = {d.split()[0] for d in fields["Depends"].split(", ")}
    recommends = {d.split()[0] for d in fields["Recommends"].split(", ")}
    for library in ("libqt6core6", "libqt6quick6", "libqt6dbus6", "libc6"):
        check(library in depends, f"Depends misses {library} from the shared-library scan: {fields['Depends']}")
    for module in sorted(imported_modules()):
        package = debian_package(module)
        check(package in depends, f"Depends misses {package} for the QML import {module}")
    check("qt6-qpa-plugins" in depends, "Depends misses the platform plugins")
    check({"lsof", "procps"} <= recommends, f"Recommends misses lsof or procps: {fields['Recommends']}")

    files = set()
    for line in run("dpkg-deb", "-c", str(deb)).splitlines():
        path = line.split()[-1].lstrip(".")
        files.add(path)
    expected = {
        "/usr/bin/tarnwick",
        "/usr/share/applications/tarnwick.desktop",
        "/usr/share/metainfo/org.tarnwick.tarnwick.metainfo.xml",
        "/usr/share/man/man1/tarnwick.1.gz",
        "/usr/share/icons/hicolor/scalable/apps/tarnwick.svg",
    } | {f"/usr/share/icons/hicolor/{n}x{n}/apps/tarnwick.png" for n in (16, 22, 24, 32, 48, 64, 128, 256, 512)}
    for path in sorted(expected - files):
        check(False, f"the package misses {path}")

    root = tmp / "root"
    run("dpkg-deb", "-x", str(deb), str(root))
    share = root / "usr/share"
    for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
        png = (share / f"icons/hicolor/{size}x{size}/apps/tarnwick.png").read_bytes()
        # PNG width and height are the big-endian words at bytes 16 and 20.
        w, h = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        check((w, h) == (size, size), f"icon {size} is {w}x{h}")
    svg = (share / "icons/hicolor/scalable/apps/tarnwick.svg").read_text()
    check("<svg" in svg and "viewBox" in svg and "<path" in svg, "the scalable icon is no drawn SVG")
    entry = share / "applications/tarnwick.desktop"
    run("desktop-file-validate", str(entry))
    text = entry.read_text()
    check(re.search(r"^Categories=Development;$", text, re.M), "the desktop entry lists more than one main category")
    check(re.search(r"^StartupNotify=false$", text, re.M), "the desktop entry asks for startup notification")
    run("appstreamcli", "validate", "--no-net", str(share / "metainfo/org.tarnwick.tarnwick.metainfo.xml"))
    man = gzip.decompress((share / "man/man1/tarnwick.1.gz").read_bytes()).decode()
    check(man.startswith(".TH TARNWICK 1") and f"Tarnwick {version()}" in man, "the man page has no title line")
    # roff spells every hyphen of an option as "\-".
    for option in ("--render-preview", "--export-icon", "--list", "--stop", "--lock", "--unlock", "--help", "--version"):
        check(option.replace("-", "\\-") in man, f"the man page misses {option}")

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(tmp))
    printed = run(str(root / "usr/bin/tarnwick"), "--version", env=env).strip()
    check(printed == f"tarnwick {version()}", f"the packaged program's --version printed {printed!r}")
    run(str(root / "usr/bin/tarnwick"), "--render-preview", str(tmp / "preview"), env=env)
    for name in ("tarnwick-light.png", "tarnwick-dark.png"):
        check((tmp / "preview" / name).stat().st_size > 0, f"the packaged program wrote no {name}")

if failures:
    sys.exit("\n".join(failures))
print("package checks passed")
