#!/usr/bin/env bash
# The product's folders stand in layers, lowest first; a folder's code may
# include its own folder and the folders below it, never one beside or above.
# Tests (any file with "test" in its name, and everything under tests/) may
# include anything. Exits 1 and names every include that runs the wrong way.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(platform records door kingdom justice quest camelot visit tools:bench)

rank_of() {
    local i group name
    for i in "${!layers[@]}"; do
        IFS=: read -ra group <<<"${layers[$i]}"
        for name in "${group[@]}"; do
            [ "$name" = "$1" ] && { echo "$i"; return; }
        done
    done
    echo -1
}

status=0
for folder in platform records door kingdom justice quest camelot visit tools bench; do
    [ -d "$folder" ] || { echo "check_layers: folder $folder/ is missing" >&2; status=1; continue; }
    mine=$(rank_of "$folder")
    while IFS= read -r file; do
        case "$(basename "$file")" in *test*) continue ;; esac
        while IFS=: read -r line target; do
            theirs=$(rank_of "$target")
            if [ "$theirs" -lt 0 ]; then
                echo "$file:$line includes $target/, which is no layer of the product" >&2
                status=1
            elif [ "$target" != "$folder" ] && [ "$theirs" -ge "$mine" ]; then
                echo "$file:$line: $folder/ includes $target/, which is not below it" >&2
                status=1
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" |
                 sed -E 's@^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+)/.*@\1:\2@')
    done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done

if [ "$status" -eq 0 ]; then
    echo "check_layers: every include runs downward (${layers[*]})"
fi
exit "$status"
