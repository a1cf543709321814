#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the folders keep their layers: a source file includes the
headers of its own library and of the libraries its target links (directly
or through them), never those of a library it does not link; a library links
only libraries of a lower layer (LAYERS below), never one beside or above
it, so that a link cannot make an upward include legal; and every library is
named after its folder (lh_download_core for download/core).

    python3 scripts/check-layers.py BUILD_DIR

Reads the targets' link graph (cmake --graphviz), which target compiles each
source file (BUILD_DIR/compile_commands.json) and which folder holds each
library (add_library in the CMakeLists beside it). Headers are checked as
part of the library of their folder. Prints every include that crosses to
an unlinked library and exits 1 if there is one.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build')

# The link graph.
with tempfile.TemporaryDirectory() as tmp:
    dot = os.path.join(tmp, 'deps.dot')
    subprocess.run(['cmake', '--graphviz=' + dot, build], check=True, stdout=subprocess.DEVNULL)
    text = open(dot, encoding='utf-8').read()
names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
links = {}
for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
    links.setdefault(names[a], set()).add(names[b])


def reachable(target):
    seen, todo = set(), [target]
    while todo:
        t = todo.pop()
        for n in links.get(t, ()):
            if n not in seen:
                seen.add(n)
                todo.append(n)
    return seen


# The folder of each library, and the libraries of each folder.
folder_of = {}
for dirpath, dirnames, filenames in os.walk(root):
    dirnames[:] = [d for d in dirnames if not d.startswith('.') and not d.startswith('build')]
    if 'CMakeLists.txt' not in filenames:
        continue
    cmake = open(os.path.join(dirpath, 'CMakeLists.txt'), encoding='utf-8').read()
    for lib in re.findall(r'add_library\(\s*(\w+)', cmake):
        folder_of[lib] = os.path.relpath(dirpath, root)
libraries_in = {}
for lib, folder in folder_of.items():
    libraries_in.setdefault(folder, set()).add(lib)

# The layers, lowest first: a library's folder and the layer it stands in.
# Every library folder has its place here; a new one is placed by hand.
LAYERS = {
    'common': 0,
    'platform': 1,
    'common/ui': 2, 'platform/ui': 2, 'platform/media': 2, 'platform/web': 2,
    'download/signin': 3, 'harvest/core': 3, 'shell/core': 3,
    'download/core': 4, 'references/core': 4,
    'download/engines': 5, 'download/commands': 5, 'references/export': 5, 'download/dialogs': 5, 'harvest/flow': 5, 'tools/core': 5,
    'download/scheduler': 6, 'tools/ui': 6,
    'download/ui': 7, 'harvest/ui': 7,
    'shell': 8,
    'tests/support': 9,
}

# One naming scheme: a library is named after its folder, "lh_" and the
# folder's path with "_" for "/" (a second library of a folder adds a word).
faults = []
for lib, folder in sorted(folder_of.items()):
    stem = 'lh_' + folder.replace('/', '_')
    if lib != stem and not lib.startswith(stem + '_'):
        faults.append(f'{folder}/CMakeLists.txt: the library {lib} is not named after its folder ({stem})')

# No link points sideways or up. Programs, tests, benchmarks and fuzz
# targets are not libraries of a folder and stand on top.
for lib, folder in sorted(folder_of.items()):
    if folder not in LAYERS:
        faults.append(f'{folder}/CMakeLists.txt: the folder of {lib} has no layer in scripts/check-layers.py')
        continue
    for linked in sorted(links.get(lib, ())):
        other = folder_of.get(linked)
        if other is None or other == folder or other not in LAYERS:
            continue
        if LAYERS[other] >= LAYERS[folder]:
            faults.append(f'{folder}/CMakeLists.txt: {lib} links {linked} of {other}, which is not below it')

# Which target compiles each source file.
target_of = {}
for entry in json.load(open(os.path.join(build, 'compile_commands.json'), encoding='utf-8')):
    path = os.path.relpath(os.path.join(entry['directory'], entry['file']), root)
    if path.startswith('..') or path.startswith('build'):
        continue
    command = entry.get('command') or ' '.join(entry.get('arguments', []))
    match = re.search(r'CMakeFiles/([^/ ]+)\.dir/', command)
    if match:
        target_of[path] = match.group(1)


# A target that compiles another folder's sources itself (a fuzz target
# built from a program's files) may include that folder's headers.
compiled_in = {}
for path, target in target_of.items():
    compiled_in.setdefault(target, set()).add(os.path.dirname(path))


def allowed_folders(target):
    folders = {folder_of[t] for t in reachable(target) | {target} if t in folder_of}
    return folders | compiled_in.get(target, set())


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def check(path, target):
    allowed = allowed_folders(target) | {os.path.dirname(path)}
    for header in include.findall(open(os.path.join(root, path), encoding='utf-8').read()):
        folder = os.path.dirname(header)
        if folder in libraries_in and folder not in allowed:
            faults.append(f'{path} ({target}) includes {header}, of {", ".join(sorted(libraries_in[folder]))}, '
                          f'which {target} does not link')


for path, target in sorted(target_of.items()):
    check(path, target)
# Headers belong to the library of their folder.
for folder, libs in libraries_in.items():
    for name in sorted(os.listdir(os.path.join(root, folder))):
        if name.endswith('.h'):
            lib = sorted(libs)[0] if len(libs) == 1 else None
            if lib:
                check(os.path.join(folder, name), lib)

for fault in faults:
    print(fault)
print(f'layers: {len(target_of)} sources and the headers of {len(libraries_in)} library folders checked, '
      f'{len(faults)} faults (includes across to an unlinked library, links not downward)')
sys.exit(1 if faults else 0)
