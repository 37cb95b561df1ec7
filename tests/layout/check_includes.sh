#!/usr/bin/env bash
# The floors of the house: each folder includes only the folders below it (README, "Folders"). Prints
# every include that breaks a rule and fails when there is one.
set -u
cd "$(dirname "$0")/../.."
status=0

# folder, then the include prefixes it must not use
rules=(
    "host:engine/ firmware/ backend/ schema/ iscsi/ adapter/ port/ maintenance/ startup/ ima/ sim/ tests/ support/ toka/"
    "engine:firmware/ backend/ schema/ iscsi/ adapter/ port/ maintenance/ startup/ ima/ sim/ tests/ support/"
    "firmware:backend/ schema/ iscsi/ adapter/ port/ maintenance/ startup/ ima/ sim/ tests/ support/"
    "backend:schema/ iscsi/ adapter/ port/ maintenance/ startup/ ima/ sim/ tests/ support/"
    "schema:firmware/ backend/ startup/ ima/ sim/ tests/ support/"
    "iscsi:startup/ ima/ sim/ tests/ support/"
    "adapter:startup/ ima/ sim/ tests/ support/"
    "port:startup/ ima/ sim/ tests/ support/"
    "maintenance:startup/ ima/ sim/ tests/ support/"
    "startup:ima/ sim/ tests/ support/"
    "tools/tokactl:engine/ firmware/ backend/ schema/ iscsi/ adapter/ port/ maintenance/ startup/ ima/ tests/ support/"
)

for rule in "${rules[@]}"; do
    dir=${rule%%:*}
    [ -d "$dir" ] || continue
    for prefix in ${rule#*:}; do
        while IFS= read -r hit; do
            echo "$dir may not include $prefix: $hit"
            status=1
        done < <(grep -rnE "^#include \"$prefix" "$dir" --include='*.cpp' --include='*.h' 2>/dev/null)
    done
done

# The templates know the subsystems only through their umbrella headers.
while IFS= read -r hit; do
    echo "schema may name a subsystem only through its handlers.h: $hit"
    status=1
done < <(grep -rnE '^#include "(iscsi|adapter|port|maintenance)/' schema --include='*.cpp' --include='*.h' |
         grep -vE '"(iscsi|adapter|port|maintenance)/handlers\.h"')

# The plug-in is built on the public headers alone.
if [ -d ima ]; then
    while IFS= read -r hit; do
        echo "ima may include only include/toka/: $hit"
        status=1
    done < <(grep -rnE '^#include "' ima --include='*.cpp' --include='*.h' | grep -vE '#include "(toka/|ima/)')
fi

# The simulator sees the product through the host faces, the codec, the PCI ids and the public headers.
while IFS= read -r hit; do
    echo "sim may include only host/, firmware/codec.h, firmware/pci_ids.h and toka/: $hit"
    status=1
done < <(grep -rnE '^#include "' sim --include='*.cpp' --include='*.h' |
         grep -vE '#include "(sim/|host/|toka/|firmware/codec\.h|firmware/pci_ids\.h)')

[ $status -eq 0 ] && echo "include rules hold"
exit $status
