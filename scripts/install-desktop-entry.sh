#!/usr/bin/env bash
# Installs the desktop entry for the current user, so that the desktop starts
# Lindevaart for links of its URL scheme (lindevaart://...). A running
# instance receives such a link from the launch it hands over to.
#
#   scripts/install-desktop-entry.sh [EXECUTABLE]
#
# EXECUTABLE defaults to the dev build's program. Honours XDG_DATA_HOME and
# XDG_CONFIG_HOME.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
executable=${1:-$root/build/dev/Lindevaart.app/Contents/MacOS/Lindevaart}
[ -x "$executable" ] || { echo "install-desktop-entry: no program at $executable" >&2; exit 1; }
executable=$(cd "$(dirname "$executable")" && pwd)/$(basename "$executable")

applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$applications"
entry=$applications/lindevaart.desktop

# Desktop Entry Specification, "The Exec key": a quoted argument escapes
# ", `, $ and \ with a backslash (and the file's own escaping doubles the \).
quoted=$(printf '%s' "$executable" | sed -e 's/[\\"`$]/\\\\&/g')
sed -e "s|^Exec=.*|Exec=\"${quoted//|/\\|}\" %u|" "$root/packaging/linux/lindevaart.desktop" >"$entry.tmp"
mv "$entry.tmp" "$entry"

if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$applications"; fi
xdg-mime default lindevaart.desktop x-scheme-handler/lindevaart
echo "installed $entry"
