#!/usr/bin/env python3
"""The production-line coverage of one library of a --coverage build (see
scripts/coverage.sh): gcov reads every note file (.gcno) of the build with
its counters (.gcda, when the runs wrote one) and writes its JSON
intermediate form; a line is a production line when gcov marks it
executable in a source file of the library's own code: LIB/src and LIB/inc,
but not the tests ("tests" folders), the benchmarks (src/bench), the fuzz
targets (src/fuzz), the tools (LIB/tools, the online SDK's sample client
among them) and the game driver (GR4/driver). A line counts as run when any
object that compiles it ran it (a header's inline code is compiled into
many). Only the game's objects count: the library and the driver, not
the objects of tests, benchmarks, fuzz targets or tools, so that a
header's inline code only a test compiles is no production line. A
header under LIB/inc/LIB/<folder> is reported with the folder
LIB/src/<folder>.

The report: the total, each folder's share (its files' lines together),
each file's share, lowest first, the files under the file goal by folder,
and the goals: at least 85 % of all
lines, and no file under 50 % unless EXCUSED names it with the reason no
play reaches it. Exits 1 when a goal is missed.

Usage: coverage-report.py BUILD_DIR LIB [--goal-total 85] [--goal-file 50]
"""
import collections
import glob
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Not the library's production code: its tests, benchmarks, fuzz targets
# and tools (the online SDK's console sample client among them), and the
# game driver, which stands where the device's shell would (GR4/driver).
LEFT_OUT = ('/tests/', '/src/bench/', '/src/fuzz/', '/tools/', '/GR4/driver/')
# Files no play through the driver reaches, with the reason.
EXCUSED = {
    'GR4/src/ai/CAICorpseState.h': 'its one line is the corpse\'s own non-const GetOccupiedArea, an overload '
                                   'beside the base\'s const one, which the behaviour calls through the base: '
                                   'nothing calls it',
    'GR4/src/debug/CGR4Logger.cpp': 'the engine\'s log keeps none of the loggers registered with it, so no log '
                                    'entry reaches the game logger the application registers',
    'GR4/src/debug/CGR4Logger.h': 'the indentation\'s reader serves the logger\'s own tests only',
    'GR4/src/utils/ResWriters.cpp': 'writers of editable resources for tools; nothing in the game writes one',
    'GR4/src/debug/HierarchyDump.cpp': 'the hierarchy dumps and drawing are entry points for tools and debugging; '
                                       'nothing in the game calls them',
    'GR4/src/online/client/SocketDelegate.cpp': 'a stand-alone TCP packet client that nothing in the game creates: '
                                                'the packet session takes its packets from the online game\'s peer '
                                                'links, and no host or port to connect to is named anywhere',
    'GR4/src/multiplayer/CLobbyPlayersProvider.cpp': 'a self-contained lobby players table nothing in the game '
                                                     'constructs: the lobby and match screens show CPlayersList',
    'GR4/src/multiplayer/CMultiplayerGamesProvider.cpp': 'a games table straight from a service browser for tools; '
                                                         'nothing in the game constructs it: the menus show '
                                                         'CHostsList',
    'GR4/src/multiplayer/CTitledRowsTable.h': 'the base of the two tables above, which nothing in the game '
                                              'constructs',
    'GR4/src/scene/IEntityMaker.cpp': 'the maker that makes nothing answers for a level without an entity '
                                      'factory; the game\'s level binds its factory before its first entity and '
                                      'unbinds it after its last is destroyed, so every call in play reaches the '
                                      'factory',
    'GR4/src/multiplayer/CInvitationDisplay.h': 'three of its four lines are the idle companion\'s enter, leave and '
                                                'dependency count, which run only in a state listing '
                                                'IdleInvitationDisplay; no state of the front end lists it (the '
                                                'notice shows over the main menu, where a touch accepts it)',
    'GR4/src/account/CPlayerIconList.h': 'its two lines are the list\'s count and time stamp, which only a grid bound '
                                      'to the list "player_icons" reads; no screen binds one: the players history '
                                      'and the friends take their icons by index',
    'GR4/src/entity/IEntityPuppeteer.h': 'its missed lines are the interface\'s default bodies (IsAnimator, '
                                             'GetAnimatorInterface, CurrentAnimationHasMark, AfterLoad, AddCollision, '
                                             'UpdateAwareness), which the game calls only on the puppeteers that '
                                             'override them',
    'GR4/src/entity/IAnimator.h': 'its missed lines are the animator interface\'s default bodies, which CAnimator '
                                  'overrides; links and controllers call them only on a CAnimator',
    'GR4/src/scene/controllers/CProjectileController.h': 'its one line is GetType; the only type check of a '
                                                         'projectile\'s controller follows a remote player\'s shot, '
                                                         'whose projectile has the network controller',
    'GR4/src/scene/puppeteers/CExplosivePuppeteer.h': 'its one line is GetType; nothing searches an explosive\'s '
                                                      'puppeteers by type',
    'GR4/src/scene/puppeteers/CModeAnimator.cpp': 'the factory gives it to a soldier whose template names no '
                                                  'animation table, and every soldier of the content names one '
                                                  '(projectiles, which got it while their templates said they were '
                                                  'enemies, are no soldiers)',
    'GR4/src/scene/puppeteers/CModeAnimator.h': 'the mode animator\'s accessors, for the same reason as its source',
    'GR4/src/online/client/NetworkSession.cpp': 'the packet writer (for the host-only login packet and payloads too '
                                                'long for one link record), the packet reader\'s reads (the socket '
                                                'router reads raw bytes), send, sendTo and broadcast and the packet '
                                                'handler, which nothing in the game calls or registers',
    'GR4/src/online/client/QuietGameListener.h': 'its missed lines are game changes nothing in the game requests '
                                                 '(attributes, settings, capacity, teams, admins, queue, host '
                                                 'migration, reset); both of its subclasses override the four it meets',
    'GR4/src/online/community/CGameSession_vexor.h': 'IsRemote, ServiceId, BeginPublish, FinishPublish and KickPlayer, '
                                                 'which nothing in the game calls on an online session',
    'GR4/src/online/client/CNetSocket_vexor.h': 'GetType, GetPort, SetVersionError and the two reconnections, asked '
                                                'only of sockets that can lose their connection and be reconnected; '
                                                'the online socket is neither',
    'GR4/src/online/client/LoginAndAccountCreation.h': 'its missed lines are the login manager\'s handlers for '
                                                       'what the game never asks of it or it never raises here: '
                                                       'associating an account, the profile steps, and updating '
                                                       'the opt-ins, address or password and disabling a persona, '
                                                       'which the game does not offer',
}


def library_file(path, lib):
    """The file's path relative to the repository when it is production
    code of the library, else None. A source that is gone (a note file its
    deletion left in the build) is no production code."""
    real = os.path.realpath(path)
    base = os.path.join(ROOT, lib) + os.sep
    if not real.startswith(base) or not os.path.isfile(real):
        return None
    relative = os.path.relpath(real, ROOT)
    if any(part in '/' + relative for part in LEFT_OUT):
        return None
    return relative


def folder_of(relative, lib):
    """LIB/src/<dir> for a source, the same for a header of LIB/inc/LIB/<dir>."""
    parts = relative.split('/')
    if len(parts) > 3 and parts[1] == 'inc' and parts[2] == lib:
        return '/'.join([lib, 'src'] + parts[3:-1])
    return '/'.join(parts[:-1])


def gcov_json(notes, work):
    """Yield gcov's JSON documents for the note files, run in batches from
    the work folder (gcov writes its .gcov.json.gz files there)."""
    for start in range(0, len(notes), 64):
        batch = notes[start:start + 64]
        for old in glob.glob(os.path.join(work, '*.gcov.json.gz')):
            os.remove(old)
        subprocess.run(['gcov', '--json-format', '--preserve-paths'] + batch, cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        for name in glob.glob(os.path.join(work, '*.gcov.json.gz')):
            with gzip.open(name, 'rt') as f:
                yield json.load(f)


# Targets whose objects are no part of the game: a header's inline code that
# only they compile (a test's use of a compiler-made member, say) is no
# production line.
NOT_THE_GAME = re.compile(r'(?i)test|bench|fuzz')


def game_object(note, build):
    """True when the note file belongs to an object of a target the game is
    built from (a CMake object folder <target>.dir outside tools)."""
    relative = os.path.relpath(note, build)
    if '/tools/' in '/' + relative:
        return False
    target = re.search(r'(?:^|/)CMakeFiles/([^/]+)\.dir/', relative)
    return target is not None and not NOT_THE_GAME.search(target.group(1))


def collect(build, lib):
    """{file: {line: ran}} over the note files of the game's objects."""
    notes = [os.path.abspath(p) for p in glob.glob(os.path.join(build, '**', '*.gcno'), recursive=True)]
    notes = [note for note in notes if game_object(note, os.path.abspath(build))]
    lines = collections.defaultdict(dict)
    with tempfile.TemporaryDirectory() as work:
        for document in gcov_json(notes, work):
            cwd = document.get('current_working_directory', '')
            for entry in document.get('files', []):
                path = entry['file'] if os.path.isabs(entry['file']) else os.path.join(cwd, entry['file'])
                relative = library_file(path, lib)
                if relative is None:
                    continue
                seen = lines[relative]
                for line in entry.get('lines', []):
                    number = line['line_number']
                    seen[number] = seen.get(number, False) or line['count'] > 0
    return lines


def percent(ran, total):
    return 100.0 * ran / total if total else 100.0


def main(argv):
    options = {argv[i]: argv[i + 1] for i in range(len(argv) - 1) if argv[i].startswith('--')}
    arguments = [a for i, a in enumerate(argv) if not a.startswith('--') and (i == 0 or not argv[i - 1].startswith('--'))]
    goal_total = float(options.get('--goal-total', 85))
    goal_file = float(options.get('--goal-file', 50))
    build, lib = arguments[0], arguments[1]
    lines = collect(build, lib)
    if not lines:
        print('coverage-report: no coverage notes of %s under %s' % (lib, build))
        return 1
    files = {name: (sum(seen.values()), len(seen)) for name, seen in lines.items() if seen}
    folders = collections.defaultdict(lambda: [0, 0])
    for name, (ran, total) in files.items():
        folder = folders[folder_of(name, lib)]
        folder[0] += ran
        folder[1] += total
    ran = sum(r for r, _ in files.values())
    total = sum(t for _, t in files.values())
    print('%s production lines run: %d of %d, %.1f %% (goal %.0f %%)' % (lib, ran, total, percent(ran, total),
                                                                         goal_total))
    print('\nper folder:')
    for folder, (r, t) in sorted(folders.items()):
        print('  %6.1f %%  %6d / %-6d  %s' % (percent(r, t), r, t, folder))
    print('\nper file, lowest first:')
    for name, (r, t) in sorted(files.items(), key=lambda item: (percent(*item[1]), item[0])):
        print('  %6.1f %%  %6d / %-6d  %s' % (percent(r, t), r, t, name))
    under = [(name, r, t) for name, (r, t) in sorted(files.items()) if percent(r, t) < goal_file]
    print('\nfiles under %.0f %%: %d of %d' % (goal_file, len(under), len(files)))
    for name, r, t in sorted(under, key=lambda item: (item[0].rsplit('/', 1)[0], item[0])):
        print('  %6.1f %%  %6d / %-6d  %s' % (percent(r, t), r, t, name))
    failures = []
    if percent(ran, total) < goal_total:
        failures.append('%.1f %% of the production lines ran, under the goal of %.0f %%' % (percent(ran, total),
                                                                                          goal_total))
    for name, (r, t) in sorted(files.items()):
        if percent(r, t) < goal_file:
            if name in EXCUSED:
                print('excused: %s (%.1f %%): %s' % (name, percent(r, t), EXCUSED[name]))
            else:
                failures.append('%s: %.1f %%, under %.0f %%' % (name, percent(r, t), goal_file))
    for failure in failures:
        print('MISSED: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
