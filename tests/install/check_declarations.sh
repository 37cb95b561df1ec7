#!/usr/bin/env bash
# Every name the shared library exports is declared, once, in an installed header, and a client that
# includes every installed header compiles cleanly as C and as C++.
#
#   check_declarations.sh LIBRARY C_COMPILER CXX_COMPILER SOURCE_DIR HEADER...
#
# HEADER... are the headers that are installed. They are copied alone into an include directory of
# their own, so an installed header that reaches for one that is not installed fails too. A probe
# client takes the address of every name `nm -D` lists, which compiles only where a header declares it.
# SOURCE_DIR ("" to skip) is searched for product headers that still declare an exported name
# themselves. Last, the check proves it can fail: with one declaration of each header taken out of a
# copy, the probe must no longer compile.
set -euo pipefail
library=$1
cc=$2
cxx=$3
source_dir=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() {
    echo "declarations: $*" >&2
    status=1
}

mkdir -p "$work/include/toka"
for header in "$@"; do cp "$header" "$work/include/toka/"; done
headers=$(cd "$work/include" && ls toka/*.h)

# Functions (T, W, i) and objects (B, D, R, ...), each without version suffix. Names the toolchain adds
# (a sanitizer's, reserved ones beginning with '_', ones that are no C identifier) are not the library's.
nm -D --defined-only "$library" | awk '{print $2, $3}' | sed 's/@.*//' |
    awk '$2 ~ /^[A-Za-z][A-Za-z0-9_]*$/' | sort -u -k2 >"$work/exports"
[ -s "$work/exports" ] || {
    echo "declarations: $library exports nothing" >&2
    exit 1
}

probe() {  # probe FILE [NAME_TO_LEAVE_OUT]
    {
        echo "/* Generated: every exported name, so that an undeclared one does not compile. */"
        for h in $headers; do echo "#include \"$h\""; done
        echo "#include <stdio.h>"
        echo "typedef void (*any_function)(void);"
        echo "static const any_function functions[] = {"
        awk '$1 ~ /^[TWi]$/ {print "    (any_function)" $2 ","}' "$work/exports"
        echo "};"
        echo "static const void *const objects[] = {"
        awk '$1 !~ /^[TWi]$/ {print "    (const void *)&" $2 ","}' "$work/exports"
        echo "};"
        echo "int main(void) {"
        echo "    printf(\"%u functions, %u objects\\n\", (unsigned)(sizeof functions / sizeof functions[0]),"
        echo "           (unsigned)(sizeof objects / sizeof objects[0]));"
        echo "    return functions[0] == 0 || objects[0] == 0;"
        echo "}"
    } >"$1"
}

probe "$work/probe.c"
c_flags=(-std=c11 -Wall -Wextra -pedantic -Werror)
cxx_flags=(-std=c++20 -Wall -Wextra -pedantic -Werror -x c++)
if ! "$cc" "${c_flags[@]}" -I"$work/include" -o "$work/probe" "$work/probe.c" "$library" 2>"$work/c.log"; then
    grep -E "error" "$work/c.log" | head -20 >&2
    fail "the C client of every installed header does not build (undeclared names above)"
fi
if ! "$cxx" "${cxx_flags[@]}" -I"$work/include" -c -o "$work/probe-cxx.o" "$work/probe.c" 2>"$work/cxx.log"; then
    grep -E "error" "$work/cxx.log" | head -20 >&2
    fail "the same client does not compile as C++"
fi

# Once: one declaration of each name among the installed headers, and none in a product header. A
# declaration's name is the identifier before its first '(' (a function) or before its ';' or '['.
declared_names() {  # the names the declarations of the files declare, one a line
    grep -hE '(TOKA_EXPORT|IMA_API)' "$@" 2>/dev/null | grep -vE '^ *#' |
        awk '{ line = $0; sub(/^.*(TOKA_EXPORT|IMA_API)/, "", line)
               if (match(line, /[A-Za-z_][A-Za-z0-9_]* *\(/)) { name = substr(line, RSTART, RLENGTH) }
               else if (match(line, /[A-Za-z_][A-Za-z0-9_]* *[;[]/)) { name = substr(line, RSTART, RLENGTH) }
               else next
               sub(/ *[(;[]$/, "", name); print name }'
}
declared_names "$work"/include/toka/*.h | sort | uniq -c | awk '{print $2, $1}' >"$work/declared"
while read -r _ name; do
    count=$(awk -v n="$name" '$1 == n {print $2}' "$work/declared")
    [ "${count:-0}" = 1 ] || fail "$name is declared ${count:-0} times in the installed headers"
done <"$work/exports"
if [ -n "$source_dir" ]; then
    product=()
    for dir in engine firmware backend schema iscsi adapter port maintenance startup ima host; do
        [ -d "$source_dir/$dir" ] && while IFS= read -r -d '' f; do product+=("$f"); done \
            < <(find "$source_dir/$dir" -name '*.h' -print0)
    done
    for f in "${product[@]}"; do
        for name in $(declared_names "$f"); do
            grep -qE " $name\$" "$work/exports" && fail "$name is declared again in ${f#"$source_dir"/}"
        done
    done
fi

# The check can fail: each header with one of its one-line declarations taken out.
removed=0
for h in $headers; do
    line=$(grep -nE '^(TOKA_EXPORT|IMA_API) [^(]*\([^;]*\);$' "$work/include/$h" | head -1 || true)
    [ -n "$line" ] || continue
    name=$(sed -E 's/^[0-9]+:.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*) *\(.*/\1/' <<<"$line")
    grep -qE " $name\$" "$work/exports" || continue
    rm -rf "$work/cut"
    cp -r "$work/include" "$work/cut"
    sed -i "${line%%:*}d" "$work/cut/$h"
    if "$cc" "${c_flags[@]}" -I"$work/cut" -c -o /dev/null "$work/probe.c" 2>"$work/cut.log"; then
        fail "the probe still compiles with $name taken out of $h"
    elif ! grep -q "$name" "$work/cut.log"; then
        fail "with $name taken out of $h the probe fails for another reason"
    fi
    removed=$((removed + 1))
done
[ "$removed" -gt 0 ] || fail "no declaration could be taken out to prove the check"

[ $status -eq 0 ] && echo "declarations: $(wc -l <"$work/exports") exported names, each declared once in" \
    "$(wc -w <<<"$headers") installed headers; $removed removals detected"
exit $status
