#!/usr/bin/env python3
"""Run 2 of the two-driver match (mp-lobby-test.py plays run 1): the host
and the joiner each in a network namespace this test makes, joined by a
bridge in a third one (10.77.0.0/24: the host 10.77.0.1, the joiner
10.77.0.2), each namespace with its own dbus-daemon and avahi-daemon (a
private mount namespace holds their runtime folders; the daemon serves the
namespace's veth only), discovery through the real daemons, Wi-Fi mode: the
veth inside each namespace is named "en0", the interface the Wi-Fi checks
look for by default. The same match and checks as run 1, the joiner finding
the host at 10.77.0.1. Where a daemon does not come up, both devices play
in the host's namespace with the folder-backed discovery, and the test says
so. Exits 77 (skipped) with the reason where namespaces, iproute2 or the
daemons are not available. Bounded (300 s for the match); every process in
the namespaces is killed and the namespaces deleted at the end.

usage: mp-namespace-test.py VDL_GAME VDL_RESCC CONTENT_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
lobby = driver_checks.load_module('mp_lobby', 'mp-lobby-test.py')

SKIPPED = 77
TOOLS = ['ip', 'unshare', 'dbus-daemon', 'dbus-send', 'avahi-daemon']
# Seconds a device's daemons get to come up before the run falls back.
DAEMON_SECONDS = 20
# A peer's daemons inside its namespace, in a private mount namespace whose
# /run holds their runtime folders: the bus (its socket in the peer's folder,
# which the game reaches too), then, once the socket is there, the
# zero-configuration daemon on en0 only; "AVAHI-UP" once it answers on the
# bus, or "AVAHI-DOWN" when it does not in time. Then it waits for its
# daemons, which the test kills.
DAEMONS_SHELL = r'''
dir=$1
mount -t tmpfs tmpfs /run || { echo AVAHI-DOWN no private /run; exit 3; }
mkdir -p /run/avahi-daemon /run/dbus
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus
dbus-daemon --config-file=$dir/bus.conf --nofork --nopidfile >$dir/bus.log 2>&1 &
tries=0
until [ -S $dir/bus ]; do
    tries=$((tries + 1)); [ $tries -gt $((DAEMON_SECONDS * 10)) ] && { echo AVAHI-DOWN no bus; exit 3; }
    sleep 0.1
done
avahi-daemon -f $dir/avahi.conf --no-drop-root --no-chroot --no-rlimits --no-proc-title >$dir/avahi.log 2>&1 &
tries=0
until dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
      org.freedesktop.Avahi.Server.GetVersionString >/dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -gt $((DAEMON_SECONDS * 10)) ] && { echo AVAHI-DOWN no answer; exit 3; }
    sleep 0.1
done
echo AVAHI-UP
wait
'''
BUS_CONF = ('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            '<busconfig><type>system</type><listen>unix:path=%s/bus</listen><auth>EXTERNAL</auth>'
            '<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>'
            '<allow receive_sender="*"/></policy></busconfig>\n')
# Each daemon its own host name: the namespaces share the machine's, and
# two daemons announcing one name rename themselves in turn.
AVAHI_CONF = ('[server]\nhost-name=%s\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=en0\nratelimit-interval-usec=0\n'
              '[publish]\npublish-hinfo=no\npublish-workstation=no\n[wide-area]\nenable-wide-area=no\n')


def ip(*arguments):
    return subprocess.run(['ip'] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=30).returncode == 0


class Namespaces:
    """The hub and the two peers' namespaces, named after this process."""

    def __init__(self):
        tag = 'gr4mp%d' % os.getpid()
        self.hub, self.peers = tag + 'h', [tag + 'a', tag + 'b']
        self.made = []
        # The daemons' shells, reaped once the namespaces' processes are killed.
        self.shells = []

    def make(self):
        """A failure's reason, or None when the network is up."""
        for name in [self.hub] + self.peers:
            if not ip('netns', 'add', name):
                return 'network namespaces are refused here (ip netns add %s failed)' % name
            self.made.append(name)
        steps = [('-n', self.hub, 'link', 'set', 'lo', 'up'),
                 ('-n', self.hub, 'link', 'add', 'br0', 'type', 'bridge'),
                 ('-n', self.hub, 'link', 'set', 'br0', 'up')]
        for index, peer in enumerate(self.peers, 1):
            steps += [('-n', self.hub, 'link', 'add', 'hub%d' % index, 'type', 'veth', 'peer', 'name', 'en0',
                       'netns', peer),
                      ('-n', self.hub, 'link', 'set', 'hub%d' % index, 'master', 'br0', 'up'),
                      ('-n', peer, 'link', 'set', 'lo', 'up'),
                      ('-n', peer, 'addr', 'add', '10.77.0.%d/24' % index, 'dev', 'en0'),
                      ('-n', peer, 'link', 'set', 'en0', 'multicast', 'on', 'up')]
        for step in steps:
            if not ip(*step):
                return 'the bridge or the veth pairs could not be made (ip %s failed)' % ' '.join(step)
        return None

    def end(self):
        """Kills every process left in the namespaces, then deletes them."""
        for name in self.made:
            listed = subprocess.run(['ip', 'netns', 'pids', name], stdout=subprocess.PIPE, timeout=30)
            for pid in listed.stdout.decode().split():
                try:
                    os.kill(int(pid), 9)
                except (OSError, ValueError):
                    pass
        for shell in self.shells:
            shell.wait()
        self.shells = []
        for name in self.made:
            ip('netns', 'del', name)
        self.made = []


def peer_folder(work, name):
    folder = os.path.join(work, 'daemons-' + name)
    os.mkdir(folder)
    with open(os.path.join(folder, 'bus.conf'), 'w') as out:
        out.write(BUS_CONF % folder)
    with open(os.path.join(folder, 'avahi.conf'), 'w') as out:
        out.write(AVAHI_CONF % ('gr4-' + name))
    return folder


def start_daemons(namespaces, work):
    """Starts every peer's daemons; the folders of their sockets, or the
    reason why a peer's daemon did not come up."""
    folders = []
    for peer, name in zip(namespaces.peers, ('host', 'join')):
        folder = peer_folder(work, name)
        env = dict(os.environ, DAEMON_SECONDS=str(DAEMON_SECONDS))
        shell = subprocess.Popen(['ip', 'netns', 'exec', peer, 'unshare', '--mount', '--propagation', 'private',
                                  'sh', '-c', DAEMONS_SHELL, 'sh', folder], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=env)
        namespaces.shells.append(shell)
        # The shell bounds its own waits; its first line says how they ended.
        line = shell.stdout.readline().decode(errors='replace').strip()
        if line != 'AVAHI-UP':
            return None, '%s: %s (%s)' % (name, line or 'no answer', os.path.join(folder, 'avahi.log'))
        folders.append(folder)
    return folders, None


def start_in_namespaces(namespaces, folders):
    """The launcher: each device in its peer's namespace, on its peer's
    bus."""
    def start(game, content, device_work, script):
        index = 0 if os.path.basename(device_work) == 'host' else 1
        env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
        env['DBUS_SYSTEM_BUS_ADDRESS'] = 'unix:path=%s/bus' % folders[index]
        command = ['ip', 'netns', 'exec', namespaces.peers[index]] + lobby.game_command(game, content, device_work,
                                                                                       script)
        return subprocess.Popen(command, cwd=device_work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    return start


def start_in_host_namespace(namespaces, folder):
    """The fallback launcher: both devices in the host's namespace (its en0
    up for the Wi-Fi checks), discovery through the shared folder."""
    def start(game, content, device_work, script):
        command = ['ip', 'netns', 'exec', namespaces.peers[0]] + lobby.game_command(
            game, content, device_work, script, ['--zeroconf-folder', folder])
        return subprocess.Popen(command, cwd=device_work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})
    return start


def main(argv):
    game, rescc, content = (os.path.abspath(path) for path in argv[1:4])
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print('SKIPPED: %s not installed: the namespace run needs iproute2, util-linux, dbus and avahi-daemon'
              % ', '.join(missing))
        return SKIPPED
    namespaces = Namespaces()
    try:
        refused = namespaces.make()
        if refused is not None:
            print('SKIPPED: %s; the local match is still played on loopback by mp-lobby-test.py' % refused)
            return SKIPPED
        with tempfile.TemporaryDirectory() as work:
            folders, down = start_daemons(namespaces, work)
            if folders is not None:
                failures = lobby.match_failures(game, rescc, content, work, start_in_namespaces(namespaces, folders),
                                                'wifi', '10.77.0.1')
            else:
                print('NOTE: avahi-daemon did not come up in a namespace within %d s (%s): both devices play in '
                      'the host\'s namespace with the folder-backed discovery instead' % (DAEMON_SECONDS, down))
                folder = os.path.join(work, 'services')
                os.mkdir(folder)
                failures = lobby.match_failures(game, rescc, content, work, start_in_host_namespace(namespaces, folder),
                                                'wifi', '127.0.0.1')
    finally:
        namespaces.end()
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    sys.exit(main(sys.argv) if len(sys.argv) == 4 else (print(__doc__) or 2))
