#!/usr/bin/env bash
# The plug-in's exports of a built library: every name of exports.txt is a defined dynamic symbol, no
# other IMA_ name is, and none of the library's internal plug-in calls leaked out.
set -u
lib=$1
list=$2
status=0
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
expected=$(grep -v '^#' "$list" | sort -u)
for name in $expected; do
    grep -qx "$name" <<<"$defined" || { echo "not exported: $name"; status=1; }
done
for name in $(grep -E '^IMA_' <<<"$defined"); do
    grep -qx "$name" <<<"$expected" || { echo "exported but not delivered: $name"; status=1; }
done
for name in toka_node_serial toka_plugin_get_secret toka_plugin_open_log toka_plugin_open_config; do
    grep -qx "$name" <<<"$defined" && { echo "internal call exported: $name"; status=1; }
done
[ $status -eq 0 ] && echo "$(wc -l <<<"$expected") plug-in names exported"
exit $status
