#!/usr/bin/env bash
# The library as an outside project gets it: configured on its own with tests and benchmarks off (and
# their packages hidden), built, installed into a prefix; then a C program is built against that prefix
# once through find_package(toka) and once through pkg-config, linked to libtoka.so.1, and run.
#
#   check.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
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
rm -rf "$prefix" "$work/consumer-build" "$work/root" "$work/tmp"
mkdir -p "$work/tmp"

fail() {
    echo "install check: $*" >&2
    exit 1
}

# The configure prefix differs from the one installed into: the package and the pkg-config file must
# find the prefix they were installed in.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DTOKA_BUILD_TESTS=OFF -DTOKA_BUILD_BENCHMARKS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_INSTALL_PREFIX="$work/unused-prefix" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure without tests failed"; }
cmake --build "$build" -j 2 >"$work/build.log" || { tail -50 "$work/build.log"; fail "build failed"; }
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed"

# What is installed, and what is not.
for f in include/toka/toka.h bin/tokactl; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in include/toka/sim.h include/toka/internal.h; do
    [ ! -e "$prefix/$f" ] || fail "$f is installed"
done
library=$(find "$prefix" -name 'libtoka.so.1' -print -quit)
[ -n "$library" ] || fail "libtoka.so.1 is not installed"
libdir=$(dirname "$library")
[ -L "$libdir/libtoka.so" ] || fail "no development link libtoka.so"
[ ! -e "$libdir/libtoka_static_archive.a" ] || fail "the static archive of the tests is installed"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtoka.so.1 ] || fail "SONAME is '$soname', not libtoka.so.1"
[ -f "$libdir/cmake/toka/tokaConfig.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/toka.pc" ] || fail "no pkg-config file"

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

for program in "$work/consumer-build/consumer" "$work/consumer-pc"; do
    readelf -d "$program" | grep -q 'NEEDED.*\[libtoka\.so\.1\]' || fail "$program does not link libtoka.so.1"
done

# A root of their own: each program with the libraries the loader resolves for it, at the same paths.
root=$work/root
mkdir -p "$root/tmp" "$root/bin"
for program in "$work/consumer-build/consumer" "$work/consumer-pc"; do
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
for program in consumer consumer-pc; do
    out=$(LD_LIBRARY_PATH=$libdir "${enter[@]}" "/bin/$program" 2>&1) || fail "$program failed: $out"
    [ "$out" = "consumer: opened, status 313, service version 0" ] || fail "$program: unexpected '$out'"
done
[ -d "$root/scratch/Tarvek" ] || fail "the library did not run against the root it was given"
echo "install check: installed, built both ways, and ran TOKA_init/TOKA_exit through libtoka.so.1"
