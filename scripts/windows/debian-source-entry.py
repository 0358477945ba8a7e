#!/usr/bin/env python3
"""Prints a deb822 source entry for the Debian release's own source packages,
derived from this machine's Debian entry: the same archive and signing key,
the release's main suite only (its updates and security suites may list
versions whose sources the archive no longer serves)."""
import glob, re, sys

def release():
    for line in open('/etc/os-release'):
        if line.startswith('VERSION_CODENAME='):
            return line.split('=', 1)[1].strip().strip('"')
    sys.exit('no VERSION_CODENAME in /etc/os-release')

def stanzas():
    for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
        for block in re.split(r'\n\s*\n', open(path).read()):
            fields = {}
            for line in block.splitlines():
                if line.startswith('#') or ':' not in line or line[0].isspace():
                    continue
                key, value = line.split(':', 1)
                fields[key.strip()] = value.strip()
            if fields:
                yield fields.get('Types', '').split(), fields.get('URIs', '').split(), fields.get('Suites', '').split(), fields.get('Signed-By', '')
    for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
        try:
            lines = open(path).read().splitlines()
        except OSError:
            continue
        for line in lines:
            m = re.match(r'\s*(deb)\s+(\[[^]]*\]\s+)?(\S+)\s+(\S+)', line)
            if m:
                signed = re.search(r'signed-by=(\S+?)[\s\]]', m.group(2) or '')
                yield ['deb'], [m.group(3)], [m.group(4)], signed.group(1) if signed else ''

codename = release()
for types, uris, suites, signed in stanzas():
    if 'deb' in types and codename in suites and uris:
        print('Types: deb-src')
        print('URIs: ' + uris[0])
        print('Suites: ' + codename)
        print('Components: main')
        if signed:
            print('Signed-By: ' + signed)
        sys.exit(0)
sys.exit(f'no Debian entry for {codename} in the machine\'s apt sources')
