#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail

packages=(g++ cmake make pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev
          libsquish-dev libstb-dev libpng-dev libdeflate-dev libtinygltf-dev libmeshoptimizer-dev libnewt-dev
          nlohmann-json3-dev assimp-utils clang libclang-rt-14-dev libmicrohttpd-dev
          libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 lld ninja-build
          gltfpack "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # Another script of the test run may be installing at the same moment: wait for its lock.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi
