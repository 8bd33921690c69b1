#!/usr/bin/env python3
"""Collects every UI text the program passes to its translation and checks the six tables.

Usage:
  scripts/collect_texts.py                 print the collected texts, sorted, one a line
                                           (backslash, line break and tab written as \\\\, \\n, \\t)
  scripts/collect_texts.py --json          the same list as a JSON array
  scripts/collect_texts.py --plurals       only the plural texts of kd::trN (Polish stores those as
                                           an array [plural form, "many" form])
  scripts/collect_texts.py --check         list every collected text missing from any table in
                                           resources/lang/; exit 1 when there is any
  scripts/collect_texts.py --dynamic       list the kd::tr/kd::trN calls whose argument is not a
                                           string literal and that no table rule below covers
  scripts/collect_texts.py --merge CODE FILE
                                           add the members of the JSON object FILE to the table of
                                           CODE (existing entries win), then write it in the
                                           house layout
  scripts/collect_texts.py --format        rewrite the six tables in the house layout: sorted by
                                           key, UTF-8, two-space indent, one entry a line

What is collected (standard library only; no compiler needed):
  * Every C++ source (.cpp .h .hpp .cc .cxx .mm) below the repository root, except the folders
    build/, tests/, bench/, node_modules/ and hidden folders, and except bridge/ and ai/, whose
    texts are English only.
  * Calls: the string-literal argument of `kd::tr(` and of a bare `tr(` (code lives in namespace
    kd, where a bare tr is kd::tr), and the first two arguments of `kd::trN(` / `trN(`. Adjacent
    literals are joined as the compiler joins them; escapes (\\n \\t \\" \\\\ octal, \\x, \\u) are
    decoded and the source's UTF-8 is kept. Calls through `.`, `->` or another namespace
    (QObject::tr, QCoreApplication::translate) are not ours and are skipped. A literal (or a
    QStringLiteral around one) passed straight to `kd::translate(` is collected as well.
  * Texts held in tables and translated later by tr(table[i].field) or kd::translate(...): the
    code has no marker macro, so the rule is explicit and lives in TABLES and CALL_ARGUMENTS
    below. A TABLES entry names a file, the variable whose brace initializer holds the rows, and
    which string literal of each row is a UI text (counting only the string literals written at
    the row's own brace level; None takes every literal of a flat list). A CALL_ARGUMENTS entry
    names a function whose given argument is a UI text wherever it is called (QStringLiteral,
    QLatin1String and QString::fromUtf8/fromLatin1 around a literal count as the literal; a
    braced list counts each of its literals).
  * Effect catalogue parts: in every file that builds EffectDefinition values, a literal
    assigned to a member `name`, `description` or `category` (the catalogue translates name and
    description on registration; the UI shows the category through kd::translate).
  A non-literal tr call in a file that has a rule is taken as reading that rule's table; any
  other one is listed by `--dynamic`: add a rule for its table here.
"""

import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANG_DIR = os.path.join(ROOT, "resources", "lang")
LANGUAGES = ["de", "es", "fr", "it", "pl", "pt"]
SKIPPED_FOLDERS = {"build", "tests", "bench", "node_modules", "bridge", "ai"}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".mm")

# (file relative to the root, variable holding the table, string columns of a row or None)
TABLES = [
    ("model/ops/transition_kinds.cpp", "kBuiltIn", (1, 3)),  # name, description (id, category)
    ("model/ops/transition_kinds.cpp", "kCategories", None),  # shown through kd::translate
    ("model/ops/speed_ramp_presets.cpp", "table", (0, 1)),  # name, description
    ("model/animation_presets.cpp", "kLabels", None),
    ("model/easing.cpp", "kEasings", (1,)),  # label (id first)
]

# (file relative to the root or None for every file, function, argument index)
CALL_ARGUMENTS = [
    ("model/ops/keyframe_edits.cpp", "plain", 1),  # easing preset labels
    ("model/ops/keyframe_edits.cpp", "curve", 1),
    (None, "numberParameter", 1),  # effect parameter labels
    (None, "choiceParameter", 1),
    (None, "choiceParameter", 2),  # the choices
    (None, "fileParameter", 1),
    # Title catalogue rows: name, category, description and default words.
    ("render/titles/title_catalogue_rows.cpp", "addTitleTemplate", 2),
    ("render/titles/title_catalogue_rows.cpp", "addTitleTemplate", 3),
    ("render/titles/title_catalogue_rows.cpp", "addTitleTemplate", 4),
    ("render/titles/title_catalogue_rows.cpp", "addTitleTemplate", 5),
    ("render/titles/title_catalogue_rows.cpp", "addAnimatedLettersTemplate", 2),
    ("render/titles/title_catalogue_rows.cpp", "addAnimatedLettersTemplate", 3),
    ("render/titles/title_catalogue_rows.cpp", "addAnimatedLettersTemplate", 4),
    ("render/titles/title_catalogue_styled_rows.cpp", "addStyledTitleTemplate", 2),
    ("render/titles/title_catalogue_styled_rows.cpp", "addStyledTitleTemplate", 3),
    ("render/titles/title_catalogue_styled_rows.cpp", "addStyledTitleTemplate", 4),
    ("render/titles/title_catalogue_styled_rows.cpp", "addStyledTitleTemplate", 5),
    # The built-in templates' rows: name, category and description; the words of titles and elements.
    ("ui/library/templates/template_rows_intros.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_intros.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_intros.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_intros.cpp", "title", 2),
    ("ui/library/templates/template_rows_intros.cpp", "element", 3),
    ("ui/library/templates/template_rows_outros.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_outros.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_outros.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_outros.cpp", "title", 2),
    ("ui/library/templates/template_rows_outros.cpp", "element", 3),
    ("ui/library/templates/template_rows_social.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_social.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_social.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_social.cpp", "title", 2),
    ("ui/library/templates/template_rows_social.cpp", "element", 3),
    ("ui/library/templates/template_rows_celebrations.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_celebrations.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_celebrations.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_celebrations.cpp", "title", 2),
    ("ui/library/templates/template_rows_celebrations.cpp", "element", 3),
    ("ui/library/templates/template_rows_gaming.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_gaming.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_gaming.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_gaming.cpp", "title", 2),
    ("ui/library/templates/template_rows_gaming.cpp", "element", 3),
    ("ui/library/templates/template_rows_stream.cpp", "appendTemplate", 2),
    ("ui/library/templates/template_rows_stream.cpp", "appendTemplate", 3),
    ("ui/library/templates/template_rows_stream.cpp", "appendTemplate", 5),
    ("ui/library/templates/template_rows_stream.cpp", "title", 2),
    ("ui/library/templates/template_rows_stream.cpp", "element", 3),
    # The highlight elements' rows: name, category, description and default words.
    ("render/titles/elements/highlight_elements.cpp", "emplace_back", 1),
    ("render/titles/elements/highlight_elements.cpp", "emplace_back", 2),
    ("render/titles/elements/highlight_elements.cpp", "emplace_back", 3),
    ("render/titles/elements/highlight_elements.cpp", "emplace_back", 8),
    # Element catalogue parts 1, 2, 4 and 5 rows: name, category, description and default words.
    ("render/titles/elements/shape_and_emoji_elements.cpp", "emplace_back", 1),
    ("render/titles/elements/shape_and_emoji_elements.cpp", "emplace_back", 2),
    ("render/titles/elements/shape_and_emoji_elements.cpp", "emplace_back", 3),
    ("render/titles/elements/shape_and_emoji_elements.cpp", "emplace_back", 8),
    ("render/titles/elements/callout_elements.cpp", "emplace_back", 1),
    ("render/titles/elements/callout_elements.cpp", "emplace_back", 2),
    ("render/titles/elements/callout_elements.cpp", "emplace_back", 3),
    ("render/titles/elements/callout_elements.cpp", "emplace_back", 8),
    ("render/titles/elements/callout_elements.cpp", "slot", 1),
    ("render/titles/elements/callout_elements.cpp", "slot", 3),
    ("render/titles/elements/callout_elements.cpp", "slot", 8),
    ("render/titles/elements/game_hud_elements.cpp", "emplace_back", 1),
    ("render/titles/elements/game_hud_elements.cpp", "emplace_back", 2),
    ("render/titles/elements/game_hud_elements.cpp", "emplace_back", 3),
    ("render/titles/elements/game_hud_elements.cpp", "emplace_back", 8),
    ("render/titles/elements/stream_overlay_elements.cpp", "emplace_back", 1),
    ("render/titles/elements/stream_overlay_elements.cpp", "emplace_back", 2),
    ("render/titles/elements/stream_overlay_elements.cpp", "emplace_back", 3),
    ("render/titles/elements/stream_overlay_elements.cpp", "emplace_back", 8),
]

EFFECT_MEMBERS = {"name", "description", "category"}
LITERAL_WRAPPERS = {"QStringLiteral", "QLatin1String", "QLatin1StringView", "fromUtf8", "fromLatin1", "QString"}

# Files that define the translation functions themselves: their non-literal calls are not tables.
TRANSLATION_FILES = {"app/translation.cpp", "app/core/translation.h"}

# ---------------------------------------------------------------------------------------------
# Lexer: identifiers, string literals (decoded to str) and single punctuation characters; comments,
# character literals, numbers and preprocessor lines are dropped.

ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92, '"': 34, "'": 39, "?": 63, "0": 0}


class Token:
    __slots__ = ("kind", "value", "line")

    def __init__(self, kind, value, line):
        self.kind = kind  # "id", "str", "punct"
        self.value = value
        self.line = line

    def __repr__(self):
        return "%s(%r)" % (self.kind, self.value)


def decode_literal(body):
    """Decodes the inside of an ordinary C++ string literal: escapes to bytes, source as UTF-8."""
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    n = len(raw)
    while i < n:
        c = raw[i]
        if c != 0x5C:  # backslash
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= n:
            break
        e = chr(raw[i])
        if e in "01234567":
            j = i
            while j < n and j < i + 3 and chr(raw[j]) in "01234567":
                j += 1
            out.append(int(raw[i:j], 8) & 0xFF)
            i = j
        elif e == "x":
            j = i + 1
            while j < n and chr(raw[j]) in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(raw[i + 1 : j] or b"0", 16) & 0xFF)
            i = j
        elif e in "uU":
            width = 4 if e == "u" else 8
            out += chr(int(raw[i + 1 : i + 1 + width], 16)).encode("utf-8")
            i += 1 + width
        else:
            out.append(ESCAPES.get(e, raw[i]))
            i += 1
    return out.decode("utf-8", errors="replace")


IDENT_START = re.compile(r"[A-Za-z_]")
IDENT = re.compile(r"[A-Za-z_0-9]*")
NUMBER = re.compile(r"\.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z])|[eEpP][+-])*")
STRING_PREFIX = re.compile(r"(?:u8|u|U|L)?R?\"")


def tokenize(text):
    tokens = []
    i = 0
    n = len(text)
    line = 1
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "#" and at_line_start:
            # Preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        m = STRING_PREFIX.match(text, i)
        if m:
            start_line = line
            if m.group(0).endswith('R"'):
                open_paren = text.find("(", m.end())
                delim = text[m.end() : open_paren]
                close = text.find(")" + delim + '"', open_paren)
                if close < 0:
                    close = n
                value = text[open_paren + 1 : close]
                line += text.count("\n", i, close)
                i = close + len(delim) + 2
            else:
                j = m.end()
                while j < n and text[j] != '"':
                    if text[j] == "\\":
                        j += 1
                    elif text[j] == "\n":
                        break
                    j += 1
                value = decode_literal(text[m.end() : j])
                i = j + 1
            tokens.append(Token("str", value, start_line))
            continue
        if IDENT_START.match(c):
            m = IDENT.match(text, i + 1)
            tokens.append(Token("id", text[i : m.end()], line))
            i = m.end()
            continue
        m = NUMBER.match(text, i)
        if m and m.end() > i:
            i = m.end()
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                if text[j] == "\\":
                    j += 1
                j += 1
            i = j + 1
            continue
        if text.startswith("::", i) or text.startswith("->", i):
            tokens.append(Token("punct", text[i : i + 2], line))
            i += 2
            continue
        tokens.append(Token("punct", c, line))
        i += 1
    return tokens


# ---------------------------------------------------------------------------------------------
# Reading the token stream.

OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}


def split_arguments(tokens, open_index):
    """Arguments of the call or brace list opened at open_index: (list of token lists, end index)."""
    args = [[]]
    depth = 0
    i = open_index + 1
    while i < len(tokens):
        t = tokens[i]
        if t.kind == "punct":
            if t.value in OPENERS:
                depth += 1
            elif t.value in CLOSERS:
                if depth == 0:
                    return (args if args != [[]] else []), i
                depth -= 1
            elif t.value == "," and depth == 0:
                args.append([])
                i += 1
                continue
        args[-1].append(t)
        i += 1
    return args, i


def literal_of(arg):
    """The text of an argument made only of adjacent literals, else None."""
    if arg and all(t.kind == "str" for t in arg):
        return "".join(t.value for t in arg)
    return None


def wrapped_literals(arg):
    """Texts of an argument that is a literal, a wrapped literal or a braced list of those."""
    text = literal_of(arg)
    if text is not None:
        return [text]
    if not arg:
        return []
    # QStringLiteral("..."), QString::fromUtf8("..."), QLatin1String("...")
    ids = [t for t in arg if t.kind == "id"]
    strings = [t for t in arg if t.kind == "str"]
    if strings and ids and all(t.value in LITERAL_WRAPPERS for t in ids):
        if arg[0].kind == "punct" and arg[0].value == "{":
            pieces = []
            inner, _ = split_arguments(arg, 0)
            for item in inner:
                pieces += wrapped_literals(item)
            return pieces
        return ["".join(t.value for t in strings)]
    if arg[0].kind == "punct" and arg[0].value == "{" and not ids:
        inner, _ = split_arguments(arg, 0)
        pieces = []
        for item in inner:
            pieces += wrapped_literals(item)
        return pieces
    return []


def is_our_call(tokens, i):
    """tokens[i] is `tr`/`trN` followed by `(` and called as kd's function."""
    if i + 1 >= len(tokens) or tokens[i + 1].value != "(":
        return False
    if i == 0:
        return True
    prev = tokens[i - 1]
    if prev.kind == "punct" and prev.value in (".", "->"):
        return False
    if prev.kind == "punct" and prev.value == "::":
        return i >= 2 and tokens[i - 2].value == "kd"
    # A declaration such as `QString tr(const char*)` has no literal and is skipped later.
    return True


class Collection:
    def __init__(self):
        self.texts = {}  # text -> set of "file:line"
        self.plurals = set()
        self.dynamic = []  # "file:line: call"

    def add(self, text, where, plural=False):
        if not text:
            return
        self.texts.setdefault(text, set()).add(where)
        if plural:
            self.plurals.add(text)


def collect_calls(tokens, rel, found):
    # A file with a table rule passes its rows through tr(row.field): those calls are covered.
    covered = any(path == rel for (path, _, _) in TABLES + CALL_ARGUMENTS)
    for i, t in enumerate(tokens):
        if t.kind != "id" or t.value not in ("tr", "trN", "translate") or not is_our_call(tokens, i):
            continue
        if t.value == "translate":
            args, _ = split_arguments(tokens, i + 1)
            if len(args) == 1:
                for text in wrapped_literals(args[0]):
                    found.add(text, "%s:%d" % (rel, t.line))
            continue
        args, _ = split_arguments(tokens, i + 1)
        where = "%s:%d" % (rel, t.line)
        wanted = 1 if t.value == "tr" else 2
        for index in range(min(wanted, len(args))):
            text = literal_of(args[index])
            if text is not None:
                found.add(text, where, plural=(t.value == "trN" and index == 1))
            elif rel not in TRANSLATION_FILES and not covered:
                found.dynamic.append("%s: %s(%s)" % (where, t.value, " ".join(a.value for a in args[index])))


def collect_tables(tokens, rel, found):
    for path, name, columns in TABLES:
        if path != rel:
            continue
        start = None
        for i, t in enumerate(tokens):
            if t.kind == "id" and t.value == name:
                # The initializer: `name[] = {` or `name = {` or `name{`.
                j = i + 1
                while j < len(tokens) and tokens[j].value in ("[", "]", "="):
                    j += 1
                if j < len(tokens) and tokens[j].value == "{":
                    start = j
                    break
        if start is None:
            found.dynamic.append("%s: table %s not found" % (rel, name))
            continue
        rows, _ = split_arguments(tokens, start)
        for row in rows:
            where = "%s:%d" % (rel, row[0].line if row else 0)
            if columns is None:
                text = literal_of(row)
                if text is not None:
                    found.add(text, where)
                continue
            if not row or row[0].value != "{":
                continue
            cells, _ = split_arguments(row, 0)
            strings = [literal_of(cell) for cell in cells]
            strings = [s for s in strings if s is not None]
            for column in columns:
                if column < len(strings):
                    found.add(strings[column], where)


def collect_call_arguments(tokens, rel, found):
    for path, name, index in CALL_ARGUMENTS:
        if path is not None and path != rel:
            continue
        for i, t in enumerate(tokens):
            if t.kind != "id" or t.value != name or i + 1 >= len(tokens) or tokens[i + 1].value != "(":
                continue
            args, _ = split_arguments(tokens, i + 1)
            if index < len(args):
                for text in wrapped_literals(args[index]):
                    found.add(text, "%s:%d" % (rel, t.line))


def collect_effect_members(tokens, rel, found):
    if not any(t.kind == "id" and t.value == "EffectDefinition" for t in tokens):
        return
    if rel.startswith("render/effect_catalogue."):
        return
    for i, t in enumerate(tokens):
        if t.kind != "id" or t.value not in EFFECT_MEMBERS or i == 0:
            continue
        if tokens[i - 1].value not in (".", "->") or i + 1 >= len(tokens) or tokens[i + 1].value != "=":
            continue
        j = i + 2
        arg = []
        while j < len(tokens) and tokens[j].value != ";":
            arg.append(tokens[j])
            j += 1
        for text in wrapped_literals(arg):
            found.add(text, "%s:%d" % (rel, t.line))


def source_files():
    for folder, dirs, files in os.walk(ROOT):
        rel_folder = os.path.relpath(folder, ROOT)
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith(".")]
        else:
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "node_modules"]
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield path, os.path.relpath(path, ROOT).replace(os.sep, "/")


def collect():
    found = Collection()
    for path, rel in source_files():
        with open(path, encoding="utf-8", errors="replace") as f:
            tokens = tokenize(f.read())
        collect_calls(tokens, rel, found)
        collect_tables(tokens, rel, found)
        collect_call_arguments(tokens, rel, found)
        collect_effect_members(tokens, rel, found)
    return found


# ---------------------------------------------------------------------------------------------
# Tables.


def table_path(code):
    return os.path.join(LANG_DIR, code + ".json")


def read_table(code):
    with open(table_path(code), encoding="utf-8") as f:
        return json.load(f)


def write_table(code, table):
    """Sorted by key, two-space indent, one entry a line (a Polish plural array stays on its line)."""
    lines = []
    for key in sorted(table):
        value = json.dumps(table[key], ensure_ascii=False, separators=(", ", ": "))
        lines.append("  %s: %s" % (json.dumps(key, ensure_ascii=False), value))
    body = "{\n" + ",\n".join(lines) + "\n}\n" if lines else "{}\n"
    tmp = table_path(code) + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(body)
    os.replace(tmp, table_path(code))


def usable(value, polish_plural):
    if isinstance(value, str):
        return bool(value) and not polish_plural
    if isinstance(value, list):
        forms_ok = all(isinstance(v, str) and v for v in value)
        return forms_ok and (len(value) == 2 if polish_plural else len(value) >= 1)
    return False


def check(found):
    missing = 0
    for code in LANGUAGES:
        table = read_table(code)
        for text in sorted(found.texts):
            polish_plural = code == "pl" and text in found.plurals
            if text not in table:
                print("%s: missing %s" % (code, json.dumps(text, ensure_ascii=False)))
                missing += 1
            elif not usable(table[text], polish_plural):
                hint = " (needs [plural, many])" if polish_plural else ""
                print("%s: unusable %s%s" % (code, json.dumps(text, ensure_ascii=False), hint))
                missing += 1
    if missing:
        print("%d missing or unusable translations" % missing, file=sys.stderr)
        return 1
    return 0


def show(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def main(argv):
    args = argv[1:]
    if args[:1] == ["--merge"] and len(args) == 3:
        code, source = args[1], args[2]
        table = read_table(code)
        with open(source, encoding="utf-8") as f:
            extra = json.load(f)
        for key, value in extra.items():
            table.setdefault(key, value)
        write_table(code, table)
        return 0
    if args == ["--format"]:
        for code in LANGUAGES:
            write_table(code, read_table(code))
        return 0
    found = collect()
    if args == ["--check"]:
        return check(found)
    if args == ["--dynamic"]:
        for entry in found.dynamic:
            print(entry)
        return 0
    if args == ["--json"]:
        print(json.dumps(sorted(found.texts), ensure_ascii=False, indent=2))
        return 0
    if args == ["--plurals"]:
        for text in sorted(found.plurals):
            print(show(text))
        return 0
    if args:
        print(__doc__, file=sys.stderr)
        return 2
    for text in sorted(found.texts):
        print(show(text))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
