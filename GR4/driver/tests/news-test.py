#!/usr/bin/env python3
"""The news service's banner on the main menu and the telemetry posted to
it. An HTTP server of the test on loopback stands for the news service (its
director, user, tracking and news answers); each run's write folder names
it as the director and asset host in the "test" environment, and vdl-game
plays a fixture headless on the frame clock.

Three runs in one write folder, the banner pressed and the telemetry
posted:

- "refused" (fixtures/news_telemetry_post.txt): the tracking service
  answers every post of events with 503; the run waits for the module's
  first post;
- "pressed" (fixtures/news_banner_pressed.txt): the tracking service still
  refuses; the banner is shot and pressed once it has slid in, and the
  news ticker scrolling under the menu's band is tapped before;
- "posted" (fixtures/news_telemetry_post.txt): the tracking service takes
  the events; the run waits for the module's first post;
- in each, the news module asked for the tickers, the message and the
  banner, each once, in English;
- the banner (a PNG of one colour, 320 x 60) was cached in the write folder
  (banner.tex) by the first run and kept as it was by the others, which got
  the same picture; the "pressed" run's shot shows it: its colour fills the
  banner's place at the bottom right of the screen, where the menu's
  backdrop shows without it;
- the "posted" run's post holds again every event of the post refused in
  the "refused" run, the press (event 30011 with the banner's
  identifier) and the tap (event 30012 with a served ticker's identifier);
- a fourth run after the cached banner.tex was cut short: the same banner
  served is not written again (its CRC is stored), so the cache cannot be
  read and the packaged banner (its yellow frame) shows in its place.

A run in a fresh write folder (fixtures/news_menu_progression.txt) takes
the main menu to Scores, Stats, About and the briefing: its post holds the
menu progression's events (50014), one a step, each naming the state left
and the one entered, the briefing the main menu's choice (the campaign);
then French is chosen in the options: the post holds the choice's event
(50012) once, with the language's code.

Then a feed in a fresh write folder each (fixtures/news_banner.txt): a
JPEG banner (GR4/src/news/tests/banners' picture), cached; and bad feeds: a
banner that is not a picture, a PNG or a JPEG cut short, a PNG too large,
one whose link is not ASCII, and the service's "no banners", "user not
found", "sell id not found" and an unknown error's answers: the log names
the refusal, nothing is cached and the banner's place shows the backdrop.
The JPEG's run shows a served ticker's white text in the ticker's band; a
feed whose tickers are refused shows none there, and a ticker whose link
is no web address (ftp) is refused when tapped (the output names it).

Last, the About screen's legal pages (fixtures/news_legal_pages.txt), their
addresses in the bundle's "URL_legal_en", with --open-urls: the licence, the
terms and the privacy page open outside the game in that order, each handed
to the desktop's opener (a stand-in xdg-open on the PATH that writes down
its arguments) as its one argument; the game does not wait for an opener
to end (the stand-ins stay until the run is over, as a browser would).

Usage: news-test.py GAME CONTENT_DIR
"""
import base64
import json
import os
import re
import struct
import tempfile
import time
import zlib

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'news_banner.txt')
LEGAL_SCRIPT = os.path.join(FIXTURES, 'news_legal_pages.txt')
BANNERS = os.path.join(HERE, '..', '..', 'src', 'news', 'tests', 'banners')
PRESSED_SCRIPT = os.path.join(FIXTURES, 'news_banner_pressed.txt')
POST_SCRIPT = os.path.join(FIXTURES, 'news_telemetry_post.txt')
PROGRESSION_SCRIPT = os.path.join(FIXTURES, 'news_menu_progression.txt')
# Upper bounds only: the scripts quit. The posting runs wait for the
# module's post, which keeps the wall clock (10 s after the start).
FRAMES = 2000
POSTING_FRAMES = 200000
BANNER_COLOUR = (200, 40, 160)
BANNER_SIZE = (320, 60)
BANNER_ID = 31
# Where the banner shows on the 480 x 320 landscape screen, and the share
# of its pixels that must have its colour (within TOLERANCE) when it shows,
# and may have at most when it does not.
BANNER_BOX = (160, 260, 480, 320)
SHARE = 0.95
ABSENT_SHARE = 0.05
TOLERANCE = 12
NEWS_PATHS = ['/m2u/api/core/getTickers', '/m2u/api/core/getMessage', '/m2u/api/core/getBanner']
TRACKING_PATH = '/tracking/api/core/logEvent'
EVENT_BANNER_PRESSED = '30011'
EVENT_TICKER_PRESSED = '30012'
# The tickers the news service serves, by identifier.
TICKER_IDS = ('11', '12')
# The menu progression's event and the steps fixtures/news_menu_progression.txt
# takes: the screens the main menu opens (the states' names as the GUI keeps
# them, in lower case), then its choice of the campaign.
EVENT_MENU_PROGRESSION = '50014'
MENU_STEPS = [('mainmenu', 'scores'), ('mainmenu', 'stats'), ('mainmenu', 'about'), ('Main Menu', 'Campaign')]
EVENT_LANGUAGE_CHOSEN = '50012'
# The bundle's legal pages in its order: privacy, terms, licence.
LEGAL = ['privacy', 'terms', 'licence']


def one_colour_png(width, height, rgb):
    raw = b''.join(b'\0' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def answer(record):
    return 'application/json', json.dumps(record).encode()


def banner_answer(image, url='https://shop.example/31'):
    return answer({'resultCode': 0, 'bannerId': BANNER_ID, 'url': url, 'image': base64.b64encode(image).decode()})


GOOD_PNG = one_colour_png(BANNER_SIZE[0], BANNER_SIZE[1], BANNER_COLOUR)


def news_routes(base):
    """The news service's answers, every service of the director at `base`."""
    return {
        '/director/api/iphone/getDirectionByBundle': answer(
            {'resultCode': 0, 'hwId': 1234, 'KVBId': 9, 'sellId': 77, 'productId': 55, 'bundleId': 'com.example.game',
             'serverData': [{'key': 'solvane.' + key, 'value': base} for key in ('m2u', 'user', 'product', 'tracking')]}),
        '/user/api/iphone/getUid': answer({'resultCode': 0, 'uid': 4321}),
        '/tracking/api/core/getSellIdStatus': answer({'resultCode': 0}),
        TRACKING_PATH: answer({'resultCode': 0}),
        '/m2u/api/core/getMessage': answer({'resultCode': -1}),
        '/m2u/api/core/getTickers': answer(
            {'resultCode': 0, 'tickers': [{'tickerId': 11, 'message': 'Double points', 'url': 'https://news.example/a'},
                                          {'tickerId': 12, 'message': 'New maps', 'url': 'https://news.example/b'}]}),
        '/m2u/api/core/getBanner': banner_answer(GOOD_PNG),
    }


def banner_file(name):
    with open(os.path.join(BANNERS, name), 'rb') as f:
        return f.read()


# The feeds: name, the banner's answer, the text the log or the output names
# the refusal with (None: the banner is taken).
FEEDS = [
    ('a JPEG', banner_answer(banner_file('gray_12x10.jpg')), None),
    ('a JPEG cut short', banner_answer(banner_file('truncated_16x16.jpg')), 'banner 31 refused: JPEG: '),
    ('not a picture', banner_answer(b'GIF89a' + bytes(64)), 'banner 31 refused: neither PNG nor JPEG'),
    ('a PNG cut short', banner_answer(GOOD_PNG[:len(GOOD_PNG) // 2]), 'banner 31 refused: PNG: '),
    ('a PNG too large', banner_answer(one_colour_png(2049, 1, BANNER_COLOUR)),
     'banner 31 refused: image size 2049 x 1 outside 1 to 2048'),
    ('a link not ASCII', banner_answer(GOOD_PNG, 'https://shop.example/\u00e9t\u00e9'),
     'banner 31 refused: its link is not ASCII'),
    ('no banners', answer({'resultCode': -50003}), 'Get banner Error: No banners available: (-50003)'),
    ('user not found', answer({'resultCode': -50001}), 'Get banner Error: User not found: (-50001)'),
    ('sell id not found', answer({'resultCode': -50002}), 'Get banner Error: Sell ID not found: (-50002)'),
    ('an unknown error', answer({'resultCode': -7}), 'Get banner Error: Unknonw Error: (-7)'),
]
# The tickers' feeds: name, the tickers' answer, the script, the text the
# output names the refusal of a tapped link with (None: no tap).
TICKER_FEEDS = [
    ('tickers refused', answer({'resultCode': -1}), SCRIPT, None),
    ('a ticker link not on the web',
     answer({'resultCode': 0, 'tickers': [{'tickerId': 11, 'message': 'Double points', 'url': 'ftp://news.example/a'}]}),
     PRESSED_SCRIPT, 'GR4: link refused, not http or https: '),
]
# The scrolling ticker's band on the landscape screen; a band showing a
# ticker has at least TICKER_INK pixels of its white text (the backdrop
# behind it has none).
TICKER_BOX = (0, 64, 480, 84)
TICKER_INK = 40
TICKER_WHITE = 225
# The packaged banner, shown when the cached picture cannot be read: its
# frame's colour along the top two rows of the banner's place.
PACKAGED_COLOUR = (250, 220, 40)
PACKAGED_FRAME = (160, 260, 480, 262)


def box_pixels(shot, box):
    """The pixels of `box` (left, top, right, bottom) of the landscape screen."""
    width, height, pixels = golden.read_ppm(shot)
    left, top, right, bottom = box
    found = []
    for y in range(top, bottom):
        for x in range(left, right):
            i = 3 * (x * width + (width - 1 - y)) if height > width else 3 * (y * width + x)
            found.append(tuple(pixels[i:i + 3]))
    return found


def banner_share(shot, colour=BANNER_COLOUR, box=BANNER_BOX):
    """The share of the box's pixels (landscape) in `colour`."""
    pixels = box_pixels(shot, box)
    return sum(all(abs(p[k] - colour[k]) <= TOLERANCE for k in range(3)) for p in pixels) / float(len(pixels))


def ticker_ink(shot):
    """The ticker band's pixels of white text."""
    return sum(min(p) > TICKER_WHITE for p in box_pixels(shot, TICKER_BOX))


def colours(shot):
    width, height, pixels = golden.read_ppm(shot)
    return len({pixels[i:i + 3] for i in range(0, 3 * width * height, 3)})


def posted_events(news):
    """The events of each post to the tracking service, in order: lists of
    dictionaries as the module encoded them."""
    posts = []
    for path, body in news.posted:
        if path.split('?', 1)[0] == TRACKING_PATH:
            try:
                posts.append(json.loads(body.decode()).get('events', []))
            except ValueError:
                posts.append(None)
    return posts


def event_key(event):
    """What names one logged event across posts: its session, step and type."""
    return tuple(str(event.get(field)) for field in ('session', 'step', 'eventType'))


def play_feed(game, content, work, routes, script, frames, tracking=None):
    """One run against a news service serving `routes` (the tracking
    service's answer replaced by `tracking` when given); (failures, log,
    output, the server, the main menu's shot, None when the script takes
    none)."""
    failures = []
    served = {}
    with driver_checks.HttpServer(served) as news:
        served.update(news_routes('http://' + news.address))
        served.update(routes)
        if tracking is not None:
            served[TRACKING_PATH] = tracking
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
            out.write('[bundle]\nServerEnvironment = test\nMTXDirectorHost = %s\nMTXAssetHost = %s\nDebugEnabled = 1\n'
                      % (news.address, news.address))
        copy, shot = driver_checks.script_with_shot(script, work, 'main.ppm')
        code, output, log = driver_checks.play(game, content, copy, work, frames)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    for path in NEWS_PATHS:
        asked = [a for a in news.asked if a.split('?', 1)[0] == path]
        if len(asked) != 1 or 'language=en' not in asked[0]:
            failures.append('%s was asked for %d times, not once in English: %s' % (path, len(asked), asked))
    with open(script) as f:
        shoots = ' shot main.ppm' in f.read()
    if not shoots:
        shot = None
    elif not os.path.exists(shot):
        failures.append('no shot of the main menu was written')
    elif colours(shot) < 2:
        failures.append('the main menu\'s shot is of one colour')
    return failures, log, output, news, shot


def feed_run(game, content, work, name, path, answer, script):
    """play_feed in work/<name> with `path` of the news service answered by
    `answer`: (failures named by the feed, log, output, the shot, the write
    folder)."""
    folder = os.path.join(work, name.replace(' ', '-'))
    os.mkdir(folder)
    found, log, output, _, shot = play_feed(game, content, folder, {path: answer}, script, FRAMES)
    return ['%s: %s' % (name, failure) for failure in found], log, output, shot, folder


def refused_post(body):
    return 503, 'text/plain', b'busy'


def main(game, content):
    failures = []
    logs = []
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, 'banner')
        os.mkdir(folder)
        cache = os.path.join(folder, 'banner.tex')
        runs = {}
        for name, script, tracking in (('refused', POST_SCRIPT, refused_post),
                                       ('pressed', PRESSED_SCRIPT, refused_post),
                                       ('posted', POST_SCRIPT, None)):
            found, log, output, news, shot = play_feed(game, content, folder, {}, script, POSTING_FRAMES, tracking)
            logs.append(log)
            failures += ['%s: %s' % (name, failure) for failure in found]
            runs[name] = (posted_events(news), os.stat(cache).st_mtime_ns if os.path.exists(cache) else None, shot)
        refused, first_cache, _ = runs['refused']
        _, second_cache, shot = runs['pressed']
        taken, third_cache, _ = runs['posted']
        if first_cache is None:
            failures.append('the banner was not cached in the write folder')
        elif not second_cache == third_cache == first_cache:
            failures.append('a later run wrote the cached banner again for the same picture')
        if shot is not None and os.path.exists(shot):
            share = banner_share(shot)
            if share < SHARE:
                failures.append('pressed: the banner\'s colour fills %.0f %% of its place, not %.0f %%' %
                                (100 * share, 100 * SHARE))
        # The cached picture cut short: the same banner served again is not
        # written again (its CRC is stored), so the packaged banner shows.
        if first_cache is not None:
            with open(cache, 'r+b') as f:
                f.truncate(64)
            found, log, output, _, shot = play_feed(game, content, folder, {}, SCRIPT, FRAMES)
            logs.append(log)
            failures += ['damaged cache: %s' % failure for failure in found]
            if shot is not None and os.path.exists(shot):
                if banner_share(shot) > ABSENT_SHARE:
                    failures.append('damaged cache: the banner\'s place shows the cached banner\'s colour')
                if banner_share(shot, PACKAGED_COLOUR, PACKAGED_FRAME) < SHARE:
                    failures.append('damaged cache: the packaged banner\'s frame is not shown')
        if not refused or not refused[0]:
            failures.append('the "refused" run posted no events: %s' % refused)
        if not taken or taken[0] is None:
            failures.append('the "posted" run posted no events: %s' % taken)
        else:
            kept = {event_key(event) for event in taken[0]}
            lost = [event_key(event) for post in refused for event in (post or []) if event_key(event) not in kept]
            if lost:
                failures.append('events of the refused post were not posted again: %s' % lost)
            pressed = [event for event in taken[0] if str(event.get('eventType')) == EVENT_BANNER_PRESSED]
            if [str(event.get('eventValue01')) for event in pressed] != [str(BANNER_ID)]:
                failures.append('the banner\'s press was not posted once with its identifier: %s' % taken[0])
            tapped = [str(event.get('eventValue01')) for event in taken[0]
                      if str(event.get('eventType')) == EVENT_TICKER_PRESSED]
            if len(tapped) != 1 or tapped[0] not in TICKER_IDS:
                failures.append('the ticker\'s tap was not posted once with a served ticker\'s identifier: %s' %
                                tapped)

        folder = os.path.join(work, 'progression')
        os.mkdir(folder)
        found, log, output, news, _ = play_feed(game, content, folder, {}, PROGRESSION_SCRIPT, POSTING_FRAMES)
        logs.append(log)
        failures += ['progression: %s' % failure for failure in found]
        steps = [(str(event.get('eventValue01')), str(event.get('eventValue02')))
                 for post in posted_events(news) for event in (post or [])
                 if str(event.get('eventType')) == EVENT_MENU_PROGRESSION]
        if steps != MENU_STEPS:
            failures.append('progression: the menu steps posted are %s, expected %s' % (steps, MENU_STEPS))
        chosen = [str(event.get('eventValue01')) for post in posted_events(news) for event in (post or [])
                  if str(event.get('eventType')) == EVENT_LANGUAGE_CHOSEN]
        if chosen != ['fr']:
            failures.append('progression: the languages chosen posted are %s, not French once' % chosen)

        shown_ticker = None
        for name, banner, refusal in FEEDS:
            found, log, output, shot, folder = feed_run(game, content, work, name, '/m2u/api/core/getBanner', banner,
                                                        SCRIPT)
            logs.append(log)
            failures += found
            cached = os.path.exists(os.path.join(folder, 'banner.tex'))
            if refusal is None:
                if not cached or 'refused' in log + output:
                    failures.append('%s: the banner was not taken and cached' % name)
                shown_ticker = shot
                continue
            if refusal not in log and refusal not in output:
                failures.append('%s: neither the log nor the output says "%s"' % (name, refusal))
            if cached:
                failures.append('%s: a banner was cached' % name)
            if shot is not None and os.path.exists(shot) and banner_share(shot) > ABSENT_SHARE:
                failures.append('%s: the banner\'s place shows its colour' % name)

        if shown_ticker is None or not os.path.exists(shown_ticker) or ticker_ink(shown_ticker) < TICKER_INK:
            failures.append('the served tickers do not show in the ticker\'s band')
        for name, tickers, script, refusal in TICKER_FEEDS:
            found, log, output, shot, _ = feed_run(game, content, work, name, '/m2u/api/core/getTickers', tickers,
                                                   script)
            logs.append(log)
            failures += found
            if refusal is None:
                if shot is not None and os.path.exists(shot) and ticker_ink(shot) >= TICKER_INK:
                    failures.append('%s: the ticker\'s band shows a ticker' % name)
            elif refusal not in output + log:
                failures.append('%s: neither the log nor the output says "%s"' % (name, refusal))

        folder = os.path.join(work, 'legal')
        os.mkdir(folder)
        with open(os.path.join(folder, 'vdl_settings.txt'), 'w') as out:
            out.write('[bundle]\nURL_legal_en = %s\n' % '  '.join('https://%s.example/page' % page for page in LEGAL))
        opener = os.path.join(work, 'opener')
        os.mkdir(opener)
        written = os.path.join(work, 'opened.txt')
        # The stand-in opener writes its arguments down and then stays, as a
        # browser the opener runs stays until it is closed: until the test
        # lets it go after the game's run (30 s at the most), writing "left".
        released = os.path.join(work, 'opener-released')
        with open(os.path.join(opener, 'xdg-open'), 'w') as out:
            # (Its output let go at once: the run's pipe ends with the game.)
            out.write('#!/bin/sh\nexec >/dev/null 2>&1 </dev/null\nprintf "%%s|%%s\\n" "$#" "$1" >> %s\nn=0\n'
                      'while [ ! -e %s ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\necho left >> %s\n' %
                      (written, released, written))
        os.chmod(os.path.join(opener, 'xdg-open'), 0o755)
        path = os.environ.get('PATH', '')
        os.environ['PATH'] = opener + os.pathsep + path
        try:
            code, output, log = driver_checks.play(game, content, LEGAL_SCRIPT, folder, FRAMES,
                                                   options=['--open-urls'])
        finally:
            os.environ['PATH'] = path
        # The openers run beside the game: each writes its line soon after
        # it is started, the last perhaps after the run.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            opened = open(written).read().splitlines() if os.path.exists(written) else []
            if len(opened) >= len(LEGAL):
                break
            time.sleep(0.05)
        open(released, 'w').close()
        # The stand-ins gone before their folder is.
        deadline = time.monotonic() + 20
        while opened and time.monotonic() < deadline and open(written).read().count('left') < len(opened):
            time.sleep(0.05)
        if 'left' in opened:
            failures.append('the game waited for the opener of a legal page to end: %s' % opened)
            opened = [line for line in opened if line != 'left']
        # Each tap's opener runs beside the others, so their lines come in
        # any order: each page once is what counts.
        expected = sorted('1|https://%s.example/page' % page for page in LEGAL)
        if code != 0 or sorted(opened) != expected:
            failures.append('the legal pages opened %s (exit %d), not the licence, the terms and the privacy page' %
                            (opened, code))
    return driver_checks.report(failures, '\n'.join(logs) if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 2)
