#!/usr/bin/env python3
"""webstage.py on bad sources and outputs: each row exits with its status and
a message naming the file, never a traceback; --help exits 0.
    webstage_test.py WEBSTAGE_PY"""
import os
import shutil
import subprocess
import sys
import tempfile

NOBODY = 65534


def main():
    script = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        good = os.path.join(work, "good")
        os.makedirs(good)
        with open(os.path.join(good, "texts.json"), "w", encoding="utf-8") as f:
            f.write('{"title": "caf\u00e9"}')
        with open(os.path.join(good, "images.list"), "w", encoding="utf-8") as f:
            f.write("icon.png 4 4 FF0000 00FF00\n")
        latin_json = os.path.join(work, "latin_json")
        os.makedirs(latin_json)
        with open(os.path.join(latin_json, "texts.json"), "wb") as f:
            f.write(b'{\n "title": "caf\xe9"\n}')
        latin_list = os.path.join(work, "latin_list")
        os.makedirs(latin_list)
        with open(os.path.join(latin_list, "images.list"), "wb") as f:
            f.write(b"# caf\xe9\nicon.png 4 4 FF0000\n")
        not_json = os.path.join(work, "not_json")
        os.makedirs(not_json)
        with open(os.path.join(not_json, "texts.json"), "w", encoding="utf-8") as f:
            f.write("{ title: 1 }")
        a_file = os.path.join(work, "a_file")
        with open(a_file, "w") as f:
            f.write("not a folder")
        read_only = os.path.join(work, "read_only")
        os.makedirs(read_only)
        os.chmod(read_only, 0o555)
        out = os.path.join(work, "out")

        rows = [
            ("--help", ["--help"], 0, "usage: webstage.py", "stdout"),
            ("no arguments", [], 2, "usage: webstage.py", "stderr"),
            ("missing source", [os.path.join(work, "nothing"), out], 1, "nothing: no such folder", "stderr"),
            ("source is a file", [a_file, out], 1, "a_file: not a folder", "stderr"),
            ("JSON not in UTF-8", [latin_json, out], 1, "texts.json:2: not UTF-8 text (byte 0xe9)", "stderr"),
            ("image list not in UTF-8", [latin_list, out], 1, "images.list:1: not UTF-8 text", "stderr"),
            ("not JSON", [not_json, out], 1, "texts.json: not JSON", "stderr"),
            ("output is a file", [good, a_file], 1, "a_file: cannot create the output folder", "stderr"),
        ]
        unprivileged = []
        if os.geteuid() == 0:
            # Root writes anywhere: the read-only row runs as nobody.
            copy = os.path.join(work, "tools")
            shutil.copytree(os.path.dirname(os.path.dirname(script)), copy,
                            ignore=shutil.ignore_patterns("__pycache__", "*.cpp"))
            for root, dirs, files in os.walk(copy):
                os.chmod(root, 0o755)
            script_run = os.path.join(copy, "webstage", "webstage.py")
            unprivileged = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
        else:
            script_run = script
        rows.append(("read-only output", [good, read_only], 1, "read_only: cannot write in this folder", "stderr"))
        for what, args, code, message, stream in rows:
            command = [sys.executable, script if what != "read-only output" else script_run] + args
            if what == "read-only output":
                command = unprivileged + command
            r = subprocess.run(command, capture_output=True, text=True)
            text = r.stdout if stream == "stdout" else r.stderr
            if r.returncode != code or message not in text or "Traceback" in r.stderr:
                failures.append("%s: exit %d, %s %r" % (what, r.returncode, stream, text[-300:] or r.stderr[-300:]))
        if os.listdir(read_only):
            failures.append("the read-only output holds %s" % os.listdir(read_only))
        # The good source stages.
        r = subprocess.run([sys.executable, script, good, out], capture_output=True, text=True)
        if r.returncode != 0 or sorted(os.listdir(out)) != ["icon.png", "texts.json"]:
            failures.append("good source: exit %d, %r, %s" % (r.returncode, r.stderr, os.listdir(out)))
    for failure in failures:
        print("FAIL:", failure)
    print("%d passed, %d failed" % (len(rows) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
