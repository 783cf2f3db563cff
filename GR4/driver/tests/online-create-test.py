#!/usr/bin/env python3
"""An online game created through the game's screens against the fake
online service. vexor-fakeserver serves one account on loopback; vdl-game
plays fixtures/online_create.txt headless on the frame clock in a write
folder whose vdl_settings.txt names the service:

- the script's "quit" ends the run once the game's lobby is up;
- the UI goes title, main menu, the online screens, the signed-in screen,
  the online games list, the create screen, the wait for the game and the
  lobby, in order;
- the log names the module's actions: DoLogin_done, DoCreateGame_done (the
  engine session over the new game made this side its server) and
  MatchConfig (the lobby);
- the service saw a reset of a pooled dedicated server (component 4,
  command 25);
- the password appears neither in the log nor in the driver's output.

Once more with the service asking the signed-in client to host a game as a
dynamic dedicated server (vexor-fakeserver --dynamic-server, told once the
client's network info is in; the script opens the games list once the
hosted game is created, its create asked after the service's): the client
creates the game the service describes (its machine id as the name, the reserved id 7001, topology 1,
the client its only player and host), and then the player's own create
through the screens still reaches its lobby as above; the lobby's shot is
not of one colour.

Once more with the service's hosting request pushed in its answer to the
player's reset (vexor-fakeserver --ask-to-host create), his own create
under way: the client refuses to host (the log names the refusal, the
service gets no create) and the player's create reaches its lobby as above.

Then the same with the create screen's "Private match" ticked before its
button: the screen's first shot shows the default kills limit ("Off") lit
and no other, the next one the box ticked (its picture at the right
of the label changes), and the private game, reset on a pooled server as
the public one, makes the lobby the same way.

Usage: online-create-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_create.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
# An upper bound only: the script quits once the lobby is up.
FRAMES = 200000
WAIT_SECONDS = 120
# The game the service asks the client to host: its name and id, topology.
DYNAMIC_SERVER = ('rack-07', 7001, 1)
# The private run: on the create screen, shots before and after the
# "Private match" box is ticked, then its button as in the public run.
PRIVATE_ENDING = ('3100 shot create.ppm\n3200 touch down 130 123\n3250 touch up 130 123\n3400 shot ticked.ppm\n'
                  '3500 touch down 240 192\n3550 touch up 240 192\n3600 wait state OnlineLobby 60000\n3700 quit\n')
# The box's picture on the landscape screen (left, top, right, bottom).
PRIVATE_BOX = (349, 110, 365, 126)
# The kills-limit row's "Off" (the default) and "2" buttons, as above.
KILLS_OFF, KILLS_TWO = (132, 52, 184, 82), (190, 52, 242, 82)
# The runs: the prefix of each one's failures.
RUNS = {'public': '', 'dynamic': 'hosting for the service: ',
        'dynamic-on-create': 'hosting asked beside the create: ', 'private': 'the private game: '}


def landscape_changes(before, after):
    """The landscape points where two shots differ."""
    width, height, old = before
    new = after[2]
    changed = set()
    for i in range(0, len(old), 3):
        if old[i:i + 3] != new[i:i + 3]:
            row, column = divmod(i // 3, width)
            changed.add((row, width - 1 - column) if height > width else (column, row))
    return changed


def landscape_pixel(shot, point):
    """The colour of a landscape point of a shot."""
    width, height, pixels = shot
    x, y = point
    i = 3 * (x * width + width - 1 - y if height > width else y * width + x)
    return tuple(pixels[i:i + 3])


def lit_points(shot, box):
    """The points of the box in the lit button's yellow."""
    left, top, right, bottom = box
    return sum(1 for x in range(left, right) for y in range(top, bottom)
               if (lambda r, g, b: r > 200 and g > 150 and b < 120)(*landscape_pixel(shot, (x, y))))


def tick_failures(work):
    """The create screen's shots before and after the tick: failures."""
    shots = [os.path.join(work, name) for name in ('create.ppm', 'ticked.ppm')]
    if not all(os.path.exists(shot) for shot in shots):
        return ['the create screen was not shot before and after the tick']
    before, after = (golden.read_ppm(shot) for shot in shots)
    left, top, right, bottom = PRIVATE_BOX
    inside = [p for p in landscape_changes(before, after) if left <= p[0] < right and top <= p[1] < bottom]
    failures = []
    # The default kills limit shows chosen as the screen comes up.
    area = (KILLS_OFF[2] - KILLS_OFF[0]) * (KILLS_OFF[3] - KILLS_OFF[1])
    lit = (lit_points(before, KILLS_OFF), lit_points(before, KILLS_TWO))
    if lit[0] < area // 2 or lit[1] != 0:
        failures.append('the default kills limit is not the one lit (lit points: "Off" %d, "2" %d)' % lit)
    if len(inside) < 20:
        failures.append('the "Private match" box does not show the tick (%d points changed in it)' % len(inside))
    if len({bytes(after[2][i:i + 3]) for i in range(0, len(after[2]), 3)}) < 2:
        failures.append('the ticked create screen is one flat colour')
    return failures


def main(game, server, content):
    failures, logs = [], []
    for kind, prefix in RUNS.items():
        found, log = run_failures(game, server, content, kind)
        failures += ['%s%s' % (prefix, failure) for failure in found]
        if found:
            logs.append(log)
    return driver_checks.report(failures, '\n'.join(logs))


def run_failures(game, server, content, kind):
    dynamic = kind.startswith('dynamic')
    name, game_id, topology = DYNAMIC_SERVER
    accounts = '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA)
    with tempfile.TemporaryDirectory() as work:
        if dynamic:
            source = SCRIPT
            if kind == 'dynamic':
                # The player goes on once the hosted game is created: his
                # create comes after the service's, held or not.
                source = os.path.join(work, 'hosted_first.txt')
                with open(SCRIPT) as f, open(source, 'w') as out:
                    out.write(re.sub(r'^(\d+ wait \d+ UserSessions::updateNetworkInfo\n)',
                                     r'\g<1>2650 wait 600000 Local game(%d:%s) created\n' % (game_id, name),
                                     f.read(), flags=re.M))
            # Exit code and the lobby's shot, taken before the quit.
            failures, _, log, served, output = driver_checks.play_online_shots(
                game, server, content, work, accounts, source, PASSWORD, ['lobby.ppm'], FRAMES, WAIT_SECONDS,
                server_options=('--dynamic-server', '%s:%d' % (name, topology)) +
                (('--ask-to-host', 'create') if kind == 'dynamic-on-create' else ()),
                ending='3250 shot lobby.ppm\n3300 quit\n')
        else:
            ending, after = (PRIVATE_ENDING, 'wait state OnlineCreate') if kind == 'private' else (None, None)
            code, output, log, served = driver_checks.play_online(
                game, server, content, work, accounts,
                lambda: driver_checks.online_script(SCRIPT, work, PASSWORD, ending=ending, after=after),
                FRAMES, WAIT_SECONDS)
            failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
            if code == 0 and kind == 'private':
                failures += tick_failures(work)
    if kind == 'dynamic-on-create':
        refusal = 'hosting of game(%d:%s) refused: the player\'s own game comes first' % (game_id, name)
        if 'GameManager::NotifyCreateDynamicDedicatedServerGame' not in log or refusal not in log:
            failures.append('the log never names the hosting request and its refusal')
        if 'request: component 4 command 1\n' in served:
            failures.append('the service got a create of the game it asked for beside the player\'s: %s'
                            % served[-2000:])
    elif dynamic:
        hosted = ['GameManager::NotifyCreateDynamicDedicatedServerGame',
                  'Local game(%d:%s) created' % (game_id, name),
                  'Created network for game(%d:%s) topology(%d)' % (game_id, name, topology),
                  'Adding local host(4242:%s) to game(%d)' % (PERSONA, game_id)]
        missing = [line for line in hosted if line not in log]
        if missing:
            failures.append('the log never names %s' % missing)
        if served.count('request: component 4 command 1\n') != 1:
            failures.append('the service did not get one create of the game it asked for: %s' % served[-2000:])
    ran = re.search(r'ran (\d+) frames', output)
    if not ran or int(ran.group(1)) >= FRAMES // 2:
        failures.append('the script\'s quit did not end the run early: %s' % output)
    failures += driver_checks.online_flow_failures(
        log, ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
              'onlinecreate', 'onlinecreating', 'onlinelobby'], ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig'])
    if 'request: component 4 command 25' not in served:
        failures.append('the service saw no reset of a pooled server: %s' % served[-2000:])
    for label, where in (('the log', log), ('the output', output)):
        if PASSWORD in where:
            failures.append('the password reached %s' % label)
    return failures, log


driver_checks.run(main, __doc__, 3)
