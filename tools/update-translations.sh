#!/usr/bin/env bash
# Brings the German catalogue up to date with the translatable texts of the program's sources and
# forms: new texts arrive unfinished, texts that are gone are dropped. Translate the new ones (Qt
# Linguist or an editor), then commit the catalogue.
#   tools/update-translations.sh [catalogue]    (default lang/zirezer_uz.ts)
# Environment: LUPDATE (default /usr/lib/qt6/bin/lupdate, Debian qt6-l10n-tools).
# Prints nothing but lupdate's warnings; a warning means a text would not be found at run time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
catalogue=$(realpath -m "${1:-$root/lang/zirezer_uz.ts}")
cd "$root"
# Every module's src folder and the forms; tests, benchmarks and tools stay out. "-I ." resolves
# our "module/src/x.h" includes, without which tr() would lose its class's namespaces.
mapfile -t sources < <(find gui didarad format -type d -name src | LC_ALL=C sort)
"${LUPDATE:-/usr/lib/qt6/bin/lupdate}" -silent -I . -recursive "${sources[@]}" dialogs \
    -no-obsolete -locations none -ts "$catalogue"
