"""scripts/check-plain-text reports exactly the lines of plain_text_cases.qml that end with
"// flagged", and is clean on the client's own QML."""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "../../scripts/check-plain-text")
CASES = os.path.join(HERE, "plain_text_cases.qml")

with open(CASES, encoding="utf-8") as stream:
    expected = {number for number, line in enumerate(stream, 1) if line.rstrip().endswith("// flagged")}
done = subprocess.run([sys.executable, CHECK, CASES], capture_output=True, text=True)
reported = {int(number) for number in re.findall(r"\.qml:(\d+): ", done.stdout)}
failures = []
if reported != expected:
    failures.append("missed lines %s, wrongly reported lines %s\n%s"
                    % (sorted(expected - reported), sorted(reported - expected), done.stdout))
if done.returncode == 0:
    failures.append("exit status 0 with faults reported")
whole = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
if whole.returncode != 0:
    failures.append("the client's QML:\n" + whole.stdout)
if failures:
    sys.exit("\n".join(failures))
print("check-plain-text: %d cases reported, the rest passed" % len(expected))
