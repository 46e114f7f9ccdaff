#!/usr/bin/env python3
"""Splits a Resources folder into the web game's picture packages.

    web-packs.py RESOURCES OUT

OUT/common holds everything outside the resolution folders (scene files, sounds, the smallest
pictures); OUT/<class> holds, for each screen class of the start-up table, the files of its
resolution folders that the game would read: a file of a later folder that an earlier one also has
is never read, so it is left out. The page loads common and its class's package only. Files are
hard links where the file system allows.
"""
import os
import shutil
import sys

# The screen classes and their resolution folders, in the order the game looks in them.
CLASSES = {
    "ipadhd": ["resources-ipadhd", "resources-ipad", "resources-iphonehd"],
    "ipad": ["resources-ipad", "resources-iphonehd"],
    "iphonewidehd": ["resources-iphonewidehd", "resources-iphonehd"],
    "iphonehd": ["resources-iphonehd"],
}


def place(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    try:
        os.link(src, dst)
    except OSError:
        shutil.copy2(src, dst)


def files_under(root):
    for dirpath, _, names in os.walk(root):
        for name in names:
            full = os.path.join(dirpath, name)
            yield os.path.relpath(full, root)


def main(resources, out):
    if os.path.isdir(out):
        shutil.rmtree(out)
    folders = {f for c in CLASSES.values() for f in c}
    for entry in sorted(os.listdir(resources)):
        src = os.path.join(resources, entry)
        if entry in folders:
            continue
        if os.path.isdir(src):
            for rel in files_under(src):
                place(os.path.join(src, rel), os.path.join(out, "common", entry, rel))
        else:
            place(src, os.path.join(out, "common", entry))
    for name, order in CLASSES.items():
        seen = set()
        for folder in order:
            root = os.path.join(resources, folder)
            if not os.path.isdir(root):
                continue
            for rel in sorted(files_under(root)):
                if rel in seen:
                    continue
                seen.add(rel)
                place(os.path.join(root, rel), os.path.join(out, name, folder, rel))
        os.makedirs(os.path.join(out, name), exist_ok=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
