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

# A subsystem, and start-up above them, meet another subsystem only through its exports.h, handlers.h or
# startup.h.
for dir in iscsi adapter port maintenance startup; do
    [ -d "$dir" ] || continue
    while IFS= read -r hit; do
        echo "$dir may include another subsystem only through its exports.h, handlers.h or startup.h: $hit"
        status=1
    done < <(grep -rnE '^#include "(iscsi|adapter|port|maintenance)/' "$dir" --include='*.cpp' --include='*.h' |
             grep -vE "#include \"$dir/" | grep -vE '/(exports|handlers|startup)\.h"')
done

# The tools see the library through the public headers (toka/) and the simulator (sim/) alone.
if [ -d tools ]; then
    while IFS= read -r hit; do
        echo "tools may include only toka/, sim/ and their own headers: $hit"
        status=1
    done < <(grep -rnE '^#include "[^"]*/' tools --include='*.cpp' --include='*.h' | grep -vE '#include "(toka|sim)/')
fi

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

# Statuses are set by their catalogued name (engine/status_catalogue.def): no bare code, no message
# written out beside the call, and no catalogued message defined a second time.
product="engine firmware backend schema iscsi adapter port maintenance startup host"
while IFS= read -r hit; do
    echo "a status is set by its catalogued name, not by a bare code or text: $hit"
    status=1
done < <(grep -rnE 'toka_set_last_status(_fmt)?\(\s*([0-9]|TOKA_ERR_)|toka_set_last_status(_fmt)?\([^,]*,\s*"' $product \
             --include='*.cpp' --include='*.h' 2>/dev/null)
messages=$(mktemp)
trap 'rm -f "$messages"' EXIT
# Each catalogued message on one line, quoted as the code would write it. Messages spread over several
# literals are joined first.
awk '
    /^TOKA_STATUS\(/ { entry = ""; collecting = 1 }
    collecting { entry = entry $0 }
    collecting && /\)[[:space:]]*$/ {
        n = split(entry, parts, "\"")
        text = ""
        for (i = 2; i <= n; i += 2) text = text parts[i]
        if (length(text) >= 12) print "\"" text "\""
        collecting = 0
    }' engine/status_catalogue.def >"$messages"
while IFS= read -r hit; do
    echo "a catalogued message is written again (use its entry): $hit"
    status=1
done < <(grep -rnF -f "$messages" $product --include='*.cpp' --include='*.h' 2>/dev/null)

# A handler fails through the toolkit's fail() (backend/toolkit.h), not through a helper of its own: no
# function or lambda whose whole body sets a status and returns, other than the toolkit's. A function a
# header declares is a service of its folder, not a local helper.
while IFS= read -r hit; do
    name=${hit##*: }
    if [ "$name" != "(lambda)" ] &&
        grep -rlE "\b$name\s*\(" $product --include='*.h' 2>/dev/null | grep -qv '^backend/toolkit\.h$'; then
        continue
    fi
    echo "a failure goes through the toolkit's fail(), not a local helper: $hit"
    status=1
done < <(find $product -name '*.cpp' -o -name '*.h' | grep -v '^backend/toolkit\.' | sort | xargs perl -e '
    undef $/;
    my $set = qr/(?:toka_set_status(?:_fmt)?|toka_set_last_status(?:_fmt)?|(?:(?:toka::)?backend::)?fail)\s*\([^;{}]*\)/;
    my $head = qr/(?:^[A-Za-z_][^;{}()\n=]*?\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?|\[[^\[\]\n]*\]\s*(?:\([^(){};]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:]+\s*)?)/m;
    for my $file (@ARGV) {
        open my $in, "<", $file or next;
        my $text = <$in>;
        close $in;
        $text =~ s{//[^\n]*}{}g;
        while ($text =~ /$head\{\s*(?:$set;\s*return\b[^;{}]*;|return\s+$set;)\s*\}/mg) {
            my $name = defined $1 ? $1 : "(lambda)";
            my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
            print "$file:$line: $name\n";
        }
    }')

# Firmware results are compared by their names (firmware/results.h). In every product file that handles
# a command's result (it includes the wrappers or the result names) no comparison or case label takes a
# bare number the status mapping or the command layer hands back. 0 and 1 (done, failed) and 5 (a failure
# the mapping names no further) stand for every command alike and are not matched.
results='25|28|31|32|35|55|116|144|149|151|153|154|155|195|196|198|213|229|236|243|245|253|262|295|327|336|337'
while IFS= read -r file; do
    case "$file" in firmware/results.h) continue ;; esac
    while IFS= read -r hit; do
        echo "a firmware result is compared by its name (firmware/results.h): $file:$hit"
        status=1
    done < <(grep -nE "(==|!=)[[:space:]]*($results)\b|\b($results)[[:space:]]*(==|!=)|case[[:space:]]+($results)[[:space:]]*:" "$file")
done < <(grep -rlE '^#include "firmware/(wrappers|results)\.h"' $product --include='*.cpp' --include='*.h' 2>/dev/null)

# A fixed-size wrapper takes only its command's record type, so a record of another size does not compile.
# What would get around that is refused: a record spelled by its size (Record<N>) anywhere but the record
# declarations, and a cast to a firmware record type in product code.
while IFS= read -r hit; do
    echo "a firmware record is named, not spelled by its size: $hit"
    status=1
done < <(grep -rnE 'Record<[[:space:]]*[0-9]' $product --include='*.cpp' --include='*.h' 2>/dev/null |
         grep -v '^firmware/records\.h:')
while IFS= read -r hit; do
    echo "a firmware record is declared as its type, not cast to it: $hit"
    status=1
done < <(grep -rnE '(reinterpret|static)_cast<[^>]*fw::' $product --include='*.cpp' --include='*.h' 2>/dev/null)

[ $status -eq 0 ] && echo "include rules hold"
exit $status
