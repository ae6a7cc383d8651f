#!/usr/bin/env python3
"""scripts/check-readme on small planted trees: a README command that names
a missing script, an option its script does not take (its own or that of the
tool it hands its arguments to), a variable nothing reads, a CMake option
that does not exist or a test program the build does not make fails the
check; the commands the scripts do take pass. Also runs it on the
repository itself."""
import os
import subprocess
import sys
import tempfile

root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
check = os.path.join(root, "scripts", "check-readme")

# A tree with one script of each way of taking arguments.
TREE = {
    "CMakeLists.txt": 'option(MV_BUILD_TESTS "tests" ON)\nset(MV_UNITY_BATCH 16 CACHE STRING "batch")\n',
    "scripts/own": '#!/usr/bin/env bash\nwhile (($#)); do\n  case "$1" in\n'
                   '    -t) seconds="$2"; shift 2 ;;\n    --merge) merge=1; shift ;;\n'
                   '    *) echo "usage: own [-t S] [--merge]" >&2; exit 2 ;;\n  esac\ndone\n',
    "scripts/targets": '#!/usr/bin/env bash\nwhile (($#)); do\n  case "$1" in\n'
                       '    -p) p="$2"; shift 2 ;;\n    *) targets+=("$1"); shift ;;\n  esac\ndone\n',
    "scripts/start": '#!/usr/bin/env bash\nexec "$build/miravolt" "$@"\n',
    "scripts/gtests": '#!/usr/bin/env bash\n# MV_STRESS is read here\nexec "$build/tests/app_test" "$@"\n',
    "scripts/outer": '#!/usr/bin/env bash\nexec "$root/scripts/start" "$@"\n',
    "scripts/notexec": "#!/usr/bin/env bash\n",
    "settings/commandline.cpp": 'const bool isValue = a == "-config";\n'
                                'if (a == "-POWERON") {} else if (a == "-config") {}\n',
    "tests/remote/frame_test.cpp": "",
    "bench/chain_bench.cpp": "",
}
EXECUTABLE = {"scripts/own", "scripts/targets", "scripts/start", "scripts/gtests", "scripts/outer"}

CASES = [
    # (name, command in an sh block, expected exit code)
    ("own options and their values", "./scripts/own -t 60 --merge", 0),
    ("an option the script lacks", "./scripts/own -x", 1),
    ("a word where the script takes none", "./scripts/own -t 5 extra", 1),
    ("positional targets", "scripts/targets -p 2 inifile registry", 0),
    ("a missing script", "./scripts/gone", 1),
    ("a script that cannot run", "./scripts/notexec", 1),
    ("the program's switches through a script", "./scripts/start -config 3 -POWERON", 0),
    ("a switch the program lacks", "./scripts/start -SFOO", 1),
    ("through a script that calls a script", "./scripts/outer -SFOO", 1),
    ("test program options", "./scripts/gtests --gtest_filter='A*'", 0),
    ("a variable something reads", "MV_STRESS=3 ./scripts/gtests", 0),
    ("a variable nothing reads", "MV_NOPE=1 ./scripts/gtests", 1),
    ("a CMake option of the tree", "cmake -S . -B b -DMV_BUILD_TESTS=OFF -DMV_UNITY_BATCH=8", 0),
    ("a CMake option that does not exist", "cmake -S . -B b -DMV_NOPE=ON", 1),
    ("a test program the build makes", "build/tests/remote_test --gtest_filter=Frame*", 0),
    ("a test program it does not make", "build/tests/remote_peertest", 1),
    ("a benchmark and its options", "build/bench/chain_bench --benchmark_min_time=1", 0),
    ("a benchmark that does not exist", "build/bench/gone_bench", 1),
    ("joined commands are each checked", "cd build && ./scripts/own -x", 1),
    ("a continued line", "./scripts/own -t \\\n  60 --bogus", 1),
    ("other programs are not checked", "sudo apt install ./miravolt_*.deb", 0),
]


def run(readme, docs=None):
    with tempfile.TemporaryDirectory() as tree:
        files = dict(TREE, **{"README.md": readme}, **(docs or {}))
        for path, text in files.items():
            full = os.path.join(tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
            if path in EXECUTABLE:
                os.chmod(full, 0o755)
        r = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
        return r.returncode, r.stdout


failures = []
for name, command, expected in CASES:
    code, out = run(f"# Title\n\n```sh\n{command}\n```\n")
    if code != expected:
        failures.append(f"{name}: exit {code}, expected {expected}\n{out}")

# Blocks: a command in docs/ is checked too, a text block is not, and a block
# without a tag fails (a command could hide there).
block_cases = [
    ("a stale command in docs/", "x\n", {"docs/dev.md": "```sh\n./scripts/gone\n```\n"}, 1),
    ("a text block", "```text\n./scripts/gone\n```\n", None, 0),
    ("an untagged block", "```\n./scripts/own\n```\n", None, 1),
]
for name, readme, docs, expected in block_cases:
    code, out = run(readme, docs)
    if code != expected:
        failures.append(f"{name}: exit {code}, expected {expected}\n{out}")

r = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
if r.returncode != 0:
    failures.append("the repository itself fails the check\n" + r.stdout)
for f in failures:
    print("FAIL:", f)

sys.exit(1 if failures else 0)
