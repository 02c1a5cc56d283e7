#!/usr/bin/env bash
# Adds the print queue "Corvale" (on Debian's CUPS PDF printer) whose jobs arrive in the library of the
# printing user: the printer writes each job's PDF into the user's ~/PDF folder, then runs the
# post-processing hook (scripts/print-queue-hook.sh) as that user, which hands the PDF to the user's
# "Save PDF to Corvale". Needs root, and the packages of `CORVALE_PRINT_QUEUE=1 ./scripts/install-deps.sh`.
# Safe to run again. Settings (environment):
#   CORVALE_PRINT_QUEUE_NAME   the queue's name (default Corvale)
#   CORVALE_PRINT_HOOK_DIR     where the hook is installed (default /usr/local/lib/corvale)
#   CUPS_SERVER                the CUPS server lpadmin talks to (default: the system's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
queue=${CORVALE_PRINT_QUEUE_NAME:-Corvale}
hookdir=${CORVALE_PRINT_HOOK_DIR:-/usr/local/lib/corvale}
hook=$hookdir/corvale-print-hook
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

fail() { echo "install-print-queue: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root: run it with sudo"
[[ $queue =~ ^[A-Za-z0-9_]+$ ]] || fail "the queue name may hold letters, digits and _ only"
# The PDF printer starts the hook through a command line of its own: its path must hold no character a
# shell would read.
[[ $hook =~ ^[A-Za-z0-9_./-]+$ ]] || fail "the hook folder may hold letters, digits and _ . / - only"
[ -x /usr/lib/cups/backend/cups-pdf ] && [ -f "$ppd" ] ||
  fail "the CUPS PDF printer is missing: run CORVALE_PRINT_QUEUE=1 ./scripts/install-deps.sh first"
command -v lpadmin >/dev/null || fail "lpadmin is missing: run CORVALE_PRINT_QUEUE=1 ./scripts/install-deps.sh first"

install -d -m 0755 "$hookdir"
install -m 0755 "$root/scripts/print-queue-hook.sh" "$hook"

# The printer's settings for this queue alone (it reads /etc/cups/cups-pdf-<queue>.conf for the device
# cups-pdf:/<queue>, whichever CUPS server runs it); the other PDF queues keep theirs.
conf=/etc/cups/cups-pdf-$queue.conf
tmp=$(mktemp "$conf.XXXXXX")
cat > "$tmp" <<CONF
# Written by Corvale's install-print-queue.sh: the queue "$queue" hands each printed PDF to Corvale.
Out \${HOME}/PDF
UserUMask 0077
DecodeHexStrings 0
PostProcessing $hook
CONF
chmod 0644 "$tmp"
mv -f "$tmp" "$conf"

lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" -D "Save PDF to Corvale" -o printer-is-shared=false
echo "install-print-queue: the queue \"$queue\" is ready; a job printed to it arrives in the printing user's library"
