#!/usr/bin/env python3
"""The include check: holds what the libraries under src/ include against
what they link. Each folder of src/ holds one library (a gui/ subfolder is a
folder of its own); a target fails when one of its files includes a header
of a library it does not reach through its links, or when it declares a
link to a library of ours that none of its files include. Read from the build's target graph (TargetGraph.cmake).

    check-includes.py GRAPH SOURCE_ROOT    exits 1 and names every fault
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_graph(graph):
    """Direct links of each target, and (type, folder, sources) of each."""
    links, targets = {}, {}
    base = os.path.dirname(os.path.abspath(graph))
    with open(graph) as file:
        for line in file.read().splitlines():
            if line:
                name, _, linked = line.split('|', 2)
                links[name] = [link for link in linked.split(';') if link]
    with open(graph + '.sources') as file:
        for line in file.read().splitlines():
            if line:
                name, kind, folder, sources = line.split('|', 3)
                folder = os.path.normpath(os.path.join(base, folder))
                sources = [os.path.normpath(os.path.join(folder, source)) for source in sources.split(';') if source]
                targets[name] = (kind, folder, sources)
    return links, targets


def reachable(links, name):
    seen, stack = set(), list(links.get(name, []))
    while stack:
        link = stack.pop()
        if link not in seen:
            seen.add(link)
            stack.extend(links.get(link, []))
    return seen


def included(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as file:
            return INCLUDE.findall(file.read())
    except OSError:
        return []


def check(graph, root):
    links, targets = read_graph(graph)
    root = os.path.normpath(os.path.abspath(root))
    faults = []
    owner = {}
    for name, (kind, folder, _) in sorted(targets.items()):
        if kind != 'STATIC_LIBRARY' or not folder.startswith(root + os.sep):
            continue
        if folder in owner:
            faults.append(f'folder: {os.path.relpath(folder, root)} holds two libraries, {owner[folder]} and {name}')
        owner[folder] = name
    for name, (kind, folder, sources) in sorted(targets.items()):
        if not folder.startswith(root + os.sep) or name not in links:
            continue
        files = [source for source in sources if source.endswith(('.cpp', '.h'))]
        if owner.get(folder) == name:
            files += [os.path.join(folder, entry) for entry in sorted(os.listdir(folder)) if entry.endswith('.h')]
        reached = {}
        for path in files:
            for header in included(path):
                library = owner.get(os.path.dirname(os.path.normpath(os.path.join(root, header))))
                if library and library != name:
                    reached.setdefault(library, f'{os.path.relpath(path, root)} includes "{header}"')
        ours = [link for link in links[name] if link in owner.values()]
        linked = reachable(links, name)
        for library, where in sorted(reached.items()):
            if library not in linked:
                faults.append(f'include: {name} does not link {library}, but {where}')
        for library in ours:
            if library not in reached:
                faults.append(f'link: {name} links {library} but includes none of its headers')
    return faults


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    faults = check(*arguments)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print('includes: every library links what it includes and includes what it links')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
