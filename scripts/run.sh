#!/usr/bin/env bash
# Installs what Corvale needs, builds it and starts the program. Arguments (files, links) go to the
# program. Started without any before a library was ever opened, it opens the default library,
# Documents/Corvale/Default/Corvale.cvlibrary, which the program then creates.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# The print helper lives beside the program, where the desktop entry the program writes names it.
"$root/scripts/build.sh" --target corvale --target save_pdf_to_corvale

if [ $# -eq 0 ]; then
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/Corvale/com.halvern.Corvale.plist"
  if ! grep -qs '<key>LastLibraryLocation</key>' "$settings"; then
    documents=${XDG_DOCUMENTS_DIR:-}
    dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
    if [ -z "$documents" ] && [ -f "$dirs" ]; then
      # The desktop's own folder names, as the program reads them.
      documents=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"$/\1/p' "$dirs" | sed "s|\$HOME|$HOME|")
    fi
    case "$documents" in /*) ;; *) documents="$HOME/Documents" ;; esac
    set -- "$documents/Corvale/Default/Corvale.cvlibrary"
  fi
fi
exec "${CORVALE_BUILD_DIR:-$root/build}/shell/corvale" "$@"
