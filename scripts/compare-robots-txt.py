#!/usr/bin/python3
"""Asks python3-protego the questions of a robots.txt table and compares its
answers with the table's: those Veltrane's reader must give. Each answer
protego gives differently must be listed in the table with the reason.

Usage: compare-robots-txt.py tests/core/fixtures/robots_txt_compared.json
Exit status: 0 when protego answers as the table says, 1 when not, 77 when
protego is not installed (apt-get install python3-protego).
"""
import json
import sys

try:
    from protego import Protego
except ImportError:
    print("python3-protego is not installed: comparison skipped")
    sys.exit(77)


def main(table_path):
    with open(table_path, encoding="utf-8") as table_file:
        table = json.load(table_file)
    unexpected = 0
    documented = 0
    for row in table:
        parser = Protego.parse(row["robots"])
        for check in row["checks"]:
            answer = parser.can_fetch("http://site.example" + check["path"], "Googlebot")
            differs = check.get("protego")
            expected = differs["allowed"] if differs else check["allowed"]
            name = row["name"] + "_" + check["case"]
            if answer != expected:
                unexpected += 1
                print(f"UNEXPECTED {name}: protego says {answer}, table says {expected}")
            elif differs:
                documented += 1
                print(f"differs    {name}: Veltrane {check['allowed']}, protego {answer}:"
                      f" {differs['why']}")
    total = sum(len(row["checks"]) for row in table)
    print(f"{total} answers, {total - documented - unexpected} the same,"
          f" {documented} documented differences, {unexpected} unexpected")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
