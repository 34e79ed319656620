#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR VERSION WITH_UI
# Installs the build into a private DESTDIR under /usr and checks what arrived.
set -euo pipefail
build=$1 source=$2 version=$3 with_ui=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
usr=$stage/usr

# The files of a complete program, in their places.
expected=(
  bin/quillet-cli
  sbin/quillet-devhost
  lib/systemd/system/quillet-devhost.socket
  lib/systemd/system/quillet-devhost.service
  lib/sysusers.d/quillet.conf
  lib/quillet/libquilldrv.so
  share/quillet/sample.cap
  share/doc/quillet-cli/copyright
  share/doc/quillet-cli/changelog.gz
  share/doc/quillet-devhost/copyright
  share/doc/quillet-devhost/changelog.gz
  share/lintian/overrides/quillet-cli
  share/bash-completion/completions/quillet-cli
  share/doc/quillet-cli/clickhouse/packets.sql
)
if [ "$with_ui" = ON ]; then
  expected+=(
    bin/Quillet
    share/doc/quillet/copyright
    share/bash-completion/completions/Quillet
    share/applications/org.quillet.Quillet.desktop
    share/metainfo/org.quillet.Quillet.metainfo.xml
    share/icons/hicolor/scalable/apps/org.quillet.Quillet.svg
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/org.quillet.Quillet.png")
  done
fi
for page in "$source"/docs/man/*.[1-8]; do
  [ -e "$page" ] || continue
  name=$(basename "$page")
  expected+=("share/man/man${name##*.}/$name.gz")
done
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "not installed: $file"
done

# Nothing names the source or build tree: no RUNPATH, compiled-in folder or debug
# information (the source folder is a prefix of the build folder's path).
for tree in "$source" "$build"; do
  if holders=$(grep -rlF -- "$tree" "$stage"); then
    fail "installed files hold $tree: $holders"
  fi
done
# Every RUNPATH is relative to the object's own folder.
while IFS= read -r -d '' object; do
  if head -c 4 "$object" | grep -q $'\x7fELF'; then
    runpath=$(readelf -d "$object" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    IFS=: read -ra entries <<<"$runpath"
    for entry in "${entries[@]}"; do
      case $entry in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "${object#"$stage"} searches $entry" ;;
      esac
    done
  fi
done < <(find "$stage" -type f -print0)

# The installed programs run with nothing but their own files: a clean environment
# (no LD_LIBRARY_PATH), private folders for what the tool keeps, the driver in
# this process (QUILLET_DEVHOST=off) even where a host serves the machine.
mkdir -p "$work/home" "$work/config" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" QUILLET_DEVHOST=off "$@"
}

# The sample through the installed file reader, and the SAMPLE1 adapter, which the
# installed driver (found in lib/quillet) replays from the installed sample.
if ! run "$usr/bin/quillet-cli" -r "$usr/share/quillet/sample.cap" >"$work/read.out" 2>"$work/read.err"; then
  fail "quillet-cli -r on the installed sample: $(cat "$work/read.err")"
fi
frames=$(wc -l <"$work/read.out")
[ "$frames" -ge 200 ] || fail "quillet-cli -r printed $frames rows of the sample"
if ! run "$usr/bin/quillet-cli" -i SAMPLE1 -c 20 >"$work/live.out" 2>"$work/live.err"; then
  fail "quillet-cli -i SAMPLE1 through the installed driver: $(cat "$work/live.err")"
fi
# The replay plays the file from its first frame; frames indicated while the capture
# is still being set up (between the hardware filter and the driver buffer) may be
# lost, so the rows are the file's rows from some frame on, numbers aside.
rows_follow_the_file() { # LIVE FILE
  awk -F'\t' 'NR == FNR { file[NR] = $2 "\t" $3; n = NR; next }
              { live[++m] = $2 "\t" $3 }
              END {
                for (s = 1; m > 0 && s <= n - m + 1; s++) {
                  same = 1
                  for (i = 1; i <= m && same; i++) same = file[s + i - 1] == live[i]
                  if (same) exit 0
                }
                exit 1
              }' "$2" "$1"
}
if [ "$(wc -l <"$work/live.out")" -ne 20 ] || ! rows_follow_the_file "$work/live.out" "$work/read.out"; then
  fail "the SAMPLE1 capture differs from the installed sample: $(diff <(head -n 20 "$work/read.out") "$work/live.out" | head -5)"
fi

# One version everywhere: the programs, the changelog and the metainfo.
cli_version=$(run "$usr/bin/quillet-cli" --version 2>&1 | head -n 1) || true
[[ $cli_version == *" $version" ]] || fail "quillet-cli --version says '$cli_version', not $version"
host_version=$(run "$usr/sbin/quillet-devhost" --version 2>&1) || true
[ "$host_version" = "quillet-devhost $version" ] || fail "quillet-devhost --version says '$host_version'"
changelog_version=$(gzip -dc "$usr/share/doc/quillet/changelog.gz" | sed -n '1s/^quillet (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is '$changelog_version', not $version"
if [ "$with_ui" = ON ]; then
  app_version=$(run "$usr/bin/Quillet" --version 2>/dev/null) || true
  [ "$app_version" = "Quillet $version" ] || fail "Quillet --version says '$app_version'"
  grep -q "<release version=\"$version\"" "$usr/share/metainfo/org.quillet.Quillet.metainfo.xml" ||
    fail "the metainfo's release is not $version"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr/share/applications/org.quillet.Quillet.desktop" ||
      fail "desktop-file-validate refuses the desktop entry"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/org.quillet.Quillet.metainfo.xml" >"$work/as.out" 2>&1 ||
      fail "appstreamcli refuses the metainfo: $(cat "$work/as.out")"
  fi
fi

# The service starts the installed host.
host_of() { sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$1/lib/systemd/system/quillet-devhost.service"; }
[ "$(host_of "$usr")" = /usr/sbin/quillet-devhost ] ||
  fail "the service starts '$(host_of "$usr")', not /usr/sbin/quillet-devhost"

# The same build installed under another prefix runs from there as well: nothing
# depends on the prefix the tree was configured with, and the service names the
# host where that installation put it.
other=$work/other
DESTDIR=$other cmake --install "$build" --prefix /opt/quillet >"$work/install-other.log" ||
  { cat "$work/install-other.log" >&2; exit 1; }
if ! run "$other/opt/quillet/bin/quillet-cli" -i SAMPLE1 -c 20 >"$work/other.out" 2>"$work/other.err"; then
  fail "quillet-cli -i SAMPLE1 installed under /opt/quillet: $(cat "$work/other.err")"
fi
if [ "$(wc -l <"$work/other.out")" -ne 20 ] || ! rows_follow_the_file "$work/other.out" "$work/read.out"; then
  fail "the capture under /opt/quillet differs from the installed sample"
fi
[ "$(host_of "$other/opt/quillet")" = /opt/quillet/sbin/quillet-devhost ] ||
  fail "under /opt/quillet the service starts '$(host_of "$other/opt/quillet")'"

[ "$failures" -eq 0 ] || exit 1
echo "installed program complete and relocatable ($frames sample rows)"
