#!/usr/bin/env bash
# The bash completion of rondas, sourced and asked as bash asks it.
# Usage: tst_completion.sh COMPLETION_SCRIPT RONDAS_PROGRAM
set -u
script=$1
program=$2
failures=0

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: cannot source $script"; exit 1; }

# Completes the command line "$*" (the last word is the one being typed, may be empty).
complete_line()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMPREPLY=()
    _rondas rondas "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
}

offers()
{
    local what=$1 word found
    shift
    for word in "$@"; do
        found=0
        for reply in "${COMPREPLY[@]}"; do
            [[ $reply == "$word" ]] && found=1
        done
        if ((found == 0)); then
            echo "FAIL: $what: '$word' not offered (offered: ${COMPREPLY[*]})"
            failures=$((failures + 1))
        fi
    done
}

offers_not()
{
    local what=$1 word reply
    shift
    for word in "$@"; do
        for reply in "${COMPREPLY[@]}"; do
            if [[ $reply == "$word" ]]; then
                echo "FAIL: $what: '$word' offered (offered: ${COMPREPLY[*]})"
                failures=$((failures + 1))
            fi
        done
    done
}

# The reports after "rondas report " (the completion must know every report).
complete_line rondas report ""
offers "rondas report" weekly reads validation digest
complete_line rondas report va
offers "rondas report va" validation
offers_not "rondas report va" weekly reads digest

complete_line rondas ""
offers "rondas" report --config --version

# Option values: a wrong list would complete to arguments the command refuses.
complete_line rondas report reads --problem ""
offers "--problem" all ok problem
complete_line rondas report reads --order ""
offers "--order" time point problem
complete_line rondas report validation --mode ""
offers "--mode" first all

# Options of the report being written, without those already given, and none of
# another report's.
complete_line rondas report weekly --installation 1 --
offers "weekly options" --out --today --config
offers_not "weekly options" --installation --mode --from
complete_line rondas report digest --
offers "digest options" --date --html --fail-on-exceptions --out

# File names: --out offers workbooks and folders, not other files; --config any file.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/arquivo"
touch "$dir/semana.xlsx" "$dir/notas.txt" "$dir/rondas.ini"
complete_line rondas report weekly --out "$dir/"
offers "--out" "$dir/semana.xlsx" "$dir/arquivo"
offers_not "--out" "$dir/notas.txt"
complete_line rondas report weekly --config "$dir/r"
offers "--config" "$dir/rondas.ini"

# Every option the program's help mentions can be completed for some report.
all=" $(for kind in weekly reads validation digest; do _rondas_report_options $kind; done | tr '\n' ' ') "
for option in $("$program" report --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if [[ $all != *" $option "* && $option != --help && $option != --version ]]; then
        echo "FAIL: '$option' of rondas report --help is not completed"
        failures=$((failures + 1))
    fi
done

# And every option of the client's own help after "rondas ".
complete_line rondas --
for option in $("$program" --help | grep -o -- '^ *--[a-z][a-z-]*' | tr -d ' ' | sort -u); do
    offers "rondas --help" "$option"
done

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "completion: all checks passed"
