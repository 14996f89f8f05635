"""tools/check-scripts can fail: copies of the app's scripts pass, and each broken copy fails,
naming the file and how it is broken: a syntax error in the file as written, a top-level
`return` (which `node --check` alone lets pass), and a placeholder where no literal can go."""

import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
CHECK = REPO / "tools" / "check-scripts"
SCRIPTS = sorted((REPO / "web" / "scripts").glob("*.js")) + sorted(
    (REPO / "app" / "scripts").glob("*.js"))
AS_WRITTEN = "not JavaScript as written (node --check)"
AS_RUN = "the engine would refuse it (parsed as a classic script, placeholders filled)"


def check(*paths):
    return subprocess.run([sys.executable, str(CHECK), *map(str, paths)],
                          capture_output=True, text=True)


def copy(tmp_path, source, text=None):
    path = tmp_path / source.name
    path.write_text(source.read_text() if text is None else text)
    return path


@pytest.mark.parametrize("script", SCRIPTS, ids=lambda p: p.name)
def test_a_copy_of_each_script_passes(tmp_path, script):
    result = check(copy(tmp_path, script))
    assert result.returncode == 0, result.stderr
    assert "check-scripts: 1 scripts parse as written and filled" in result.stdout


BROKEN = {
    # The function the script is, left open.
    "unclosed": ("bootstrap.js", lambda text: text.rstrip().removesuffix("})();") + "}\n",
                 AS_WRITTEN, "SyntaxError: Unexpected end of input"),
    # Fine in a function body, which node --check reads a file as; not in a classic script.
    "top-level return": ("relay.js", lambda text: text + "return;\n",
                         AS_RUN, "SyntaxError: Illegal return statement"),
    # An identifier as written, `{ 0 }` once filled.
    "placeholder as a shorthand property": (
        "page_download_links.js", lambda text: text + "const site = { __SITE_PREFIX__ };\n",
        AS_RUN, "SyntaxError: Unexpected number"),
}


@pytest.mark.parametrize("case", BROKEN)
def test_a_broken_copy_fails_naming_the_file_and_how(tmp_path, case):
    name, breakage, stage, error = BROKEN[case]
    source = REPO / "web" / "scripts" / name
    broken = copy(tmp_path, source, breakage(source.read_text()))
    (tmp_path / "sound").mkdir()
    sound = copy(tmp_path / "sound", REPO / "web" / "scripts" / "menu_run.js")
    result = check(sound, broken)
    assert result.returncode == 1, result.stdout
    assert f"FAILED {broken}: {stage}:" in result.stderr, result.stderr
    assert error in result.stderr, result.stderr
    assert result.stderr.count("FAILED") == 1, result.stderr
    assert "check-scripts: 1 of 2 scripts do not parse" in result.stderr
