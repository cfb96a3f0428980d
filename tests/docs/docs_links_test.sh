#!/usr/bin/env bash
# Every link of README.md and docs/*.md that stays in the repository reaches a file that is
# there, and, with a #part, a heading of that file (named as the forge names its anchors:
# lower case, punctuation dropped, spaces as hyphens).
#   docs_links_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
failures=0
checked=0

anchors_of() {
    grep -E '^#+ ' "$1" | sed -E 's/^#+ //' | tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for file in "$source_dir"/README.md "$source_dir"/docs/*.md; do
    name=${file#"$source_dir"/}
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=""
        [[ $link == *"#"* ]] && anchor=${link#*#}
        case $target in http://* | https://* | mailto:*) continue ;; esac
        checked=$((checked + 1))
        path=$(dirname "$file")/$target
        [[ -z $target ]] && path=$file
        if [[ ! -e $path ]]; then
            echo "FAIL: $name links to $link: no such file"
            failures=$((failures + 1))
        elif [[ -n $anchor ]] && ! anchors_of "$path" | grep -qxF -- "$anchor"; then
            echo "FAIL: $name links to $link: no such heading"
            failures=$((failures + 1))
        fi
    done < <(tr '\n' ' ' <"$file" | grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\(//; s/\)$//')
done

((checked >= 10)) || { echo "FAIL: only $checked links found"; exit 1; }
((failures == 0)) || { echo "$failures broken links"; exit 1; }
echo "$checked links resolve"
