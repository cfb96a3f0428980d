#!/usr/bin/env python3
"""Writes the package managers' manifests of the Windows release archive:
    scripts/windows-manifests.py ZIP VERSION URL OUTDIR
OUTDIR/scoop/zarnok.json (a Scoop bucket's entry) and OUTDIR/winget/ (the three files of a
winget manifest: version, default locale, installer), both installing the portable zip from URL
with its SHA-256 and putting `zarnok` on the command line. The licence and the summary come from
docs/copyright and the README's first sentence; the home page from ZARNOK_HOMEPAGE."""
import hashlib
import json
import os
import re
import sys

IDENTIFIER = 'zarnok.zarnok'
MANIFEST_VERSION = '1.6.0'
# docs/copyright's licence names in SPDX's words.
SPDX = {'GPL-3+': 'GPL-3.0-or-later'}


def licence(source):
    with open(os.path.join(source, 'docs', 'copyright'), encoding='utf-8') as f:
        name = re.search(r'^License: (\S+)$', f.read(), re.M).group(1)
    if name not in SPDX:
        sys.exit(f'windows-manifests: no SPDX name for the licence {name}')
    return SPDX[name]


def summary(source):
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        text = f.read().split('\n\n')[1]
    sentence = ' '.join(text.split()).split('. ')[0].replace('`', '')
    return sentence.rstrip('.') + '.'


def yaml_text(kind, fields):
    """Each value a JSON string or number (JSON's scalars are YAML's); a list holds flat
    mappings."""
    lines = [f'# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.'
             f'{MANIFEST_VERSION}.schema.json', '']
    for key, value in fields.items():
        if not isinstance(value, list):
            lines.append(f'{key}: {json.dumps(value)}')
            continue
        lines.append(f'{key}:')
        for item in value:
            for i, (k, v) in enumerate(item.items()):
                lines.append(f'{"- " if i == 0 else "  "}{k}: {json.dumps(v)}')
    return '\n'.join(lines) + '\n'


def main():
    if len(sys.argv) != 5:
        sys.exit('usage: scripts/windows-manifests.py ZIP VERSION URL OUTDIR')
    archive, version, url, out = sys.argv[1:]
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(archive, 'rb') as f:
        sha256 = hashlib.sha256(f.read()).hexdigest()
    homepage = os.environ.get('ZARNOK_HOMEPAGE', 'https://example.org/zarnok')
    description = summary(source)
    spdx = licence(source)

    os.makedirs(os.path.join(out, 'scoop'), exist_ok=True)
    scoop = {
        'version': version,
        'description': description,
        'homepage': homepage,
        'license': spdx,
        'architecture': {'64bit': {'url': url, 'hash': sha256}},
        'bin': [['zarnok.exe', 'zarnok']],
    }
    with open(os.path.join(out, 'scoop', 'zarnok.json'), 'w', encoding='utf-8') as f:
        json.dump(scoop, f, indent=4)
        f.write('\n')

    common = {'PackageIdentifier': IDENTIFIER, 'PackageVersion': version}
    files = {
        f'{IDENTIFIER}.yaml': ('version', {
            **common, 'DefaultLocale': 'en-US', 'ManifestType': 'version',
            'ManifestVersion': MANIFEST_VERSION}),
        f'{IDENTIFIER}.locale.en-US.yaml': ('defaultLocale', {
            **common, 'PackageLocale': 'en-US', 'Publisher': 'zarnok developers',
            'PackageName': 'zarnok', 'PackageUrl': homepage, 'License': spdx,
            'ShortDescription': description, 'Moniker': 'zarnok',
            'ManifestType': 'defaultLocale', 'ManifestVersion': MANIFEST_VERSION}),
        f'{IDENTIFIER}.installer.yaml': ('installer', {
            **common, 'InstallerType': 'zip', 'NestedInstallerType': 'portable',
            'NestedInstallerFiles': [{'RelativeFilePath': 'zarnok.exe',
                                      'PortableCommandAlias': 'zarnok'}],
            'Installers': [{'Architecture': 'x64', 'InstallerUrl': url,
                            'InstallerSha256': sha256.upper()}],
            'ManifestType': 'installer', 'ManifestVersion': MANIFEST_VERSION}),
    }
    os.makedirs(os.path.join(out, 'winget'), exist_ok=True)
    for name, (kind, fields) in files.items():
        with open(os.path.join(out, 'winget', name), 'w', encoding='utf-8') as f:
            f.write(yaml_text(kind, fields))


if __name__ == '__main__':
    main()
