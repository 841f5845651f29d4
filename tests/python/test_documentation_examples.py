"""The fenced ```python blocks of the user's pages run as written, against the sample project.

Each page runs in a fresh interpreter from the repository root (one project per process), its blocks in order in one
namespace, so that later blocks build on earlier ones. A block whose info string is "python no-run" is only shown.
A value a page shows is checked: an expression statement followed by `# -> <expected>`, on its own last line or
on the comment line right after it, must equal the expected expression. The stand-in engine's directory as the pages
write it, "build/engine/v314", becomes $STANDIN_ENGINE_DIR's v314, so that the sanitizer build runs them too.
"""
import ast
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

from conftest import ENGINE_V314_DIR, ROOT

PAGES = ["README.md", "docs/python.md"]
WRITTEN_ENGINE_DIR = '"build/engine/v314"'
FENCE = re.compile(r"^```(?P<info>[^\n`]*)\n(?P<code>.*?)^```$", re.MULTILINE | re.DOTALL)
EXPECTED = re.compile(r"#\s*->\s*(?P<expected>.+?)\s*$")


def python_blocks(text):
    """(first line number, code) of every block to run, in page order."""
    blocks = []
    for match in FENCE.finditer(text):
        info = match.group("info").split()
        if info and info[0] == "python" and "no-run" not in info[1:]:
            line = text.count("\n", 0, match.start("code")) + 1
            blocks.append((line, match.group("code")))
    return blocks


def with_checks(code, page, first_line):
    """The block with each shown value turned into an assertion after its statement."""
    lines = code.split("\n")
    tree = ast.parse(code)
    inserts = {}
    for node in ast.walk(tree):
        if not isinstance(node, ast.Expr):
            continue
        last = node.end_lineno - 1
        found = EXPECTED.search(lines[last])
        if not found and last + 1 < len(lines) and lines[last + 1].lstrip().startswith("#"):
            found = EXPECTED.search(lines[last + 1])
        if not found:
            continue
        indent = re.match(r"\s*", lines[node.lineno - 1]).group(0)
        expression = ast.get_source_segment(code, node)
        where = f"{page}:{first_line + node.lineno - 1}"
        inserts[node.end_lineno] = (
            f"{indent}__shown = __check(({expression}), ({found.group('expected')}), {where!r})"
        )
        # The expression is evaluated once, by the check.
        for k in range(node.lineno - 1, node.end_lineno):
            lines[k] = f"{indent}pass" if k == node.lineno - 1 else ""
    out = []
    for number, line in enumerate(lines, start=1):
        out.append(line)
        if number in inserts:
            out.append(inserts[number])
    return "\n".join(out)


RUNNER = textwrap.dedent("""\
    import sys, traceback

    def __check(value, expected, where):
        if value != expected:
            raise AssertionError(f"{where}: shows {expected!r}, gives {value!r}")
        return value

    namespace = {"__check": __check, "__name__": "__main__"}
    for where, code in BLOCKS:
        try:
            exec(compile(code, where, "exec"), namespace)
        except BaseException:
            print(f"block at {where} failed:", file=sys.stderr)
            traceback.print_exc()
            sys.exit(1)
    """)


@pytest.mark.parametrize("page", PAGES)
def test_python_blocks_run_as_written(page):
    text = (ROOT / page).read_text(encoding="utf-8")
    blocks = python_blocks(text)
    assert blocks, f"{page} has no python block"
    engine_dir = repr(str(pathlib.Path(ENGINE_V314_DIR).resolve())).replace("'", '"')
    prepared = []
    for line, code in blocks:
        # Written any other way, the path would not follow a sanitizer build's engine.
        assert "build/engine" not in code.replace(WRITTEN_ENGINE_DIR, ""), f"{page}:{line}"
        code = with_checks(code, page, line).replace(WRITTEN_ENGINE_DIR, engine_dir)
        prepared.append((f"{page}:{line}", code))
    script = f"BLOCKS = {prepared!r}\n" + RUNNER
    result = subprocess.run([sys.executable, "-c", script], cwd=ROOT, capture_output=True, text=True,
                            timeout=120, env=dict(os.environ))
    assert result.returncode == 0, result.stdout + result.stderr


def test_shown_values_are_checked():
    """A wrong value after an arrow fails the page: the checks are not decoration."""
    code = 'x = 1 + 1\nx  # -> 3\n'
    namespace = {}
    exec(RUNNER.split("namespace =")[0], namespace)
    with pytest.raises(AssertionError, match="shows 3, gives 2"):
        exec(with_checks(code, "page", 1), namespace)
