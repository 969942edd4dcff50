#!/usr/bin/env python3
"""Writes station settings into a settings store for the station benchmarks.

Usage: seed_store.py STORE CAMERA KEY=VALUE... where KEY is a program value (VideoOn,
Device, VideoFormat, EnableMux, MuxerSpeed, SaveEvery, CamView, InputPin) or a slot value
written as A.Name (for example A.EnableArchving=1). Numbers are stored as 4-byte
little-endian binary values, texts as strings with their NUL, as the station stores them.
"""
import sqlite3
import struct
import sys

LOCAL_MACHINE = 0x80000002
BASE = "Software\\Tolvane Software\\Ostrevo\\Camera%d"
TEXT_VALUES = {"VideoFormat", "Rotation", "HORZ", "VERT", "OverlayText", "StaticPathFile", "ArchivePath"}


def main():
    store, camera = sys.argv[1], int(sys.argv[2])
    db = sqlite3.connect(store)
    db.executescript(
        "CREATE TABLE IF NOT EXISTS reg_keys (root INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
        " PRIMARY KEY (root, path));"
        "CREATE TABLE IF NOT EXISTS reg_values (root INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " PRIMARY KEY (root, path, name));")
    for assignment in sys.argv[3:]:
        name, value = assignment.split("=", 1)
        if "." in name:
            slot, name = name.split(".", 1)
            path = (BASE % camera) + "\\MuxedCam" + slot
        else:
            path = (BASE % camera) + "\\Settings"
        if name in TEXT_VALUES:
            kind, data = 1, value.encode() + b"\0"
        else:
            kind, data = 3, struct.pack("<i", int(value, 0))
        db.execute("INSERT OR IGNORE INTO reg_keys VALUES (?, ?)", (LOCAL_MACHINE, path))
        db.execute("INSERT OR REPLACE INTO reg_values VALUES (?, ?, ?, ?, ?)", (LOCAL_MACHINE, path, name, kind, data))
    db.commit()


if __name__ == "__main__":
    main()
