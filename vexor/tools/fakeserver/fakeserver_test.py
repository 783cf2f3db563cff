#!/usr/bin/env python3
"""vexor-fakeserver's command line: refused arguments and accounts files,
the port printed and written, a redirector request answered over loopback
no sooner than its --delay and than --late, the stop on SIGTERM, and no password in anything it prints."""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1]
PASSWORD = "correct horse battery"
# A generous bound for a loaded machine; every wait below loops on its condition.
WAIT_SECONDS = 120
# The redirector's answer is held this long from the server's loop turn
# that read the request, which may have taken its time before this side
# sent it: the answer must come after half of it at least.
DELAY_MS = 1000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(args):
    done = subprocess.run([TOOL] + args, capture_output=True, text=True, timeout=WAIT_SECONDS)
    return done.returncode, done.stdout, done.stderr


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            fail("the redirector closed before answering")
        data += piece
    return data


def main():
    with tempfile.TemporaryDirectory(prefix="fakeserver-test-") as folder:
        check(folder)
    print("PASS")


def check(folder):
    accounts = os.path.join(folder, "accounts.txt")
    with open(accounts, "w") as out:
        out.write("# test account\nplayer@example.test | %s | Vandrel Second\n" % PASSWORD)
    bad = os.path.join(folder, "bad.txt")
    with open(bad, "w") as out:
        out.write("player@example.test | %s\n" % PASSWORD)

    refused = [
        ([], "--accounts is required"),
        (["--accounts"], "'--accounts' needs a value"),
        (["--accounts", accounts, "--seconds", "0"], "--seconds takes a whole number"),
        (["--accounts", accounts, "--seconds", "5x"], "--seconds takes a whole number"),
        (["--accounts", accounts, "--terms", "127.0.0.1:80"], "--terms takes HOST/PATH"),
        (["--accounts", accounts, "--terms", "/terms.txt"], "--terms takes HOST/PATH"),
        (["--accounts", accounts, "--bogus", "1"], "unknown option '--bogus'"),
        (["--accounts", accounts, "--fail", "25:1"], "--fail takes COMPONENT:COMMAND:ERROR"),
        (["--accounts", accounts, "--fail", "0:1:5"], "--fail takes COMPONENT:COMMAND:ERROR"),
        (["--accounts", accounts, "--fail", "25:1:65536"], "--fail takes COMPONENT:COMMAND:ERROR"),
        (["--accounts", accounts, "--fail", "25:-1:5"], "--fail takes COMPONENT:COMMAND:ERROR"),
        (["--accounts", accounts, "--delay", "5:1"], "--delay takes COMPONENT:COMMAND:MS"),
        (["--accounts", accounts, "--delay", "5:1:0"], "--delay takes COMPONENT:COMMAND:MS"),
        (["--accounts", accounts, "--late", "0"], "--late takes MS"),
        (["--accounts", accounts, "--late", "65536"], "--late takes MS"),
        (["--accounts", accounts, "--dynamic-server", "rack"], "--dynamic-server takes NAME:TOPOLOGY"),
        (["--accounts", accounts, "--dynamic-server", ":1"], "--dynamic-server takes NAME:TOPOLOGY"),
        (["--accounts", accounts, "--dynamic-server", "rack:133"], "--dynamic-server takes NAME:TOPOLOGY"),
        (["--accounts", accounts, "--dynamic-server", "r" * 33 + ":1"], "--dynamic-server takes NAME:TOPOLOGY"),
        (["--accounts", accounts, "--ask-to-host", "reset"], "--ask-to-host takes network-info or create"),
        (["--accounts", os.path.join(folder, "missing.txt")], "cannot be read"),
        (["--accounts", bad], "line 1: an account is three fields"),
    ]
    for args, message in refused:
        code, out, err = run(args)
        if code != 2 or message not in err:
            fail("%s: exit %d, expected 2 with '%s'; stderr: %s" % (args, code, message, err))
        if PASSWORD in out + err:
            fail("%s: the password was printed" % args)

    # The redirector's answer held by a delay of its own command, then by
    # one for every answer.
    for lateness in (["--delay", "5:1:%d" % DELAY_MS], ["--late", str(DELAY_MS)]):
        serve_late(folder, accounts, lateness)


def serve_late(folder, accounts, lateness):
    port_file = os.path.join(folder, "port.txt")
    if os.path.exists(port_file):
        os.remove(port_file)
    server = subprocess.Popen([TOOL, "--accounts", accounts, "--port-file", port_file, "--seconds", "600"] + lateness,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first = server.stdout.readline()
        if not first.startswith("port "):
            fail("the first line is not the port: %r" % first)
        port = int(first.split()[1])
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or server.poll() is not None:
                fail("no port file")
            time.sleep(0.05)
        with open(port_file) as text:
            if int(text.read().strip()) != port:
                fail("the port file differs from the printed port")

        # getServerInstance (component 5, command 1), written here by the
        # frame layout: size, component, command, error, type and user, options, number.
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
            asked = time.monotonic()
            connection.sendall(struct.pack(">HHHHBBH", 0, 5, 1, 0, 0, 0, 1))
            size, component, command, error, kind, _, number = struct.unpack(">HHHHBBH",
                                                                             read_exactly(connection, 12))
            if time.monotonic() - asked < DELAY_MS / 2000.0:
                fail("%s: the answer came sooner than its %d ms" % (lateness, DELAY_MS))
            if (component, command, error, kind >> 4, number) != (5, 1, 0, 1, 1):
                fail("unexpected answer header %r" % ((component, command, error, kind, number),))
            if size == 0:
                fail("the server instance answer is empty")
            read_exactly(connection, size)
        server.send_signal(signal.SIGTERM)
        out, err = server.communicate(timeout=WAIT_SECONDS)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    if server.returncode != 0:
        fail("exit %d after SIGTERM: %s" % (server.returncode, err))
    if "request: component 5 command 1" not in out:
        fail("the request was not logged by component and command: %s" % out)
    if "stopped by a signal" not in err:
        fail("no stop message: %s" % err)
    if PASSWORD in first + out + err:
        fail("the password was printed")



main()
