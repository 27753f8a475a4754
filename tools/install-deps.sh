#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project. Idempotent and
# quiet when everything is there. With --fuzz also clang and libFuzzer, for the fuzz preset.
set -euo pipefail

fuzz=false
for argument in "$@"; do
  case "$argument" in
    --fuzz) fuzz=true ;;
    *) echo "usage: $0 [--fuzz]" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6uitools6 libqt6opengl6-dev libgl-dev
  libboost-dev libbenchmark-dev
  texlive-latex-base texlive-latex-recommended texlive-lang-german texlive-fonts-recommended
  poppler-utils locales
  qt6-translations-l10n
  qt6-qpa-plugins xvfb xauth imagemagick fonts-dejavu-core xdg-utils
)
if $fuzz; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
