#!/usr/bin/env python3
"""Fails when a source folder includes one it must not, or a widget header below the windows.

The layers, lowest first: common/ (shared by both programs), ostrevo/base/ (what the
station's parts share), then the station's parts, the shell, the windows, and on top the
station program in ostrevo/ itself; the viewer stands beside the station on common/
alone. A folder may include its own headers and those of the folders listed for it. Only
the programs' main files and the windows may include Qt Widgets.

Usage: check_layering.py SOURCE_ROOT [QT_WIDGETS_INCLUDE_DIR]
"""
import os
import re
import sys

BELOW = ["common", "ostrevo/base"]
# The capture folder's own layers: what a device is, the checking and decoding of its
# samples, the two kinds of source, the graph that joins them, and the device catalog
# on top in the folder itself.
CAPTURE_LAYERS = {
    "ostrevo/capture/device": [],
    "ostrevo/capture/samples": ["ostrevo/capture/device"],
    "ostrevo/capture/v4l2": ["ostrevo/capture/device"],
    "ostrevo/capture/network": ["ostrevo/capture/device", "ostrevo/capture/samples"],
    "ostrevo/capture/graph": ["ostrevo/capture/device", "ostrevo/capture/samples", "ostrevo/capture/v4l2",
                              "ostrevo/capture/network"],
}
CAPTURE = ["ostrevo/capture"] + list(CAPTURE_LAYERS)
ALLOWED = {
    "common": [],
    "ostrevo/base": ["common"],
    "ostrevo/workers": BELOW,
    "ostrevo/settings": BELOW,
    **{folder: BELOW + below for folder, below in CAPTURE_LAYERS.items()},
    "ostrevo/capture": BELOW + list(CAPTURE_LAYERS),
    "ostrevo/alarms": BELOW + ["ostrevo/settings"],
    "ostrevo/archive": BELOW + ["ostrevo/settings", "ostrevo/workers"],
    "ostrevo/pipeline": BELOW + ["ostrevo/settings", "ostrevo/workers", "ostrevo/alarms"],
    "ostrevo/remote": BELOW + ["ostrevo/settings", "ostrevo/workers", "ostrevo/pipeline", "ostrevo/alarms"],
    "ostrevo/shell": BELOW + ["ostrevo/settings", "ostrevo/workers", "ostrevo/archive", "ostrevo/pipeline", "ostrevo/remote",
                              "ostrevo/alarms"] + CAPTURE,
    "ostrevo/windows": BELOW + ["ostrevo/settings", "ostrevo/workers", "ostrevo/archive", "ostrevo/pipeline", "ostrevo/remote",
                                "ostrevo/shell", "ostrevo/alarms"] + CAPTURE,
    "ostrevo": BELOW + ["ostrevo/settings", "ostrevo/workers", "ostrevo/archive", "ostrevo/pipeline", "ostrevo/remote",
                        "ostrevo/shell", "ostrevo/windows", "ostrevo/alarms"] + CAPTURE,
    "viewer": ["common"],
}
# Folders whose code may include widget headers, and single files that may; in the
# viewer only the files its CMakeLists.txt puts in the widget library. The station
# program's folder holds only its main, which makes the windows.
WIDGET_FOLDERS = {"ostrevo/windows", "ostrevo"}
WIDGET_FILES = {"viewer/main.cpp"}

FALLBACK_WIDGET_HEADERS = {"QApplication", "QWidget", "QDialog", "QMainWindow", "QLabel", "QPushButton",
                           "QMessageBox", "QSystemTrayIcon", "QComboBox", "QSlider", "QMenu", "QMenuBar"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def widget_headers(include_dir):
    if include_dir and os.path.isdir(include_dir):
        return {name for name in os.listdir(include_dir) if not name.endswith(".h")}
    return FALLBACK_WIDGET_HEADERS


def viewer_widget_files(root):
    with open(os.path.join(root, "viewer", "CMakeLists.txt"), encoding="utf-8") as cmake:
        match = re.search(r"set\(VIEWER_WIDGET_FILES(.*?)\)", cmake.read(), re.S)
    return {"viewer/" + name for name in match.group(1).split()} if match else set()


def folder_of(relative):
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if relative.startswith(folder + "/") and "/" not in relative[len(folder) + 1:]:
            return folder
    return None


def main():
    root = sys.argv[1]
    widgets = widget_headers(sys.argv[2] if len(sys.argv) > 2 else "")
    widget_files = WIDGET_FILES | viewer_widget_files(root)
    problems = []
    for base, _, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            relative = os.path.relpath(os.path.join(base, name), root)
            folder = folder_of(relative)
            if folder is None:
                continue
            allowed = [folder] + ALLOWED[folder]
            may_use_widgets = folder in WIDGET_FOLDERS or relative in widget_files
            with open(os.path.join(root, relative), encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    if kind == '"':
                        target = os.path.dirname(header)
                        if target and target not in allowed:
                            problems.append(f"{relative}:{number}: {folder}/ must not include {header}")
                    else:
                        bare = header.split("/")[-1]
                        if not may_use_widgets and (header.startswith("QtWidgets/") or bare in widgets):
                            problems.append(f"{relative}:{number}: widget header <{header}> below the windows")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
