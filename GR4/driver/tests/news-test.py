#!/usr/bin/env python3
"""The news service's banner on the main menu. An HTTP server of the test on
loopback stands for the news service (its director, user, tracking and
news answers); the write folder's settings name it as the director and
asset host in the "test" environment, and vdl-game plays
fixtures/news_banner.txt headless on the frame clock:

- the news module asked for the tickers, the message and the banner, each
  once, in English;
- the banner (a PNG of one colour, 320 x 60) was cached in the write folder
  (banner.tex);
- the main menu's shot shows it: its colour fills the banner's place at
  the bottom right of the screen, where the menu's backdrop shows without
  it.

Usage: news-test.py GAME CONTENT_DIR
"""
import base64
import json
import os
import struct
import tempfile
import zlib

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', '..', 'vdl', 'host', 'tests', 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'news_banner.txt')
FRAMES = 2000
BANNER_COLOUR = (200, 40, 160)
BANNER_SIZE = (320, 60)
# Where the banner shows on the 480 x 320 landscape screen, and the share
# of its pixels that must have its colour (within TOLERANCE).
BANNER_BOX = (160, 260, 480, 320)
SHARE = 0.95
TOLERANCE = 12
NEWS_PATHS = ['/m2u/api/core/getTickers', '/m2u/api/core/getMessage', '/m2u/api/core/getBanner']


def one_colour_png(width, height, rgb):
    raw = b''.join(b'\0' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def news_routes(base):
    """The news service's answers, every service of the director at `base`."""
    def answer(record):
        return 'application/json', json.dumps(record).encode()
    banner = base64.b64encode(one_colour_png(BANNER_SIZE[0], BANNER_SIZE[1], BANNER_COLOUR)).decode()
    return {
        '/director/api/iphone/getDirectionByBundle': answer(
            {'resultCode': 0, 'hwId': 1234, 'KVBId': 9, 'sellId': 77, 'productId': 55, 'bundleId': 'com.example.game',
             'serverData': [{'key': 'solvane.' + key, 'value': base} for key in ('m2u', 'user', 'product', 'tracking')]}),
        '/user/api/iphone/getUid': answer({'resultCode': 0, 'uid': 4321}),
        '/tracking/api/core/getSellIdStatus': answer({'resultCode': 0}),
        '/tracking/api/core/logEvent': answer({'resultCode': 0}),
        '/m2u/api/core/getMessage': answer({'resultCode': -1}),
        '/m2u/api/core/getTickers': answer(
            {'resultCode': 0, 'tickers': [{'tickerId': 11, 'message': 'Double points', 'url': 'https://news.example/a'},
                                          {'tickerId': 12, 'message': 'New maps', 'url': 'https://news.example/b'}]}),
        '/m2u/api/core/getBanner': answer({'resultCode': 0, 'bannerId': 31, 'url': 'https://shop.example/31',
                                           'image': banner}),
    }


def banner_share(shot):
    """The share of the banner box's pixels (landscape) in its colour."""
    width, height, pixels = golden.read_ppm(shot)
    left, top, right, bottom = BANNER_BOX
    matching = 0
    for y in range(top, bottom):
        for x in range(left, right):
            i = 3 * (x * width + (width - 1 - y)) if height > width else 3 * (y * width + x)
            matching += all(abs(pixels[i + k] - BANNER_COLOUR[k]) <= TOLERANCE for k in range(3))
    return matching / float((right - left) * (bottom - top))


def main(game, content):
    failures = []
    routes = {}
    with tempfile.TemporaryDirectory() as work, driver_checks.HttpServer(routes) as news:
        routes.update(news_routes('http://' + news.address))
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
            out.write('[bundle]\nServerEnvironment = test\nMTXDirectorHost = %s\nMTXAssetHost = %s\n' %
                      (news.address, news.address))
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'main.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        for path in NEWS_PATHS:
            asked = [a for a in news.asked if a.split('?', 1)[0] == path]
            if len(asked) != 1 or 'language=en' not in asked[0]:
                failures.append('%s was asked for %d times, not once in English: %s' % (path, len(asked), asked))
        if not os.path.exists(os.path.join(work, 'banner.tex')):
            failures.append('the banner was not cached in the write folder')
        if not os.path.exists(shot):
            failures.append('no shot of the main menu was written')
        else:
            share = banner_share(shot)
            if share < SHARE:
                failures.append('the banner\'s colour fills %.0f %% of its place, not %.0f %%' %
                                (100 * share, 100 * SHARE))
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 2)
