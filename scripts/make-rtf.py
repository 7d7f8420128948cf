#!/usr/bin/env python3
"""Writes a plain UTF-8 text as an RTF document (the terms of use beside the program).

    make-rtf.py SOURCE.txt TARGET.rtf

A line beginning with "# " is a heading (bold); an empty line separates paragraphs;
every other line is a paragraph of its own. Characters outside ASCII are written as
RTF Unicode characters (\\uN with "?" for readers that know none), so the file reads
the same in any code page.
"""
import sys


def rtf_text(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '\\{}':
            out.append('\\' + ch)
        elif code < 128:
            out.append(ch)
        else:
            data = ch.encode('utf-16-le')  # a surrogate pair beyond the first plane
            for i in range(0, len(data), 2):
                value = int.from_bytes(data[i:i + 2], 'little')
                out.append('\\u%d?' % (value - 65536 if value > 32767 else value))
    return ''.join(out)


def main(source, target):
    with open(source, encoding='utf-8') as f:
        lines = f.read().splitlines()
    body = ['{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1',
            '{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}',
            '\\viewkind4\\pard\\f0\\fs20']
    for line in lines:
        if line.startswith('# '):
            body.append('{\\b\\fs24 %s}\\par' % rtf_text(line[2:]))
        else:
            body.append('%s\\par' % rtf_text(line))
    body.append('}')
    with open(target, 'w', encoding='ascii', newline='\r\n') as f:
        f.write('\n'.join(body) + '\n')


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
