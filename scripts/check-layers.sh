#!/usr/bin/env bash
# Checks every project include against the folder rules in scripts/layers.txt and that the
# README shows the rules as they are. Exits 1 with one line per include out of place.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
rules=scripts/layers.txt

declare -A allowed
while IFS= read -r line; do
    line=${line%%#*}
    [[ $line =~ ^[[:space:]]*$ ]] && continue
    if [[ ! $line =~ ^([a-z0-9_/]+):(.*)$ ]]; then
        echo "$rules: cannot read the line: $line" >&2
        exit 2
    fi
    allowed[${BASH_REMATCH[1]}]=" $(echo ${BASH_REMATCH[2]}) "
done <"$rules"

# The rule for a file: its deepest folder that has a line.
rule_for() {
    local dir=$1
    while [[ $dir == */* && -z ${allowed[$dir]+x} ]]; do dir=${dir%/*}; done
    [[ -n ${allowed[$dir]+x} ]] && echo "$dir"
}

bad=0
while IFS= read -r -d '' file; do
    dir=$(dirname "$file")
    [[ $dir == . ]] && continue
    rule=$(rule_for "$dir") || {
        echo "$file: folder $dir has no line in $rules"
        bad=1
        continue
    }
    while IFS=: read -r num target; do
        # Paths are from the top of the tree, or from the including file when they start
        # with a dot.
        [[ $target == .* ]] && target=$(realpath -m --relative-to=. "$dir/$target")
        [[ $target == */* ]] || continue
        folder=${target%%/*}
        # Includes within the folder the rule belongs to are always fine.
        [[ $rule == "$folder" || $rule == "$folder"/* ]] && continue
        if [[ ${allowed[$rule]} != *" $folder "* ]]; then
            list=$(echo ${allowed[$rule]})
            echo "$file:$num: includes $target; $rule/ may include only: ${list:-nothing of the rest}"
            bad=1
        fi
    done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" |
        sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

# The program changes a terminal through its operations; only tests, fuzz targets and
# benchmarks reach its parts whole.
while IFS=: read -r file num _; do
    case $file in
        tests/* | fuzz/* | bench/*) ;;
        *)
            echo "$file:$num: includes terminal/TerminalAccess.h, which is for tests, fuzz targets and benchmarks"
            bad=1
            ;;
    esac
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"terminal/TerminalAccess.h"' || true)

# The README shows the rules: the block after its "may include" line must be the file's rule
# lines, so the two never disagree.
shown=$(awk '/^<!-- layers -->/ {on = 1; next} /^<!-- \/layers -->/ {on = 0} on' README.md |
    grep -vE '^```' || true)
wanted=$(grep -vE '^[[:space:]]*(#|$)' "$rules")
if [[ $shown != "$wanted" ]]; then
    echo "README.md: the include rules shown between <!-- layers --> and <!-- /layers --> differ from $rules:"
    diff <(echo "$wanted") <(echo "$shown") || true
    bad=1
fi

if [[ $bad -ne 0 ]]; then
    echo "layering: includes outside scripts/layers.txt (change the code, or the rules with care)"
    exit 1
fi
echo "layering: every include is allowed by $rules"
