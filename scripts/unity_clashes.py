#!/usr/bin/env python3
"""Lists the sources that must stay out of the unity batches.

Usage: python3 scripts/unity_clashes.py [build folder, default build/ci]

A unity batch compiles several sources of a target as one file, so two sources that define the same
file-local name (in an anonymous namespace, static, or a namespace-scope constant) clash: a redefinition,
or worse an overload that quietly wins. A using-directive at namespace scope reaches into the sources
after it in the same way. This reads the batches of a configured build folder, finds such names by a
light scan of the sources (comments, strings and preprocessor lines removed) and prints, per folder, the
files to add to cmake/KdUnityExclusions.cmake. It prints nothing when the batches are clean.
"""
import collections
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


def batched_sources(build):
    """(folder of the target, target) -> its sources in the unity batches, in batch order.

    The batches are the ones cmake/KdBuild.cmake writes: <folder>/kd_unity/<target>_<n>.cpp, each
    including its sources by a path relative to itself."""
    with open(os.path.join(build, 'build.ninja')) as ninja:
        text = ninja.read()
    batches = sorted(set(re.findall(r'(\S*/kd_unity/\w+_\d+\.cpp)(?=\s|$)', text)))
    targets = collections.defaultdict(list)
    for batch in batches:
        batch = batch.replace('$:', ':')
        if not os.path.isabs(batch):
            batch = os.path.join(build, batch)
        if not os.path.exists(batch):
            continue
        m = re.match(r'(?:(.*)/)?kd_unity/(\w+)_(\d+)\.cpp$', os.path.relpath(batch, build))
        folder, target, number = m.group(1) or '', m.group(2), int(m.group(3))
        with open(batch) as unity:
            for line in unity:
                included = re.match(r'#include "(.*\.cpp)"', line)
                if included and '_autogen' not in included.group(1):
                    path = os.path.normpath(os.path.join(os.path.dirname(batch), included.group(1)))
                    targets[(folder, target)].append((number, path))
    return {key: [f for f in dict.fromkeys(f for _, f in sorted(files, key=lambda x: x[0])) if os.path.exists(f)]
            for key, files in targets.items()}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build', 'ci'))
    excluded = collections.defaultdict(set)
    for (folder, target), files in batched_sources(build).items():
        found = {f: file_locals(f) for f in files}
        # Only the target's most common using-directive stays in the batches.
        directives = collections.Counter(n for f in files for n in found[f] if n.startswith(DIRECTIVE))
        allowed = directives.most_common(1)[0][0] if directives else None
        kept = set()
        kept_aliases = {}
        for f in files:
            names = {n for n in found[f] if not n.startswith(DIRECTIVE) and not n.startswith(ALIAS)}
            aliases = dict(n[len(ALIAS):].split(' = ', 1) for n in found[f] if n.startswith(ALIAS))
            foreign = {n for n in found[f] if n.startswith(DIRECTIVE) and n != allowed}
            # An alias meets a name of the same spelling, or the same alias of another type.
            clashes = (names & kept) | (names & set(kept_aliases)) | (set(aliases) & kept) | foreign
            clashes |= {a for a, t in aliases.items() if kept_aliases.get(a, t) != t}
            if clashes:
                why = ', '.join(sorted(clashes)[:4])
                excluded[folder].add((os.path.relpath(f, os.path.join(root, folder)), target, why))
            else:
                kept |= names
                kept_aliases.update(aliases)
    for folder in sorted(excluded):
        print(folder)
        for path, target, why in sorted(excluded[folder]):
            print(f'    {path}    ({target}: {why})')


if __name__ == '__main__':
    main()
