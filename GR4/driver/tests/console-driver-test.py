#!/usr/bin/env python3
"""vdl-game --remote-console names its loopback address and port once, writes
the token file (mode 0600) whose text the log does not hold, and vdl-console
run with the token prints the game's log: the console's own line and the
game's lines written before the console connected (the GUI's first state,
a plain print of the game's log); without the token it gets none."""
import os
import re
import stat
import subprocess
import sys
import tempfile
import time


def main(game, console, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        log_path = os.path.join(work, 'vdl_log.txt')
        # Paced: the console's time-outs (its token's within 10 s) run on
        # the frame clock, and frames back to back outrun a client in real
        # time many times over.
        process = subprocess.Popen([game, '--frames', '1000000', '--content', content, '--write', work,
                                    '--seed', '7', '--remote-console', '--pace'],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            found = None
            deadline = time.time() + 120
            while found is None and time.time() < deadline and process.poll() is None:
                time.sleep(0.1)
                if os.path.exists(log_path):
                    with open(log_path, errors='replace') as f:
                        found = re.search(r'Remote console: listening on 127\.0\.0\.1 port (\d+)', f.read())
            if found is None:
                print('the log never named the console (exit %s): %s' % (process.poll(), process.stderr.read() if
                                                                          process.poll() is not None else ''))
                return 1
            port = found.group(1)
            token_path = os.path.join(work, 'remote_console.token')
            mode = stat.S_IMODE(os.stat(token_path).st_mode)
            if mode != 0o600:
                failures.append('the token file has mode %o' % mode)
            with open(token_path) as f:
                token = f.read().strip()
            if not re.fullmatch(r'[0-9a-f]{32}', token):
                failures.append('the token is %r, not 128 bits in hex' % token)

            # Without the token nothing arrives; the game closes the connection
            # (the tool returns then; the window only bounds a slow game).
            wrong = subprocess.run([console, '--token', '0' * 32, '--for-ms', '30000', '127.0.0.1', port],
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
            if wrong.stdout or 'closed the connection' not in wrong.stderr:
                failures.append('a wrong token got %r / %r' % (wrong.stdout, wrong.stderr))

            # Until the game's backlog has come to its second line (the
            # window only bounds a game that never sends it).
            right = subprocess.run([console, '--token-file', token_path, '--until', 'GR4: frame 1: state start',
                                    '--for-ms', '120000', '127.0.0.1', port],
                                   input='help\n', capture_output=True, text=True, timeout=180)
            if right.returncode != 0:
                failures.append('vdl-console failed: %s' % right.stderr)
            for expected in ('[application] Remote console: listening on 127.0.0.1 port %s' % port,
                             '[application] GR4: frame 1: state start'):
                if not any(line == expected or line.startswith(expected + ' ') for line in right.stdout.splitlines()):
                    failures.append('vdl-console printed %r, not the game\'s line %r' % (right.stdout[-3000:],
                                                                                      expected))
        finally:
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        with open(log_path, errors='replace') as f:
            log = f.read()
        if len(re.findall(r'Remote console: listening on', log)) != 1:
            failures.append('the log names the console %d times' % len(re.findall('Remote console: listening', log)))
        if token in log:
            failures.append('the log holds the token')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
