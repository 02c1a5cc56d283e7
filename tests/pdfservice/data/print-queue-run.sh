#!/bin/sh
# Runs inside a private mount namespace (unshare -m) of the print queue test, as root: a CUPS server of
# its own, the queue as scripts/install-print-queue.sh adds it, the program, and one job printed with lp.
# The namespace's /etc/cups and /root are folders of the test, so nothing of the machine's changes.
# Arguments: the test's folder, the checkout, the program. Ends with 0 once the job is in the library.
set -eu
T=$1
checkout=$2
program=$3

mount --bind "$T/etc-cups" /etc/cups
mount --bind "$T/home" /root
# The user's runtime folder, and what the print server and the PDF printer write outside their settings.
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/user/0 /run/cups
chmod 0700 /run/user/0
for folder in /var/spool/cups-pdf /var/log/cups /var/cache/cups; do
  if [ -d "$folder" ]; then mount -t tmpfs -o mode=0755 tmpfs "$folder"; fi
done

# Waits (at most about three minutes) until the command succeeds.
wait_for() {
  i=0
  until "$@"; do
    i=$((i + 1))
    if [ $i -gt 1800 ]; then echo "gave up waiting for: $*" >&2; return 1; fi
    sleep 0.1
  done
}

cupsd -f -c /etc/cups/cupsd.conf -s /etc/cups/cups-files.conf &
cupsd=$!
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  kill "$cupsd" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
wait_for test -S "$T/cups.sock"
export CUPS_SERVER="$T/cups.sock"
wait_for lpstat -r >/dev/null

CORVALE_PRINT_HOOK_DIR="$T/hook" "$checkout/scripts/install-print-queue.sh"

HOME=/root XDG_RUNTIME_DIR=/run/user/0 QT_QPA_PLATFORM=offscreen \
  "$program" /root/Documents/Corvale/Default/Corvale.cvlibrary >"$T/program.out" 2>&1 &
program_pid=$!
wait_for test -f /root/.local/share/applications/com.halvern.Corvale.SavePDF.desktop

lp -d Corvale -t "Minutes; \$(touch $T/ran) \`touch $T/ran\`" "$T/minutes.txt"
arrived() { ls /root/Documents/Corvale/Default/Documents/*.pdf >/dev/null 2>&1; }
if ! wait_for arrived; then
  tail -n 30 "$T/log/error_log" /var/log/cups/cups-pdf-Corvale_log >&2
  exit 1
fi
# The spool files go once the program has taken them.
spool_empty() { [ -z "$(ls -A "/run/user/0/Corvale Print Spool")" ]; }
wait_for spool_empty
# The import has ended once its notice was logged: only then does a quit not ask about it.
imported() { grep -qs '"Import Complete"' /root/.local/state/Corvale/Logs/Corvale_*.log; }
wait_for imported
kill -TERM "$program_pid"
wait "$program_pid"
status=$?
program_pid=
exit $status
