#!/bin/bash
# A simulated host never reaches the machine it runs on: libtoka_simulated.so without a scenario, without
# a root, with a root that is or resolves to "/", or with an unknown scenario, and tokactl --simulate on
# "/", refuse to open, and the real host's paths they would have written stay as they were. Where strace
# is installed, the refused runs are traced too: no file is created or opened for writing, no directory
# made and no program started. A simulated session's host tools are the simulated host's: a virtual
# function's settings through "ip" take effect and read back without a program started.
#
#   refusals.sh ENVIRONMENT_HOST LIBTOKA_SIMULATED TOKACTL
set -u
host=$1 lib=$2 tokactl=$3
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
: > "$fresh/failures"

# LeakSanitizer cannot run under ptrace: a sanitized build's traced runs go without it.
traced_options="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

real_paths=(/scratch /scratch/Tarvek /tmp/toka2d.log /tmp/ima.log /etc/issue.net /etc/banner
            /etc/vmware-release /etc/vmware /var/lib/toka-sim)
snapshot() {
    for p in "${real_paths[@]}"; do stat -c '%n %s %Y %i' "$p" 2>/dev/null || echo "$p absent"; done
}

# A failure, told on standard error and counted in a file: the checks run inside command substitutions,
# whose variables the script does not see again.
failed() {
    echo "FAIL $*" >&2
    echo "$*" >> "$fresh/failures"
}

# Runs a refused command, traced where strace exists; fails the case when it wrote or started anything
# (beyond env, which starts the command it is given).
refused() {
    local what=$1
    shift
    local before after trace="$fresh/trace"
    before=$(snapshot)
    if command -v strace >/dev/null; then
        ASAN_OPTIONS=$traced_options strace -f -o "$trace" \
            -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,execve "$@" 2>/dev/null
    else
        "$@" 2>/dev/null
    fi
    local rc=$?
    after=$(snapshot)
    if [ "$before" != "$after" ]; then
        failed "$what: the real host changed"; diff <(echo "$before") <(echo "$after") >&2
    fi
    if [ -f "$trace" ]; then
        # Writes that succeeded, and every program started after the one run.
        local writes started=1
        [ "$1" = env ] && started=2
        writes=$(grep -E '(O_WRONLY|O_RDWR|O_CREAT|mkdir|rename|unlink|creat\()' "$trace" | grep -v '= -1 ' | grep -v '^[0-9]* +++')
        if [ -n "$writes" ]; then failed "$what: it wrote"; echo "$writes" >&2; fi
        if [ "$(grep -c 'execve(' "$trace")" -gt "$started" ]; then
            failed "$what: it started a program"; grep 'execve(' "$trace" >&2
        fi
        rm -f "$trace"
    fi
    echo "$rc"
}

expect_refused() {
    local what=$1 text=$2
    shift 2
    local rc
    rc=$(refused "$what" env "$@" "$host" "$lib" refused "$text" | tail -1)
    if [ "$rc" != 0 ]; then failed "$what: not refused as expected (exit $rc)"; fi
}

mkdir "$fresh/root" "$fresh/other"
ln -s / "$fresh/link-to-real-root"
touch "$fresh/plain-file"
expect_refused "no scenario" "TOKA_SIM_SCENARIO" -u TOKA_SIM_SCENARIO -u TOKA_SIM_ROOT
expect_refused "no root" "TOKA_SIM_ROOT" -u TOKA_SIM_ROOT TOKA_SIM_SCENARIO=qm3
expect_refused "an empty root" "TOKA_SIM_ROOT" TOKA_SIM_SCENARIO=qm3 TOKA_SIM_ROOT=
expect_refused "the real root" "real host's root" TOKA_SIM_SCENARIO=qm3 TOKA_SIM_ROOT=/
expect_refused "a root climbing to /" "real host's root" TOKA_SIM_SCENARIO=qm3 "TOKA_SIM_ROOT=$fresh/../../../../../../../.."
expect_refused "a link to /" "real host's root" TOKA_SIM_SCENARIO=qm3 "TOKA_SIM_ROOT=$fresh/link-to-real-root"
expect_refused "a file as root" "not a directory" TOKA_SIM_SCENARIO=qm3 "TOKA_SIM_ROOT=$fresh/plain-file"
expect_refused "an unknown scenario" "no scenario 'qm9'" TOKA_SIM_SCENARIO=qm9 "TOKA_SIM_ROOT=$fresh/root"
if [ -n "$(ls -A "$fresh/root")" ]; then failed "an unknown scenario wrote into its root"; fi

for root in / "$fresh/link-to-real-root" "$fresh/other/../../../../../../.."; do
    rc=$(refused "tokactl --root $root" "$tokactl" --root "$root" --simulate qm3 get TOKADebugLevel | tail -1)
    if [ "$rc" = 0 ]; then failed "tokactl --root $root --simulate succeeded"; fi
done

# A simulated session that sets a virtual function's MAC address, VLAN and rate: the host's "ip" is
# the simulated host's, so the sets succeed, read back, and start no program.
vf=Quilmar0/NICPhysicalHBA1/NICLogicalHBA2
printf 'set %s/MACAddress 00:0a:0b:0c:0d:0e\nset %s/VLANID 100\nset %s/TxRate 500\nget %s/MACAddress\nget %s/VLANID\nget %s/TxRate\n' \
    $vf $vf $vf $vf $vf $vf > "$fresh/vf.batch"
if command -v strace >/dev/null; then
    read_back=$(ASAN_OPTIONS=$traced_options strace -f -o "$fresh/vf.trace" -e trace=execve \
        "$tokactl" --root "$fresh/root" --simulate ferrox-sriov -b "$fresh/vf.batch")
    if [ "$(grep -c 'execve(' "$fresh/vf.trace")" != 1 ]; then
        failed "the virtual function's sets started a program"; grep 'execve(' "$fresh/vf.trace" >&2
    fi
else
    read_back=$("$tokactl" --root "$fresh/root" --simulate ferrox-sriov -b "$fresh/vf.batch")
fi
if [ "$read_back" != $'00:0a:0b:0c:0d:0e\n100\n500' ]; then
    failed "the virtual function's settings read back as: $read_back"
fi

failures=$(wc -l < "$fresh/failures")
[ "$failures" = 0 ] && echo "refusals: every refused start wrote nothing; the simulated host started no program"
exit "$failures"
