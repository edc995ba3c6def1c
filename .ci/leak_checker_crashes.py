#!/usr/bin/env python3
"""Reads the names of the failed tests, one a line, and the ctest JUnit file given; exits 0 when
each failed test's own output holds the leak checker's crash line, else names the others and
exits 1."""
import sys
import xml.etree.ElementTree as ET

LINE = "LeakSanitizer has encountered a fatal error"

outputs = {case.get("name"): case.findtext("system-out") or ""
           for case in ET.parse(sys.argv[1]).getroot().iter("testcase")}
failed = [name for name in sys.stdin.read().splitlines() if name.strip()]
others = [name for name in failed if LINE not in outputs.get(name, "")]
if not failed or others:
    print("ci: failed, not by the leak checker's own crash: " + (", ".join(others) or "(no failed test named)"),
          file=sys.stderr)
    sys.exit(1)
