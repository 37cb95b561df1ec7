#!/usr/bin/env bash
# The library as an outside project gets it: configured on its own with tests and benchmarks off (and
# their packages hidden), built with Ninja and without a warning, installed into a prefix; every name it
# exports declared in an installed header; tokactl's manual page installed and rendering; then a C
# program is built against that prefix through find_package(toka), through pkg-config, and through
# pkg-config with an rpath, linked to libtoka.so.1, and run. The component "simulated" is installed last:
# a client that embeds the simulated adapter is built through find_package(toka COMPONENTS simulated)
# and run, and the client of libtoka.so.1 runs unchanged against a simulated host with the simulated
# library preloaded.
#
#   check.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
#
# Its build runs TOKA_JOBS jobs (tests/run sets it), one per core without it.
#
# The programs run TOKA_init and TOKA_exit on the host the library sees at "/", so they run in a
# directory of their own made the root (chroot, in a user namespace when not root): nothing of the
# machine's own /scratch or /tmp is touched. Where no chroot is possible the run is skipped (77).
set -euo pipefail
src=$1
work=$2
cc=$3
cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
build=$work/build
prefix=$work/prefix
mkdir -p "$work"
rm -rf "$prefix" "$work/consumer-build" "$work/sim-consumer-build" "$work/root" "$work/tmp" "$work/sim-roots"
mkdir -p "$work/tmp"

fail() {
    echo "install check: $*" >&2
    exit 1
}

# The configure prefix differs from the one installed into: the package and the pkg-config file must
# find the prefix they were installed in.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DTOKA_BUILD_TESTS=OFF -DTOKA_BUILD_BENCHMARKS=OFF -DTOKA_BUILD_SIMULATED=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_INSTALL_PREFIX="$work/unused-prefix" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure without tests failed"; }
cmake --build "$build" -j "${TOKA_JOBS:-$(nproc 2>/dev/null || echo 2)}" >"$work/build.log" ||
    { tail -50 "$work/build.log"; fail "build failed"; }
if grep -E "warning:" "$work/build.log" >&2; then fail "the release build warns"; fi
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed"

# What is installed, and what is not.
for f in toka ima ima_records ima_frame engine services iscsi adapter startup openiscsi node login_options; do
    [ -f "$prefix/include/toka/$f.h" ] || fail "include/toka/$f.h is not installed"
done
[ -f "$prefix/bin/tokactl" ] || fail "bin/tokactl is not installed"
for f in include/toka/sim.h include/toka/internal.h include/toka/plugin_access.h; do
    [ ! -e "$prefix/$f" ] || fail "$f is installed"
done
[ -z "$(find "$prefix" -name 'libtoka_simulated*' -o -name 'tokaSimulatedTargets*')" ] ||
    fail "the simulated library is installed without its component being asked for"
library=$(find "$prefix" -name 'libtoka.so.1' -print -quit)
[ -n "$library" ] || fail "libtoka.so.1 is not installed"
libdir=$(dirname "$library")
[ -L "$libdir/libtoka.so" ] || fail "no development link libtoka.so"
[ ! -e "$libdir/libtoka_static_archive.a" ] || fail "the static archive of the tests is installed"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtoka.so.1 ] || fail "SONAME is '$soname', not libtoka.so.1"
[ -f "$libdir/cmake/toka/tokaConfig.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/toka.pc" ] || fail "no pkg-config file"

# Every exported name declared once in the installed headers, which strict C and C++ clients include.
bash "$here/check_declarations.sh" "$library" "$cc" "$cxx" "" "$prefix"/include/toka/*.h ||
    fail "the installed headers do not declare what the library exports"

# The manual page: installed, rendered without a complaint, and telling every command and scenario.
page=$prefix/share/man/man1/tokactl.1
[ -f "$page" ] || fail "share/man/man1/tokactl.1 is not installed"
if command -v man >/dev/null 2>&1; then
    MANWIDTH=100 man --warnings -P cat -l "$page" >"$work/man.txt" 2>"$work/man.log" || fail "man -l failed"
elif command -v groff >/dev/null 2>&1; then
    groff -man -ww -Tutf8 "$page" >"$work/man.txt" 2>"$work/man.log" || fail "groff failed"
else
    echo "install check: neither man nor groff here to render the manual page" >&2
    : >"$work/man.log"
    sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' "$page" >"$work/man.txt"
fi
[ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "the manual page renders with warnings"; }
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "JSON OUTPUT" "SIMULATED SCENARIOS" "EXIT STATUS" \
    ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -q "^$heading\$" "$work/man.txt" || fail "the manual page has no $heading section"
done
# Written for a reader of the page, who has no README at hand.
if grep -n 'README' "$work/man.txt" >&2; then fail "the manual page speaks of the README"; fi
for command in $("$prefix/bin/tokactl" --help | sed -n '/^commands:/,/^PATH:/s/^  \([a-z-]*\) .*/\1/p'); do
    grep -qE "^ +$command( |\$)" "$work/man.txt" || fail "the manual page does not describe '$command'"
done
for scenario in $("$prefix/bin/tokactl" --help | sed -n '/^scenarios/,/^exit codes/s/^  \([a-z0-9-]*\)  .*/\1/p'); do
    grep -qE "^ +$scenario( |\$)" "$work/man.txt" || fail "the manual page does not list the scenario '$scenario'"
done

# tokactl as installed: usage, version, and a command against the simulated adapter.
"$prefix/bin/tokactl" --help | grep -q '^usage: tokactl' || fail "tokactl --help"
version=$("$prefix/bin/tokactl" --version)
simulated=$(TMPDIR=$work/tmp "$prefix/bin/tokactl" --simulate qm3 get TOKAServiceVersion 2>/dev/null)
[ "$version" = "tokactl $simulated" ] || fail "tokactl --version says '$version', the library '$simulated'"
[ -z "$(ls -A "$work/tmp")" ] || fail "tokactl left its temporary host root"

# An outside C program through find_package(toka).
cmake -S "$here/consumer" -B "$work/consumer-build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" || { cat "$work/consumer.log"; fail "find_package(toka)"; }
cmake --build "$work/consumer-build" >>"$work/consumer.log" || { cat "$work/consumer.log"; fail "consumer build"; }

# The same program through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion toka)" = 1.0.99.0 ] || fail "pkg-config version"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/consumer-pc" "$here/consumer/consumer.c" \
    $(pkg-config --cflags --libs toka) || fail "build through pkg-config"

# pkg-config names no run-time path: the loader finds the library through LD_LIBRARY_PATH, or through an
# rpath the client records itself.
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/consumer-rpath" "$here/consumer/consumer.c" \
    $(pkg-config --cflags --libs toka) -Wl,-rpath,"$libdir" || fail "build through pkg-config with an rpath"

for program in "$work/consumer-build/consumer" "$work/consumer-pc" "$work/consumer-rpath"; do
    readelf -d "$program" | grep -q 'NEEDED.*\[libtoka\.so\.1\]' || fail "$program does not link libtoka.so.1"
done
readelf -d "$work/consumer-build/consumer" | grep -qE "(RPATH|RUNPATH).*$libdir" ||
    fail "the find_package client records no run-time path to the library"

# The simulated adapter for embedders, installed on request beside the library.
cmake --install "$build" --prefix "$prefix" --component simulated >>"$work/install.log" ||
    fail "install of the component simulated failed"
[ -f "$prefix/include/toka/sim.h" ] || fail "the component simulated installs no include/toka/sim.h"
[ -L "$libdir/libtoka_simulated.so" ] && [ -e "$libdir/libtoka_simulated.so.1" ] ||
    fail "the component simulated installs no libtoka_simulated.so.1 with its development link"
soname=$(readelf -d "$libdir/libtoka_simulated.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtoka_simulated.so.1 ] || fail "the simulated library's SONAME is '$soname'"
cmake -S "$here/sim_consumer" -B "$work/sim-consumer-build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/sim-consumer.log" ||
    { cat "$work/sim-consumer.log"; fail "find_package(toka COMPONENTS simulated)"; }
cmake --build "$work/sim-consumer-build" >>"$work/sim-consumer.log" ||
    { cat "$work/sim-consumer.log"; fail "build of the client of the simulated library"; }
# The simulated hosts live in roots of their own; nothing of the machine's is touched.
mkdir -p "$work/sim-roots/embedded" "$work/sim-roots/preloaded"
out=$("$work/sim-consumer-build/sim_consumer" "$work/sim-roots/embedded" 2>&1) || fail "sim_consumer failed: $out"
[ "$out" = "sim_consumer: Quilmar0 is a QM3-D2, service version 1.0.99.0" ] || fail "sim_consumer: unexpected '$out'"
[ -d "$work/sim-roots/embedded/scratch/Tarvek" ] || fail "the embedded host's library ran outside its root"
out=$(LD_PRELOAD="$libdir/libtoka_simulated.so.1" TOKA_SIM_SCENARIO=qm3 TOKA_SIM_ROOT="$work/sim-roots/preloaded" \
    "$work/consumer-rpath" 2>&1) || fail "the client of libtoka.so.1 with the simulated library preloaded: $out"
[ "$out" = "consumer: opened, status 0, service version 1.0.99.0" ] ||
    fail "the client of libtoka.so.1 with the simulated library preloaded: unexpected '$out'"
[ -s "$work/sim-roots/preloaded/var/lib/toka-sim/host.state" ] || fail "the preloaded simulated host kept no state"

# A root of their own: each program with the libraries the loader resolves for it, at the same paths.
root=$work/root
mkdir -p "$root/tmp" "$root/bin"
for program in "$work/consumer-build/consumer" "$work/consumer-pc" "$work/consumer-rpath"; do
    cp "$program" "$root/bin/"
    LD_LIBRARY_PATH=$libdir ldd "$program" | grep -oE '/[^ ]+' | while read -r lib; do
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
done
# Changing the root needs the privilege; a user namespace gives it to a user who is not root.
if chroot / /bin/true 2>/dev/null; then
    enter=(chroot "$root")
elif unshare -r chroot / /bin/true 2>/dev/null; then
    enter=(unshare -r chroot "$root")
else
    echo "install check: built, installed and linked both ways; no chroot here to run the programs in"
    exit 77
fi
# consumer-pc finds the library through the loader's path only; the other two through their own.
for program in consumer-pc consumer consumer-rpath; do
    if [ "$program" = consumer-pc ]; then
        out=$(LD_LIBRARY_PATH=$libdir "${enter[@]}" "/bin/$program" 2>&1) || fail "$program failed: $out"
    else
        out=$(env -u LD_LIBRARY_PATH "${enter[@]}" "/bin/$program" 2>&1) || fail "$program failed: $out"
    fi
    [ "$out" = "consumer: opened, status 313, service version 0" ] || fail "$program: unexpected '$out'"
done
[ -d "$root/scratch/Tarvek" ] || fail "the library did not run against the root it was given"
echo "install check: installed, built both ways, ran TOKA_init/TOKA_exit through libtoka.so.1, and ran clients against the simulated adapter"
