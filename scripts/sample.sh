#!/usr/bin/env bash
# Builds the program and runs it on the shipped sample content tree.
set -euo pipefail
cd "$(dirname "$0")/.."
# help2man makes the manual page (build/packaging/zarnok.1.gz) from the help texts.
scripts/deps.sh help2man
# three.js for the contact sheet's 3D viewer (npm's, pinned by viewer/package-lock.json): the
# build copies it into the program's data.
if command -v npm >/dev/null && [ ! -d viewer/node_modules ]; then
    npm ci --prefix viewer --no-audit --no-fund >/dev/null
fi
# The build's progress as one percentage, rewritten in place on a terminal and a line per step
# otherwise; the compilers' messages (standard error) pass as they are.
echo "Building the program in build/ (about 10 minutes on a new 2-core machine)"
[ -t 1 ] && terminal=1 || terminal=0
scripts/build.sh build -DZARNOK_TESTS=OFF -DZARNOK_BENCH=OFF |
    awk -v terminal="$terminal" '
        BEGIN { last = -1 }
        match($0, /^\[ *[0-9]+%\]/) {
            done = substr($0, RSTART + 1, RLENGTH - 3) + 0
            if (done != last) {
                printf(terminal ? "\rBuilding: %3d%%" : "Building: %3d%%\n", done)
                fflush()
                last = done
            }
        }
        END { if (terminal && last >= 0) print "" }'
# The program names each file it writes ("Wrote ...").
build/bin/zarnok import --yes examples/content/meshes/camp.model -o build/sample.glb
# A picture of it, as the README shows it.
build/bin/zarnok render examples/content/meshes/camp.model -o build/sample.png >/dev/null
# The whole sample tree, as a modder converts a game's content folder.
build/bin/zarnok convert --format gltf --gallery examples/content -o build/sample-converted
echo "Converted the sample tree into $(pwd)/build/sample-converted (contact sheet: index.html)"
