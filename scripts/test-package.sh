#!/usr/bin/env bash
# Installs the packages from build-deb/ (scripts/package.sh makes them if missing) into a clean Debian 12 root
# made by mmdebstrap from this machine's apt mirror, and checks them as a player and an operator would:
# the installed game plays headless as an ordinary user from another folder, the menu and AppStream know it;
# then the root boots with systemd (private network) and the service must be enabled, answer, keep an account
# across a restart, log errors at priority 3, and leave nothing behind on purge. Every wait is bounded.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_PACKAGING=1 scripts/install-deps.sh
out=${BUILD_DIR:-build-deb}
if ! compgen -G "$out/blessing_*.deb" >/dev/null || ! compgen -G "$out/blessing-cloud_*.deb" >/dev/null; then
  scripts/package.sh
fi
start=$SECONDS
say() { echo "test-package: $*"; }
fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d /var/tmp/blessing-root.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root

# The mirror and the suite's options that this machine's apt uses (a snapshot mirror has expired Release
# files; the host then says so in its configuration, and the root's apt is told the same).
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p; s/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(http[^[:space:]]*debian\)[[:space:]]\+bookworm[[:space:]].*/\2/p' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -m1 -E '/debian/?$' || true)
mirror=${mirror:-http://deb.debian.org/debian}
aptopts=()
if apt-config dump Acquire::Check-Valid-Until | grep -q '"false"'; then
  aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')
fi
# The smaller of the two CJK fonts the game may use; the menu parser and appstreamcli for the checks.
timeout 300 mmdebstrap --quiet --variant=apt --format=directory --skip=cleanup/apt/lists "${aptopts[@]}" \
  --include=systemd,systemd-sysv,dbus,passwd,curl,fonts-wqy-microhei,python3-xdg,lxmenu-data,appstream \
  bookworm "$root" "deb $mirror bookworm main" || fail "mmdebstrap could not make the root"
say "clean Debian 12 root from $mirror in $((SECONDS - start)) s"

# Commands in the root, not booted: its own namespaces, the host's network (for apt).
in_root() { timeout 180 systemd-nspawn --quiet --register=no --keep-unit --as-pid2 -D "$root" "$@"; }

mkdir -p "$root/srv/debs"
cp "$out"/blessing_*.deb "$out"/blessing-cloud_*.deb "$root/srv/debs/"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /srv/debs/*.deb' \
  >"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; fail "apt could not install the packages"; }
say "apt installed $(cd "$out" && echo blessing_*.deb blessing-cloud_*.deb) in the root"

# The player: an ordinary user, in a folder of theirs that is not the program's.
in_root sh -c 'useradd --create-home player && mkdir /home/player/elsewhere && chown player: /home/player/elsewhere' \
  >"$work/user.log" 2>&1 || { cat "$work/user.log"; fail "no user for the game"; }
in_root runuser -l player -c 'set -e; cd ~/elsewhere
  timeout 60 blessing --headless --frames 60
  timeout 120 blessing --headless >demo.log 2>&1 || { tail -20 demo.log; exit 1; }
  grep -q "demo finished" demo.log && test -s screenshots/04-main.png' >"$work/play.log" 2>&1 ||
  { cat "$work/play.log"; fail "the installed game does not play"; }
say "the installed game played 60 frames and the demo as a user from another folder"

in_root python3 -c '
import sys, xdg.Menu
def walk(menu, path):
    for entry in menu.getEntries():
        if isinstance(entry, xdg.Menu.Menu):
            yield from walk(entry, path + [entry.getName()])
        elif isinstance(entry, xdg.Menu.MenuEntry):
            yield path, entry
found = [(p, e) for p, e in walk(xdg.Menu.parse("/etc/xdg/menus/lxde-applications.menu"), [])
         if e.DesktopFileID == "io.github.blessinggame.Blessing.desktop"]
if not found:
    sys.exit("not in the menu")
path, entry = found[0]
print("menu: %s > %s (%s)" % ("/".join(path), entry.DesktopEntry.getName(), entry.DesktopEntry.getExec()))
' >"$work/menu.txt" 2>&1 || { cat "$work/menu.txt"; fail "the desktop entry is not in the parsed menu"; }
say "$(cat "$work/menu.txt")"
in_root appstreamcli get --no-color io.github.blessinggame.Blessing >"$work/as.txt" 2>&1 && grep -q '^Identifier: io.github.blessinggame.Blessing' "$work/as.txt" ||
  { cat "$work/as.txt"; fail "appstreamcli does not know the game"; }
say "appstreamcli get: $(grep -m1 '^Name:' "$work/as.txt")"

# The operator's checks, run by the booted root itself; the root stops with their status.
cat >"$root/usr/local/sbin/package-check" <<'CHECK'
#!/bin/sh
set -u
say() { echo "test-package: $*"; }
fail() { echo "test-package: FAILED: $*"; journalctl -u blessing-cloud --no-pager -n 20; exit 1; }
url=http://127.0.0.1:8790
# Answers once the service is active and serves /healthz, within ten seconds.
wait_healthy() {
  i=0
  until systemctl is-active -q blessing-cloud && curl -fsS --max-time 2 "$url/healthz" >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 50 ] || return 1; sleep 0.2
  done
}
[ "$(systemctl is-enabled blessing-cloud)" = enabled ] || fail "the service is not enabled"
wait_healthy || fail "the service does not answer /healthz"
[ "$(systemctl show -P Type blessing-cloud)" = notify ] && [ "$(systemctl show -P WatchdogUSec blessing-cloud)" != 0 ] ||
  fail "the service is not Type=notify with a watchdog"
say "the service is enabled, active (Type=notify, watchdog $(systemctl show -P WatchdogUSec blessing-cloud)) and answers /healthz"
[ "$(stat -c %a /etc/blessing-cloud.env)" = 600 ] && dpkg-query -W -f='${Conffiles}' blessing-cloud | grep -q /etc/blessing-cloud.env ||
  fail "/etc/blessing-cloud.env is not a conffile of mode 0600"
token=$(curl -fsS --max-time 5 -X POST "$url/v1/accounts" | sed -n 's/.*"token": *"\([^"]*\)".*/\1/p')
[ -n "$token" ] || fail "no account was created"
user_data() { curl -fsS --max-time 5 -X POST "$url/v1/functions/getUserData" -H "Authorization: Bearer $token" -d '{}'; }
user_data >/dev/null || fail "the new account's token is refused"
say "an account was created and its token is taken"
journalctl -u blessing-cloud -p info..info -o cat --no-pager | grep -q '^blessing-cloud listening' ||
  fail "the start line is not in the journal at priority 6"
if journalctl SYSLOG_IDENTIFIER=blessing-cloud -o cat --no-pager | grep -q '^\['; then
  fail "the service's journal lines carry a second timestamp"
fi
cp /etc/blessing-cloud.env /run/env.saved
echo 'BLESSING_CLOUD_DATABASE=postgresql://blessing@127.0.0.1:1/none' >>/etc/blessing-cloud.env
timeout 30 systemctl restart blessing-cloud 2>/dev/null
errors() { journalctl SYSLOG_IDENTIFIER=blessing-cloud -p err..err -o cat --no-pager; }
errors | grep -q 'cannot start' || fail "a start on an unreachable database is not logged at priority 3"
say "the service's error reaches the journal at priority 3: $(errors | grep -m1 'cannot start' | cut -c1-60).."
cp /run/env.saved /etc/blessing-cloud.env
systemctl reset-failed blessing-cloud
timeout 30 systemctl restart blessing-cloud || fail "systemctl restart fails"
wait_healthy || fail "the service does not answer after systemctl restart"
user_data >/dev/null || fail "the account is lost across a restart"
say "the service survives systemctl restart with its accounts"
timeout 60 env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q blessing-cloud >/dev/null 2>&1 || fail "purge fails"
for f in /var/lib/blessing-cloud /var/lib/private/blessing-cloud /etc/blessing-cloud.env /lib/systemd/system/blessing-cloud.service; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after purge"
done
if systemctl is-active -q blessing-cloud; then fail "the service still runs after purge"; fi
say "purge stops the service and removes its state and files"
echo ok >/package-check.ok
CHECK
chmod 755 "$root/usr/local/sbin/package-check"
cat >"$root/etc/systemd/system/package-check.service" <<'UNIT'
[Unit]
Description=checks of the installed blessing-cloud package
After=multi-user.target blessing-cloud.service
SuccessAction=exit
FailureAction=exit
[Service]
Type=oneshot
ExecStart=/usr/local/sbin/package-check
StandardOutput=journal+console
StandardError=journal+console
[Install]
WantedBy=multi-user.target
UNIT
ln -s /etc/systemd/system/package-check.service "$root/etc/systemd/system/multi-user.target.wants/package-check.service"
: >"$root/etc/machine-id"
timeout 150 systemd-nspawn --quiet --register=no --keep-unit --private-network -D "$root" -b \
  </dev/null >"$work/boot.log" 2>&1 || true
grep -a -o 'test-package: .*' "$work/boot.log" || true
if [ ! -e "$root/package-check.ok" ]; then
  grep -a -v 'test-package: ' "$work/boot.log" | tail -30
  fail "the service's checks in the booted root did not pass"
fi
say "passed in $((SECONDS - start)) s"
