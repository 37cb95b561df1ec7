#!/usr/bin/env bash
# The template build step refuses malformed data files and takes a well-formed one.
set -u
cmake=${1:-cmake}
here=$(cd "$(dirname "$0")/../.." && pwd)
generator=$here/maintenance/coredump_templates/generate.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

good_row="row 0x0002 csr 0 1 1 0 0 0 0 64 2 : 0x01000000 0x02000001"
run() {  # name, expected (ok|fail), file lines...
    local name=$1 expected=$2
    shift 2
    mkdir -p "$work/$name"
    printf '%s\n' "$@" > "$work/$name/t.tpl"
    if "$cmake" -DOUTPUT="$work/$name/out.h" -DINPUTS="$work/$name/t.tpl" -P "$generator" > "$work/$name/log" 2>&1; then
        got=ok
    else
        got=fail
    fi
    if [ "$got" != "$expected" ]; then
        echo "$name: expected $expected, got $got"
        cat "$work/$name/log"
        status=1
    fi
}

run well_formed ok "table t 8" "$good_row" "row 0x0003 ddr 0 1 1 0 1 0 0 0 0 :"
run duplicate_id fail "table t 8" "$good_row" "$good_row"
run out_of_order fail "table t 8" "row 0x0004 a 0 1 1 0 0 0 0 64 0 :" "$good_row"
run word_count fail "table t 8" "row 0x0002 csr 0 1 1 0 0 0 0 64 3 : 0x01000000 0x02000001"
run flag_not_0_or_1 fail "table t 8" "row 0x0002 csr 0 1 2 0 0 0 0 64 2 : 0x01000000 0x02000001"
run id_beyond_table fail "table t 2" "$good_row"
run bad_word fail "table t 8" "row 0x0002 csr 0 1 1 0 0 0 0 64 1 : 0x1234567890"
run not_a_number fail "table t 8" "row 0x0002 csr 0 1 1 0 0 x 0 64 2 : 0x01000000 0x02000001"
run no_table fail "$good_row"
run wrong_file_name fail "table other 8" "$good_row"

if [ $status -eq 0 ] && ! grep -q "t_0002_csr\[\] = {0x01000000, 0x02000001}" "$work/well_formed/out.h"; then
    echo "well_formed: the byte code is not in the table"
    status=1
fi
[ $status -eq 0 ] && echo "template build step refuses every malformed file"
exit $status
