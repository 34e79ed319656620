#!/usr/bin/env bash
# The bash completion of quillet-cli (packaging/completion/quillet-cli) with
# bash-completion's helpers stubbed: options, the values of -T, field names
# for -e after -T fields, and the adapters for -i.
#   completion_test.sh SOURCE_DIR QUILLET_CLI
set -uo pipefail
source_dir=$1
cli=$2
# The adapters come from the driver, run here with folders of this test's own.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -m 0700 "$folder/runtime"
export HOME=$folder XDG_STATE_HOME=$folder/state XDG_CONFIG_HOME=$folder/config \
    XDG_RUNTIME_DIR=$folder/runtime QUILLET_DEVHOST=off QUILLET_NDIS_LIVE=0 \
    QUILLET_REPLAY_FILES=$source_dir/data/sample.cap
# The window's completion asks quillet-cli by name.
PATH=$(dirname "$cli"):$PATH
_init_completion() {
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
}
_filedir() { COMPREPLY=(FILES); }
compopt() { :; }
# shellcheck source=/dev/null
source "$source_dir/packaging/completion/quillet-cli"
# shellcheck source=/dev/null
source "$source_dir/packaging/completion/Quillet"

failed=0
expect() { # description, a word the completion must offer, the command line words...
    local what=$1 want=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$completer" "$cli" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$want"; then
        echo "ok   $what"
    else
        echo "FAIL $what: '$want' not in: ${COMPREPLY[*]}"
        failed=1
    fi
}
completer=_quillet_cli
expect "long options" --output-format= quillet-cli --out
expect "short options" -ttt quillet-cli -tt
expect "-T's forms" fields quillet-cli -r f.cap -T f
expect "fields after -T fields" dns.qry.name quillet-cli -T fields -e dns.q
expect "fields of --field" tls.sni quillet-cli --field tls
expect "files for -r" FILES quillet-cli -r ""
expect "the replay adapter for -i" REPLAY1 quillet-cli -i REP
expect "a number from -D for -i" 1 quillet-cli -i ""
expect "filter words" port quillet-cli -r f.cap tcp po
completer=_quillet
expect "the window's options" --help Quillet --he
expect "the window's adapters" REPLAY1 Quillet -i REP
exit "$failed"
