"""tools/check-enchant-stand-ins against this machine's WebKit and enchant: the app as built
passes; a table without one of the functions WebKit calls fails, naming it; an app that defines
a function of enchant's name fails, naming it."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
CHECK = REPO / "tools" / "check-enchant-stand-ins"
TABLE = REPO / "platform" / "gtk" / "enchant_stand_ins.def"
NAMES = re.findall(r"^NURISOL_ENCHANT_STAND_IN\((\w+)\)$", TABLE.read_text(), re.M)


def app():
    return os.environ.get("NURISOL_MAIN") or str(REPO / "build" / "누리솔.app" / "nurisol-main")


def check(*args):
    return subprocess.run([sys.executable, str(CHECK), *args], capture_output=True, text=True)


def test_the_app_as_built_passes():
    result = check("--executable", app(), "--table", str(TABLE))
    assert result.returncode == 0, result.stderr
    assert f"calls the {len(NAMES)} enchant functions" in result.stdout
    assert "defines none of enchant's names" in result.stdout


@pytest.mark.parametrize("missing", NAMES)
def test_a_table_without_one_of_webkits_functions_fails(tmp_path, missing):
    table = tmp_path / "stand_ins.def"
    table.write_text(TABLE.read_text().replace(f"NURISOL_ENCHANT_STAND_IN({missing})\n", ""))
    result = check("--executable", app(), "--table", str(table))
    assert result.returncode == 1
    assert f"calls {missing}, which has no stand-in in {table}" in result.stderr
    assert result.stderr.count("FAILED") == 1, result.stderr


def test_an_app_that_defines_a_function_of_enchants_name_fails(tmp_path):
    source = tmp_path / "app.c"
    source.write_text("int enchant_dict_check(void) { return 0; }\n"
                      "int main(void) { return enchant_dict_check(); }\n")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkitgtk-6.0"],
                           capture_output=True, text=True, check=True).stdout.split()
    executable = tmp_path / "app"
    subprocess.run(["cc", "-o", str(executable), str(source), "-rdynamic",
                    "-Wl,--no-as-needed", *flags], check=True)
    result = check("--executable", str(executable), "--table", str(TABLE))
    assert result.returncode == 1
    assert f"{executable} defines enchant_dict_check" in result.stderr, result.stderr
