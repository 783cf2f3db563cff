#!/usr/bin/env python3
"""Two console sample clients against the fake online service on loopback,
each a process on its own game port:

- the first logs in, creates a peer-hosted game and prints its id;
- the second logs in and joins that game by its id, listing both players;
- both print "conn status = 3" once their peer link is active;
- a third client's join of an id the service does not hold prints the
  service's refusal and no link;
- a fourth client lists the service's games: the created one with its id
  and its two players;
- no password appears in any client's output.

Usage: sample-clients-test.py CLIENT SERVER
"""
import os
import re
import subprocess
import sys
import tempfile
import time

# The fake online service's start and stop, as the driver's tests run it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'driver', 'tests'))
import driver_checks  # noqa: E402

ACCOUNTS = [('host@example.test', 'first secret words', 'Vandrel'),
            ('guest@example.test', 'second secret words', 'Oska'),
            ('third@example.test', 'third secret words', 'Ada')]
# Generous bounds for a loaded machine; every wait loops on its condition.
WAIT_SECONDS = 120
CLIENT_SECONDS = 180


class Client:
    def __init__(self, program, work, name, account, action):
        email, password, _ = account
        self.path = os.path.join(work, name + '.out')
        with open(os.path.join(work, name + '.password'), 'w') as out:
            out.write(password + '\n')
        self.output = open(self.path, 'w')
        self.process = subprocess.Popen(
            [program, '--settings', os.path.join(work, name + '.settings'), '--email', email,
             '--password-file', os.path.join(work, name + '.password'), '--seconds', str(CLIENT_SECONDS)] + action,
            stdout=self.output, stderr=subprocess.STDOUT)

    def text(self):
        with open(self.path) as f:
            return f.read()

    def wait_for(self, pattern):
        """The first match of `pattern` in the output, None when the client
        ended or the bound passed first."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = re.search(pattern, self.text(), re.M)
            if found:
                return found
            if self.process.poll() is not None:
                return re.search(pattern, self.text(), re.M)
            time.sleep(0.05)
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


def main(program, server):
    failures = []
    outputs = {}
    with tempfile.TemporaryDirectory() as work:
        accounts = ''.join('%s | %s | %s\n' % account for account in ACCOUNTS)
        process, port = driver_checks.start_fake_server(server, work, accounts, WAIT_SECONDS)
        clients = []
        try:
            for name in ('host', 'guest', 'stray', 'lister'):
                with open(os.path.join(work, name + '.settings'), 'w') as out:
                    out.write(driver_checks.online_settings(port))
            host = Client(program, work, 'host', ACCOUNTS[0], ['--create', 'r05_Sample'])
            clients.append(host)
            created = host.wait_for(r'^game id = (\d+)$')
            if not created:
                failures.append('the host printed no game id')
            else:
                guest = Client(program, work, 'guest', ACCOUNTS[1], ['--join', created.group(1)])
                clients.append(guest)
                for name, client in (('host', host), ('guest', guest)):
                    if not client.wait_for(r'^conn status = 3$'):
                        failures.append('the %s printed no "conn status = 3"' % name)
                if not re.search(r'^player \d+: Vandrel$.*^player \d+: Oska$', guest.text(), re.M | re.S):
                    failures.append('the guest did not list both players')
                stray = Client(program, work, 'stray', ACCOUNTS[1], ['--join', '999'])
                clients.append(stray)
                if not stray.wait_for(r'^Vexor error: GAMEMANAGER_ERR_INVALID_GAME_ID'):
                    failures.append('the join of an unknown game was not refused')
                if 'conn status' in stray.text():
                    failures.append('the refused join reported a link')
                lister = Client(program, work, 'lister', ACCOUNTS[2], ['--list'])
                clients.append(lister)
                if not lister.wait_for(r'^listed games: end$'):
                    failures.append('the lister printed no list')
                listed = re.findall(r'^listed game (\d+): (\S+), (\d+) players$', lister.text(), re.M)
                if listed != [(created.group(1), 'r05_Sample', '2')]:
                    failures.append('listed %s, expected the created game with its two players' % listed)
        finally:
            for client in clients:
                client.stop()
            driver_checks.stop_fake_server(process, WAIT_SECONDS)
        for client in clients:
            outputs[os.path.basename(client.path)] = client.text()
    for name, text in outputs.items():
        for _, password, _ in ACCOUNTS:
            if password in text:
                failures.append('a password reached %s' % name)
    return driver_checks.report(failures, '\n'.join('== %s\n%s' % item for item in outputs.items()) if failures else '')


driver_checks.run(main, __doc__, 2)
