#!/bin/sh
# The print queue's post-processing hook. The CUPS PDF printer runs it as the printing user once it has
# written a job's PDF, with the PDF's path, the user's name and the name the job gave as its arguments.
# It hands the PDF to that user's "Save PDF to Corvale" (the helper the user's Corvale named in its
# desktop entry at its last start). The path is passed on as one argument and is never read as shell
# text here; a path that is not the user's own regular PDF file is refused.
set -u
pdf=${1:-}
log() { echo "corvale-print-hook: $*" >&2; }

case $pdf in
  /*.pdf) ;;
  *) log "refused: no absolute path of a PDF file given"; exit 1 ;;
esac
if [ ! -f "$pdf" ] || [ -L "$pdf" ] || [ ! -O "$pdf" ]; then
  log "refused: the PDF is no regular file of $(id -un)"
  exit 1
fi

uid=$(id -u)
home=$(getent passwd "$uid" | cut -d: -f6)
HOME=${home:-${HOME:-/}}
export HOME
# The printer starts the hook outside the user's session: its runtime folder is the session's.
if [ -z "${XDG_RUNTIME_DIR:-}" ] && [ -d "/run/user/$uid" ] && [ -O "/run/user/$uid" ]; then
  XDG_RUNTIME_DIR=/run/user/$uid
  export XDG_RUNTIME_DIR
fi

entry="${XDG_DATA_HOME:-$HOME/.local/share}/applications/com.halvern.Corvale.SavePDF.desktop"
# Exec="<helper, with \ " ` $ escaped and % doubled>" %F, as the program writes it.
helper=$(sed -n 's/^Exec="\(.*\)" %F$/\1/p' "$entry" 2>/dev/null | head -n 1 | sed 's/%%/%/g; s/\\\(.\)/\1/g')
if [ -z "$helper" ] || [ ! -x "$helper" ]; then
  log "no Save PDF to Corvale for $(id -un): start Corvale once, then print again ($pdf is kept)"
  exit 1
fi
exec "$helper" "$pdf"
