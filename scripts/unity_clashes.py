#!/usr/bin/env python3
"""Keeps the unity lanes of cmake/KdUnityLanes.cmake true to the sources.

Usage: python3 scripts/unity_clashes.py [build folder, default build/ci] [--write]

A unity batch compiles several sources of a target as one file, so two sources that define the same
file-local name (in an anonymous namespace, static, or a namespace-scope constant) clash: a redefinition,
or worse an overload that quietly wins. A using-directive at namespace scope reaches into the sources
after it in the same way. Each target's batches therefore come in lanes, no two sources of a lane
clashing. This reads the sources each target of a configured build folder compiles, finds their
file-local names by a light scan (comments, strings and preprocessor lines removed) and gives each
source the first lane it fits. It prints nothing when the lanes file already says so; otherwise it
prints what the file should hold and fails, or with --write writes it. Sources that must compile on
their own (cmake/KdUnityExclusions.cmake) stay out.
"""
import collections
import json
import os
import re
import sys

NOT_NAMES = {'if', 'for', 'while', 'switch', 'return', 'sizeof', 'alignof', 'decltype', 'static_assert',
             'operator'}
DIRECTIVE = 'using namespace '
ALIAS = 'alias '


def skip_preprocessor_line(text, i):
    """The index of the end of the preprocessor line starting at i (continued lines included)."""
    while True:
        end = text.find('\n', i)
        if end < 0:
            return len(text)
        if text[end - 1] != '\\':
            return end
        i = end + 1


def stripped(text):
    """The source without comments, preprocessor lines and the contents of string and char literals."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            i = n if end < 0 else end + 2
            out.append(' ')
        elif text.startswith('R"', i) and re.match(r'R"([^(\s]*)\(', text[i:]):
            delimiter = re.match(r'R"([^(\s]*)\(', text[i:]).group(1)
            end = text.find(')' + delimiter + '"', i)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append('""')
        elif c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
            i += 1
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        elif c == '#':
            i = skip_preprocessor_line(text, i)
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def declared_name(statement):
    """The name a namespace-scope declaration or definition introduces; None when it names none."""
    s = ' '.join(statement.split())
    s = re.sub(r'^template\s*<.*?>\s*', '', s)
    if not s:
        return None
    m = re.match(r'^(?:\[\[\w+\]\]\s*)?(?:static\s+|inline\s+|constexpr\s+|const\s+)*'
                 r'(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', s)
    if m:
        return m.group(1)
    m = re.match(r'^using\s+(\w+)\s*=\s*(.*)$', s)
    if m:
        # The same alias of the same type may be declared again; the right side is kept to tell.
        return ALIAS + m.group(1) + ' = ' + m.group(2)
    if s.startswith('typedef '):
        m = re.match(r'^typedef .*?(\w+)\s*$', s)
        return m.group(1) if m else None
    if s.startswith(('using ', 'friend ', 'extern ', 'namespace ')):
        return None
    for _ in range(5):  # template arguments, nested
        s = re.sub(r'<[^<>]*>', '', s)
    m = re.match(r'^(.*?)(\(|=|\[|\{|$)', s)
    words = re.findall(r'[A-Za-z_]\w*|::|~', m.group(1).strip())
    if not words:
        return None
    name = words[-1]
    if name in NOT_NAMES or name == '::' or 'operator' in words:
        return None
    if len(words) >= 2 and words[-2] == '::':  # a qualified name: defines something declared elsewhere
        return None
    if re.match(r'^[A-Z][A-Z0-9_]+$', name):  # a macro
        return None
    if len(words) == 1 and m.group(2) == '(':  # a macro call or a call
        return None
    return name


def file_locals(path):
    """The file-local names a source defines, and 'using namespace X' for its namespace-scope
    using-directives (other than of kd and std)."""
    with open(path, encoding='utf-8', errors='replace') as source:
        text = stripped(source.read())
    blocks = []  # 'namespace', 'anonymous' or 'other' for each open brace
    names = set()
    statement = []

    def scope():
        if 'other' in blocks:
            return None
        return 'anonymous' if 'anonymous' in blocks else 'namespace'

    def local(prefix, where):
        return where == 'anonymous' or re.match(r'^(static|constexpr|const)\b', prefix)

    for c in text:
        if c == '{':
            prefix = ''.join(statement).strip()
            statement = []
            where = scope()
            if where is not None:
                m = re.search(r'(?:^|\s)namespace\s*([\w:]*)\s*$', prefix)
                if m:
                    blocks.append('namespace' if m.group(1) else 'anonymous')
                    continue
                if re.search(r'extern\s*""\s*$', prefix):
                    blocks.append('namespace')
                    continue
                name = declared_name(prefix)
                # "const T& f() {" at namespace scope is a function of the whole program, not a constant.
                function = where == 'namespace' and prefix.startswith('const') and '(' in prefix
                if name and local(prefix, where) and not function:
                    names.add(name)
            blocks.append('other')
        elif c == '}':
            if blocks:
                blocks.pop()
            statement = []
        elif c == ';':
            prefix = ''.join(statement).strip()
            statement = []
            where = scope()
            if where is None:
                continue
            m = re.match(r'^using\s+namespace\s+([\w:]+)$', ' '.join(prefix.split()))
            if m:
                if m.group(1) != 'kd' and not m.group(1).startswith('std'):
                    names.add(DIRECTIVE + m.group(1))
                continue
            name = declared_name(prefix)
            if name and local(prefix, where):
                names.add(name)
        else:
            statement.append(c)
    return names


def compiled_sources(build, root):
    """target -> its sources under the repository, from the build's compile_commands.json: the
    sources its unity batches include and the ones it compiles on their own, for every target with a
    batch. A source two targets compile (CMake leaves those out of every batch) is left out here too."""
    with open(os.path.join(build, 'compile_commands.json')) as commands:
        entries = json.load(commands)
    targets = collections.defaultdict(list)
    batched = set()
    third_party = os.path.join(root, 'third_party') + os.sep
    for entry in entries:
        out = re.search(r'\s-o\s+(\S+)', entry['command'])
        target = out and re.search(r'(?:^|/)CMakeFiles/([^/]+)\.dir/', out.group(1))
        if not target:
            continue
        path = entry['file']
        if not os.path.isabs(path):
            path = os.path.join(entry['directory'], path)
        sources = [path]
        if re.search(r'/kd_unity/\w+_\d+\.cpp$', path):
            batched.add(target.group(1))
            with open(path) as unity:
                sources = [os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
                           for m in re.finditer(r'#include "(.*\.cpp)"', unity.read())]
        for source in sources:
            inside = source.startswith(root + os.sep) and not source.startswith((build + os.sep, third_party))
            if inside and '_autogen' not in source:
                targets[target.group(1)].append(source)
    counted = collections.Counter(f for files in targets.values() for f in set(files))
    return {t: sorted({f for f in files if counted[f] == 1}) for t, files in targets.items() if t in batched}


def calls(path, function):
    """The argument lists of every call of a function in a CMake file (arguments without spaces)."""
    if not os.path.exists(path):
        return []
    with open(path) as cmake:
        text = re.sub(r'#.*', '', cmake.read())
    return [m.group(1).split() for m in re.finditer(re.escape(function) + r'\((.*?)\)', text, re.S)]


class Lane:
    """The file-local names of the sources one lane of a target's batches holds."""

    def __init__(self):
        self.names = set()
        self.aliases = {}
        self.directives = set()

    def takes(self, found):
        names = {n for n in found if not n.startswith(DIRECTIVE) and not n.startswith(ALIAS)}
        aliases = dict(n[len(ALIAS):].split(' = ', 1) for n in found if n.startswith(ALIAS))
        directives = {n for n in found if n.startswith(DIRECTIVE)}
        # An alias meets a name of the same spelling, or the same alias of another type; one
        # using-directive at most reaches through a lane's batches.
        if names & self.names or names & set(self.aliases) or set(aliases) & self.names:
            return False
        if any(self.aliases.get(a, t) != t for a, t in aliases.items()) or len(self.directives | directives) > 1:
            return False
        self.names |= names
        self.aliases.update(aliases)
        self.directives |= directives
        return True


def lanes_of(files, lane_now):
    """Each source's lane: the first whose sources define none of its file-local names. The sources
    keep the lane they have where they can, so that adding one moves few others."""
    lanes = []
    result = {}
    for f in sorted(files, key=lambda f: (lane_now.get(f, 0), f)):
        found = file_locals(f)
        for number in range(len(lanes) + 1):
            if number == len(lanes):
                lanes.append(Lane())
            if lanes[number].takes(found):
                result[f] = number
                break
    return result


def lanes_text(lanes, root):
    out = [HEADER]
    for target in sorted(lanes):
        for number in sorted(set(lanes[target].values()) - {0}):
            files = sorted(os.path.relpath(f, root) for f, n in lanes[target].items() if n == number)
            out.append(f'kd_unity_lane({target} {number}\n' + ''.join(f'  {f}\n' for f in files) + ')\n')
    return ''.join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write = '--write' in sys.argv[1:]
    arguments = [a for a in sys.argv[1:] if a != '--write']
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, 'build', 'ci'))
    lanes_file = os.path.join(root, 'cmake', 'KdUnityLanes.cmake')
    alone = {os.path.normpath(os.path.join(root, folder, f))
             for folder, *files in calls(os.path.join(root, 'cmake', 'KdUnityExclusions.cmake'), 'kd_unity_exclude')
             for f in files}
    lane_now = collections.defaultdict(dict)
    for target, number, *files in calls(lanes_file, 'kd_unity_lane'):
        for f in files:
            lane_now[target][os.path.join(root, f)] = int(number)
    lanes = {}
    for target, files in compiled_sources(build, root).items():
        files = [f for f in files if f not in alone]
        if len(files) > 1:
            lanes[target] = lanes_of(files, lane_now[target])
    # Targets this build folder does not configure keep their lanes.
    for target, files in lane_now.items():
        if target not in lanes:
            lanes[target] = dict(files)
    text = lanes_text(lanes, root)
    with open(lanes_file) as current:
        if current.read() == text:
            return 0
    if write:
        with open(lanes_file, 'w') as out:
            out.write(text)
        print(f'{os.path.relpath(lanes_file, root)} written')
        return 0
    print(f'{os.path.relpath(lanes_file, root)} is out of date: `python3 scripts/unity_clashes.py '
          f'{os.path.relpath(build, root)} --write` writes it; what it should hold:\n')
    print(text)
    return 1


HEADER = """# The unity lanes: a target batches its sources of each lane apart, lane 0 (every source not listed
# here) first. No two sources of one lane define the same file-local name (in an anonymous namespace,
# static, or a namespace-scope constant), which in one batch would be a redefinition or, worse, a
# quietly different overload, and at most one using-directive reaches through a lane's batches.
# Written by `python3 scripts/unity_clashes.py build/ci --write` after adding sources.
"""


if __name__ == '__main__':
    sys.exit(main())
