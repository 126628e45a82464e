#!/usr/bin/env python3
"""Fails on the retired names of src/: the abbreviations the code was first
written with, before it was renamed in plain English. Identifiers and
comments are read; string literals are not, because file names, message
codes and texts a user sees keep their spelling.

    check-names.py FOLDER...      prints each hit as file:line: name, exits 1 on any
"""
import os
import re
import sys

# Each pattern is matched against one identifier, or one word of a comment.
RETIRED = [
    (r'(?:NVW|TCW)\w*|\w*Staff\w*|staff', 'the viewer or ticker state is ViewerState / TickerState (a `viewer`)'),
    (r'\w*Environ(?!ment)\w*', 'the settings record is SettingsRecord'),
    (r'(?:Set)?ENV[a-zA-Z]\w*|EnvMobile\w*', 'settings accessors are named for what they return'),
    (r'\w*Regist(?!er|ration)\w*', 'spell it Register'),
    (r'\w*Defered\w*', 'spell it Deferred'),
    (r'\w*[Pp]sedo\w*', 'spell it Pseudo'),
    (r'\w*Syndic(?!ation)\w*', 'spell it Syndication'),
    (r'\w*(?:Permed|Unperm)\w*', 'say Permanent'),
    (r'\w*CFString\w*', 'text encodings are TextEncodingID, kEncoding...'),
    (r'\w*Rsrc\w*', 'say Resource'),
    (r'\w*Growl\w*', 'say Notification'),
    (r'\w*iPod\w*', 'say Player'),
    (r'\w*DNR\w*', 'say Resolve'),
    (r'AE(?:Handle|Send|Get|Set|Do|Did|DN)\w*', 'name the handler for what it does'),
    (r'\w*(?:Mnth|Trancate|Disscramble|Markout|[Pp]opword|Keisen|diddl)\w*|utoi|schEngine|moreSp|dontUseQTP', 'a coined abbreviation'),
]
RETIRED = [(re.compile(r'(?:' + pattern + r')\Z'), why) for pattern, why in RETIRED]
# Code that draws nothing names no window: only the folders that hold
# widgets may name a function ...ViewerWindow or ...TickerWindow.
WINDOW_SUFFIX = re.compile(r'[A-Z]\w*(?:Viewer|Ticker)Window\Z')
WINDOW_FOLDERS = ('window', 'tickerwindow', 'shell', 'dialogs', 'settingswindow', 'rsslistwindow', 'webwindow', 'gui')

TOKEN = re.compile(r'''
   (?P<comment>//[^\n]*|/\*.*?\*/)
 | (?P<raw>R"(?P<delim>[^()\\\s"]{0,16})\(.*?\)(?P=delim)")
 | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])+'|\#[ \t]*include[^\n]*)
 | (?P<word>[A-Za-z_]\w*)
 | (?P<other>\d[\w.']*|\s+|.)
''', re.S | re.X)
WORD = re.compile(r'[A-Za-z_]\w*')


def words(text):
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind == 'word':
            yield line, match.group(0), True
        elif kind == 'comment':
            for offset, word in ((m.start(), m.group(0)) for m in WORD.finditer(match.group(0))):
                yield line + match.group(0).count('\n', 0, offset), word, False
        line += match.group(0).count('\n')


def check(path, in_window_folder):
    with open(path, encoding='utf-8', errors='replace') as file:
        text = file.read()
    hits = []
    for line, word, in_code in words(text):
        for pattern, why in RETIRED:
            if pattern.match(word):
                hits.append(f'{path}:{line}: {word}: {why}')
                break
        else:
            if in_code and not in_window_folder and WINDOW_SUFFIX.match(word):
                hits.append(f'{path}:{line}: {word}: draws nothing, so needs no window suffix')
    return hits


def main(folders):
    hits = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            parts = root.split(os.sep)
            in_window = any(part in WINDOW_FOLDERS for part in parts)
            for name in sorted(files):
                if name.endswith(('.cpp', '.h')):
                    hits += check(os.path.join(root, name), in_window)
    for hit in hits:
        print(hit)
    return 1 if hits else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['src']))
