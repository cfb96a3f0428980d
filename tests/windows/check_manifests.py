#!/usr/bin/env python3
"""Checks the package managers' manifests that scripts/windows-manifests.py writes against the
keys their formats require, and against the archive they install:
    check_manifests.py MANIFEST_DIR ZIP VERSION
Scoop's required keys are its schema's (version, description, homepage, license) and what an
install needs (a url and its hash, a bin); winget's are its 1.6 schemas' for each of the three
files, and for a zip its nested installer's type and files. Prints each problem; exit status 1
when there is one."""
import hashlib
import json
import os
import re
import sys

import yaml

SCOOP_REQUIRED = ['version', 'description', 'homepage', 'license']
WINGET_REQUIRED = {
    'version': ['PackageIdentifier', 'PackageVersion', 'DefaultLocale', 'ManifestType',
                'ManifestVersion'],
    'defaultLocale': ['PackageIdentifier', 'PackageVersion', 'PackageLocale', 'Publisher',
                      'PackageName', 'License', 'ShortDescription', 'ManifestType',
                      'ManifestVersion'],
    'installer': ['PackageIdentifier', 'PackageVersion', 'Installers', 'ManifestType',
                  'ManifestVersion'],
}
WINGET_INSTALLER_REQUIRED = ['Architecture', 'InstallerUrl', 'InstallerSha256']
# A package identifier: two to eight parts of up to 32 characters, no spaces or path signs.
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')


def main():
    folder, archive, version = sys.argv[1:4]
    with open(archive, 'rb') as f:
        sha256 = hashlib.sha256(f.read()).hexdigest()
    problems = []

    def need(mapping, keys, where):
        for key in keys:
            if mapping.get(key) in (None, '', []):
                problems.append(f'{where}: no {key}')

    with open(os.path.join(folder, 'scoop', 'zarnok.json'), encoding='utf-8') as f:
        scoop = json.load(f)
    need(scoop, SCOOP_REQUIRED, 'scoop')
    download = scoop.get('architecture', {}).get('64bit', scoop)
    need(download, ['url', 'hash'], 'scoop 64bit')
    if scoop.get('version') != version:
        problems.append(f'scoop: version {scoop.get("version")}, not {version}')
    if str(download.get('hash', '')).lower().removeprefix('sha256:') != sha256:
        problems.append('scoop: the hash is not the archive\'s SHA-256')
    if ['zarnok.exe', 'zarnok'] not in scoop.get('bin', []) and scoop.get('bin') != 'zarnok.exe':
        problems.append('scoop: zarnok.exe is not a command named zarnok')

    found = {}
    for name in sorted(os.listdir(os.path.join(folder, 'winget'))):
        with open(os.path.join(folder, 'winget', name), encoding='utf-8') as f:
            manifest = yaml.safe_load(f)
        kind = manifest.get('ManifestType')
        if kind not in WINGET_REQUIRED:
            problems.append(f'winget {name}: ManifestType {kind}')
            continue
        found[kind] = manifest
        need(manifest, WINGET_REQUIRED[kind], f'winget {name}')
        if not IDENTIFIER.match(str(manifest.get('PackageIdentifier', ''))):
            problems.append(f'winget {name}: not a package identifier')
        if manifest.get('PackageVersion') != version:
            problems.append(f'winget {name}: version {manifest.get("PackageVersion")}')
        if name != f'{manifest.get("PackageIdentifier")}.yaml' and \
                not name.startswith(f'{manifest.get("PackageIdentifier")}.'):
            problems.append(f'winget {name}: not named for its package')
    for kind in WINGET_REQUIRED:
        if kind not in found:
            problems.append(f'winget: no {kind} manifest')
    installer = found.get('installer', {})
    for entry in installer.get('Installers', []):
        need(entry, WINGET_INSTALLER_REQUIRED, 'winget installer')
        if str(entry.get('InstallerSha256', '')).lower() != sha256:
            problems.append('winget installer: InstallerSha256 is not the archive\'s SHA-256')
        if entry.get('InstallerUrl') != download.get('url'):
            problems.append('winget installer: not the URL Scoop installs')
    if installer.get('InstallerType') != 'zip' or installer.get('NestedInstallerType') != 'portable':
        problems.append('winget installer: not a portable program in a zip')
    if {'RelativeFilePath': 'zarnok.exe', 'PortableCommandAlias': 'zarnok'} not in \
            installer.get('NestedInstallerFiles', []):
        problems.append('winget installer: zarnok.exe is not a command named zarnok')

    for problem in problems:
        print(f'check_manifests: {problem}', file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
